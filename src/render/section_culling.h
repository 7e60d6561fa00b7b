#pragma once
// Cave culling: before each frame, the chunk sections the camera cannot see
// into (world/section_walk.h) are hidden and the others shown. A chunk's
// sealed section (its faces toward cave regions, world/cave_regions.h) is
// drawn only while the camera is inside the ground (below the highest block
// of its column, or in a chunk of the world not built yet) or when one of the chunk's cave
// regions is joined to the sky: through the sides shared with the loaded
// chunks around it, through a side with no built chunk beyond it, or through
// the lowest height. So faces that only sealed air can see are not drawn
// while the camera is outside that air. The no-shadow section (plants and
// other cross-shaped blocks of every height) and the own-mesh blocks are
// always drawn. Main thread only.

#include <cstdint>

#include "render/chunk_geometry.h"
#include "world/section_walk.h"

namespace voxmire::render {

// What the culling keeps from frame to frame: the walk's memory, and for
// which set of built chunks the chunks' `skyReachesCave` were last worked out.
struct CullingState {
    world::SectionWalkScratch walk;
    std::uint64_t joinedSignature = 0;
};

// Shows the sections the camera sees into and hides the rest; with `cull`
// false shows every section. Returns the quads of the shown sections.
std::int64_t ShowSeenSections(ChunkGeometryState& geometry, Engine& engine, Vector3f camera, bool cull,
                              CullingState& state);

}  // namespace voxmire::render
