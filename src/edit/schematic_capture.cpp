#include "edit/schematic_capture.h"

namespace voxmire::edit {

namespace {

constexpr size_t kPayloadRoomForTables = 64 * 1024;

}  // namespace

Schematic CaptureSchematic(world::BlockLookup& lookup, world::ChunkIdMap& chunkIds,
                           const world::RenderClassTable& renderClasses, BoxCentre centre, BoxSize size,
                           const CellProgress& progress) {
    const EditBox box = MakeEditBox(centre, size);
    Schematic schematic;
    schematic.size = {size.x, size.z, size.height};
    // Room behind the grid for the table counts and a good many entries, so that the
    // writer can grow the grid into the payload in place rather than copy it.
    schematic.grid.reserve(static_cast<size_t>(size.cells()) + kPayloadRoomForTables);
    schematic.grid.assign(static_cast<size_t>(size.cells()), world::kEmptyBlockType);
    int64_t done = 0;
    std::vector<world::BlockAtResult> column;
    for (const auto& [id, chunk] : ChunksUnderBox(chunkIds, box)) {
        const ColumnRange columns = ColumnsInChunk(box, chunk);
        if (columns.empty()) continue;
        for (int32_t xi = columns.xFirst; xi <= columns.xLast; ++xi) {
            for (int32_t zi = columns.zFirst; zi <= columns.zLast; ++zi) {
                lookup.Column(box.x0 + static_cast<float>(xi) / 2.0f, box.h0, box.z0 + static_cast<float>(zi) / 2.0f,
                              size.height, column);
                for (int32_t hi = 0; hi < size.height; ++hi) {
                    const world::BlockAtResult& block = column[static_cast<size_t>(hi)];
                    schematic.grid[schematic.Index(xi, zi, hi)] = static_cast<uint8_t>(block.type);
                    if (block.type == world::kCustomBlockType)
                        schematic.customBlocks.push_back({xi, zi, hi, block.extra});
                    else if (renderClasses[static_cast<size_t>(block.type)] == world::kRenderRotatable)
                        schematic.torches.push_back({xi, zi, hi, block.extra});
                }
                done += size.height;
                if (progress) progress(done, size.cells());
            }
        }
    }
    return schematic;
}

std::string UnreadableChunksText(const std::set<int32_t>& chunkIds) {
    std::string ids;
    for (const int32_t id : chunkIds) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    return std::to_string(chunkIds.size()) + (chunkIds.size() == 1 ? " chunk" : " chunks") +
           " could not be read (ids " + ids + "); the schematic holds air where they did not decode.";
}

}  // namespace voxmire::edit
