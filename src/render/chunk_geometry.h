#pragma once
// A chunk's engine objects and the block copies they share with the placement
// preview. Every chunk is drawn by its engine chunk meshes, one per section,
// and one static geometry for the blocks that bring a mesh of their own; the
// registry knows them by chunk id so that unloading frees them. A block drawn
// as copies (own-mesh blocks, the placement preview) is one copy of a face
// template entity per visible face, given the block's materials just before
// the copy is added. Main thread only.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/image.h"
#include "render/block_types.h"
#include "render/custom_block_map.h"
#include "render/engine.h"
#include "world/chunk_mesh.h"
#include "world/streaming_state.h"

namespace voxmire::render {

inline constexpr Vector3f kGeometryRegion{32, 50, 32};
// The builder's share of one frame pass.
inline constexpr std::chrono::milliseconds kBuildBudget{15};

inline constexpr int kCustomNoticeSize = 256;

// The engine objects that draw one chunk (0 = none).
// How a cave region is joined to the others (the same `joined` for every
// region joined to it, across chunk borders) and whether air the chunks' tops
// reach is joined to it.
struct CaveJoin {
    std::size_t joined = 0;
    bool sky = false;
};

struct ChunkGeometry {
    std::array<std::int32_t, world::kMeshSectionCount> chunkMeshes{};  // one per section
    std::int32_t ownMeshGeometry = 0;                                  // static copies of the own-mesh blocks
    // For the cave culling: where the chunk lies, the quads of its sections,
    // its cave regions and the faces toward them, and which regions' faces
    // its sealed section (chunkMeshes[kSealedSection]) holds now.
    float cornerX = 0;
    float cornerZ = 0;
    std::array<std::int64_t, world::kMeshSectionCount> sectionQuads{};
    world::CaveRegions caveRegions;
    std::vector<world::SealedFaces> sealedFaces;
    std::vector<std::uint8_t> sealedShown;  // per cave region (label - kFirstCaveRegion)
    // Per cave region: set when the regions are joined.
    std::vector<CaveJoin> caveJoins;
    std::uint64_t serial = 0;  // larger for every chunk built later
};

// By the chunk id's decimal text.
using GeometryRegistry = std::map<std::string, ChunkGeometry>;

// The registry, and the type or custom id whose materials the face templates
// have, which spares repeated material changes between copies.
struct ChunkGeometryState {
    int lastBlockType = -1;
    int lastCustomId = -1;
    GeometryRegistry registry;
    std::uint64_t builds = 0;
};

// What the custom-block database knows about an id.
struct CustomBlockInfo {
    std::string name;
    platform::Rgba8Image preview;  // empty = no picture
};

// How a custom id that is not installed is looked up: the request goes to a
// worker and the answer comes back through UpdateCustomBlockNotice, so the
// builder never waits for the database.
struct CustomBlockNotice {
    // Empty: nobody answers (the notice keeps naming the unknown block).
    std::function<void(std::int32_t id)> request;
};

struct ChunkBuildContext {
    Engine& engine;
    const BlockTypeTable& blockTypes;
    CustomBlockMap& customBlocks;
    bool visibleChunkBorders = false;
    CustomBlockNotice notice;
};

// Adds one block, with its centre at `centre`, to a single static geometry:
// its own mesh placed by the rotation code, the cross template, or its
// visible faces, with the materials of its type or custom block. The state's
// last type and custom id spare repeated material changes; the placement
// preview keeps a state of its own.
void AddBlockToGeometry(ChunkGeometryState& state, const ChunkBuildContext& context, int geometry,
                        const world::BlockEntry& entry, Vector3f centre);

// The record of a custom id: an installed block's looks are made now if they
// were left for later; for an id that is not installed a notice record is
// made, naming the unknown block, and looked up once.
const CustomBlock& CustomBlockFor(const ChunkBuildContext& context, std::int32_t id);

// Draws the answer of a look-up into the notice record of the id (its texture
// is redrawn, so every block already built shows it); nothing for an id
// without a notice record.
void UpdateCustomBlockNotice(Engine& engine, CustomBlockMap& customBlocks, std::int32_t id, CustomBlockInfo info);

// Frees every static geometry and chunk mesh of the chunk that still exists
// and forgets the chunk; nothing when the registry does not know it.
void FreeChunkGeometry(GeometryRegistry& registry, Engine& engine, std::int32_t chunkId);

// A full unload: frees every static geometry and chunk mesh of the scene and
// forgets every chunk.
void FreeAllChunkGeometry(ChunkGeometryState& state, Engine& engine);

// --- The parts of a build, exposed for tests ---

// One copy of a template entity. Crosses and own meshes cast no shadow, so a
// chunk keeps them apart from its faces.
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

}  // namespace voxmire::render
