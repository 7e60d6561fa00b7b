#pragma once
// The engine adapter's private state, shared by its files (engine_*.cpp) and
// by nothing else: the OGRE objects behind every number, and the small
// conversions between our types and OGRE's.

#include <Ogre.h>
#include <OgreRectangle2D.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "render/engine.h"
#include "render/numbered_objects.h"

namespace voxmire::render::engine_detail {

inline Ogre::ColourValue ToOgre(Colour c) {
    return Ogre::ColourValue(c.r / 255.f, c.g / 255.f, c.b / 255.f, c.a / 255.f);
}
inline Ogre::Vector3 ToOgre(Vector3f v) { return {v.x, v.y, v.z}; }
inline Vector3f FromOgre(const Ogre::Vector3& v) { return {v.x, v.y, v.z}; }

// Handles carry the kind of object and its number, so a stale or mistyped
// handle is refused rather than followed.
enum class Kind : std::uint64_t { Texture = 1, Material, Mesh, Entity, Node };

inline Handle MakeHandle(Kind kind, int number) {
    return (static_cast<std::uint64_t>(kind) << 32) | static_cast<std::uint32_t>(number);
}

inline std::optional<int> NumberOf(Handle handle, Kind kind) {
    if ((handle >> 32) != static_cast<std::uint64_t>(kind)) return std::nullopt;
    return static_cast<int>(static_cast<std::uint32_t>(handle & 0xffffffffu));
}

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

struct MeshRecord {
    std::vector<MeshPart> parts;  // while building: one part
    Ogre::MeshPtr mesh;           // set once finished
};

struct EntityRecord {
    Ogre::Entity* entity = nullptr;
    Ogre::SceneNode* node = nullptr;  // the entity's own node: its scale and offset
    int mesh = 0;
    // Kept apart from OGRE's query flags, which also select shadow casters.
    std::uint32_t pick_mask = 0xffffffffu;
};

struct NodeRecord {
    Ogre::SceneNode* node = nullptr;
};

// Copies waiting to be built, one batch per region and material.
using BatchKey = std::tuple<int, int, int, std::string>;

struct StaticGeometryRecord {
    Vector3f region_size;
    bool casts_shadows = false;
    std::map<BatchKey, MeshPart> pending;
    Ogre::SceneNode* node = nullptr;
    std::vector<Ogre::Entity*> batches;
    std::vector<Ogre::MeshPtr> batch_meshes;
};

struct ChunkMeshRecord {
    Ogre::MeshPtr mesh;
    Ogre::Entity* entity = nullptr;
    Ogre::SceneNode* node = nullptr;
};

struct OverlayRecord {
    std::unique_ptr<Ogre::Rectangle2D> rectangle;
    Ogre::TexturePtr texture;
    Ogre::MaterialPtr material;
    int x = 0;
    int y = 0;
};

// A manual OGRE mesh of our vertex layout, one sub-mesh per part; readable
// copies of the buffers are kept only when shadow volumes will be extruded.
Ogre::MeshPtr BuildOgreMesh(const std::string& name, const std::vector<MeshPart>& parts, bool readable);
void SetMeshBounds(Ogre::Mesh* mesh, const std::vector<MeshPart>& parts);

}  // namespace voxmire::render::engine_detail

namespace voxmire::render {

struct Engine::State {
    using Kind = engine_detail::Kind;
    std::unique_ptr<Ogre::LogManager> log_manager;
    std::unique_ptr<Ogre::Root> root;
    Ogre::RenderWindow* window = nullptr;
    Ogre::SceneManager* scene = nullptr;
    int antialiasing = 0;
    std::string start_problem;
    int max_anisotropy = 0;  // 0 = the engine's default filtering
    ShadowType shadows = ShadowType::None;
    Ogre::Light* sun = nullptr;
    Ogre::SceneNode* sun_node = nullptr;
    Ogre::MaterialPtr sky_material;
    // White vertex colours for as many vertices as the largest chunk mesh holds,
    // shared by every chunk mesh (materials take their colour from the vertices).
    Ogre::HardwareVertexBufferSharedPtr chunk_mesh_colours;
    // Runs the work of RenderFrame while the driver draws (engine_frame.cpp);
    // made with the first frame that brings work, registered with root.
    std::unique_ptr<Ogre::FrameListener> drawing_overlap;
    const WhileDrawing* while_drawing = nullptr;  // set only during RenderFrame
    // Calls the work between draws of RenderFrame and keeps the driver's
    // backlog of issued draws bounded (engine_frame.cpp); made with the first
    // frame, registered with the scene.
    std::unique_ptr<Ogre::RenderObjectListener> draw_gaps;
    const BetweenDraws* between_draws = nullptr;  // set only during RenderFrame
    std::int64_t backlog_waits = 0;               // in the last RenderFrame

    NumberedObjects<engine_detail::CameraRecord> cameras;
    NumberedObjects<engine_detail::LightRecord> lights;
    NumberedObjects<engine_detail::TextureRecord> textures;
    NumberedObjects<engine_detail::MaterialRecord> materials;
    NumberedObjects<engine_detail::MeshRecord> meshes;
    NumberedObjects<engine_detail::EntityRecord> entities;
    NumberedObjects<engine_detail::NodeRecord> nodes;
    NumberedObjects<engine_detail::StaticGeometryRecord> static_geometries;
    NumberedObjects<engine_detail::ChunkMeshRecord> chunk_meshes;
    NumberedObjects<engine_detail::OverlayRecord> overlays;
    int next_viewport_z_order = 0;
    bool embedded = false;
    // OGRE names every resource; a serial keeps names unique across frees.
    std::uint64_t name_serial = 0;

    std::string UniqueName(const char* kind, int number) {
        return std::string("voxmire.") + kind + "." + std::to_string(number) + "." + std::to_string(++name_serial);
    }

    template <typename T>
    T* Resolve(NumberedObjects<T>& objects, Handle handle, Kind kind) {
        auto number = engine_detail::NumberOf(handle, kind);
        return number ? objects.Find(*number) : nullptr;
    }

    void ApplyFiltering(Ogre::Material* material) const {
        if (max_anisotropy <= 0) return;
        for (Ogre::Technique* technique : material->getTechniques())
            for (Ogre::Pass* pass : technique->getPasses())
                for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates()) {
                    unit->setTextureFiltering(Ogre::TFO_ANISOTROPIC);
                    unit->setTextureAnisotropy(static_cast<unsigned>(max_anisotropy));
                }
    }

    void FreeStaticGeometry(engine_detail::StaticGeometryRecord& record) {
        for (Ogre::Entity* batch : record.batches) scene->destroyEntity(batch);
        for (auto& mesh : record.batch_meshes) Ogre::MeshManager::getSingleton().remove(mesh);
        record.batches.clear();
        record.batch_meshes.clear();
        if (record.node) scene->destroySceneNode(record.node);
        record.node = nullptr;
    }

    void FreeChunkMesh(engine_detail::ChunkMeshRecord& record) {
        if (record.entity) scene->destroyEntity(record.entity);
        if (record.node) scene->destroySceneNode(record.node);
        if (record.mesh) Ogre::MeshManager::getSingleton().remove(record.mesh);
        record = {};
    }

    void PlaceOverlay(engine_detail::OverlayRecord& record) const {
        const float w = static_cast<float>(window->getWidth());
        const float h = static_cast<float>(window->getHeight());
        const float pw = static_cast<float>(record.texture->getWidth());
        const float ph = static_cast<float>(record.texture->getHeight());
        record.rectangle->setCorners(2 * record.x / w - 1, 1 - 2 * record.y / h, 2 * (record.x + pw) / w - 1,
                                     1 - 2 * (record.y + ph) / h, false);
    }
};

}  // namespace voxmire::render
