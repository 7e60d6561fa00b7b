#pragma once
// What a world, or a box of it, is made of: blocks counted by type, and
// custom blocks by their id. The world is only read.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "edit/edit_box.h"
#include "world/block_lookup.h"

namespace voxmire::edit {

struct BlockStatistics {
    std::array<int64_t, 256> byType{};
    // Custom blocks by id; those without a custom-table entry count under 0.
    std::map<int32_t, int64_t> byCustomId;
    int64_t blocks = 0;
    int64_t chunks = 0;  // stored chunks read
    std::set<int32_t> unreadableChunks;
};

// Every block of every chunk the world stores.
BlockStatistics CountWorldBlocks(world::BlockLookup& lookup, const world::ChunkIdMap& chunkIds,
                                 const CellProgress& progress);

// Every block of the box; cells of chunks the world does not store are air,
// as a capture of the box has them.
BlockStatistics CountBoxBlocks(world::BlockLookup& lookup, world::ChunkIdMap& chunkIds, BoxCentre centre, BoxSize size,
                               const CellProgress& progress);

// Names for the lines: the block definitions' name of each type (empty when
// it has none) and the installed custom blocks' names by id.
struct BlockNames {
    std::array<std::string, 256> types;
    std::map<int32_t, std::string> customBlocks;
};

// "1,024 blocks in 2 chunks", then one line a type, most first ("  512  Grass (type 1)"),
// then "Custom blocks:" with one line an id, and the chunks that could not be read.
std::vector<std::string> BlockStatisticsLines(const BlockStatistics& statistics, const BlockNames& names);

}  // namespace voxmire::edit
