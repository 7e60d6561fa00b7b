/*
 * Counts the cells of a whole world or of a box by block type, and custom blocks also by id, then
 * turns the counts into lines of text. Both counting functions fetch one chunk's types at a time,
 * pass each cell to CountCell and finish with NoteUnreadable, which fills in the total.
 * BlockStatisticsLines works from the finished counts alone.
 */
#include "edit/block_statistics.h"

#include <algorithm>

#include "edit/box_cells.h"
#include "world/chunk_payload.h"

namespace voxmire::edit {

namespace {

void CountCell(BlockStatistics& statistics, const world::BlockLookup& lookup, uint8_t type, int32_t block) {
    ++statistics.byType[type];
    // ExtraOf is given no chunk, so the cell has to belong to the chunk whose types were last
    // fetched from this look-up.
    if (type == world::kCustomBlockType) ++statistics.byCustomId[lookup.ExtraOf(type, block)];
}

void NoteUnreadable(BlockStatistics& statistics, const world::BlockLookup& lookup) {
    statistics.unreadableChunks = lookup.unreadableChunks();
    // Adds up the finished type counts, air included, so this has to run once and after the last
    // change to byType.
    for (const int64_t count : statistics.byType) statistics.blocks += count;
}

// 1234567 as "1,234,567".
std::string Grouped(int64_t value) {
    std::string digits = std::to_string(value);
    // Works from the right: for 1234567 the commas go in at 4 and then at 1, while 123 starts at 0
    // and gets none. The position is signed because it drops below zero for shorter numbers.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<size_t>(at), ",");
    return digits;
}

template <typename Key>
std::vector<std::pair<Key, int64_t>> MostFirst(std::vector<std::pair<Key, int64_t>> counts) {
    // A stable sort keeps equal counts in the order they came in, which for both callers is
    // ascending type or id.
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return counts;
}

}  // namespace

BlockStatistics CountWorldBlocks(world::BlockLookup& lookup, const world::ChunkIdMap& chunkIds,
                                 const CellProgress& progress) {
    BlockStatistics statistics;
    std::vector<world::ChunkLocation> chunks = chunkIds.Locations();
    // Sorted so that the order of the walk does not depend on how Locations lists the chunks.
    std::sort(chunks.begin(), chunks.end(), [](const auto& a, const auto& b) { return a.chunkId < b.chunkId; });
    const int64_t total = static_cast<int64_t>(chunks.size()) * world::kBlocksPerChunk;
    for (const world::ChunkLocation& chunk : chunks) {
        const std::span<const uint8_t> types = lookup.ChunkBlockTypes(chunk);
        for (size_t block = 0; block < types.size(); ++block)
            CountCell(statistics, lookup, types[block], static_cast<int32_t>(block));
        ++statistics.chunks;
        // Progress moves in whole chunks, so the last call reports exactly the total.
        if (progress) progress(statistics.chunks * world::kBlocksPerChunk, total);
    }
    NoteUnreadable(statistics, lookup);
    return statistics;
}

BlockStatistics CountBoxBlocks(world::BlockLookup& lookup, world::ChunkIdMap& chunkIds, BoxCentre centre, BoxSize size,
                               const CellProgress& progress) {
    const EditBox box = MakeEditBox(centre, size);
    BlockStatistics statistics;
    int64_t done = 0;
    for (const auto& [id, chunk] : ChunksUnderBox(chunkIds, box)) {
        const ColumnRange columns = ColumnsInChunk(box, chunk);
        if (columns.empty()) continue;
        ForEachBoxCellInChunk(lookup.ChunkBlockTypes(chunk), box, chunk, columns,
                              [&](uint8_t type, int32_t block, int32_t, int32_t, int32_t) {
                                  CountCell(statistics, lookup, type, block);
                              });
        ++statistics.chunks;
        // Four by eight columns in a box ten high add 320. If the box has 400 cells and no other
        // chunk is stored under it, the 80 left over become air below.
        done += CellsOf(columns, size.height);
        if (progress) progress(done, size.cells());
    }
    // The box's cells no stored chunk holds are air.
    statistics.byType[world::kEmptyBlockType] += size.cells() - done;
    NoteUnreadable(statistics, lookup);
    return statistics;
}

std::vector<std::string> BlockStatisticsLines(const BlockStatistics& statistics, const BlockNames& names) {
    std::vector<std::string> lines{Grouped(statistics.blocks) + " blocks in " + Grouped(statistics.chunks) +
                                   (statistics.chunks == 1 ? " chunk" : " chunks")};
    std::vector<std::pair<int, int64_t>> types;
    // An int, because an eight-bit counter would wrap to 0 after 255 and the loop would not end.
    for (int type = 0; type < 256; ++type)
        if (statistics.byType[static_cast<size_t>(type)] > 0)
            types.emplace_back(type, statistics.byType[static_cast<size_t>(type)]);
    for (const auto& [type, count] : MostFirst(std::move(types))) {
        const std::string& name = names.types[static_cast<size_t>(type)];
        lines.push_back("  " + Grouped(count) + "  " + (name.empty() ? "" : name + " ") + "(type " +
                        std::to_string(type) + ")");
    }
    if (!statistics.byCustomId.empty()) lines.emplace_back("Custom blocks:");
    for (const auto& [id, count] : MostFirst(
             std::vector<std::pair<int32_t, int64_t>>(statistics.byCustomId.begin(), statistics.byCustomId.end()))) {
        const auto name = names.customBlocks.find(id);
        // Id 0 collects the custom blocks that have no id of their own, so no name is looked up
        // for the text.
        const std::string what = id == 0 ? "without an id"
                                         : (name == names.customBlocks.end() ? "not installed" : name->second) +
                                               " (id " + std::to_string(id) + ")";
        lines.push_back("  " + Grouped(count) + "  " + what);
    }
    if (!statistics.unreadableChunks.empty()) {
        std::string ids;
        for (const int32_t id : statistics.unreadableChunks) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
        lines.push_back(std::to_string(statistics.unreadableChunks.size()) +
                        (statistics.unreadableChunks.size() == 1 ? " chunk" : " chunks") +
                        " could not be read whole (ids " + ids + "); what did not decode counts as air.");
    }
    return lines;
}

}  // namespace voxmire::edit
