/*
 * Runs the 3D scene on OGRE and lets callers name cameras, textures, meshes and the rest by
 * number, while the records in State hold the OGRE objects. Start must succeed before OpenScreen,
 * and OpenScreen makes the window and scene manager that the creating calls need. Meshes keep
 * their vertices in ordinary memory beside the OGRE buffers, and picking, static copies and
 * in-place changes work from that copy. Materials and entities are built from handles, which
 * Resolve turns back into records. Static copies collect per region and material until
 * BuildStaticGeometry makes batches of them. Shutdown takes everything down in dependency order
 * and leaves the object ready for another Start.
 */
#include "render/engine.h"

#include <Ogre.h>
#include <OgreRectangle2D.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "render/numbered_objects.h"

namespace voxmire::render {

namespace {

Ogre::ColourValue ToOgre(Colour c) { return Ogre::ColourValue(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f); }
Ogre::Vector3 ToOgre(Vector3f v) { return {v.x, v.y, v.z}; }
Vector3f FromOgre(const Ogre::Vector3& v) { return {v.x, v.y, v.z}; }

// Handles carry the kind of object and its number, so a stale or mistyped
// handle is refused rather than followed.
enum class Kind : std::uint64_t { Texture = 1, Material, Mesh, Entity, Node };

// The kind fills the upper 32 bits and the number the lower: material 5 becomes 0x200000005. Kinds
// start at 1, so a real handle is never 0, the value given for a missing object.
Handle MakeHandle(Kind kind, int number) {
    return (static_cast<std::uint64_t>(kind) << 32) | static_cast<std::uint32_t>(number);
}

// Checks just the kind. The number may belong to an object that is gone, so callers still have to
// look it up, as Resolve does.
std::optional<int> NumberOf(Handle handle, Kind kind) {
    if ((handle >> 32) != static_cast<std::uint64_t>(kind)) return std::nullopt;
    return static_cast<int>(static_cast<std::uint32_t>(handle & 0xffffffffu));
}

// The pointers are borrowed: the scene manager owns the camera and node, and the window owns the
// viewport. Dropping the record destroys none of them.
struct CameraRecord {
    Ogre::Camera* camera = nullptr;
    Ogre::SceneNode* node = nullptr;
    Ogre::Viewport* viewport = nullptr;
};

struct LightRecord {
    Ogre::Light* light = nullptr;
    Ogre::SceneNode* node = nullptr;
};

struct TextureRecord {
    Ogre::TexturePtr texture;
};

struct MaterialRecord {
    Ogre::MaterialPtr material;
};

// The parts stay after the OGRE mesh is built, because Pick, AddStaticCopy and ChangeMesh read
// them instead of the graphics buffers. Part i must stay in step with sub-mesh i.
struct MeshRecord {
    std::vector<MeshPart> parts;  // while building: one part
    Ogre::MeshPtr mesh;           // set once finished
};

struct EntityRecord {
    Ogre::Entity* entity = nullptr;
    Ogre::SceneNode* node = nullptr;  // the entity's own node: its scale and offset
    // The number of the mesh in State::meshes, through which Pick and AddStaticCopy reach the
    // triangles.
    int mesh = 0;
    // Kept apart from OGRE's query flags, which also select shadow casters.
    std::uint32_t pick_mask = 0xffffffffu;
};

struct NodeRecord {
    Ogre::SceneNode* node = nullptr;
};

// Copies waiting to be built, one batch per region and material.
using BatchKey = std::tuple<int, int, int, std::string>;

// AddStaticCopy fills `pending`, and BuildStaticGeometry turns it into batches and empties it. The
// node appears with the first build and carries the batches of later builds too.
struct StaticGeometryRecord {
    Vector3f region_size;
    bool casts_shadows = false;
    std::map<BatchKey, MeshPart> pending;
    Ogre::SceneNode* node = nullptr;
    std::vector<Ogre::Entity*> batches;
    // Kept beside the entities so that FreeStaticGeometry can also take the meshes out of OGRE's
    // mesh manager, which holds references of its own.
    std::vector<Ogre::MeshPtr> batch_meshes;
};

// The record owns the rectangle and the scene does not, so it must be detached from its node
// before the record goes. The position is in window pixels from the top left.
struct OverlayRecord {
    std::unique_ptr<Ogre::Rectangle2D> rectangle;
    Ogre::TexturePtr texture;
    Ogre::MaterialPtr material;
    int x = 0;
    int y = 0;
};

// Describes MeshVertex to OGRE: position at byte 0, normal at 12, colour at 24, texture
// coordinates at 28, 36 bytes in all. FillSubMesh copies whole vertices by this layout, so a
// change to MeshVertex must be made here as well.
void DeclareVertex(Ogre::VertexDeclaration* declaration) {
    std::size_t offset = 0;
    offset += declaration->addElement(0, offset, Ogre::VET_FLOAT3, Ogre::VES_POSITION).getSize();
    offset += declaration->addElement(0, offset, Ogre::VET_FLOAT3, Ogre::VES_NORMAL).getSize();
    offset += declaration->addElement(0, offset, Ogre::VET_UBYTE4_NORM, Ogre::VES_DIFFUSE).getSize();
    declaration->addElement(0, offset, Ogre::VET_FLOAT2, Ogre::VES_TEXTURE_COORDINATES, 0);
}

// Fills a sub-mesh's buffers from a part; readable copies are kept only when
// shadow volumes will be extruded from them.
void FillSubMesh(Ogre::SubMesh* sub, const MeshPart& part, bool readable) {
    auto& buffers = Ogre::HardwareBufferManager::getSingleton();
    sub->useSharedVertices = false;
    sub->vertexData = new Ogre::VertexData();  // owned by the sub-mesh
    DeclareVertex(sub->vertexData->vertexDeclaration);
    sub->vertexData->vertexStart = 0;
    sub->vertexData->vertexCount = part.vertices.size();
    if (!part.vertices.empty()) {
        auto vertices = buffers.createVertexBuffer(sizeof(MeshVertex), part.vertices.size(),
                                                   Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY, readable);
        vertices->writeData(0, vertices->getSizeInBytes(), part.vertices.data(), true);
        sub->vertexData->vertexBufferBinding->setBinding(0, vertices);
    }
    sub->indexData->indexStart = 0;
    sub->indexData->indexCount = part.indices.size();
    if (!part.indices.empty()) {
        // Up to 65535 vertices the highest index is 65534, which fits 16 bits and halves the index
        // buffer. One vertex more switches to 32 bits.
        const bool small = part.vertices.size() <= 0xffff;
        auto indices = buffers.createIndexBuffer(small ? Ogre::HardwareIndexBuffer::IT_16BIT
                                                       : Ogre::HardwareIndexBuffer::IT_32BIT,
                                                 part.indices.size(), Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY,
                                                 readable);
        if (small) {
            // writeData copies raw bytes, so the 32-bit indices have to be narrowed into an array
            // of their own first.
            std::vector<std::uint16_t> narrow(part.indices.begin(), part.indices.end());
            indices->writeData(0, indices->getSizeInBytes(), narrow.data(), true);
        } else {
            indices->writeData(0, indices->getSizeInBytes(), part.indices.data(), true);
        }
        sub->indexData->indexBuffer = indices;
    }
    sub->operationType = Ogre::RenderOperation::OT_TRIANGLE_LIST;
}

// OGRE does not work out the bounds of a manually made mesh, and it culls by them, so they are set
// at each build and again after each change of the vertices. A box from x = 1 to 3 with no other
// extent gets radius 2 + 1 = 3.
void SetMeshBounds(Ogre::Mesh* mesh, const std::vector<MeshPart>& parts) {
    const Bounds b = BoundsOf(parts);
    const Ogre::AxisAlignedBox box(ToOgre(b.min), ToOgre(b.max));
    mesh->_setBounds(box, false);
    // A sphere about the mesh origin that holds the whole box.
    mesh->_setBoundingSphereRadius(box.getCenter().length() + box.getHalfSize().length());
}

Ogre::MeshPtr BuildOgreMesh(const std::string& name, const std::vector<MeshPart>& parts, bool readable) {
    // The manager refuses a name it already holds, so callers pass one from UniqueName.
    Ogre::MeshPtr mesh = Ogre::MeshManager::getSingleton().createManual(name, Ogre::RGN_DEFAULT);
    for (const MeshPart& part : parts) {
        Ogre::SubMesh* sub = mesh->createSubMesh();
        FillSubMesh(sub, part, readable);
        if (!part.material.empty()) sub->setMaterialName(part.material);
    }
    SetMeshBounds(mesh.get(), parts);
    mesh->load();
    return mesh;
}

// Reads one element of a vertex into floats (positions, normals, uvs) or bytes (colours).
void ReadElement(const Ogre::VertexElement& element, const unsigned char* vertex, float* out, int count) {
    // OGRE's accessor takes a mutable pointer, hence the cast, but the vertex is just read.
    // Exactly `count` floats are copied, so a three-float texture coordinate gives its first two.
    float* source = nullptr;
    element.baseVertexPointerToElement(const_cast<unsigned char*>(vertex), &source);
    std::memcpy(out, source, sizeof(float) * static_cast<std::size_t>(count));
}

// The geometry of a loaded mesh file, as parts of our own vertex layout.
std::vector<MeshPart> ReadMeshParts(Ogre::Mesh* mesh) {
    std::vector<MeshPart> parts;
    for (Ogre::SubMesh* sub : mesh->getSubMeshes()) {
        // Strips, fans, lines and points are left out, so the result can have fewer parts than the
        // file has sub-meshes.
        if (sub->operationType != Ogre::RenderOperation::OT_TRIANGLE_LIST) continue;
        // A sub-mesh that uses the shared vertices gets a full copy of them, which keeps its
        // indices valid without renumbering.
        Ogre::VertexData* data = sub->useSharedVertices ? mesh->sharedVertexData : sub->vertexData;
        if (!data) continue;
        MeshPart part;
        part.material = sub->getMaterialName();
        part.vertices.resize(data->vertexCount);
        auto* declaration = data->vertexDeclaration;
        // Colours are not read from the file, so those vertices keep the colour that MeshVertex
        // starts with.
        const struct {
            Ogre::VertexElementSemantic semantic;
            int count;
        } wanted[] = {{Ogre::VES_POSITION, 3}, {Ogre::VES_NORMAL, 3}, {Ogre::VES_TEXTURE_COORDINATES, 2}};
        for (const auto& w : wanted) {
            const Ogre::VertexElement* element = declaration->findElementBySemantic(w.semantic);
            if (!element) continue;
            const Ogre::VertexElementType type = element->getType();
            // Other formats, such as packed normals, are skipped, and the vertex keeps its default
            // for that element.
            if (type != Ogre::VET_FLOAT3 && type != Ogre::VET_FLOAT2) continue;
            auto buffer = data->vertexBufferBinding->getBuffer(element->getSource());
            // The lock ends with each pass of the loop. That matters because position, normal and
            // texture coordinates often share one buffer, which cannot be locked twice at once.
            Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
            const auto* base = static_cast<const unsigned char*>(lock.pData);
            for (std::size_t i = 0; i < data->vertexCount; ++i) {
                const unsigned char* vertex = base + (data->vertexStart + i) * buffer->getVertexSize();
                MeshVertex& v = part.vertices[i];
                float* target = w.semantic == Ogre::VES_POSITION ? v.position
                                : w.semantic == Ogre::VES_NORMAL ? v.normal
                                                                 : v.uv;
                ReadElement(*element, vertex, target, w.count);
            }
        }
        Ogre::IndexData* indexData = sub->indexData;
        if (indexData->indexBuffer) {
            Ogre::HardwareBufferLockGuard lock(indexData->indexBuffer, Ogre::HardwareBuffer::HBL_READ_ONLY);
            const bool wide = indexData->indexBuffer->getType() == Ogre::HardwareIndexBuffer::IT_32BIT;
            for (std::size_t i = 0; i < indexData->indexCount; ++i) {
                const std::size_t at = indexData->indexStart + i;
                const std::uint32_t index = wide ? static_cast<const std::uint32_t*>(lock.pData)[at]
                                                 : static_cast<const std::uint16_t*>(lock.pData)[at];
                // One index outside the vertices rejects the whole mesh, not just its part.
                // LoadMesh takes the empty list as failure, so later loops over the indices need
                // no range check.
                if (index >= part.vertices.size()) return {};
                part.indices.push_back(index);
            }
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// Makes 24 vertices and 36 indices: the six faces do not share corners, because each needs its own
// normal and texture coordinates.
MeshPart CubePart(float edge) {
    const float h = edge / 2;
    // Each face: outward normal, then two in-face axes u and v (u x v = normal).
    const struct {
        Vector3f n, u, v;
    } faces[] = {
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    MeshPart part;
    for (const auto& f : faces) {
        const auto first = static_cast<std::uint32_t>(part.vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            MeshVertex v;
            // A corner is the face's centre plus or minus its two axes, scaled by half the edge.
            // For the top face with edge 2, corner (-1, -1) comes out at (-1, 1, 1).
            v.position[0] = (f.n.x + c[0] * f.u.x + c[1] * f.v.x) * h;
            v.position[1] = (f.n.y + c[0] * f.u.y + c[1] * f.v.y) * h;
            v.position[2] = (f.n.z + c[0] * f.u.z + c[1] * f.v.z) * h;
            v.normal[0] = f.n.x;
            v.normal[1] = f.n.y;
            v.normal[2] = f.n.z;
            v.uv[0] = (c[0] + 1) / 2;
            // Texture rows run downwards while the face's v axis points up, so v is flipped: the
            // lower corners get 1 and the upper ones 0.
            v.uv[1] = (1 - c[1]) / 2;
            part.vertices.push_back(v);
        }
        // Two triangles that share the diagonal from corner 0 to corner 2. As u x v is the outward
        // normal, they run counter-clockwise seen from outside, the side that back-face culling
        // keeps.
        for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) part.indices.push_back(first + i);
    }
    return part;
}

}  // namespace

struct Engine::State {
    std::unique_ptr<Ogre::LogManager> log_manager;
    std::unique_ptr<Ogre::Root> root;
    Ogre::RenderWindow* window = nullptr;
    Ogre::SceneManager* scene = nullptr;
    // Read when OpenScreen makes the window, so a later change has no effect on an open one.
    int antialiasing = 0;
    std::string start_problem;
    int max_anisotropy = 0;  // 0 = the engine's default filtering
    ShadowType shadows = ShadowType::None;
    Ogre::Light* sun = nullptr;
    Ogre::SceneNode* sun_node = nullptr;
    Ogre::MaterialPtr sky_material;

    NumberedObjects<CameraRecord> cameras;
    NumberedObjects<LightRecord> lights;
    NumberedObjects<TextureRecord> textures;
    NumberedObjects<MaterialRecord> materials;
    NumberedObjects<MeshRecord> meshes;
    NumberedObjects<EntityRecord> entities;
    NumberedObjects<NodeRecord> nodes;
    NumberedObjects<StaticGeometryRecord> static_geometries;
    NumberedObjects<OverlayRecord> overlays;
    // OGRE wants a different z-order for each viewport of a window. The counter grows with each
    // camera and starts over in Shutdown.
    int next_viewport_z_order = 0;
    bool embedded = false;
    // OGRE names every resource; a serial keeps names unique across frees.
    std::uint64_t name_serial = 0;

    // Gives names such as "voxmire.mesh.3.17". The last part differs on each call, so a number
    // that is used again does not clash with a resource OGRE still holds.
    std::string UniqueName(const char* kind, int number) {
        return std::string("voxmire.") + kind + "." + std::to_string(number) + "." + std::to_string(++name_serial);
    }

    // Gives null both for a handle of another kind and for a number without an object, so callers
    // need one test for either case.
    template <typename T>
    T* Resolve(NumberedObjects<T>& objects, Handle handle, Kind kind) {
        auto number = NumberOf(handle, kind);
        return number ? objects.Find(*number) : nullptr;
    }

    void ApplyFiltering(Ogre::Material* material) const {
        // Without a chosen anisotropy the material keeps whatever filtering OGRE gave it.
        if (max_anisotropy <= 0) return;
        for (Ogre::Technique* technique : material->getTechniques())
            for (Ogre::Pass* pass : technique->getPasses())
                for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates()) {
                    unit->setTextureFiltering(Ogre::TFO_ANISOTROPIC);
                    unit->setTextureAnisotropy(static_cast<unsigned>(max_anisotropy));
                }
    }

    // Entities go before the meshes they draw, and the node goes last. Copies still in `pending`
    // are left alone, and the null node makes a later build create a new one.
    void FreeStaticGeometry(StaticGeometryRecord& record) {
        for (Ogre::Entity* batch : record.batches) scene->destroyEntity(batch);
        for (auto& mesh : record.batch_meshes) Ogre::MeshManager::getSingleton().remove(mesh);
        record.batches.clear();
        record.batch_meshes.clear();
        if (record.node) scene->destroySceneNode(record.node);
        record.node = nullptr;
    }

    // Turns pixels into OGRE's screen coordinates, which run from -1 to 1 with y upwards. In a
    // window 800 wide, a picture 100 wide at x = 200 spans -0.5 to -0.25. Both drawing paths call
    // this each time because the window may have changed size.
    void PlaceOverlay(OverlayRecord& record) const {
        const float w = static_cast<float>(window->getWidth());
        const float h = static_cast<float>(window->getHeight());
        const float pw = static_cast<float>(record.texture->getWidth());
        const float ph = static_cast<float>(record.texture->getHeight());
        // The last argument stops OGRE from recomputing the bounding box, which would replace the
        // infinite one that keeps the overlay from being culled.
        record.rectangle->setCorners(2 * record.x / w - 1, 1 - 2 * record.y / h, 2 * (record.x + pw) / w - 1,
                                     1 - 2 * (record.y + ph) / h, false);
    }
};

Engine::Engine() : state_(std::make_unique<State>()) {}

// Goes through Shutdown so that the teardown order is the deliberate one and not just the reverse
// order of the members.
Engine::~Engine() { Shutdown(); }

// ---------------------------------------------------------------- Screen

bool Engine::Start() {
    // A second call while running succeeds without doing anything.
    if (state_->root) return true;
    state_->start_problem.clear();
    try {
        // A log that writes no file and prints nothing: the program keeps no log.
        state_->log_manager = std::make_unique<Ogre::LogManager>();
        state_->log_manager->createLog("", true, false, true);
        state_->root = std::make_unique<Ogre::Root>("", "", "");
        // The render system's plugin must be loaded before the list of renderers is asked for,
        // since loading it is what adds an entry.
        state_->root->loadPlugin(std::string(VOXMIRE_OGRE_PLUGIN_DIR) + "/RenderSystem_GL");
        state_->root->loadPlugin(std::string(VOXMIRE_OGRE_PLUGIN_DIR) + "/Codec_STBI");
        const auto& renderers = state_->root->getAvailableRenderers();
        if (renderers.empty()) throw std::runtime_error("no render system");
        state_->root->setRenderSystem(renderers.front());
        // False asks OGRE not to open a window by itself. OpenScreen does that later with the size
        // and parent it is given.
        state_->root->initialise(false);
        // Stencil shadows extrude their volumes with OGRE's shadow programs.
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(
            std::string(VOXMIRE_OGRE_MEDIA_DIR) + "/ShadowVolume", "FileSystem", Ogre::RGN_INTERNAL);
        return true;
    } catch (const std::exception& error) {
        // Torn down only once the exception is gone: it may come from a plugin
        // that the teardown unloads.
        state_->start_problem = error.what();
    }
    // Shutdown leaves start_problem untouched, so StartProblem can still tell why the start
    // failed.
    Shutdown();
    return false;
}

bool Engine::Started() const { return state_->root != nullptr; }

std::string Engine::StartProblem() const { return state_->start_problem; }

bool Engine::AddResourceFolder(const std::filesystem::path& folder) {
    if (!state_->root) return false;
    std::error_code ec;
    // The error-code form answers false for a missing or unreadable folder instead of throwing.
    if (!std::filesystem::is_directory(folder, ec)) return false;
    try {
        Ogre::ResourceGroupManager::getSingleton().addResourceLocation(folder.string(), "FileSystem",
                                                                      Ogre::RGN_DEFAULT);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A negative count is taken as 0, which means no anti-aliasing.
void Engine::SetAntiAliasing(int samples) { state_->antialiasing = std::max(0, samples); }

// Needs a successful Start and a positive size, and refuses while a window is open.
bool Engine::OpenScreen(std::uintptr_t nativeParentWindow, int width, int height) {
    if (!state_->root || state_->window || width <= 0 || height <= 0) return false;
    try {
        Ogre::NameValuePairList params;
        params["FSAA"] = std::to_string(state_->antialiasing);
        params["vsync"] = "false";
        // A child window of its own inside the given one: it gets the visual
        // GL needs, whatever visual the parent was made with.
        if (nativeParentWindow != 0) params["parentWindowHandle"] = std::to_string(nativeParentWindow);
        state_->embedded = nativeParentWindow != 0;
        state_->window = state_->root->createRenderWindow("Voxmire", static_cast<unsigned>(width),
                                                         static_cast<unsigned>(height), false, &params);
        state_->scene = state_->root->createSceneManager();
        // This comes after the window, because the GL context exists only from then on and the
        // scripts parsed here may need it.
        Ogre::ResourceGroupManager::getSingleton().initialiseAllResourceGroups();
        return true;
    } catch (const std::exception&) {
        // Destroys a window that was made before the failure, so that `window` is null again and
        // the call can be repeated.
        if (state_->window) state_->root->destroyRenderTarget(state_->window);
        state_->window = nullptr;
        return false;
    }
}

void Engine::ResizeScreen(int width, int height) {
    // A window of its own is sized by the window system, not by the program.
    if (!state_->window || !state_->embedded || width <= 0 || height <= 0) return;
    // An embedded window follows the size it is given; OGRE resizes its child window.
    state_->window->resize(static_cast<unsigned>(width), static_cast<unsigned>(height));
    // GL picks up a new drawable size at a buffer swap; without one the next
    // draw still went to buffers of the old size.
    state_->window->swapBuffers();
    // The cameras' viewports are fractions of the window and change shape with it, so a stale
    // ratio would stretch the picture. The lower bound of 1 avoids a division by zero for a
    // viewport without height.
    for (auto& [number, record] : state_->cameras.All()) {
        record.camera->setAspectRatio(static_cast<Ogre::Real>(record.viewport->getActualWidth()) /
                                      std::max(1, record.viewport->getActualHeight()));
    }
}

int Engine::ScreenWidth() const { return state_->window ? static_cast<int>(state_->window->getWidth()) : 0; }
int Engine::ScreenHeight() const { return state_->window ? static_cast<int>(state_->window->getHeight()) : 0; }

void Engine::RenderFrame() {
    if (!state_->window) return;
    // Overlays are placed before drawing, so a window resized since the last frame does not show
    // them stretched or shifted.
    for (auto& [number, overlay] : state_->overlays.All()) state_->PlaceOverlay(overlay);
    state_->root->renderOneFrame();
}

DrawnFigures Engine::LastFrameDrawn() const {
    DrawnFigures figures;
    if (state_->window) {
        const Ogre::RenderTarget::FrameStats& drawn = state_->window->getStatistics();
        figures.triangles = static_cast<std::int64_t>(drawn.triangleCount);
        figures.batches = static_cast<std::int64_t>(drawn.batchCount);
    }
    // The vertex size is measured from the declaration itself, so it follows any change to
    // DeclareVertex and is given even without a window. Triangles and batches then stay at their
    // defaults.
    Ogre::VertexDeclaration chunkVertex;
    DeclareVertex(&chunkVertex);
    figures.chunkVertexBytes = static_cast<int>(chunkVertex.getVertexSize(0));
    return figures;
}

platform::Rgba8Image Engine::GrabScreen() { return GrabScreen(0, 0, ScreenWidth(), ScreenHeight()); }

// Gives a picture of exactly the requested size, even when part of the area lies outside the
// window. Those pixels keep the image's starting value, and so does the whole picture when reading
// fails.
platform::Rgba8Image Engine::GrabScreen(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    platform::Rgba8Image picture(width, height);
    if (!state_->window || state_->window->getNumViewports() == 0) return picture;
    const int left = std::max(x, 0);
    const int top = std::max(y, 0);
    // The sum is made in 64 bits so that a large x plus width cannot overflow before it is cut to
    // the window.
    const int right = static_cast<int>(std::min<long long>(static_cast<long long>(x) + width, ScreenWidth()));
    const int bottom = static_cast<int>(std::min<long long>(static_cast<long long>(y) + height, ScreenHeight()));
    if (left >= right || top >= bottom) return picture;
    platform::Rgba8Image inside(right - left, bottom - top);
    // The box points straight into the memory of `inside`, so the copy below fills that image
    // without a step in between.
    Ogre::PixelBox box(static_cast<Ogre::uint32>(inside.width), static_cast<Ogre::uint32>(inside.height), 1,
                       Ogre::PF_BYTE_RGBA, inside.pixels.data());
    try {
        // The back buffer is undefined after a swap on many drivers, so the
        // scene is drawn into it once more and read before any swap.
        for (auto& [number, overlay] : state_->overlays.All()) state_->PlaceOverlay(overlay);
        // False leaves out the buffer swap, so the back buffer still holds the fresh drawing when
        // it is read.
        state_->window->update(false);
        state_->window->copyContentsToMemory(Ogre::Box(left, top, right, bottom), box,
                                             Ogre::RenderTarget::FB_BACK);
    } catch (const std::exception&) {
        return picture;
    }
    for (int row = 0; row < inside.height; ++row) {
        // Shifts by the part that was cut off. With x = -10 and a width of 100, window columns 0
        // to 89 land in picture columns 10 to 99.
        std::uint8_t* target = picture.at(left - x, top - y + row);
        std::memcpy(target, inside.at(0, row), static_cast<std::size_t>(inside.width) * 4);
        // The screen has no transparency of its own.
        for (int i = 0; i < inside.width; ++i) target[i * 4 + 3] = 255;
    }
    return picture;
}

void Engine::Shutdown() {
    State& s = *state_;
    if (!s.root) return;
    // Scene objects and the resources they use go before the scene manager,
    // and everything before Root, so nothing outlives the render system.
    if (s.scene) {
        for (auto& [number, record] : s.static_geometries.All()) s.FreeStaticGeometry(record);
    }
    // The numbers are gathered first, because HideOverlayImage erases from the same collection and
    // would upset a loop over it.
    std::vector<int> overlays;
    for (auto& [number, record] : s.overlays.All()) overlays.push_back(number);
    for (int number : overlays) HideOverlayImage(number);
    s.static_geometries.Clear();
    // These records hold borrowed pointers, so clearing them just forgets the objects. The scene
    // manager destroys them below.
    s.entities.Clear();
    s.nodes.Clear();
    s.lights.Clear();
    s.cameras.Clear();
    // Releases the shared pointers to OGRE resources while Root and its managers still exist.
    s.meshes.Clear();
    s.materials.Clear();
    s.textures.Clear();
    s.sky_material.reset();
    s.sun = nullptr;
    s.sun_node = nullptr;
    if (s.scene) s.root->destroySceneManager(s.scene);
    s.scene = nullptr;
    s.window = nullptr;
    // The settings go back to their defaults for the next Start. The anti-aliasing count and the
    // start problem are kept.
    s.shadows = ShadowType::None;
    s.max_anisotropy = 0;
    s.embedded = false;
    s.next_viewport_z_order = 0;
    // Root still writes to the log while it closes, so the log manager goes after it.
    s.root.reset();
    s.log_manager.reset();
}

// ---------------------------------------------------------------- Camera

int Engine::CreateCamera(int number, float leftPercent, float topPercent, float widthPercent,
                         float heightPercent) {
    State& s = *state_;
    if (!s.scene) return kFailedNumber;
    // No usable number means failure. The test comes before anything is made in the scene, so
    // there is nothing to undo.
    const auto n = s.cameras.NumberFor(number);
    if (!n) return kFailedNumber;
    CameraRecord record;
    record.camera = s.scene->createCamera(s.UniqueName("camera", *n));
    record.camera->setNearClipDistance(0.1f);
    // An infinite far plane, as stencil shadow volumes need.
    record.camera->setFarClipDistance(0);
    record.node = s.scene->getRootSceneNode()->createChildSceneNode();
    // A fixed yaw axis keeps the horizon level when the camera is later turned by lookAt or
    // setDirection.
    record.node->setFixedYawAxis(true);
    record.node->attachObject(record.camera);
    // OGRE takes fractions of the window, so 50 percent becomes 0.5.
    record.viewport = s.window->addViewport(record.camera, s.next_viewport_z_order++, leftPercent / 100.f,
                                            topPercent / 100.f, widthPercent / 100.f, heightPercent / 100.f);
    record.camera->setAspectRatio(static_cast<Ogre::Real>(record.viewport->getActualWidth()) /
                                  std::max(1, record.viewport->getActualHeight()));
    s.cameras.Insert(*n, record);
    return *n;
}

bool Engine::CameraExists(int camera) const { return state_->cameras.Contains(camera); }

void Engine::SetCameraFieldOfView(int camera, float degrees) {
    // Angles of 0 and 180 degrees or beyond have no usable projection and are ignored.
    if (auto* r = state_->cameras.Find(camera); r && degrees > 0 && degrees < 180)
        r->camera->setFOVy(Ogre::Degree(degrees));
}

void Engine::SetCameraBackground(int camera, Colour colour) {
    if (auto* r = state_->cameras.Find(camera)) r->viewport->setBackgroundColour(ToOgre(colour));
}

void Engine::MoveCamera(int camera, Vector3f move, MoveMode mode) {
    auto* r = state_->cameras.Find(camera);
    if (!r) return;
    if (mode == MoveMode::Absolute)
        r->node->setPosition(ToOgre(move));
    else
        r->node->translate(ToOgre(move), Ogre::Node::TS_LOCAL);
}

void Engine::CameraLookAt(int camera, Vector3f target) {
    auto* r = state_->cameras.Find(camera);
    if (!r) return;
    const Ogre::Vector3 to = ToOgre(target);
    // A target at the camera's own position gives no direction to turn to, so the orientation
    // stays. The node hangs from the root, which makes its position a world position.
    if (to == r->node->getPosition()) return;
    r->node->lookAt(to, Ogre::Node::TS_WORLD);
}

void Engine::RotateCamera(int camera, float pitchDegrees, float yawDegrees) {
    auto* r = state_->cameras.Find(camera);
    if (!r) return;
    // Yaw turns about the world's vertical axis and pitch about the camera's own sideways axis.
    // Using the camera's own axis for both would tilt the horizon bit by bit.
    r->node->yaw(Ogre::Degree(yawDegrees), Ogre::Node::TS_WORLD);
    r->node->pitch(Ogre::Degree(pitchDegrees), Ogre::Node::TS_LOCAL);
}

Vector3f Engine::CameraPosition(int camera) const {
    const auto* r = state_->cameras.Find(camera);
    return r ? FromOgre(r->node->getPosition()) : Vector3f{};
}

Vector3f Engine::CameraDirection(int camera) const {
    const auto* r = state_->cameras.Find(camera);
    // Turns the camera's forward axis, negative z, into world space. An unknown camera gives a
    // zero vector.
    return r ? FromOgre(r->node->getOrientation() * Ogre::Vector3::NEGATIVE_UNIT_Z) : Vector3f{};
}

// Moves the camera part of the way towards a place around the node and turns it part of the way to
// face it. Calling it once a frame gives a smooth chase, whose speed depends on how often it is
// called.
void Engine::FollowNode(int camera, int node, float angleDegrees, float height, float distance,
                        float rotationShare, float positionShare) {
    auto* c = state_->cameras.Find(camera);
    auto* n = state_->nodes.Find(node);
    if (!c || !n) return;
    const Ogre::Vector3 target = n->node->_getDerivedPosition();
    const Ogre::Radian angle = Ogre::Degree(angleDegrees);
    // The angle runs around the vertical axis: 0 degrees puts the goal at +Z from the node and 90
    // degrees at +X, with the height added on top.
    const Ogre::Vector3 goal =
        target + Ogre::Vector3(distance * Ogre::Math::Sin(angle), height, distance * Ogre::Math::Cos(angle));
    const Ogre::Vector3 position = c->node->getPosition();
    // A share of 0.5 covers half of what is left on each call: from 10 units away the distance
    // becomes 5, then 2.5. A share of 1 jumps to the goal, and 0 stays put.
    c->node->setPosition(position + (goal - position) * std::clamp(positionShare, 0.f, 1.f));
    // Taken from the new position, so the camera turns towards the node from where it now stands.
    const Ogre::Vector3 toTarget = target - c->node->getPosition();
    if (toTarget.isZeroLength()) return;
    const Ogre::Quaternion current = c->node->getOrientation();
    // OGRE works out the full facing here just so that it can be read back. The next step replaces
    // it with the blend between the old orientation and this one, along the shorter way round.
    c->node->setDirection(toTarget, Ogre::Node::TS_WORLD);
    const Ogre::Quaternion facing = c->node->getOrientation();
    c->node->setOrientation(
        Ogre::Quaternion::Slerp(std::clamp(rotationShare, 0.f, 1.f), current, facing, true));
}

// ---------------------------------------------------------------- Lighting

void Engine::SetAmbientLight(Colour colour) {
    if (state_->scene) state_->scene->setAmbientLight(ToOgre(colour));
}

void Engine::SetSun(Vector3f position, Colour colour) {
    State& s = *state_;
    if (!s.scene) return;
    // One sun is made on the first call, and later calls change it.
    if (!s.sun) {
        s.sun = s.scene->createLight();
        s.sun->setType(Ogre::Light::LT_DIRECTIONAL);
        s.sun_node = s.scene->getRootSceneNode()->createChildSceneNode();
        s.sun_node->attachObject(s.sun);
    }
    s.sun->setDiffuseColour(ToOgre(colour));
    // Black specular light leaves no highlights on the blocks.
    s.sun->setSpecularColour(Ogre::ColourValue::Black);
    // The light is directional, so the position gives just a direction and its distance does not
    // matter. At the origin there is none, and the last direction stays.
    const Ogre::Vector3 towardsOrigin = -ToOgre(position);
    if (!towardsOrigin.isZeroLength()) s.sun_node->setDirection(towardsOrigin, Ogre::Node::TS_WORLD);
}

void Engine::SetShadowType(ShadowType type) {
    State& s = *state_;
    if (!s.scene) return;
    switch (type) {
        case ShadowType::Stencil:
            s.scene->setShadowTechnique(Ogre::SHADOWTYPE_STENCIL_MODULATIVE);
            break;
        case ShadowType::Texture:
            s.scene->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_MODULATIVE);
            break;
        // Any other value is treated as no shadows, and that is what gets recorded, so Shadows()
        // reports what is really in force.
        default:
            type = ShadowType::None;
            s.scene->setShadowTechnique(Ogre::SHADOWTYPE_NONE);
            break;
    }
    // BuildStaticGeometry reads this to decide whether its batches need shadow-volume data, so
    // batches made before a change to stencil shadows lack it until they are rebuilt.
    s.shadows = type;
}

void Engine::SetShadows(ShadowType type, float distance, Colour colour, int textureSize) {
    State& s = *state_;
    SetShadowType(type);
    // Distance, colour and texture size are set just when shadows are on, and after the technique
    // they belong to.
    if (!s.scene || s.shadows == ShadowType::None) return;
    s.scene->setShadowFarDistance(distance);
    s.scene->setShadowColour(ToOgre(colour));
    // The cap also keeps the size within the unsigned short that OGRE takes.
    if (s.shadows == ShadowType::Texture && textureSize > 0)
        s.scene->setShadowTextureSize(static_cast<unsigned short>(std::min(textureSize, 8192)));
}

ShadowType Engine::Shadows() const { return state_->shadows; }

int Engine::CreatePointLight(int number, Colour colour, Vector3f position) {
    State& s = *state_;
    if (!s.scene) return kFailedNumber;
    const auto n = s.lights.NumberFor(number);
    if (!n) return kFailedNumber;
    LightRecord record;
    record.light = s.scene->createLight();
    record.light->setType(Ogre::Light::LT_POINT);
    record.light->setDiffuseColour(ToOgre(colour));
    record.light->setSpecularColour(Ogre::ColourValue::Black);
    // The sun alone casts shadows; a shadow pass per point light would double the cost.
    record.light->setCastShadows(false);
    record.node = s.scene->getRootSceneNode()->createChildSceneNode(ToOgre(position));
    record.node->attachObject(record.light);
    s.lights.Insert(*n, record);
    return *n;
}

bool Engine::PointLightExists(int light) const { return state_->lights.Contains(light); }

void Engine::MovePointLight(int light, Vector3f position) {
    if (auto* r = state_->lights.Find(light)) r->node->setPosition(ToOgre(position));
}

void Engine::SetPointLightDiffuse(int light, Colour colour) {
    if (auto* r = state_->lights.Find(light)) r->light->setDiffuseColour(ToOgre(colour));
}

bool Engine::SetSkyDome(const std::string& imageName, float curvature) {
    State& s = *state_;
    if (!s.scene) return false;
    try {
        // Asking first turns a missing picture into a plain false before the current sky is
        // touched.
        if (!Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(imageName)) return false;
        Ogre::TextureManager::getSingleton().load(imageName, Ogre::RGN_DEFAULT);
        // The material is made once and refilled on later calls.
        if (!s.sky_material) {
            s.sky_material = Ogre::MaterialManager::getSingleton().create(s.UniqueName("sky", 0), Ogre::RGN_DEFAULT);
        }
        Ogre::Pass* pass = s.sky_material->getTechnique(0)->getPass(0);
        pass->setLightingEnabled(false);
        // The sky leaves no depth behind, so scene geometry drawn after it is not hidden, however
        // far away it is.
        pass->setDepthWriteEnabled(false);
        // Overrides the scene's fog with none for this pass. Otherwise distant fog would swallow
        // the sky.
        pass->setFog(true, Ogre::FOG_NONE);
        // Without this, a second call would lay the new picture over the old one instead of
        // replacing it.
        pass->removeAllTextureUnitStates();
        pass->createTextureUnitState(imageName);
        s.sky_material->load();
        s.scene->setSkyDome(true, s.sky_material->getName(), curvature);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void Engine::SetFog(Colour colour, float intensity, float start, float end) {
    if (state_->scene) state_->scene->setFog(Ogre::FOG_LINEAR, ToOgre(colour), intensity, start, end);
}

void Engine::SetAnisotropicFiltering(int maxAnisotropy) {
    State& s = *state_;
    if (!s.root || maxAnisotropy <= 0) return;
    s.max_anisotropy = maxAnisotropy;
    auto& materials = Ogre::MaterialManager::getSingleton();
    // The manager's defaults serve texture units without filtering of their own. Materials that
    // already exist are then set one by one, and CreateMaterial applies the stored value to those
    // made later.
    materials.setDefaultTextureFiltering(Ogre::TFO_ANISOTROPIC);
    materials.setDefaultAnisotropy(static_cast<unsigned>(maxAnisotropy));
    for (auto& [number, record] : s.materials.All()) s.ApplyFiltering(record.material.get());
}

// ---------------------------------------------------------------- Textures

int Engine::CreateTexture(int number, int width, int height) {
    State& s = *state_;
    if (!s.scene || width <= 0 || height <= 0) return kFailedNumber;
    const auto n = s.textures.NumberFor(number);
    if (!n) return kFailedNumber;
    try {
        TextureRecord record;
        // Automatic mipmaps make OGRE renew the smaller levels after an upload, so UploadTexture
        // needs to send just the full picture.
        record.texture = Ogre::TextureManager::getSingleton().createManual(
            s.UniqueName("texture", *n), Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D, static_cast<unsigned>(width),
            static_cast<unsigned>(height), Ogre::MIP_DEFAULT, Ogre::PF_BYTE_RGBA,
            Ogre::TU_DEFAULT | Ogre::TU_AUTOMIPMAP);
        // A new texture starts transparent black rather than with whatever the driver had.
        platform::Rgba8Image blank(width, height);
        record.texture->getBuffer()->blitFromMemory(Ogre::PixelBox(static_cast<Ogre::uint32>(width),
                                                                   static_cast<Ogre::uint32>(height), 1,
                                                                   Ogre::PF_BYTE_RGBA, blank.pixels.data()));
        // The record goes in last, so a failed creation or upload leaves the number without a
        // texture.
        s.textures.Insert(*n, std::move(record));
        return *n;
    } catch (const std::exception&) {
        return kFailedNumber;
    }
}

bool Engine::UploadTexture(int texture, const platform::Rgba8Image& picture) {
    auto* r = state_->textures.Find(texture);
    // The size must match exactly: OGRE would scale a picture of another size, and a pixel array
    // that is too short would be read past its end.
    if (!r || picture.width != static_cast<int>(r->texture->getWidth()) ||
        picture.height != static_cast<int>(r->texture->getHeight()) ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
        return false;
    }
    try {
        r->texture->getBuffer()->blitFromMemory(
            Ogre::PixelBox(static_cast<Ogre::uint32>(picture.width), static_cast<Ogre::uint32>(picture.height), 1,
                           Ogre::PF_BYTE_RGBA, const_cast<std::uint8_t*>(picture.pixels.data())));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int Engine::LoadTexture(int number, const std::string& fileName) {
    State& s = *state_;
    if (!s.scene) return kFailedNumber;
    const auto n = s.textures.NumberFor(number);
    if (!n) return kFailedNumber;
    try {
        if (!Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(fileName)) return kFailedNumber;
        TextureRecord record;
        // OGRE keeps loaded files by name, so loading one file under two numbers gives two records
        // of the same texture, and an upload to one shows in both.
        record.texture = Ogre::TextureManager::getSingleton().load(fileName, Ogre::RGN_DEFAULT);
        if (!record.texture) return kFailedNumber;
        s.textures.Insert(*n, std::move(record));
        return *n;
    } catch (const std::exception&) {
        return kFailedNumber;
    }
}

bool Engine::TextureExists(int texture) const { return state_->textures.Contains(texture); }

int Engine::TextureWidth(int texture) const {
    const auto* r = state_->textures.Find(texture);
    return r ? static_cast<int>(r->texture->getWidth()) : 0;
}

int Engine::TextureHeight(int texture) const {
    const auto* r = state_->textures.Find(texture);
    return r ? static_cast<int>(r->texture->getHeight()) : 0;
}

Handle Engine::TextureHandle(int texture) const {
    // The handle exists just while the number is in use. 0 stands for no texture and is refused by
    // Resolve.
    return TextureExists(texture) ? MakeHandle(Kind::Texture, texture) : 0;
}

// ---------------------------------------------------------------- Materials

int Engine::CreateMaterial(int number, Handle texture) {
    State& s = *state_;
    // The texture must exist already. Its handle is turned into a record before a material number
    // is asked for.
    auto* t = s.Resolve(s.textures, texture, Kind::Texture);
    if (!s.scene || !t) return kFailedNumber;
    const auto n = s.materials.NumberFor(number);
    if (!n) return kFailedNumber;
    MaterialRecord record;
    record.material = Ogre::MaterialManager::getSingleton().create(s.UniqueName("material", *n), Ogre::RGN_DEFAULT);
    Ogre::Pass* pass = record.material->getTechnique(0)->getPass(0);
    // The colour of each vertex takes the place of the material's ambient and diffuse colour, so
    // colours passed to AddMeshVertex tint the texture under the scene's light.
    pass->setVertexColourTracking(Ogre::TVC_AMBIENT | Ogre::TVC_DIFFUSE);
    pass->createTextureUnitState()->setTexture(t->texture);
    s.ApplyFiltering(record.material.get());
    record.material->load();
    s.materials.Insert(*n, std::move(record));
    return *n;
}

bool Engine::MaterialExists(int material) const { return state_->materials.Contains(material); }

bool Engine::SetMaterialBlending(int material, Blending blending) {
    auto* r = state_->materials.Find(material);
    if (!r) return false;
    Ogre::Pass* pass = r->material->getTechnique(0)->getPass(0);
    if (blending == Blending::Alpha) {
        pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
        // Transparent faces test depth but do not write it, so one drawn early does not hide
        // another behind it. The opaque branch has to switch writing back on for a material that
        // was transparent before.
        pass->setDepthWriteEnabled(false);
    } else {
        pass->setSceneBlending(Ogre::SBT_REPLACE);
        pass->setDepthWriteEnabled(true);
    }
    return true;
}

bool Engine::SetMaterialCulling(int material, Culling culling) {
    auto* r = state_->materials.Find(material);
    if (!r) return false;
    Ogre::Pass* pass = r->material->getTechnique(0)->getPass(0);
    // The graphics card's culling and OGRE's own software culling are set together, so that they
    // agree about which sides may be seen.
    pass->setCullingMode(culling == Culling::None ? Ogre::CULL_NONE : Ogre::CULL_CLOCKWISE);
    pass->setManualCullingMode(culling == Culling::None ? Ogre::MANUAL_CULL_NONE : Ogre::MANUAL_CULL_BACK);
    return true;
}

// Gives the lowest anisotropy in use, so one texture unit without it brings the answer to 0. Units
// at 8 and 4 give 4, and a material without units gives 0.
int Engine::MaterialAnisotropy(int material) const {
    const auto* r = state_->materials.Find(material);
    if (!r) return 0;
    int lowest = 0;
    bool any = false;
    for (Ogre::Technique* technique : r->material->getTechniques())
        for (Ogre::Pass* pass : technique->getPasses())
            for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates()) {
                const bool anisotropic = unit->getTextureFiltering(Ogre::FT_MIN) == Ogre::FO_ANISOTROPIC &&
                                         unit->getTextureFiltering(Ogre::FT_MIP) != Ogre::FO_NONE;
                const int value = anisotropic ? static_cast<int>(unit->getTextureAnisotropy()) : 0;
                // `any` marks the first value seen. Starting from 0 without it would make the
                // minimum 0 every time.
                lowest = any ? std::min(lowest, value) : value;
                any = true;
            }
    return lowest;
}

bool Engine::SetMaterialTexture(int material, Handle texture) {
    State& s = *state_;
    auto* r = s.materials.Find(material);
    auto* t = s.Resolve(s.textures, texture, Kind::Texture);
    if (!r || !t) return false;
    // Unit 0 is there because CreateMaterial gives each material one. The filtering set on the
    // unit stays.
    r->material->getTechnique(0)->getPass(0)->getTextureUnitState(0)->setTexture(t->texture);
    return true;
}

Handle Engine::MaterialHandle(int material) const {
    return MaterialExists(material) ? MakeHandle(Kind::Material, material) : 0;
}

// ---------------------------------------------------------------- Meshes

int Engine::CreateMesh(int number) {
    State& s = *state_;
    if (!s.scene) return kFailedNumber;
    const auto n = s.meshes.NumberFor(number);
    if (!n) return kFailedNumber;
    MeshRecord record;
    // The mesh begins with one empty part for AddMeshVertex and AddMeshTriangle to fill. There is
    // no OGRE mesh until FinishMesh, and CreateEntity refuses it until then.
    record.parts.emplace_back();
    s.meshes.Insert(*n, std::move(record));
    return *n;
}

bool Engine::AddMeshVertex(int mesh, Vector3f position, float u, float v, Colour colour,
                           std::optional<Vector3f> normal) {
    auto* r = state_->meshes.Find(mesh);
    // A finished mesh takes no more vertices, since its buffers were made for a fixed number.
    if (!r || r->mesh) return false;
    MeshVertex vertex;
    vertex.position[0] = position.x;
    vertex.position[1] = position.y;
    vertex.position[2] = position.z;
    if (normal) {
        vertex.normal[0] = normal->x;
        vertex.normal[1] = normal->y;
        vertex.normal[2] = normal->z;
    }
    vertex.colour[0] = colour.r;
    vertex.colour[1] = colour.g;
    vertex.colour[2] = colour.b;
    vertex.colour[3] = colour.a;
    vertex.uv[0] = u;
    vertex.uv[1] = v;
    r->parts.front().vertices.push_back(vertex);
    return true;
}

bool Engine::AddMeshTriangle(int mesh, int a, int b, int c) {
    auto* r = state_->meshes.Find(mesh);
    if (!r || r->mesh) return false;
    MeshPart& part = r->parts.front();
    const auto count = static_cast<long long>(part.vertices.size());
    // The three corners are checked before any is stored, so a refused triangle leaves no stray
    // indices. Its vertices must have been added first.
    for (int i : {a, b, c})
        if (i < 0 || i >= count) return false;
    for (int i : {a, b, c}) part.indices.push_back(static_cast<std::uint32_t>(i));
    return true;
}

bool Engine::FinishMesh(int mesh) {
    auto* r = state_->meshes.Find(mesh);
    // A mesh without triangles cannot be finished, and it stays open for more vertices and
    // triangles.
    if (!r || r->mesh || r->parts.front().indices.empty()) return false;
    try {
        r->parts.front().material = "BaseWhite";
        // Readable buffers are kept because an edge list, and the rewriting in RewriteVertices,
        // work on this mesh later.
        r->mesh = BuildOgreMesh(state_->UniqueName("mesh", mesh), r->parts, true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool Engine::BuildMeshShadowVolume(int mesh) {
    auto* r = state_->meshes.Find(mesh);
    // The edge list is built from finished buffers, so FinishMesh has to come first.
    if (!r || !r->mesh) return false;
    try {
        r->mesh->buildEdgeList();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int Engine::CreateCubeMesh(int number, float edge) {
    State& s = *state_;
    if (!s.scene || edge <= 0) return kFailedNumber;
    const auto n = s.meshes.NumberFor(number);
    if (!n) return kFailedNumber;
    try {
        MeshRecord record;
        record.parts.push_back(CubePart(edge));
        record.parts.front().material = "BaseWhite";
        record.mesh = BuildOgreMesh(s.UniqueName("mesh", *n), record.parts, true);
        s.meshes.Insert(*n, std::move(record));
        return *n;
    } catch (const std::exception&) {
        return kFailedNumber;
    }
}

int Engine::LoadMesh(int number, const std::string& fileName) {
    State& s = *state_;
    if (!s.scene) return kFailedNumber;
    const auto n = s.meshes.NumberFor(number);
    if (!n) return kFailedNumber;
    try {
        if (!Ogre::ResourceGroupManager::getSingleton().resourceExistsInAnyGroup(fileName)) return kFailedNumber;
        // The two last arguments keep readable copies of the buffers, which ReadMeshParts needs
        // for its locks.
        Ogre::MeshPtr file = Ogre::MeshManager::getSingleton().load(fileName, Ogre::RGN_DEFAULT,
                                                                   Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY,
                                                                   Ogre::HardwareBuffer::HBU_STATIC_WRITE_ONLY,
                                                                   true, true);
        MeshRecord record;
        record.parts = ReadMeshParts(file.get());
        // The parts are copies, so the file's own mesh can go. A later load of the same name then
        // reads the file afresh.
        Ogre::MeshManager::getSingleton().remove(file);
        if (record.parts.empty()) return kFailedNumber;
        // Kept in our own layout, so that copies, picking and in-place changes
        // treat loaded and built meshes alike.
        record.mesh = BuildOgreMesh(s.UniqueName("mesh", *n), record.parts, true);
        s.meshes.Insert(*n, std::move(record));
        return *n;
    } catch (const std::exception&) {
        return kFailedNumber;
    }
}

bool Engine::MeshExists(int mesh) const { return state_->meshes.Contains(mesh); }

namespace {

// Writes vertices into a mesh's existing buffers, whatever layout they have
// now: stencil shadows move positions into a buffer of their own that holds
// each position twice.
void RewriteVertices(Ogre::VertexData* data, const std::vector<MeshVertex>& vertices) {
    if (vertices.empty()) return;
    // Goes by the buffers that are bound now, not by the layout in DeclareVertex, so it also works
    // after OGRE has rearranged them.
    for (const auto& [source, buffer] : data->vertexBufferBinding->getBindings()) {
        // The normal lock keeps the present contents, which matters because elements skipped below
        // must keep their bytes.
        Ogre::HardwareBufferLockGuard lock(buffer, Ogre::HardwareBuffer::HBL_NORMAL);
        auto* base = static_cast<unsigned char*>(lock.pData);
        // Normally 1. For a cube's 24 vertices, a shadow position buffer of 48 gives 2, and both
        // halves are then filled with the same positions.
        const std::size_t copies = buffer->getNumVertices() / vertices.size();
        for (const Ogre::VertexElement& element : data->vertexDeclaration->findElementsBySource(source)) {
            for (std::size_t copy = 0; copy < copies; ++copy) {
                for (std::size_t i = 0; i < vertices.size(); ++i) {
                    const MeshVertex& v = vertices[i];
                    const void* from = nullptr;
                    std::size_t size = 0;
                    switch (element.getSemantic()) {
                        case Ogre::VES_POSITION: from = v.position, size = sizeof v.position; break;
                        case Ogre::VES_NORMAL: from = v.normal, size = sizeof v.normal; break;
                        case Ogre::VES_DIFFUSE: from = v.colour, size = sizeof v.colour; break;
                        case Ogre::VES_TEXTURE_COORDINATES: from = v.uv, size = sizeof v.uv; break;
                        default: break;
                    }
                    // Skips an element that has no counterpart in MeshVertex, or whose size
                    // differs and would spill over its neighbour.
                    if (!from || size != element.getSize()) continue;
                    std::memcpy(base + (copy * vertices.size() + i) * buffer->getVertexSize() + element.getOffset(),
                                from, size);
                }
            }
        }
    }
}

// Applies a placement to a finished mesh for good. It works on the stored parts, so successive
// offsets, scales and rotations add up, and every entity that uses the mesh changes with it.
// Static copies made earlier keep the old shape.
bool ChangeMesh(MeshRecord* r, const Placement& placement) {
    if (!r || !r->mesh) return false;
    try {
        for (std::size_t i = 0; i < r->parts.size(); ++i) {
            // The stored part is changed first and then copied to the buffers, so picking and
            // drawing see the same triangles.
            PlaceInPlace(r->parts[i], placement);
            RewriteVertices(r->mesh->getSubMesh(static_cast<unsigned short>(i))->vertexData, r->parts[i].vertices);
        }
        SetMeshBounds(r->mesh.get(), r->parts);
        // Edge lists hold data worked out from the old positions, so shadows would keep the old
        // shape without a rebuild. Meshes that have none are spared the cost.
        if (r->mesh->isEdgeListBuilt()) {
            r->mesh->freeEdgeList();
            r->mesh->buildEdgeList();
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Fills in just the offset and leaves the placement's other fields at their defaults. ScaleMesh
// and RotateMesh work the same way.
bool Engine::OffsetMesh(int mesh, Vector3f offset) {
    Placement placement;
    placement.position = offset;
    return ChangeMesh(state_->meshes.Find(mesh), placement);
}

bool Engine::ScaleMesh(int mesh, Vector3f scale) {
    Placement placement;
    placement.scale = scale;
    return ChangeMesh(state_->meshes.Find(mesh), placement);
}

bool Engine::RotateMesh(int mesh, Vector3f degrees) {
    Placement placement;
    placement.rotationDegrees = degrees;
    return ChangeMesh(state_->meshes.Find(mesh), placement);
}

Handle Engine::MeshHandle(int mesh) const { return MeshExists(mesh) ? MakeHandle(Kind::Mesh, mesh) : 0; }

// ---------------------------------------------------------------- Entities and nodes

int Engine::CreateEntity(int number, Handle mesh, Handle material) {
    State& s = *state_;
    auto* m = s.Resolve(s.meshes, mesh, Kind::Mesh);
    auto* mat = s.Resolve(s.materials, material, Kind::Material);
    // The mesh must be finished: a number alone is not enough, because a mesh still being built
    // has nothing to draw.
    if (!s.scene || !m || !m->mesh || !mat) return kFailedNumber;
    const auto n = s.entities.NumberFor(number);
    if (!n) return kFailedNumber;
    EntityRecord record;
    record.entity = s.scene->createEntity(m->mesh);
    // Replaces the placeholder material on all sub-meshes at once.
    record.entity->setMaterial(mat->material);
    record.node = s.scene->getRootSceneNode()->createChildSceneNode();
    record.node->attachObject(record.entity);
    record.mesh = *NumberOf(mesh, Kind::Mesh);
    s.entities.Insert(*n, record);
    return *n;
}

bool Engine::SetEntityMaterial(int entity, Handle material) {
    State& s = *state_;
    auto* e = s.entities.Find(entity);
    auto* mat = s.Resolve(s.materials, material, Kind::Material);
    if (!e || !mat) return false;
    e->entity->setMaterial(mat->material);
    return true;
}

void Engine::SetEntityVisible(int entity, bool visible) {
    if (auto* e = state_->entities.Find(entity)) e->entity->setVisible(visible);
}

bool Engine::EntityVisible(int entity) const {
    const auto* e = state_->entities.Find(entity);
    return e && e->entity->getVisible();
}

void Engine::ScaleEntity(int entity, Vector3f scale) {
    if (auto* e = state_->entities.Find(entity)) e->node->setScale(ToOgre(scale));
}

Vector3f Engine::EntityScale(int entity) const {
    const auto* e = state_->entities.Find(entity);
    return e ? FromOgre(e->node->getScale()) : Vector3f{};
}

void Engine::PositionEntity(int entity, Vector3f position) {
    // Relative to the parent: the scene at first, and the node once AttachEntityToNode has been
    // called. EntityPosition reads back the same local value.
    if (auto* e = state_->entities.Find(entity)) e->node->setPosition(ToOgre(position));
}

Vector3f Engine::EntityPosition(int entity) const {
    const auto* e = state_->entities.Find(entity);
    return e ? FromOgre(e->node->getPosition()) : Vector3f{};
}

void Engine::SetEntityPickMask(int entity, std::uint32_t mask) {
    // Pick takes the entity when this mask and its own have a bit in common. A mask of 0 hides the
    // entity from picking but not from view.
    if (auto* e = state_->entities.Find(entity)) e->pick_mask = mask;
}

bool Engine::EntityExists(int entity) const { return state_->entities.Contains(entity); }

void Engine::FreeEntity(int entity) {
    State& s = *state_;
    auto* e = s.entities.Find(entity);
    if (!e) return;
    // The entity goes before the node that holds it, and the record last, since it has the
    // pointers to both.
    s.scene->destroyEntity(e->entity);
    s.scene->destroySceneNode(e->node);
    s.entities.Erase(entity);
}

Handle Engine::EntityHandle(int entity) const {
    return EntityExists(entity) ? MakeHandle(Kind::Entity, entity) : 0;
}

int Engine::CreateNode(int number) {
    State& s = *state_;
    if (!s.scene) return kFailedNumber;
    const auto n = s.nodes.NumberFor(number);
    if (!n) return kFailedNumber;
    NodeRecord record;
    record.node = s.scene->getRootSceneNode()->createChildSceneNode();
    s.nodes.Insert(*n, record);
    return *n;
}

bool Engine::NodeExists(int node) const { return state_->nodes.Contains(node); }

bool Engine::AttachEntityToNode(int entity, int node) {
    State& s = *state_;
    auto* e = s.entities.Find(entity);
    auto* n = s.nodes.Find(node);
    if (!e || !n) return false;
    // A node has one parent at a time, so it must leave the old one first. Its local position and
    // scale stay, and now count from the new parent.
    if (Ogre::Node* parent = e->node->getParent()) parent->removeChild(e->node);
    n->node->addChild(e->node);
    return true;
}

void Engine::MoveNode(int node, Vector3f move, MoveMode mode) {
    auto* n = state_->nodes.Find(node);
    if (!n) return;
    if (mode == MoveMode::Absolute)
        n->node->setPosition(ToOgre(move));
    else
        n->node->translate(ToOgre(move));
}

Vector3f Engine::NodePosition(int node) const {
    const auto* n = state_->nodes.Find(node);
    return n ? FromOgre(n->node->getPosition()) : Vector3f{};
}

Handle Engine::NodeHandle(int node) const { return NodeExists(node) ? MakeHandle(Kind::Node, node) : 0; }

// ---------------------------------------------------------------- Static geometry

int Engine::CreateStaticGeometry(int number, Vector3f regionSize, bool castsShadows) {
    State& s = *state_;
    // The sizes divide positions in AddStaticCopy, so each must be above zero.
    if (!s.scene || regionSize.x <= 0 || regionSize.y <= 0 || regionSize.z <= 0) return kFailedNumber;
    const auto n = s.static_geometries.NumberFor(number);
    if (!n) return kFailedNumber;
    StaticGeometryRecord record;
    record.region_size = regionSize;
    record.casts_shadows = castsShadows;
    s.static_geometries.Insert(*n, std::move(record));
    return *n;
}

bool Engine::AddStaticCopy(int geometry, int entity, Vector3f position, Vector3f scale, Vector3f rotationDegrees) {
    State& s = *state_;
    auto* g = s.static_geometries.Find(geometry);
    auto* e = s.entities.Find(entity);
    if (!g || !e) return false;
    const auto* m = s.meshes.Find(e->mesh);
    if (!m) return false;
    // Region of the copy; a position too far out to name a region is refused.
    int cell[3];
    const float along[3] = {position.x / g->region_size.x, position.y / g->region_size.y,
                            position.z / g->region_size.z};
    for (int i = 0; i < 3; ++i) {
        // Floor, not truncation, keeps the regions the same size on both sides of zero: with a
        // size of 16, x = -0.5 gives region -1 and x = 0.5 gives region 0.
        const double c = std::floor(static_cast<double>(along[i]));
        // Written as a negation so that a NaN is refused too, since each comparison with one is
        // false. The limit also makes the cast to int sound.
        if (!(std::abs(c) < 1e9)) return false;
        cell[i] = static_cast<int>(c);
    }
    // The copy's position alone picks the region, so a mesh that reaches over the border still
    // goes whole into one batch.
    const BatchKey region{cell[0], cell[1], cell[2], std::string()};
    const Placement placement{position, scale, rotationDegrees};
    // The copy is baked now, with the materials the entity has at this moment.
    for (std::size_t i = 0; i < m->parts.size(); ++i) {
        BatchKey key = region;
        // Sub-entity i belongs to part i of the mesh, so parts with different materials go to
        // different batches.
        std::get<3>(key) = e->entity->getSubEntity(i)->getMaterialName();
        // The first copy for a key creates an empty part, and later ones are appended to it. That
        // is how many blocks end up in one draw call.
        AppendPlaced(m->parts[i], placement, g->pending[key]);
    }
    return true;
}

// Makes one mesh and one entity for each waiting batch. It can run again after more copies: new
// batches join the old ones on the same node, and the earlier ones are not rebuilt.
bool Engine::BuildStaticGeometry(int geometry) {
    State& s = *state_;
    auto* g = s.static_geometries.Find(geometry);
    if (!g) return false;
    try {
        if (!g->node) g->node = s.scene->getRootSceneNode()->createChildSceneNode();
        // Shadow volumes need edge lists and readable buffers; skip that cost
        // when no stencil shadows are drawn (a shadow change rebuilds anyway).
        const bool volumes = g->casts_shadows && s.shadows == ShadowType::Stencil;
        for (auto& [key, part] : g->pending) {
            if (part.indices.empty()) continue;
            part.material = std::get<3>(key);
            Ogre::MeshPtr mesh = BuildOgreMesh(s.UniqueName("batch", geometry), {part}, volumes);
            if (volumes) mesh->buildEdgeList();
            Ogre::Entity* batch = s.scene->createEntity(mesh);
            batch->setCastShadows(g->casts_shadows);
            g->node->attachObject(batch);
            g->batches.push_back(batch);
            g->batch_meshes.push_back(mesh);
        }
        // Empties the waiting copies, so the next build does not draw them twice.
        g->pending.clear();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool Engine::StaticGeometryExists(int geometry) const { return state_->static_geometries.Contains(geometry); }

void Engine::FreeStaticGeometry(int geometry) {
    State& s = *state_;
    // Here the number that elsewhere asks for a fresh object means all static geometries.
    if (geometry == kFreshNumber) {
        for (auto& [number, record] : s.static_geometries.All()) s.FreeStaticGeometry(record);
        s.static_geometries.Clear();
        return;
    }
    auto* g = s.static_geometries.Find(geometry);
    if (!g) return;
    s.FreeStaticGeometry(*g);
    s.static_geometries.Erase(geometry);
}

// ---------------------------------------------------------------- Picking

std::optional<PickHit> Engine::Pick(int x, int y, std::uint32_t mask, int camera) {
    State& s = *state_;
    auto* c = s.cameras.Find(camera);
    if (!c) return std::nullopt;
    const Ogre::Viewport* viewport = c->viewport;
    // The ray wants fractions of the camera's viewport, not of the window: for a viewport from 400
    // that is 400 wide, x = 600 gives 0.5.
    const float sx = static_cast<float>(x - viewport->getActualLeft()) / std::max(1, viewport->getActualWidth());
    const float sy = static_cast<float>(y - viewport->getActualTop()) / std::max(1, viewport->getActualHeight());
    const Ogre::Ray ray = c->camera->getCameraToViewportRay(sx, sy);

    std::optional<PickHit> best;
    float best_ray_distance = 0;
    for (auto& [number, e] : s.entities.All()) {
        if (!(e.pick_mask & mask) || !e.entity->isVisible() || !e.entity->isInScene()) continue;
        // Bounding boxes only sort out entities the ray misses; the triangles decide.
        const auto box = ray.intersects(e.entity->getWorldBoundingBox(true));
        // A box that the ray enters farther away than the best hit cannot hold a nearer triangle,
        // so its triangles are skipped.
        if (!box.first || (best && box.second > best_ray_distance)) continue;
        const auto* m = s.meshes.Find(e.mesh);
        if (!m) continue;
        // Includes parent nodes, so entities attached to a node are hit where they are drawn.
        const Ogre::Affine3& transform = e.node->_getFullTransform();
        for (const MeshPart& part : m->parts) {
            for (std::size_t i = 0; i + 2 < part.indices.size(); i += 3) {
                Ogre::Vector3 corner[3];
                for (int k = 0; k < 3; ++k) {
                    const float* p = part.vertices[part.indices[i + k]].position;
                    corner[k] = transform * Ogre::Vector3(p[0], p[1], p[2]);
                }
                // The two flags let both sides of a triangle count, so a face can be picked from
                // behind as well.
                const auto hit = Ogre::Math::intersects(ray, corner[0], corner[1], corner[2], true, true);
                // A hit at an equal distance does not replace the earlier one, so the first entity
                // in number order of the loop's collection keeps it.
                if (!hit.first || hit.second < 0 || (best && hit.second >= best_ray_distance)) continue;
                // The normal follows the order of the corners, not the ray. A triangle hit from
                // behind therefore gives a normal that points away from the viewer.
                Ogre::Vector3 normal = (corner[1] - corner[0]).crossProduct(corner[2] - corner[0]);
                normal.normalise();
                best = PickHit{number, hit.second, FromOgre(ray.getPoint(hit.second)), FromOgre(normal)};
                best_ray_distance = hit.second;
            }
        }
    }
    // The ray starts on the near plane; callers measure from the camera.
    if (best) best->distance = (ToOgre(best->point) - c->camera->getDerivedPosition()).length();
    return best;
}

// ---------------------------------------------------------------- 2D overlay

int Engine::ShowOverlayImage(int number, const platform::Rgba8Image& picture, int x, int y) {
    State& s = *state_;
    if (!s.scene || picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 4) {
        return kFailedNumber;
    }
    // An overlay that exists under this number is reused, so showing a moving or changing picture
    // does not make new resources each time.
    OverlayRecord* record = number == kFreshNumber ? nullptr : s.overlays.Find(number);
    int n = number;
    try {
        // A texture's size is fixed, so a picture of another size needs a new one. Hiding the old
        // overlay also frees the number, which is then claimed again.
        if (record && (static_cast<int>(record->texture->getWidth()) != picture.width ||
                       static_cast<int>(record->texture->getHeight()) != picture.height)) {
            HideOverlayImage(number);
            record = nullptr;
        }
        if (!record) {
            const auto free = s.overlays.NumberFor(number);
            if (!free) return kFailedNumber;
            n = *free;
            OverlayRecord fresh;
            fresh.texture = Ogre::TextureManager::getSingleton().createManual(
                s.UniqueName("overlay", n), Ogre::RGN_DEFAULT, Ogre::TEX_TYPE_2D,
                static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height), 0, Ogre::PF_BYTE_RGBA,
                Ogre::TU_DYNAMIC_WRITE_ONLY_DISCARDABLE);
            fresh.material =
                Ogre::MaterialManager::getSingleton().create(s.UniqueName("overlay", n), Ogre::RGN_DEFAULT);
            Ogre::Pass* pass = fresh.material->getTechnique(0)->getPass(0);
            pass->setLightingEnabled(false);
            // The overlay ignores depth in both directions, so scene geometry cannot cover it and
            // it leaves no mark for what is drawn later.
            pass->setDepthCheckEnabled(false);
            pass->setDepthWriteEnabled(false);
            pass->setFog(true, Ogre::FOG_NONE);
            pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
            pass->setCullingMode(Ogre::CULL_NONE);
            Ogre::TextureUnitState* unit = pass->createTextureUnitState();
            unit->setTexture(fresh.texture);
            // One texel per pixel: no filtering, no wrap-around at the edges.
            unit->setTextureFiltering(Ogre::TFO_NONE);
            unit->setTextureAddressingMode(Ogre::TextureUnitState::TAM_CLAMP);
            fresh.material->load();
            fresh.rectangle = std::make_unique<Ogre::Rectangle2D>(true);
            fresh.rectangle->setMaterial(fresh.material);
            // This late queue group puts the picture on top of the scene.
            fresh.rectangle->setRenderQueueGroup(Ogre::RENDER_QUEUE_OVERLAY);
            fresh.rectangle->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
            fresh.rectangle->setCastShadows(false);
            // The node keeps a plain pointer to the rectangle. Moving the record below hands over
            // the unique_ptr and not the rectangle, so that pointer stays good.
            s.scene->getRootSceneNode()->attachObject(fresh.rectangle.get());
            record = &s.overlays.Insert(n, std::move(fresh));
        }
        // New and reused overlays meet here. The position is just stored, and PlaceOverlay applies
        // it before the next drawing.
        record->x = x;
        record->y = y;
        record->texture->getBuffer()->blitFromMemory(
            Ogre::PixelBox(static_cast<Ogre::uint32>(picture.width), static_cast<Ogre::uint32>(picture.height), 1,
                           Ogre::PF_BYTE_RGBA, const_cast<std::uint8_t*>(picture.pixels.data())));
        return n;
    } catch (const std::exception&) {
        return kFailedNumber;
    }
}

void Engine::HideOverlayImage(int overlay) {
    State& s = *state_;
    auto* r = s.overlays.Find(overlay);
    if (!r) return;
    // Detached first, because erasing the record destroys the rectangle and the scene node would
    // be left pointing at it.
    s.scene->getRootSceneNode()->detachObject(r->rectangle.get());
    // OGRE's managers hold references of their own, so dropping the record alone would leave the
    // material and texture in memory.
    Ogre::MaterialManager::getSingleton().remove(r->material);
    Ogre::TextureManager::getSingleton().remove(r->texture);
    s.overlays.Erase(overlay);
}

}  // namespace voxmire::render
