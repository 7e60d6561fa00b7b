#pragma once
// The chunk mesher: turns one chunk's layer lists into finished vertex and
// index arrays, without the engine, so that it runs on a loader thread. It
// draws what the face, cross and border-stripe templates draw when copied
// block by block, except that coplanar faces of one look in one section are
// merged into rectangles whose texture repeats once per block.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/block_types.h"
#include "world/chunk_mesh.h"
#include "world/streaming_state.h"

namespace voxmire::render {

// A block is half a scene unit: a vertex lies at the scene point
// (x0, 0, z0) + position / kMeshUnitsPerSceneUnit, where (x0, z0) is the
// chunk's corner, the centre of its block (0, 0) at height 0.
inline constexpr int kMeshUnitsPerSceneUnit = 2 * world::kMeshUnitsPerBlock;

// The kind of every block type (BlockTypeTable::classes): all the mesher needs to know of a type.
using BlockKindTable = std::array<std::uint8_t, kBlockTypeCount>;

// Bits of one section's faces, one plane after another.
inline constexpr int kMesherPlaneWords = world::kLayerHeight * 32;

// Working memory of the mesher, kept by its caller from chunk to chunk. What
// it keeps is about the size of the largest chunk mesh it has made: every copy
// goes to one pair of flat arrays, shared out among the parts at the end, so
// that no part keeps a capacity of its own.
struct ChunkMesherScratch {
    // Per face direction: a bit per unit face of the look being merged.
    std::array<std::array<std::uint32_t, kMesherPlaneWords>, 6> faces{};
    std::array<std::uint64_t, 6> touchedPlanes{};

    // A part being filled, and how many vertices and indices it has so far.
    struct Part {
        int section = 0;
        world::MeshLook look;
        std::size_t vertexCount = 0, indexCount = 0;
    };
    // Consecutive copies that went to one part.
    struct Run {
        std::size_t part = 0, vertexCount = 0, indexCount = 0;
    };
    // The chunk's copies in the order they were made, each copy's indices
    // numbered within its part; the runs say which part each stretch is for.
    std::vector<world::PackedVertex> vertices;
    std::vector<std::uint16_t> indices;
    std::vector<Run> runs;
    std::vector<Part> parts;
    // The part each look is currently filling, in the section being meshed and in the no-shadow section.
    std::vector<std::pair<world::MeshLook, std::size_t>> sectionParts, noShadowParts;

    // Bytes the scratch holds between chunks: its tables and its arrays' capacities.
    std::size_t RetainedBytes() const;
};

// Replaces `mesh` with the mesh of the chunk whose layer lists are `lists`.
// `visibleChunkBorders` draws the chunk-border view: blocks on the chunk's +X
// and +Z edges narrowed, with a slab in the border material beside them.
void MeshChunk(const world::LayerLists& lists, const BlockKindTable& kinds, bool visibleChunkBorders,
               ChunkMesherScratch& scratch, world::ChunkMesh& mesh);

}  // namespace voxmire::render
