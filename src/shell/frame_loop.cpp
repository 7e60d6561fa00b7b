#include "shell/frame_loop.h"
#include "platform/path_text.h"

#include "platform/image_io.h"
#include "render/block_look.h"
#include "render/cave_culling.h"
#include "render/chunk_mesh_builder.h"
#include "render/scene.h"
#include "shell/box_keys.h"
#include "shell/box_status.h"
#include "shell/camera_input.h"
#include "shell/custom_block_startup.h"
#include "shell/frame_pacing.h"
#include "shell/map_view.h"
#include "shell/marker_drag.h"
#include "shell/menus.h"
#include "shell/placement_preview.h"
#include "shell/schematic_commands.h"
#include "shell/view_fill.h"
#include "shell/world_commands.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <ctime>
#include <deque>
#include <optional>
#include <cstdio>
#include <thread>

namespace voxmire::shell {

namespace {

namespace key = platform::key;
using Clock = std::chrono::steady_clock;

constexpr auto kOverlayInterval = std::chrono::milliseconds(500);
// A run until filled goes on this many passes after the fill, for the frame times of a full view.
constexpr std::int64_t kPassesAfterFill = 60;
// Without drawing, how long a pass with nothing to build waits before the next.
constexpr auto kIdleUndrawnPass = std::chrono::milliseconds(1);

// Plays the script's actions of one pass into the input table, the dialog
// answers and the program's own events, as a person would cause them.
class ScriptPlayer {
public:
    explicit ScriptPlayer(const std::vector<ScriptAction>& actions) : actions_(actions) {}

    struct Pass {
        std::vector<int> menuItems;
        std::vector<std::filesystem::path> screenshots;
        std::vector<std::string> marks;
        std::vector<ScriptAction> mapActions;  // applied once the pass's menu commands have run
        bool quit = false;
    };

    Pass Play(std::int64_t frame, Services& services) {
        Pass pass;
        for (int code : tapped_) services.input.keyHeld[code] = false;
        tapped_.clear();
        for (; next_ < actions_.size() && actions_[next_].frame <= frame; ++next_) {
            const ScriptAction& a = actions_[next_];
            auto& in = services.input;
            switch (a.kind) {
                case ScriptAction::Kind::KeyDown: in.keyHeld[a.key] = true; break;
                case ScriptAction::Kind::KeyUp: in.keyHeld[a.key] = false; break;
                case ScriptAction::Kind::KeyTap:
                    in.keyHeld[a.key] = true;
                    tapped_.push_back(a.key);
                    break;
                case ScriptAction::Kind::MouseMove:
                    in.motionX += a.x;
                    in.motionY += a.y;
                    break;
                case ScriptAction::Kind::MousePointer:
                    in.pointerX = a.x;
                    in.pointerY = a.y;
                    break;
                case ScriptAction::Kind::MouseDown: in.buttonHeld[a.key] = true; break;
                case ScriptAction::Kind::MouseUp: in.buttonHeld[a.key] = false; break;
                case ScriptAction::Kind::Wheel: in.wheel += a.x; break;
                case ScriptAction::Kind::Menu: pass.menuItems.push_back(a.key); break;
                case ScriptAction::Kind::Answer: services.dialogs.QueueAnswer(a.text, a.frame); break;
                case ScriptAction::Kind::Screenshot: pass.screenshots.push_back(platform::Utf8Path(a.text)); break;
                case ScriptAction::Kind::Mark: pass.marks.push_back(a.text); break;
                case ScriptAction::Kind::MapClick:
                case ScriptAction::Kind::MapDrag:
                case ScriptAction::Kind::MapRemove:
                case ScriptAction::Kind::MapScreenshot:
                case ScriptAction::Kind::MapPicture: pass.mapActions.push_back(a); break;
                case ScriptAction::Kind::Quit: pass.quit = true; break;
            }
        }
        return pass;
    }

private:
    const std::vector<ScriptAction>& actions_;
    std::size_t next_ = 0;
    std::vector<int> tapped_;
};

// A chunk taken from its slot, with what its build needs.
struct TakenChunk {
    std::int32_t chunkId = -1;
    float cornerX = 0;
    float cornerZ = 0;
    std::int64_t faces = 0;
    world::ChunkMesh mesh;
};

// The frame loop's own state between passes (main thread only).
struct LoopState {
    Clock::time_point overlayTimer = Clock::now();
    bool mouseCaptured = false;
    int clickX = 0;
    int clickY = 0;
    KeyReleases keys;
    MarkerDrag drag;
    // Chunks taken from their slots and not built yet, oldest first. Built
    // meshes keep their memory for the slots of the next chunks taken.
    std::deque<TakenChunk> waiting;
    // How long a pass's first step may build: the build budget, or as long as
    // the last frame took to draw when that was longer. A frame that builds
    // then takes at most about twice as long as one that does not, and a view
    // that takes long to draw is not filled at 15 ms of building a pass.
    Clock::duration buildBudget = render::kBuildBudget;
    std::vector<world::ChunkMesh> spareMeshes;
    render::CullingState culling;
    // The status panel's box lines as last drawn.
    std::vector<std::string> boxStatus;
};

bool WriteScreenshot(render::Engine& engine, const std::filesystem::path& file) {
    if (platform::SavePng(engine.GrabScreen(), file)) return true;
    std::fprintf(stderr, "voxmire: cannot write the screenshot %s\n", platform::PathUtf8(file).c_str());
    return false;
}

void RequestQuit(AppState& app) { app.streaming.RequestQuit(); }

// A script's action on the map window waits for the map, so that it does not
// depend on how fast the machine builds it; a failed write fails the run as a screenshot's does.
void PlayMapAction(AppState& app, Services& services, const ScriptAction& a, FrameLoopResult& result) {
    if (!FinishWorldMap(app, services)) {
        std::fprintf(stderr, "voxmire: script: the map is not open for the map action of frame %lld\n",
                     static_cast<long long>(a.frame));
        return;
    }
    using Event = platform::MapWindowEvent;
    switch (a.kind) {
        case ScriptAction::Kind::MapClick: services.mapWindow->Inject({Event::Kind::Click, a.x, a.y, a.x, a.y}); break;
        case ScriptAction::Kind::MapRemove:
            services.mapWindow->Inject({Event::Kind::RemoveAt, a.x, a.y, a.x, a.y});
            break;
        case ScriptAction::Kind::MapDrag:
            services.mapWindow->Inject({Event::Kind::Drag, std::min(a.x, a.x2), std::min(a.y, a.y2),
                                        std::max(a.x, a.x2), std::max(a.y, a.y2)});
            break;
        case ScriptAction::Kind::MapScreenshot:
        case ScriptAction::Kind::MapPicture: {
            UpdateWorldMap(app, services);
            const platform::Rgba8Image picture = a.kind == ScriptAction::Kind::MapPicture && app.worldMap
                                                     ? app.worldMap->picture
                                                     : services.mapWindow->Grab();
            if (!platform::SavePng(picture, platform::Utf8Path(a.text))) {
                std::fprintf(stderr, "voxmire: cannot write the map picture %s\n", a.text.c_str());
                result.screenshotFailed = true;
            }
            break;
        }
        default: break;
    }
    UpdateWorldMap(app, services);
}

render::Vector3f Rounded(render::Vector3f v) { return {std::round(v.x), std::round(v.y), std::round(v.z)}; }

// From a schematic's block (0, 0, 0) to its centre, in scene units (half a unit a block).
render::Vector3f HalfSpan(const std::array<int, 3>& size) {
    return {static_cast<float>(size[0] - 1) / 4.0f, static_cast<float>(size[1] - 1) / 4.0f,
            static_cast<float>(size[2] - 1) / 4.0f};
}

void LeaveModeToFreeView(AppState& app, Services& services) {
    app.interactionMode = InteractionMode::FreeView;
    render::HideMarkers(services.engine, true);
    FreePlacementPreview(app, services);
}

// Step 6: pressing the primary button over the 3D view captures the mouse;
// a press on the marker while a mode is active starts a drag.
void CaptureOnPress(const AppState& app, LoopState& loop, Services& services) {
    auto& in = services.input;
    if (!in.button(platform::MouseButton::Primary) || loop.mouseCaptured) return;
    if (in.pointerX < 1 || in.pointerY < 1) return;
    loop.mouseCaptured = true;
    loop.clickX = in.pointerX;
    loop.clickY = in.pointerY;
    services.window.CaptureMouse(true);
    in.discardMotion();
    PressOnMarker(loop.drag, services.engine, services.engine.Pick(loop.clickX, loop.clickY, kMarkerPickMask),
                  app.interactionMode);
}

void ConfirmMarkerArea(AppState& app, Services& services) {
    AddMarkerArea(
        app, services,
        {services.engine.NodePosition(render::kMarkerNode), services.engine.EntityScale(render::kMarkerEntities[0])});
    LeaveModeToFreeView(app, services);
}

// Step 7: keyboard and mouse, camera motion and the mode keys.
void HandleInput(AppState& app, Services& services, LoopState& loop, int ticks) {
    auto& in = services.input;
    auto& engine = services.engine;
    FrameMotion motion;
    const auto released = loop.keys.Update(in);

    if (loop.mouseCaptured) {
        if (!in.button(platform::MouseButton::Primary)) {
            loop.mouseCaptured = false;
            services.window.CaptureMouse(false);
            services.window.MovePointerTo(loop.clickX, loop.clickY);
        } else if (loop.drag.active()) {
            DragMarker(loop.drag, engine, in.motionX, in.motionY, in.wheel, in.held(key::LeftShift),
                       app.interactionMode);
        } else {
            ApplyMouseLook(motion, in.motionX, in.motionY, in.wheel, app.interactionMode);
        }
    } else {
        HoverMarker(loop.drag, engine, in.pointerX, in.pointerY);
    }

    const bool inject = ApplyMovementKeys(motion, in, app.interactionMode);
    ScaleKeyMotion(motion, ticks);
    if (inject) {
        const render::Vector3f half = HalfSpan(app.SchematicSize);
        InjectSchematicAt(
            app, services,
            {app.PlacementOrigin.x + half.x, app.PlacementOrigin.y + half.y, app.PlacementOrigin.z + half.z});
        LeaveModeToFreeView(app, services);
    }

    engine.RotateCamera(render::kCamera, motion.pitch, motion.yaw);

    if (app.interactionMode == InteractionMode::SchematicSelection &&
        (motion.advance != 0 || motion.wheelAdvance != 0)) {
        const render::Vector3f marker = Rounded(engine.NodePosition(render::kMarkerNode));
        const int before = CameraDistanceTo(engine, marker);
        const render::Vector3f step{0, 0, motion.advance + motion.wheelAdvance};
        engine.MoveCamera(render::kCamera, step, render::MoveMode::Relative);
        if (before < kClosestMarkerDistance && CameraDistanceTo(engine, marker) < before)
            engine.MoveCamera(render::kCamera, {0, 0, -step.z}, render::MoveMode::Relative);
        motion.advance = 0;
        motion.wheelAdvance = 0;
    }

    engine.MoveCamera(render::kCamera, {motion.moveX(), motion.moveY(), motion.moveZ()}, render::MoveMode::Relative);
    auto position = engine.CameraPosition(render::kCamera);
    if (const float clamped = ClampCameraHeight(position.y); clamped != position.y) {
        position.y = clamped;
        engine.MoveCamera(render::kCamera, position, render::MoveMode::Absolute);
    }

    if (app.interactionMode == InteractionMode::SchematicSelection)
        engine.FollowNode(render::kCamera, render::kMarkerNode, 0, 0, 0.01f, 0.01f, 0);

    if (released[key::Return]) {
        switch (EnterActionFor(app.interactionMode)) {
            case EnterAction::CaptureSelection: {
                services.window.DiscardEvents();
                // A failed capture keeps the selection, so the user can adjust it and try again.
                if (SaveSchematic(app, services, engine.NodePosition(render::kMarkerNode), SelectedSize(engine)))
                    LeaveModeToFreeView(app, services);
                break;
            }
            case EnterAction::MovePlacement: {
                const auto node = engine.NodePosition(render::kMarkerNode);
                const render::Vector3f half = HalfSpan(app.SchematicSize);
                app.PlacementOrigin = {node.x - half.x, node.y - half.y, node.z - half.z};
                app.PreviewDirty = true;
                break;
            }
            case EnterAction::ConfirmMarkerArea: ConfirmMarkerArea(app, services); break;
            case EnterAction::None: break;
        }
    }
    if (released[key::Escape] && app.interactionMode != InteractionMode::FreeView) {
        LeaveModeToFreeView(app, services);
    } else if (released[key::P]) {
        app.streaming.SetPaused(!app.streaming.Paused());
        RefreshStatusOverlay(app, services, static_cast<int>(app.interactionMode));
    }
    HandleBoxKeys(app, services, released);
}

// While selecting or placing, the panel's box lines follow the box and the air
// setting at once; an unattended run writes each new line to standard error,
// so that a script's box can be typed into voxmire-tool.
void FollowBoxStatus(AppState& app, Services& services, LoopState& loop, bool unattended) {
    const bool boxShown = app.interactionMode == InteractionMode::SchematicSelection ||
                          app.interactionMode == InteractionMode::SchematicPlacement;
    if (!boxShown && loop.boxStatus.empty()) return;
    const OverlayFacts facts = OverlayFactsNow(app, services, static_cast<int>(app.interactionMode));
    std::vector<std::string> texts;
    for (const OverlayLine& line : BoxStatusLines(facts)) texts.push_back(line.text);
    if (texts == loop.boxStatus) return;
    if (unattended)
        for (const std::string& text : texts)
            if (std::find(loop.boxStatus.begin(), loop.boxStatus.end(), text) == loop.boxStatus.end())
                std::fprintf(stderr, "voxmire: status: %s\n", text.c_str());
    loop.boxStatus = std::move(texts);
    DrawStatusOverlay(app.overlay, facts);
}

// The faces a finished chunk shows, before merging: one per visible side, one per cross, and those toward its caves.
std::int64_t FacesListed(const world::LayerLists& layers, const world::ChunkMesh& mesh) {
    std::int64_t faces = 0;
    for (const auto& layer : layers)
        for (const world::BlockEntry& e : layer)
            faces += (e.faces & world::kFaceCross) ? 1 : std::popcount(static_cast<unsigned>(e.faces & 63));
    for (const world::SealedFaces& sealed : mesh.sealedFaces)
        faces += std::popcount(static_cast<unsigned>(sealed.faces));
    return faces;
}

// The quads a finished mesh holds: two triangles each.
std::int64_t QuadsIn(const world::ChunkMesh& mesh) {
    std::int64_t quads = 0;
    for (const world::ChunkMeshPart& part : mesh.parts) quads += static_cast<std::int64_t>(part.indices.size() / 6);
    return quads;
}

// The chunk builds of one frame pass: before the frame is drawn and while
// the driver draws it. The build context is made once, for the first chunk.
struct PassBuilds {
    std::optional<render::ChunkBuildContext> context;
    double milliseconds = 0;
    bool built = false;
};

// Frees one ready slot, its result swapped out of it, so that its loader
// goes on at once; the chunk waits for its build. A pacing-only run takes the
// (empty) result and builds nothing.
void TakeSlot(AppState& app, int slotNumber, world::LoaderSlot& slot, LoopState& loop, FrameLoopResult& result) {
    TakenChunk chunk{slot.chunkId,
                     static_cast<float>(slot.cornerX),
                     static_cast<float>(slot.cornerZ),
                     FacesListed(slot.layers, slot.mesh),
                     {}};
    if (!loop.spareMeshes.empty()) {
        chunk.mesh = std::move(loop.spareMeshes.back());
        loop.spareMeshes.pop_back();
    }
    std::swap(chunk.mesh, slot.mesh);
    ++result.slotsTaken;
    app.streaming.ReleaseSlot(slotNumber);
    if (!app.streaming.PacingOnly()) loop.waiting.push_back(std::move(chunk));
}

// Hands the oldest waiting chunk to the engine.
void BuildOldestTaken(AppState& app, Services& services, LoopState& loop, PassBuilds& pass, FrameLoopResult& result) {
    TakenChunk chunk = std::move(loop.waiting.front());
    loop.waiting.pop_front();
    if (!pass.context)
        pass.context.emplace(services.engine, app.blockTypes, app.customBlocks, app.prefs.VisibleChunkBorders != 0,
                             CustomBlockNoticeOf(app));
    render::BuildChunkFromMesh(app.geometry, *pass.context, chunk.chunkId, chunk.mesh, chunk.cornerX, chunk.cornerZ);
    ++result.chunksBuilt;
    result.facesAdded += chunk.faces;
    result.quadsBuilt += QuadsIn(chunk.mesh);
    pass.built = true;
    if (loop.spareMeshes.size() < world::kLoaderSlotCount) loop.spareMeshes.push_back(std::move(chunk.mesh));
}

// Takes every ready slot, in slot order, without building: each loader goes
// on at once, whether or not its chunk can be built in this pass. Between a
// frame's draw calls this is all that is done, as the scene must be left alone.
// Returns whether any slot was taken.
bool TakeReadySlots(AppState& app, LoopState& loop, FrameLoopResult& result) {
    bool took = false;
    for (int slotNumber = 0; slotNumber < world::kLoaderSlotCount; ++slotNumber)
        if (world::LoaderSlot* slot = app.streaming.ReadySlot(slotNumber)) {
            TakeSlot(app, slotNumber, *slot, loop, result);
            took = true;
        }
    return took;
}

// Takes every ready slot, then builds the waiting chunks, oldest first, for
// as long as `budget` lasts. Returns whether anything was taken or built.
bool VisitSlots(AppState& app, Services& services, LoopState& loop, PassBuilds& pass, FrameLoopResult& result,
                Clock::duration budget = render::kBuildBudget) {
    const auto start = Clock::now();
    bool worked = TakeReadySlots(app, loop, result);
    while (!loop.waiting.empty() && Clock::now() - start < budget) {
        BuildOldestTaken(app, services, loop, pass, result);
        worked = true;
    }
    if (worked) pass.milliseconds += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return worked;
}

// Builds every waiting chunk, whatever the budget: before a command or an
// unload changes what is loaded, no taken chunk is left to be built after it.
void BuildAllTaken(AppState& app, Services& services, LoopState& loop, PassBuilds& pass, FrameLoopResult& result) {
    while (!loop.waiting.empty()) BuildOldestTaken(app, services, loop, pass, result);
}

double ProcessCpuMilliseconds() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// Notes the frame at which the view first counts as filled.
void WatchFill(const AppState& app, const LoopState& loop, FrameLoopResult& result, Clock::time_point presented) {
    if (result.filledAfterFrames) return;
    FillFacts facts;
    facts.claimable = ClaimablePositions(app.streaming.ViewDistance());
    facts.loaded = app.streaming.LoadedCount();
    facts.slotsTaken = result.slotsTaken;
    facts.anySlotReady = app.streaming.AnySlotReady();
    facts.anyChunkWaiting = !loop.waiting.empty();
    result.positionsClaimable = facts.claimable;
    if (!ViewFilled(facts)) return;
    result.filledAfterFrames = result.frames;
    result.fillMilliseconds = std::chrono::duration<double, std::milli>(presented - result.firstFramePresented).count();
    // From here on the still view's CPU is counted.
    result.stillLoaderCpuMs = -std::chrono::duration<double, std::milli>(app.streaming.LoaderCpuTime()).count();
    result.stillProcessCpuMs = -ProcessCpuMilliseconds();
}

// The still view's CPU, up to the end of a loop that saw the view fill.
void CountStillCpu(const AppState& app, FrameLoopResult& result) {
    if (!result.filledAfterFrames) {
        result.stillLoaderCpuMs = result.stillProcessCpuMs = 0;
        return;
    }
    result.stillLoaderCpuMs += std::chrono::duration<double, std::milli>(app.streaming.LoaderCpuTime()).count();
    result.stillProcessCpuMs += ProcessCpuMilliseconds();
}

}  // namespace

int CameraDistanceTo(render::Engine& engine, render::Vector3f p) {
    const auto c = engine.CameraPosition(render::kCamera);
    return static_cast<int>(
        std::lround(std::sqrt((c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y) + (c.z - p.z) * (c.z - p.z))));
}

OverlayFacts OverlayFactsNow(AppState& app, Services& services, int mode) {
    OverlayFacts facts;
    facts.mode = mode;
    facts.paused = app.streaming.Paused();
    facts.chunksLoaded = static_cast<std::size_t>(app.streaming.LoadedCount());
    facts.chunksShown = app.geometry.registry.size();
    facts.worldName = app.prefs.LastWorld;
    facts.camera = services.engine.CameraPosition(render::kCamera);
    facts.chunkId = app.streaming.Locate(facts.camera.x, facts.camera.z).chunkId;
    facts.notice = app.startupNotice;
    facts.box = ShownBox(app, services.engine);
    facts.keepWorldWhereAir = app.keepWorldWhereAir;
    facts.placementTransform = app.placementTransform;
    return facts;
}

void RefreshStatusOverlay(AppState& app, Services& services, int mode) {
    DrawStatusOverlay(app.overlay, OverlayFactsNow(app, services, mode));
}

FrameLoopResult RunFrameLoop(AppState& app, Services& services, const RunOptions& options,
                             const std::vector<ScriptAction>& script) {
    FrameLoopResult result;
    ScriptPlayer player(script);
    LoopState loop;
    const auto loopStart = Clock::now();
    auto last = loopStart;
    FramePacer pacer(options.unattended() && !options.realTime, loopStart);
    std::int64_t movementSteps = 0;
    loop.overlayTimer = loopStart;
    std::clock_t cpuAtFill = 0;  // process CPU time (on Linux) when the view filled

    while (!app.streaming.QuitRequested()) {
        const ScriptPlayer::Pass scripted = player.Play(result.frames, services);
        const auto passStart = Clock::now();
        const int ticks = pacer.TicksForPass(passStart);
        movementSteps += ticks;

        // Step 1: finished chunks are built now, and again while the frame is drawn.
        PassBuilds builds;
        VisitSlots(app, services, loop, builds, result, loop.buildBudget);
        const auto firstStepDone = Clock::now();

        if (pacer.Now(Clock::now()) - loop.overlayTimer > kOverlayInterval) {
            loop.overlayTimer = pacer.Now(Clock::now());
            RefreshStatusOverlay(app, services, static_cast<int>(app.interactionMode));
        }

        if (app.PreviewDirty) RebuildPlacementPreview(app, services);

        app.streaming.UnloadFarChunks([&](std::int32_t chunkId) {
            BuildAllTaken(app, services, loop, builds, result);
            render::FreeChunkGeometry(app.geometry.registry, services.engine, chunkId);
        });

        bool ranCommand = !scripted.menuItems.empty();
        if (auto event = services.window.TakeEvent()) {
            switch (event->kind) {
                case platform::WindowEvent::Kind::Close: RequestQuit(app); break;
                case platform::WindowEvent::Kind::Resize:
                    services.engine.ResizeScreen(services.window.viewWidth(), services.window.viewHeight());
                    break;
                case platform::WindowEvent::Kind::Menu:
                    BuildAllTaken(app, services, loop, builds, result);
                    HandleMenuCommand(app, services, event->menuItem);
                    ranCommand = true;
                    break;
            }
        }
        if (!scripted.menuItems.empty()) BuildAllTaken(app, services, loop, builds, result);
        for (int item : scripted.menuItems) HandleMenuCommand(app, services, item);
        for (const ScriptAction& action : scripted.mapActions) PlayMapAction(app, services, action, result);
        UpdateWorldMap(app, services);

        FollowPlacementMenu(app, services);
        CaptureOnPress(app, loop, services);
        if (services.input.keyboardActive) HandleInput(app, services, loop, ticks);
        FollowBoxStatus(app, services, loop, options.unattended());
        services.input.discardMotion();
        const auto camera = services.engine.CameraPosition(render::kCamera);
        for (const std::string& name : scripted.marks)
            result.marks.push_back(
                {name, camera, std::chrono::duration<double>(passStart - loopStart).count(), movementSteps});
        app.streaming.PublishCamera(camera.x, camera.y, camera.z);
        for (const world::UserMessage& m : app.streaming.TakeMessages()) services.dialogs.ShowMessage(m.title, m.text);
        ApplyNoticeAnswers(app, services);

        services.engine.ShowOverlayImage(render::kOverlaySprite, app.overlay.sprite, kOverlayX, kOverlayY);
        // Chunks are built before a pass's commands, never after them: a
        // pass that ran a menu command leaves new chunks to the next pass.
        // Slots are freed between the frame's draw calls too, so that a loader
        // need not wait for the frame to be issued; their chunks are built
        // while it is drawn.
        // Faces only cave air can see are meshed while the camera may see them; the chunk-border
        // view (gaps between chunks) and shadows (faces not drawn cast none) mesh them all.
        const bool cull = !options.noCulling && app.prefs.Shadows == 0 && app.prefs.VisibleChunkBorders == 0;
        if (!options.noDrawing) {
            const render::ChunkBuildContext context{services.engine, app.blockTypes, app.customBlocks,
                                                    app.prefs.VisibleChunkBorders != 0, CustomBlockNoticeOf(app)};
            result.quadsDrawn =
                render::ShowCavesInSight(app.geometry, context, app.blockTypes.classes, camera, cull, loop.culling);
        }
        const render::WhileDrawing buildMore = [&] { return VisitSlots(app, services, loop, builds, result); };
        const render::BetweenDraws takeReady = [&] { TakeReadySlots(app, loop, result); };
        if (!options.noDrawing && ranCommand) services.engine.RenderFrame();
        else if (!options.noDrawing) services.engine.RenderFrame(buildMore, takeReady);
        loop.buildBudget = std::max<Clock::duration>(render::kBuildBudget, Clock::now() - firstStepDone);
        if (builds.built) result.builderMilliseconds.push_back(builds.milliseconds);

        for (const auto& file : scripted.screenshots)
            if (!WriteScreenshot(services.engine, file)) result.screenshotFailed = true;

        const auto now = Clock::now();
        if (result.frames == 0) result.firstFramePresented = now;
        result.stats.frameMilliseconds.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        ++result.frames;
        WatchFill(app, loop, result, now);
        if (result.filledAfterFrames == result.frames) cpuAtFill = std::clock();

        const bool filledLongEnough = options.untilFilled && result.filledAfterFrames &&
                                      result.frames >= *result.filledAfterFrames + kPassesAfterFill;
        if (scripted.quit || filledLongEnough || (options.frames && result.frames >= *options.frames)) RequestQuit(app);
        std::this_thread::sleep_until(pacer.NextPassAt(Clock::now()));
        // Without drawing, a pass takes microseconds and nothing waits: the
        // loop lets the loaders run first, as the wait for a drawn frame would,
        // and a pass that found nothing to build sleeps, so that the loop does
        // not take a core from them while it has nothing to do.
        if (options.noDrawing && builds.built) std::this_thread::yield();
        else if (options.noDrawing) std::this_thread::sleep_for(kIdleUndrawnPass);
    }
    CountStillCpu(app, result);
    if (result.filledAfterFrames && result.frames > *result.filledAfterFrames)
        result.cpuMillisecondsPerFilledFrame = 1000.0 * static_cast<double>(std::clock() - cpuAtFill) / CLOCKS_PER_SEC /
                                               static_cast<double>(result.frames - *result.filledAfterFrames);
    result.cameraAtExit = services.engine.CameraPosition(render::kCamera);
    result.chunksLoadedAtExit = app.streaming.LoadedCount();
    result.drawn = services.engine.LastFrameDrawn();
    result.blockAnisotropy = render::LowestBlockAnisotropy(services.engine, app.blockTypes);
    if (options.screenshot && !WriteScreenshot(services.engine, *options.screenshot)) result.screenshotFailed = true;
    return result;
}

}  // namespace voxmire::shell
