#include "edit/edit_box.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace voxmire::edit {

namespace {

// (size - 1) / 4: half the distance between the first and last block centres.
float HalfSpan(int32_t size) { return static_cast<float>(size - 1) / 4.0f; }

// Cell offsets 0 ... size along one axis at which the chunk is looked up: one
// a chunk width apart, so every chunk the span crosses is met, and the far end,
// half a block beyond the box (a chunk met only there has no columns in the box
// and is left out).
std::vector<int32_t> Samples(int32_t size) {
    std::vector<int32_t> samples;
    for (int32_t j = 0; j < size; j += world::kChunkWidthBlocks) samples.push_back(j);
    samples.push_back(size);
    return samples;
}

int32_t CellOf(float offset) { return static_cast<int32_t>(std::lround(2.0 * offset)); }

}  // namespace

EditBox MakeEditBox(BoxCentre centre, BoxSize size) {
    EditBox box;
    box.size = size;
    box.x0 = centre.x - HalfSpan(size.x);
    box.x1 = centre.x + HalfSpan(size.x);
    box.z0 = centre.z - HalfSpan(size.z);
    box.z1 = centre.z + HalfSpan(size.z);
    box.h0 = centre.height - HalfSpan(size.height);
    box.h1 = centre.height + HalfSpan(size.height);
    return box;
}

BoxCentre CentreOfCorner(BlockPosition corner, BoxSize size) {
    const auto axis = [](int32_t first, int32_t blocks) {
        return static_cast<float>(first / 2.0 + static_cast<double>(blocks - 1) / 4.0);
    };
    return {axis(corner.x, size.x), axis(corner.height, size.height), axis(corner.z, size.z)};
}

BlockPosition CornerOf(const EditBox& box) { return {CellOf(box.x0), CellOf(box.h0), CellOf(box.z0)}; }

bool OnBlockGrid(const EditBox& box) {
    for (const float first : {box.x0, box.h0, box.z0}) {
        const double cells = 2.0 * first;
        if (std::abs(cells - std::nearbyint(cells)) > 1e-3) return false;
    }
    return true;
}

std::map<int32_t, world::ChunkLocation> ChunksUnderBox(world::ChunkIdMap& chunkIds, const EditBox& box) {
    std::map<int32_t, world::ChunkLocation> chunks;
    for (const int32_t j : Samples(box.size.x)) {
        for (const int32_t i : Samples(box.size.z)) {
            const world::ChunkLocation chunk = world::LocateChunk(chunkIds, box.x0 + static_cast<float>(j) / 2.0f,
                                                                  box.z0 + static_cast<float>(i) / 2.0f);
            if (chunk.chunkId != -1 && !ColumnsInChunk(box, chunk).empty()) chunks.emplace(chunk.chunkId, chunk);
        }
    }
    return chunks;
}

ColumnRange ColumnsInChunk(const EditBox& box, const world::ChunkLocation& chunk) {
    const float lastInChunk = static_cast<float>(world::kChunkWidthBlocks - 1) / 2.0f;  // 15.5
    const float xs = std::max(box.x0, static_cast<float>(chunk.cornerX));
    const float xe = std::min(box.x1, static_cast<float>(chunk.cornerX) + lastInChunk);
    const float zs = std::max(box.z0, static_cast<float>(chunk.cornerZ));
    const float ze = std::min(box.z1, static_cast<float>(chunk.cornerZ) + lastInChunk);
    ColumnRange range;
    if (xs > xe || zs > ze) return range;
    range.xFirst = CellOf(xs - box.x0);
    range.xLast = CellOf(xe - box.x0);
    range.zFirst = CellOf(zs - box.z0);
    range.zLast = CellOf(ze - box.z0);
    return range;
}

}  // namespace voxmire::edit
