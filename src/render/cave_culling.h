#pragma once
// Cave culling: the faces toward a chunk's cave regions (world/cave_regions.h)
// are meshed into the chunk's sealed section only while the camera may see
// into the region. Before each frame the cave regions of the built chunks are
// joined across the sides they share (again only after a chunk was built or
// freed), and a region is in sight when the camera stands in it, in a block
// that closes its cell (from inside the ground any cave may be seen), or
// beyond a side the region shares with a position where no chunk is built
// (nothing is drawn there, so the eye passes), or when the region is joined to
// air the chunks' tops reach. Any line of sight into a region runs through its
// open cells from the camera's or enters it through such a side, so the
// picture is the picture with every face drawn. An edit re-streams the chunks
// it changed, which come back with new regions. Main thread only.

#include <cstdint>
#include <vector>

#include "render/chunk_geometry.h"
#include "render/chunk_mesh_builder.h"

namespace voxmire::render {

// A side of a built chunk toward a position with no built chunk: nothing is
// drawn beyond it, and its faces were left out against the blocks the world
// stores there, so through it the eye passes into the ground, where chunks
// that meet draw no faces between their blocks, and any cave behind it may be
// in sight. The side lies in the plane where scene axis `axis` (0: x, 2: z)
// is `at`, and is seen through from the side `facing` (+1 or -1) points to,
// between `low` and `high` along the other level axis.
struct ChunkWindow {
    int axis = 0;
    float at = 0;
    float facing = 1;
    float low = 0, high = 0;
};

// What the culling keeps from frame to frame: for which set of built chunks
// the regions were last joined, their windows, and the memory sealed sections
// are meshed in.
struct CullingState {
    std::uint64_t joinedSignature = 0;
    std::vector<ChunkWindow> windows;
    SealedMeshing meshing;
};

// Meshes the sealed sections of the regions the camera may see into and frees
// the others; with `cull` false every region's. Returns the quads of every
// chunk's sections.
std::int64_t ShowCavesInSight(ChunkGeometryState& geometry, const ChunkBuildContext& context,
                              const BlockKindTable& kinds, Vector3f camera, bool cull, CullingState& state);

}  // namespace voxmire::render
