#pragma once
// Capture: every block of a cuboid of the world, read chunk by chunk through
// block lookup, becomes a schematic. The world is only read.

#include "edit/edit_box.h"
#include "edit/schematic_format.h"
#include "world/block_lookup.h"

namespace voxmire::edit {

// Cells of chunks the world has never generated stay 0. Custom blocks get a
// custom-table entry and every rotatable block a torch-table entry, so that a
// capture written back keeps every custom block id and every rotation.
Schematic CaptureSchematic(world::BlockLookup& lookup, world::ChunkIdMap& chunkIds,
                           const world::RenderClassTable& renderClasses, BoxCentre centre, BoxSize size,
                           const CellProgress& progress);

}  // namespace voxmire::edit
