// The engine adapter: drawing a frame, nearest chunks first, with the
// program's work done while the driver draws it. The driver draws the frame's
// commands on its own threads (or the GPU) once they are flushed; a fence
// tells when it is done, and only then is the frame presented, so the time in
// between is free for work.

#include "platform/gl_functions.h"
#include "render/engine_numbers.h"
#include "render/engine_state.h"

#include <GL/glcorearb.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace voxmire::render {

using namespace engine_detail;

namespace {

// How long to wait for the driver when there is no work, before asking for work again.
constexpr GLuint64 kIdleWaitNanoseconds = 1'000'000;

// The sync-object functions of the driver (GL 3.2); none where it has none.
struct FenceFunctions {
    PFNGLFENCESYNCPROC fenceSync = nullptr;
    PFNGLCLIENTWAITSYNCPROC clientWaitSync = nullptr;
    PFNGLDELETESYNCPROC deleteSync = nullptr;

    FenceFunctions()
        : fenceSync(reinterpret_cast<PFNGLFENCESYNCPROC>(platform::GlFunction("glFenceSync"))),
          clientWaitSync(reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(platform::GlFunction("glClientWaitSync"))),
          deleteSync(reinterpret_cast<PFNGLDELETESYNCPROC>(platform::GlFunction("glDeleteSync"))) {}

    bool available() const { return fenceSync && clientWaitSync && deleteSync; }
};

bool StillDrawing(GLenum waitResult) { return waitResult == GL_TIMEOUT_EXPIRED; }

// Called by OGRE when every render target's commands are issued and before
// the buffers are swapped.
class DrawingOverlap final : public Ogre::FrameListener {
public:
    explicit DrawingOverlap(const WhileDrawing* const& work) : work_(work) {}

    bool frameRenderingQueued(const Ogre::FrameEvent&) override {
        if (!work_ || !*work_ || !gl_.available()) return true;
        GLsync drawn = gl_.fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (!drawn) return true;
        // The flush hands the frame to the driver, which starts drawing it.
        GLenum state = gl_.clientWaitSync(drawn, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
        while (StillDrawing(state)) {
            const bool worked = (*work_)();
            state = gl_.clientWaitSync(drawn, 0, worked ? 0 : kIdleWaitNanoseconds);
        }
        gl_.deleteSync(drawn);
        return true;
    }

private:
    const WhileDrawing* const& work_;
    FenceFunctions gl_;
};

// Called by OGRE before each object is drawn: the frame loop's work between
// draws, at most once a millisecond (a frame issues thousands of draws); and a
// bound on what the driver holds. A software driver bins every issued triangle
// until its threads have drawn it, a few hundred bytes each, so a frame issued
// at once held a whole frame's triangles in memory. After every
// kVerticesPerDrawStretch vertices a fence ends a stretch, and issuing waits
// (doing the work between draws) until the stretch before it is drawn: at
// most two stretches are held.
class DrawGaps final : public Ogre::RenderObjectListener {
public:
    DrawGaps(const BetweenDraws* const& work, std::int64_t& waits) : work_(work), waits_(waits) {}
    ~DrawGaps() override { DropEarlierFence(); }
    DrawGaps(const DrawGaps&) = delete;
    DrawGaps& operator=(const DrawGaps&) = delete;

    void notifyRenderSingleObject(Ogre::Renderable* object, const Ogre::Pass*, const Ogre::AutoParamDataSource*,
                                  const Ogre::LightList*, bool) override {
        RunWork();
        BoundDriverBacklog(*object);
    }

private:
    static constexpr auto kInterval = std::chrono::milliseconds(1);

    void RunWork() {
        if (!work_ || !*work_) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < kInterval) return;
        last_ = now;
        (*work_)();
    }

    void BoundDriverBacklog(Ogre::Renderable& object) {
        if (!gl_.available()) return;
        const unsigned long frame = Ogre::Root::getSingleton().getNextFrameNumber();
        if (frame != frame_) {  // the last frame was drawn whole before it was shown
            frame_ = frame;
            issued_ = 0;
            DropEarlierFence();
        }
        Ogre::RenderOperation operation;
        object.getRenderOperation(operation);
        issued_ += operation.useIndexes && operation.indexData ? operation.indexData->indexCount
                   : operation.vertexData                      ? operation.vertexData->vertexCount
                                                               : 0;
        if (issued_ < kVerticesPerDrawStretch) return;
        issued_ = 0;
        GLsync placed = gl_.fenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (!placed) return;
        gl_.clientWaitSync(placed, GL_SYNC_FLUSH_COMMANDS_BIT, 0);  // the driver starts on the stretch
        if (earlier_) {
            ++waits_;
            while (StillDrawing(gl_.clientWaitSync(earlier_, 0, kIdleWaitNanoseconds))) RunWork();
        }
        DropEarlierFence();
        earlier_ = placed;
    }

    void DropEarlierFence() {
        if (earlier_) gl_.deleteSync(earlier_);
        earlier_ = nullptr;
    }

    const BetweenDraws* const& work_;
    std::int64_t& waits_;
    std::chrono::steady_clock::time_point last_{};
    FenceFunctions gl_;
    GLsync earlier_ = nullptr;
    unsigned long frame_ = 0;
    std::size_t issued_ = 0;
};

// Opaque chunk parts are drawn before everything else, in rings around the
// camera, the nearest ring first: the depth test then rejects most hidden
// pixels before they are shaded. Within a ring they stay grouped by material,
// so the driver seldom changes its state. Shadows are drawn per queue, so with
// shadows on every opaque part stays in the main queue.
constexpr std::array<Ogre::Real, 10> kRingRadii = {4, 8, 12, 16, 24, 32, 48, 64, 96, 128};  // scene units
constexpr std::uint8_t kMainQueue = Ogre::RENDER_QUEUE_MAIN;
constexpr std::uint8_t kNearestRingQueue = kMainQueue - 20;
static_assert(kNearestRingQueue + kRingRadii.size() < kMainQueue);
// See-through parts and entities write no depth, so the sky, drawn after the
// opaque world, would paint over them wherever nothing opaque lies behind: they
// come after the sky, far to near, in a queue without shadows (the shadows have
// fallen on the opaque world by then, and see-through objects never took them).
constexpr std::uint8_t kSeeThroughQueue = Ogre::RENDER_QUEUE_SKIES_LATE + 1;
static_assert(kSeeThroughQueue < Ogre::RENDER_QUEUE_OVERLAY);

bool SeeThrough(const Ogre::SubEntity* part) { return part->getMaterial()->isTransparent(); }

std::uint8_t RingQueue(Ogre::Real distance) {
    std::uint8_t ring = 0;
    while (ring < kRingRadii.size() && distance >= kRingRadii[ring]) ++ring;
    return static_cast<std::uint8_t>(kNearestRingQueue + ring);
}

void QueueChunkMeshes(NumberedObjects<ChunkMeshRecord>& meshes, const Ogre::Vector3& eye, bool inRings) {
    for (auto& [number, record] : meshes.All()) {
        const std::uint8_t ring =
            inRings ? RingQueue(record.entity->getWorldBoundingBox(true).distance(eye)) : kMainQueue;
        for (std::size_t i = 0; i < record.entity->getNumSubEntities(); ++i) {
            Ogre::SubEntity* part = record.entity->getSubEntity(i);
            part->setRenderQueueGroup(SeeThrough(part) ? kSeeThroughQueue : ring);
        }
    }
}

// Materials change between frames (a marker's hover face), so entities are sorted anew each frame.
void QueueEntities(NumberedObjects<EntityRecord>& entities) {
    for (auto& [number, record] : entities.All())
        for (std::size_t i = 0; i < record.entity->getNumSubEntities(); ++i) {
            Ogre::SubEntity* part = record.entity->getSubEntity(i);
            part->setRenderQueueGroup(SeeThrough(part) ? kSeeThroughQueue : kMainQueue);
        }
}

}  // namespace

void Engine::RenderFrame(const WhileDrawing& whileDrawing, const BetweenDraws& betweenDraws) {
    State& s = *state_;
    if (!s.window) return;
    for (auto& [number, overlay] : s.overlays.All()) s.PlaceOverlay(overlay);
    if (const auto* camera = s.cameras.Find(kCamera))
        QueueChunkMeshes(s.chunk_meshes, camera->camera->getDerivedPosition(), s.shadows == ShadowType::None);
    QueueEntities(s.entities);
    if (s.scene) s.scene->getRenderQueue()->getQueueGroup(kSeeThroughQueue)->setShadowsEnabled(false);
    if (whileDrawing && !s.drawing_overlap) {
        s.drawing_overlap = std::make_unique<DrawingOverlap>(s.while_drawing);
        s.root->addFrameListener(s.drawing_overlap.get());
    }
    if (!s.draw_gaps && s.scene) {
        s.draw_gaps = std::make_unique<DrawGaps>(s.between_draws, s.backlog_waits);
        s.scene->addRenderObjectListener(s.draw_gaps.get());
    }
    struct WorkForThisFrame {
        State& s;
        ~WorkForThisFrame() {
            s.while_drawing = nullptr;
            s.between_draws = nullptr;
        }
    } forThisFrame{s};
    s.while_drawing = &whileDrawing;
    s.between_draws = &betweenDraws;
    s.backlog_waits = 0;
    s.root->renderOneFrame();
}

}  // namespace voxmire::render
