#pragma once
// Sealed pockets: open cells of a chunk (every block but an opaque cube) that
// no open path joins to the chunk's sides, top or bottom. Only a camera inside
// such a pocket can see the faces around it, so the loader moves those faces
// to entries of their own (kFaceSealed) that the mesher puts in the sealed
// section, drawn only while the camera is inside one of the pockets' boxes.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "world/block_entry.h"

namespace voxmire::world {

// Set on an entry that holds the block's faces toward sealed pockets only.
inline constexpr uint8_t kFaceSealed = 64;

// A pocket's box in block indices (x, y along scene z, height), both ends inclusive.
struct PocketBox {
    std::array<int16_t, 3> low{};
    std::array<int16_t, 3> high{};
    bool operator==(const PocketBox&) const = default;
};

// More pockets than this share one box with every further pocket.
inline constexpr size_t kMaxPocketBoxes = 64;

// Memory one thread keeps for finding pockets: one 32-bit row along x per (height, y).
struct PocketScratch {
    std::vector<uint32_t> open, reached, sealed, left;
    std::vector<int32_t> queue;
};

// Finds the pockets of a chunk from its block types (by LinearBlockIndex):
// heights outside [low, high] count as open. Leaves the sealed cells in
// `scratch.sealed` for SplitSealedFaces and returns the pockets' boxes.
std::vector<PocketBox> FindSealedPockets(std::span<const uint8_t> types, const RenderClassTable& classes, int32_t low,
                                         int32_t high, PocketScratch& scratch);

// Moves every listed face that looks into a sealed cell (as FindSealedPockets
// left them) to a further entry of the same block flagged kFaceSealed, placed
// after the list's other entries in their order. An entry left without a
// face stays (a block drawn by its own mesh is drawn by it).
void SplitSealedFaces(LayerLists& lists, const PocketScratch& scratch);

// Whether a block index position lies inside a box or next to it.
bool NearPocket(const PocketBox& box, int32_t x, int32_t y, int32_t z);

}  // namespace voxmire::world
