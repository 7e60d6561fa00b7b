#pragma once
// A chunk's finished mesh: made on a loader thread from the chunk's layer
// lists, handed to the render thread through the loader slot, and copied from
// there into engine buffers as it is. Plain arrays only; which material a look
// stands for is decided by the render side.

#include <array>
#include <cstdint>
#include <vector>

#include "world/block_entry.h"
#include "world/cave_regions.h"

namespace voxmire::world {

// Positions are kept in twentieths of a block: fine enough for the narrowed
// blocks and slabs of the chunk-border view, small enough for 16 bits (a chunk
// is 32 x 800 x 32 blocks).
inline constexpr int kMeshUnitsPerBlock = 20;

// 16 bytes: position relative to the centre of the chunk's corner block at
// height 0 (x along scene x, y the height, z along scene z; w always 1), the face's unit normal times 127,
// and texture coordinates in whole texture repeats (a merged face of n blocks
// runs from 0 to n).
struct PackedVertex {
    std::int16_t x = 0, y = 0, z = 0, w = 1;
    std::int8_t nx = 0, ny = 0, nz = 0, pad = 0;
    std::int16_t u = 0, v = 0;
    bool operator==(const PackedVertex&) const = default;
};
static_assert(sizeof(PackedVertex) == 16);

// Face of a look, in the order of a block type's six face materials.
enum class MeshFace : std::uint8_t {
    Top = 0,
    Bottom = 1,
    MinusX = 2,
    PlusX = 3,
    PlusZ = 4,
    MinusZ = 5,
    Cross = 6,         // both quads of a cross-shaped block
    BorderStripe = 7,  // a side of a chunk-border slab in the border material
};

// What a face shows: a block type's face, or a custom block's face (type 66).
struct MeshLook {
    std::uint8_t type = 0;
    MeshFace face = MeshFace::Top;
    std::int32_t customId = 0;  // type 66 only, else 0
    auto operator<=>(const MeshLook&) const = default;
};

// Sections 0-15 cast shadows, one per 50-layer band; the cross-shaped blocks
// go to one more section without shadows. The faces toward cave regions
// (world/cave_regions.h) that a camera can see, of every height, are meshed
// on the render side into the sealed section.
inline constexpr int kMeshSectionCount = kLayerCount + 2;
inline constexpr int kNoShadowSection = kLayerCount;
inline constexpr int kSealedSection = kLayerCount + 1;

// Triangles of one look in one section. Indices are 16-bit: a part holds at
// most 65,536 vertices, more faces of the look go to a further part.
struct ChunkMeshPart {
    int section = 0;
    MeshLook look;
    std::vector<PackedVertex> vertices;
    std::vector<std::uint16_t> indices;
};

inline constexpr std::size_t kMaxPartVertices = 65536;

struct ChunkMesh {
    std::vector<ChunkMeshPart> parts;
    // Blocks drawn by their own meshes (torches, rotatable blocks): placed by
    // the render side as before, in the no-shadow section.
    std::vector<BlockEntry> ownMeshBlocks;
    // Set by the loader: the chunk's cave regions, and the faces toward them,
    // which the finisher leaves to the render side.
    CaveRegions caveRegions;
    std::vector<SealedFaces> sealedFaces;

    // Clears what the finisher makes.
    void Clear() {
        parts.clear();
        ownMeshBlocks.clear();
    }
};

}  // namespace voxmire::world
