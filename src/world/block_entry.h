#pragma once
// A block that can show a face, as the loaders list it for the mesh and
// geometry builders: face-mask bits, render classes and the sixteen height
// layers of a chunk's lists.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace voxmire::world {

inline constexpr int kLayerCount = 16;
inline constexpr int kLayerHeight = 50;  // height indices per layer list

// Face mask bits of a block entry.
inline constexpr uint8_t kFaceTop = 1;     // height + 1
inline constexpr uint8_t kFaceBottom = 2;  // height - 1
inline constexpr uint8_t kFaceMinusX = 4;
inline constexpr uint8_t kFacePlusX = 8;
inline constexpr uint8_t kFacePlusZ = 16;   // block index y + 1
inline constexpr uint8_t kFaceMinusZ = 32;  // block index y - 1
inline constexpr uint8_t kFaceCross = 128;  // set alone, for every block of render class 2

// Render classes (one byte per block type, from the block definitions) as the
// loaders tell them apart; every other value is always listed with mask 0.
inline constexpr uint8_t kRenderOpaque = 0;  // faces culled against neighbours
inline constexpr uint8_t kRenderCross = 2;
inline constexpr uint8_t kRenderRotatable = 3;  // extra holds the rotation
inline constexpr uint8_t kRenderNever = 100;

using RenderClassTable = std::array<uint8_t, 256>;

// One block that can show a face, as the geometry builder reads it. Trivial,
// so that the loaders' buffers of entries are set up as plain memory.
struct BlockEntry {
    int32_t x;  // block index along scene x, 0-31
    int32_t y;  // block index along scene z, 0-31
    int32_t z;  // height index, 0-799
    uint8_t type;
    uint8_t faces;
    int32_t extra;  // custom block id (type 66), rotation (render class 3), else 0
    bool operator==(const BlockEntry&) const = default;
};

// List h holds the entries of height indices 50·h … 50·h + 49.
using LayerLists = std::array<std::vector<BlockEntry>, kLayerCount>;

}  // namespace voxmire::world
