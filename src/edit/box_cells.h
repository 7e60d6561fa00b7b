#pragma once
// The cells of a box that one chunk holds, row by row along x: both the
// chunk's block-type array and a schematic's grid keep x rows together,
// height last, so a walk in this order reads and writes memory in order.

#include <array>
#include <cstdint>
#include <span>

#include "edit/edit_box.h"
#include "world/chunk_addressing.h"

namespace voxmire::edit {

// Calls visit(type, block, xi, zi, hi) for every cell of `columns` of the box
// inside the chunk whose block-type array is `types`: `block` is the cell's
// linear block index in the chunk, xi, zi, hi its place in the box. Cells
// above or below the world are left out.
template <typename Visit>
void ForEachBoxCellInChunk(std::span<const uint8_t> types, const EditBox& box, const world::ChunkLocation& chunk,
                           const ColumnRange& columns, Visit&& visit) {
    const auto cornerX = static_cast<float>(chunk.cornerX), cornerZ = static_cast<float>(chunk.cornerZ);
    // The linear index is a sum of an x, a z and a height part, each found once.
    std::array<int64_t, world::kChunkWidthBlocks> xParts{};
    for (int32_t xi = columns.xFirst; xi <= columns.xLast; ++xi)
        xParts[static_cast<size_t>(xi - columns.xFirst)] = world::LinearIndexOfPosition(
            box.x0 + static_cast<float>(xi) / 2.0f, 0.0f, cornerZ, chunk.cornerX, chunk.cornerZ);
    const int64_t heightPart = world::LinearIndexOfPosition(cornerX, box.h0, cornerZ, chunk.cornerX, chunk.cornerZ);
    constexpr int64_t kLayer = int64_t{world::kChunkWidthBlocks} * world::kChunkWidthBlocks;
    for (int32_t hi = 0; hi < box.size.height; ++hi) {
        for (int32_t zi = columns.zFirst; zi <= columns.zLast; ++zi) {
            const int64_t rowPart = heightPart + kLayer * hi +
                                    world::LinearIndexOfPosition(cornerX, 0.0f, box.z0 + static_cast<float>(zi) / 2.0f,
                                                                 chunk.cornerX, chunk.cornerZ);
            for (int32_t xi = columns.xFirst; xi <= columns.xLast; ++xi) {
                const int64_t index = rowPart + xParts[static_cast<size_t>(xi - columns.xFirst)];
                if (index < 0 || index >= world::kBlocksPerChunk) continue;
                visit(types[static_cast<size_t>(index)], static_cast<int32_t>(index), xi, zi, hi);
            }
        }
    }
}

// The cells of `columns` in every layer of the box.
inline int64_t CellsOf(const ColumnRange& columns, int32_t height) {
    return int64_t{columns.xLast - columns.xFirst + 1} * (columns.zLast - columns.zFirst + 1) * height;
}

}  // namespace voxmire::edit
