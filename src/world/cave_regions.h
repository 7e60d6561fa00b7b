#pragma once
// Cave regions: the open cells of a chunk (every block but an opaque cube)
// that no open path inside the chunk joins to its top. Each such region is
// numbered; the chunk keeps which region every cell of its four sides belongs
// to, so that the render side can join regions across chunk borders and tell
// which of them the sky reaches. The loader moves the faces that look into a
// cave region to entries of their own (kFaceSealed), which the mesher puts in
// the sealed section: drawn only when the camera is inside the ground, or
// when one of the chunk's cave regions is joined to the sky.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "world/block_entry.h"

namespace voxmire::world {

// Set on an entry that holds the block's faces toward cave regions only.
inline constexpr uint8_t kFaceSealed = 64;

// Labels of the cells of a chunk side: no open cell, an open cell joined to
// the chunk's top, or cave region n (kFirstCaveRegion + n).
inline constexpr uint16_t kClosedCell = 0;
inline constexpr uint16_t kTopRegion = 1;
inline constexpr uint16_t kFirstCaveRegion = 2;

// A run of cells of one label along a side, the cells taken height by height
// and along the side from its low end.
struct LabelRun {
    uint16_t label = kClosedCell;
    uint16_t count = 0;
    bool operator==(const LabelRun&) const = default;
};

// Sides in the order of the loaders' neighbours: -X, +X, +Z, -Z.
inline constexpr size_t kChunkSides = 4;

struct CaveRegions {
    uint16_t caveCount = 0;
    std::array<std::vector<LabelRun>, kChunkSides> sides;
    // Per column (x + 32·y), the highest opaque block's height, -1 for none: a camera above it
    // stands in air that is open to the sky.
    std::array<int16_t, 1024> groundTop{};
    bool operator==(const CaveRegions&) const = default;
};

// Memory one thread keeps for finding regions: one 32-bit row along x per (height, y).
struct RegionScratch {
    std::vector<uint32_t> open, top, cave, left, region;
    std::vector<uint16_t> labels;  // by LinearBlockIndex: the cave region of a cave cell
    std::vector<int32_t> queue;
    std::array<std::vector<uint16_t>, kChunkSides> sideLabels;
};

// Finds the cave regions of a chunk from its block types (by LinearBlockIndex):
// heights outside [low, high] count as open. Leaves the cave cells in
// `scratch.cave` for SplitSealedFaces.
CaveRegions FindCaveRegions(std::span<const uint8_t> types, const RenderClassTable& classes, int32_t low, int32_t high,
                            RegionScratch& scratch);

// The regions of a chunk open throughout (one that could not be read).
CaveRegions AllOpenRegions();

// Moves every listed face that looks into a cave cell (as FindCaveRegions left
// them) to a further entry of the same block flagged kFaceSealed, one for each
// cave region the block's faces look into, placed after the list's other
// entries in their order. An entry left without a face stays (a block drawn
// by its own mesh is drawn by it).
void SplitSealedFaces(LayerLists& lists, const RegionScratch& scratch);

}  // namespace voxmire::world
