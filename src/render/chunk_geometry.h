#pragma once
// The chunk geometry builder: turns the sorted block lists a loader slot has
// left for one chunk into static geometry, a little per call so that the
// frame rate holds. Each 50-layer section becomes one shadow-casting static
// geometry; one more, without shadows, holds the cross-shaped and mesh
// blocks. Every visible face is a copy of a face template entity, given the
// block's materials just before the copy is added. Main thread only.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/image.h"
#include "render/block_types.h"
#include "render/custom_block_map.h"
#include "render/engine.h"
#include "world/chunk_mesh.h"
#include "world/streaming_state.h"

namespace voxmire::render {

inline constexpr int kSectionCount = world::kLayerCount;
inline constexpr int kCrossAndMeshSlot = kSectionCount;  // index of the cross-and-mesh geometry
inline constexpr int kChunkGeometryCount = kSectionCount + 1;
inline constexpr Vector3f kGeometryRegion{32, 50, 32};
inline constexpr std::chrono::milliseconds kBuildBudget{15};

// Build states of a slot, as the status overlay shows them.
inline constexpr int kBuildFinished = 0;
inline constexpr int kBuildBuilding = 1;
inline constexpr int kBuildSectionWaiting = 2;  // a finished section is built on the next call
inline constexpr int kBuildAbandoned = 3;       // a geometry vanished while the chunk was built

inline constexpr int kCursorIdle = -1;
inline constexpr int kCursorSectionsDone = kSectionCount;

inline constexpr int kCustomNoticeSize = 256;

struct ChunkGeometry {
    std::uint8_t complete = 0;  // 1 once every section and the cross-and-mesh geometry are built
    // Static geometry numbers: 0-15 one per section (0 = none), 16 the cross-and-mesh geometry.
    std::array<std::int32_t, kChunkGeometryCount> geometries{};
    // Engine chunk meshes of a chunk built from its finished mesh, one per section (0 = none).
    std::array<std::int32_t, world::kMeshSectionCount> chunkMeshes{};
};

// By the chunk id's decimal text.
using GeometryRegistry = std::map<std::string, ChunkGeometry>;

struct SlotBuild {
    int cursor = kCursorIdle;  // -1 idle, 0-15 section in progress, 16 all sections done
    int buildState = kBuildFinished;
};

// Everything the builder keeps between calls. One build runs at a time: the
// frame loop offers the same slot again until its chunk is finished.
struct ChunkGeometryState {
    std::array<SlotBuild, world::kLoaderSlotCount> slots;
    int sectionGeometry = 0;
    int crossAndMeshGeometry = 0;
    int lastBlockType = -1;  // applied to the face templates
    int lastCustomId = -1;
    GeometryRegistry registry;
};

// What the custom-block database knows about an id.
struct CustomBlockInfo {
    std::string name;
    platform::Rgba8Image preview;  // empty = no picture
};

// How a custom id that is not installed is looked up while its notice is drawn.
struct CustomBlockNotice {
    // Empty while the database is not connected; nothing when the database
    // does not know the id or cannot be reached.
    std::function<std::optional<CustomBlockInfo>(std::int32_t id)> lookUp;
    // Shows the progress window with this text and without its bars, centred
    // on the main window and 260 pixels lower, and processes pending window events.
    std::function<void(const std::string& text)> showProgress;
    // Hides the progress window and shows its bars again.
    std::function<void()> hideProgress;
};

struct ChunkBuildContext {
    Engine& engine;
    const BlockTypeTable& blockTypes;
    CustomBlockMap& customBlocks;
    bool visibleChunkBorders = false;
    CustomBlockNotice notice;
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
};

// One call's work on the chunk in loader slot `slot` (0-7), whose corner is
// at scene (x0, z0). Returns 1 when the chunk is finished (built, or
// abandoned because its geometry was freed meanwhile) and the slot may be
// released, 0 when more work remains. `forgetTemplates` makes the next entry
// re-apply its materials: pass it whenever other code may have changed the
// face templates since the last call (the frame loop always does).
int BuildChunkGeometry(ChunkGeometryState& state, const ChunkBuildContext& context, std::int32_t chunkId, int slot,
                       std::array<world::LayerList, kSectionCount>& layers, float x0, float z0, bool forgetTemplates);

// Adds one block, with its centre at `centre`, to a single static geometry:
// its own mesh placed by the rotation code, the cross template, or its
// visible faces, with the materials of its type or custom block. The state's
// last type and custom id spare repeated material changes; the placement
// preview keeps a state of its own.
void AddBlockToGeometry(ChunkGeometryState& state, const ChunkBuildContext& context, int geometry,
                        const world::BlockEntry& entry, Vector3f centre);

// The record of a custom id; for an id that is not installed a notice record
// is made (looked up in the database once, while the progress window says so).
const CustomBlock& CustomBlockFor(const ChunkBuildContext& context, std::int32_t id);

// Frees every static geometry and chunk mesh of the chunk that still exists
// and forgets the chunk; nothing when the registry does not know it.
void FreeChunkGeometry(GeometryRegistry& registry, Engine& engine, std::int32_t chunkId);

// A full unload: frees every static geometry and chunk mesh of the scene and
// forgets every chunk. A build caught in the middle ends as abandoned, so the
// slot's next chunk starts afresh.
void FreeAllChunkGeometry(ChunkGeometryState& state, Engine& engine);

// --- The parts of a build, exposed for tests ---

// One copy of a template entity into the section geometry or into the
// cross-and-mesh geometry.
struct StaticCopy {
    bool crossAndMesh = false;
    int entity = 0;
    Vector3f position;
    Vector3f scale{1, 1, 1};
    Vector3f rotation;  // degrees about X, Y, Z
};

// At most six faces and two border slabs of six sides each.
struct BlockCopies {
    std::array<StaticCopy, 18> copies;
    int count = 0;
};

// The scene position of an entry's block centre in a chunk whose corner is at (x0, z0).
Vector3f BlockCentre(const world::BlockEntry& entry, float x0, float z0);

// The copies that draw one entry of a block of the given kind: its own mesh
// placed by the rotation code, the cross template, or its visible faces,
// narrowed with a border slab on the chunk's +X and +Z edges when chunk
// borders are shown.
BlockCopies PlanBlockCopies(const world::BlockEntry& entry, std::uint8_t kind, int meshEntity, Vector3f centre,
                            bool visibleChunkBorders);

// The 256 x 256 notice face of a custom block that is not installed.
platform::Rgba8Image DrawCustomBlockNotice(const CustomBlock& record);

// Notice texts (exact).
inline constexpr const char* kUnknownCustomBlockName = "the unknown custom Block";
inline constexpr const char* kGatheringInformationText =
    "Gathering information about a not installed custom block, please stand by...";

}  // namespace voxmire::render
