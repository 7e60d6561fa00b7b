#pragma once
// Cave regions: the open cells of a chunk (every block but a cube that hides
// what lies behind it) that no open path inside the chunk joins to its top.
// Each such region is numbered; the chunk keeps which region every cell of
// its four sides belongs to, so that the render side can join regions across
// chunk borders and tell from where a camera can see into them, and which
// region every open cell belongs to, so that it can tell which region the
// camera stands in. The loader takes the faces that look into a cave region
// out of the chunk's lists (`SealedFaces`): they are meshed only while a
// camera can see them.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "world/block_entry.h"

namespace voxmire::world {

// Labels of the cells of a chunk: no open cell, an open cell joined to the
// chunk's top, or cave region n (kFirstCaveRegion + n).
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

// A run of rows (a row: 32 cells along x at one height and y, rows taken y
// first, then height) whose open cells are the same.
struct OpenRowRun {
    uint32_t open = 0;  // bit x: cell x is open
    uint32_t count = 0;
    bool operator==(const OpenRowRun&) const = default;
};

// The cells of one cave region in one row.
struct CaveRow {
    uint16_t row = 0;  // height * 32 + y
    uint16_t label = kFirstCaveRegion;
    uint32_t cells = 0;  // bit x: cell x
    bool operator==(const CaveRow&) const = default;
};

// Sides in the order of the loaders' neighbours: -X, +X, +Z, -Z.
inline constexpr size_t kChunkSides = 4;

struct CaveRegions {
    uint16_t caveCount = 0;
    std::array<std::vector<LabelRun>, kChunkSides> sides;
    std::vector<OpenRowRun> openRows;  // every row of the chunk, in order
    std::vector<CaveRow> caveRows;     // by row
    bool operator==(const CaveRegions&) const = default;
};

// The label of the cell (x, y, height z) of the chunk; cells above or below
// the chunk are open and joined to its top.
uint16_t CellLabel(const CaveRegions& regions, int32_t x, int32_t y, int32_t z);

// A block's faces toward one cave region, kept out of the chunk's mesh until a
// camera can see into the region.
struct SealedFaces {
    uint16_t region = kFirstCaveRegion;
    uint8_t type = 0;
    uint8_t faces = 0;  // kFace* bits
    uint8_t x = 0;      // block index along scene x, 0-31
    uint8_t y = 0;      // block index along scene z, 0-31
    uint16_t z = 0;     // height index
    bool operator==(const SealedFaces&) const = default;
};
static_assert(sizeof(SealedFaces) == 8);

// Memory one thread keeps for finding regions: one 32-bit row along x per (height, y).
struct RegionScratch {
    std::vector<uint32_t> open, top, cave, left, region;
    std::vector<uint32_t> caveRowStart;  // by row: its first entry in the regions' caveRows, then the end
    std::vector<int32_t> queue;
    std::array<std::vector<uint16_t>, kChunkSides> sideLabels;
};

// Finds the cave regions of a chunk from its block types (by LinearBlockIndex):
// a type of class kRenderOpaque in `sealing` closes its cell, every other type
// and every height outside [low, high] is open. Leaves the cave cells in
// `scratch` for SplitSealedFaces.
CaveRegions FindCaveRegions(std::span<const uint8_t> types, const RenderClassTable& sealing, int32_t low, int32_t high,
                            RegionScratch& scratch);

// The regions of a chunk open throughout (one that could not be read).
CaveRegions AllOpenRegions();

// Takes every listed face that looks into a cave cell (as FindCaveRegions left
// them) out of the lists into `sealed`, one entry per block and region, in the
// order of their regions and, within a region, in list order (a look after
// another), so that the mesher merges them as it merges the lists. Blocks with
// an extra value (custom blocks, rotations) keep their faces.
void SplitSealedFaces(LayerLists& lists, const CaveRegions& regions, const RegionScratch& scratch,
                      std::vector<SealedFaces>& sealed);

// The lists of the sealed faces of the regions `shown` marks (by label -
// kFirstCaveRegion), each in its height band's list, in the order given.
void ListSealedFaces(std::span<const SealedFaces> sealed, std::span<const uint8_t> shown, LayerLists& lists);

}  // namespace voxmire::world
