#pragma once
// Capture: every block of a cuboid of the world, read chunk by chunk through
// block lookup, becomes a schematic. The world is only read.

#include <set>
#include <string>

#include "edit/edit_box.h"
#include "edit/schematic_format.h"
#include "world/block_lookup.h"

namespace voxmire::edit {

// Cells of chunks the world has never generated are air, as the game has
// them (never 0, which is stone). Custom blocks get a custom-table entry and
// every rotatable block a torch-table entry, so that a capture written back
// keeps every custom block id and every rotation. Chunks that could not be
// read are left in lookup.unreadableChunks() for the caller to report.
Schematic CaptureSchematic(world::BlockLookup& lookup, world::ChunkIdMap& chunkIds,
                           const world::RenderClassTable& renderClasses, BoxCentre centre, BoxSize size,
                           const CellProgress& progress);

// "2 chunks could not be read (ids 5, 9); the schematic holds air where they did not decode."
std::string UnreadableChunksText(const std::set<int32_t>& chunkIds);

}  // namespace voxmire::edit
