#include "edit/schematic_capture.h"

#include <algorithm>
#include <tuple>

#include "edit/box_cells.h"

namespace voxmire::edit {

namespace {

constexpr size_t kPayloadRoomForTables = 64 * 1024;

// One chunk's part of the box copied into the grid. The table entries keep
// the order of a column-by-column walk (x, then z, then height), so that a
// capture's file does not depend on the order the cells are read in.
class ChunkCapture {
public:
    ChunkCapture(world::BlockLookup& lookup, const world::RenderClassTable& renderClasses, const EditBox& box,
                 Schematic& schematic)
        : lookup_(lookup), renderClasses_(renderClasses), box_(box), schematic_(schematic) {}

    void Capture(const world::ChunkLocation& chunk, const ColumnRange& columns) {
        const size_t customFirst = schematic_.customBlocks.size(), torchFirst = schematic_.torches.size();
        ForEachBoxCellInChunk(
            lookup_.ChunkBlockTypes(chunk), box_, chunk, columns,
            [&](uint8_t type, int32_t block, int32_t xi, int32_t zi, int32_t hi) { Take(type, block, xi, zi, hi); });
        SortFrom(schematic_.customBlocks, customFirst);
        SortFrom(schematic_.torches, torchFirst);
    }

private:
    void Take(uint8_t type, int32_t block, int32_t xi, int32_t zi, int32_t hi) {
        schematic_.grid[schematic_.Index(xi, zi, hi)] = type;
        if (type == world::kCustomBlockType)
            schematic_.customBlocks.push_back({xi, zi, hi, lookup_.ExtraOf(type, block)});
        else if (renderClasses_[type] == world::kRenderRotatable)
            schematic_.torches.push_back({xi, zi, hi, lookup_.ExtraOf(type, block)});
    }

    static void SortFrom(std::vector<SchematicExtra>& entries, size_t first) {
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(first), entries.end(),
                  [](const SchematicExtra& a, const SchematicExtra& b) {
                      return std::tie(a.x, a.z, a.height) < std::tie(b.x, b.z, b.height);
                  });
    }

    world::BlockLookup& lookup_;
    const world::RenderClassTable& renderClasses_;
    const EditBox& box_;
    Schematic& schematic_;
};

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
    ChunkCapture capture(lookup, renderClasses, box, schematic);
    int64_t done = 0;
    for (const auto& [id, chunk] : ChunksUnderBox(chunkIds, box)) {
        const ColumnRange columns = ColumnsInChunk(box, chunk);
        if (columns.empty()) continue;
        capture.Capture(chunk, columns);
        done += CellsOf(columns, size.height);
        if (progress) progress(done, size.cells());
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
