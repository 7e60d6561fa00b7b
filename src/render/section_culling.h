#pragma once
// Cave culling: before each frame, the chunk sections the camera cannot see
// into (world/section_walk.h) are hidden and the others shown, and a chunk's
// sealed section (the faces toward its sealed pockets, world/sealed_pockets.h)
// is drawn only while the camera stands in or next to one of those pockets,
// so that faces only sealed air can see are not drawn while the camera is
// outside that air. The no-shadow section (plants and other cross-shaped
// blocks of every height) and the own-mesh blocks are always drawn. Main
// thread only.

#include <cstdint>

#include "render/chunk_geometry.h"
#include "world/section_walk.h"

namespace voxmire::render {

// Shows the sections the camera sees into and hides the rest; with `cull`
// false shows every section. Returns the quads of the shown sections.
std::int64_t ShowSeenSections(GeometryRegistry& registry, Engine& engine, Vector3f camera, bool cull,
                              world::SectionWalkScratch& scratch);

}  // namespace voxmire::render
