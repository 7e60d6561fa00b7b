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
#include <limits>

#include "render/chunk_geometry.h"
#include "render/chunk_mesh_builder.h"

namespace voxmire::render {

// The sides of built chunks toward positions with no built chunk: nothing is
// drawn beyond them, and their faces were left out against the blocks the
// world stores there, so through them the eye passes into the ground and
// every cave may be in sight. Only a camera beyond such a side's plane looks
// through it: beyond the lowest facing +x, the highest facing -x, and so on.
struct BuiltWindows {
    float lowestPlusX = std::numeric_limits<float>::infinity();
    float highestMinusX = -std::numeric_limits<float>::infinity();
    float lowestPlusZ = std::numeric_limits<float>::infinity();
    float highestMinusZ = -std::numeric_limits<float>::infinity();

    bool SeenFrom(Vector3f camera) const {
        return camera.x > lowestPlusX || camera.x < highestMinusX || camera.z > lowestPlusZ ||
               camera.z < highestMinusZ;
    }
};

// What the culling keeps from frame to frame: for which set of built chunks
// the regions were last joined, their windows, and the memory sealed sections
// are meshed in.
struct CullingState {
    std::uint64_t joinedSignature = 0;
    BuiltWindows windows;
    SealedMeshing meshing;
};

// Meshes the sealed sections of the regions the camera may see into and frees
// the others; with `cull` false every region's. Returns the quads of every
// chunk's sections.
std::int64_t ShowCavesInSight(ChunkGeometryState& geometry, const ChunkBuildContext& context,
                              const BlockKindTable& kinds, Vector3f camera, bool cull, CullingState& state);

}  // namespace voxmire::render
