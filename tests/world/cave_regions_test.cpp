// Cave regions on small crafted chunks: which open cells no path joins to the
// chunk's top, the labels of its sides and cells, and the faces toward caves
// taken out of the lists and given back for the regions in sight.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "world/cave_regions.h"
#include "world/chunk_addressing.h"

namespace voxmire::world {
namespace {

constexpr uint8_t kAir = 0;
constexpr uint8_t kRock = 1;
constexpr uint8_t kPane = 2;    // drawn as a cross: the eye passes
constexpr uint8_t kHollow = 3;  // an opaque cube the eye passes (a face without a material)

RenderClassTable Sealing() {
    RenderClassTable classes{};
    classes.fill(kRenderOpaque);
    classes[kAir] = kRenderNever;
    classes[kPane] = kRenderCross;
    classes[kHollow] = kRenderNever;
    return classes;
}

// A chunk of rock under open air from height 600.
struct Rock {
    std::vector<uint8_t> types = std::vector<uint8_t>(kBlocksPerChunk, kRock);
    Rock() { Fill(0, 0, 600, 31, 31, kChunkHeightBlocks - 1, kAir); }
    void Fill(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1, uint8_t type = kAir) {
        for (int32_t z = z0; z <= z1; ++z)
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x) types[static_cast<size_t>(LinearBlockIndex(x, y, z))] = type;
    }
    CaveRegions Regions(RegionScratch& scratch) const { return FindCaveRegions(types, Sealing(), 0, 799, scratch); }
};

struct Cell {
    int32_t x, y, z;
};

TEST(CaveRegions, OpenCellsNoPathJoinsToTheTopAreCaves) {
    const struct {
        std::string name;
        void (*carve)(Rock&);
        uint16_t caves;
        std::vector<Cell> inCaves;  // each in a cave of its own
        std::vector<Cell> joinedToTop;
    } cases[] = {
        {"solid rock", [](Rock&) {}, 0, {}, {{0, 0, 600}, {5, 5, 799}}},
        {"a room", [](Rock& r) { r.Fill(10, 11, 100, 12, 14, 104); }, 1, {{10, 11, 100}}, {}},
        {"two rooms",
         [](Rock& r) {
             r.Fill(3, 3, 50, 5, 5, 52);
             r.Fill(20, 20, 300, 20, 29, 300);
         },
         2,
         {{4, 4, 51}, {20, 25, 300}},
         {}},
        {"a shaft up to the open air", [](Rock& r) { r.Fill(7, 7, 400, 7, 7, 599); }, 0, {}, {{7, 7, 400}}},
        {"a shaft closed by a pane", [](Rock& r) { r.Fill(7, 7, 400, 7, 7, 599, kPane); }, 0, {}, {{7, 7, 400}}},
        {"a room under a hollow cube",
         [](Rock& r) {
             r.Fill(7, 7, 500, 9, 9, 590);
             r.Fill(8, 8, 591, 8, 8, 599, kHollow);
         },
         0,
         {},
         {{8, 8, 550}}},
        {"a room on the chunk's side", [](Rock& r) { r.Fill(0, 4, 200, 3, 6, 202); }, 1, {{0, 5, 201}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rock rock;
        c.carve(rock);
        RegionScratch scratch;
        const CaveRegions regions = rock.Regions(scratch);
        EXPECT_EQ(regions.caveCount, c.caves);
        std::vector<uint16_t> labels;
        for (const Cell& cell : c.inCaves) {
            const uint16_t label = CellLabel(regions, cell.x, cell.y, cell.z);
            EXPECT_GE(label, kFirstCaveRegion);
            EXPECT_EQ(std::count(labels.begin(), labels.end(), label), 0) << "a cave of its own";
            labels.push_back(label);
        }
        for (const Cell& cell : c.joinedToTop) EXPECT_EQ(CellLabel(regions, cell.x, cell.y, cell.z), kTopRegion);
        EXPECT_EQ(CellLabel(regions, 15, 15, 10), kClosedCell);
        EXPECT_EQ(CellLabel(regions, 15, 15, kChunkHeightBlocks), kTopRegion) << "above the chunk";
        for (const auto& side : regions.sides) {
            size_t cells = 0;
            for (const LabelRun& run : side) cells += run.count;
            EXPECT_EQ(cells, static_cast<size_t>(kChunkWidthBlocks) * kChunkHeightBlocks);
        }
    }
}

// The label of side `side`'s cell at height z, position k along the side.
uint16_t SideLabel(const CaveRegions& regions, size_t side, int32_t z, int32_t k) {
    size_t cell = static_cast<size_t>(z) * kChunkWidthBlocks + static_cast<size_t>(k), first = 0;
    for (const LabelRun& run : regions.sides[side]) {
        if (cell < first + run.count) return run.label;
        first += run.count;
    }
    return kClosedCell;
}

TEST(CaveRegions, SidesLabelTheCellsTheirRegionsReach) {
    Rock rock;
    rock.Fill(0, 4, 200, 3, 6, 202);      // on side -X
    rock.Fill(10, 31, 300, 12, 31, 300);  // on side +Z
    RegionScratch scratch;
    const CaveRegions regions = rock.Regions(scratch);
    ASSERT_EQ(regions.caveCount, 2);
    const uint16_t minusX = CellLabel(regions, 0, 5, 201), plusZ = CellLabel(regions, 11, 31, 300);
    EXPECT_EQ(SideLabel(regions, 0, 201, 5), minusX);
    EXPECT_EQ(SideLabel(regions, 0, 201, 7), kClosedCell);
    EXPECT_EQ(SideLabel(regions, 1, 201, 5), kClosedCell) << "the room does not reach +X";
    EXPECT_EQ(SideLabel(regions, 2, 300, 11), plusZ);
    EXPECT_EQ(SideLabel(regions, 3, 300, 11), kClosedCell);
    for (size_t side = 0; side < kChunkSides; ++side) EXPECT_EQ(SideLabel(regions, side, 700, 3), kTopRegion);
}

TEST(CaveRegions, FacesTowardACaveLeaveTheListsUntilItsRegionIsShown) {
    Rock rock;
    rock.Fill(10, 10, 120, 10, 10, 120);  // a one-block room
    rock.Fill(13, 10, 120, 13, 10, 120);  // another in the same row
    rock.Fill(20, 20, 599, 20, 20, 599);  // a dip in the ground, open to the air
    RegionScratch scratch;
    const CaveRegions regions = rock.Regions(scratch);
    ASSERT_EQ(regions.caveCount, 2);
    const uint16_t room = CellLabel(regions, 10, 10, 120), other = CellLabel(regions, 13, 10, 120);
    ASSERT_LT(room, other);

    LayerLists lists;
    // The block above the room shows its bottom face into it and, as listed, a top face too.
    lists[2] = {{10, 10, 121, kRock, kFaceBottom | kFaceTop, 0},
                {9, 10, 120, kRock, kFacePlusX, 0},
                {11, 10, 120, kRock, kFaceMinusX, 7},  // an extra value keeps its faces
                {12, 10, 120, kRock, kFacePlusX, 0},
                {14, 10, 120, kRock, kFaceMinusX, 0}};
    lists[11] = {{20, 20, 598, kRock, kFaceTop, 0}};  // toward the open dip
    std::vector<SealedFaces> sealed;
    SplitSealedFaces(lists, regions, scratch, sealed);

    const std::vector<SealedFaces> expected = {{room, kRock, kFaceBottom, 10, 10, 121},
                                               {room, kRock, kFacePlusX, 9, 10, 120},
                                               {other, kRock, kFacePlusX, 12, 10, 120},
                                               {other, kRock, kFaceMinusX, 14, 10, 120}};
    EXPECT_EQ(sealed, expected);
    const std::vector<BlockEntry> left = {{10, 10, 121, kRock, kFaceTop, 0}, {11, 10, 120, kRock, kFaceMinusX, 7}};
    EXPECT_EQ(lists[2], left) << "a block whose every face looks into a cave is no longer listed";
    EXPECT_EQ(lists[11].size(), 1u);

    LayerLists shown;
    ListSealedFaces(sealed, std::vector<uint8_t>{0, 0}, shown);
    for (const auto& list : shown) EXPECT_TRUE(list.empty());
    ListSealedFaces(sealed, std::vector<uint8_t>{1, 0}, shown);
    const std::vector<BlockEntry> back = {{10, 10, 121, kRock, kFaceBottom, 0}, {9, 10, 120, kRock, kFacePlusX, 0}};
    EXPECT_EQ(shown[2], back);
    ListSealedFaces(sealed, std::vector<uint8_t>{0, 1}, shown);
    const std::vector<BlockEntry> otherBack = {{12, 10, 120, kRock, kFacePlusX, 0},
                                               {14, 10, 120, kRock, kFaceMinusX, 0}};
    EXPECT_EQ(shown[2], otherBack);
}

TEST(CaveRegions, AChunkThatCouldNotBeReadIsOpenThroughout) {
    const CaveRegions regions = AllOpenRegions();
    EXPECT_EQ(regions.caveCount, 0);
    EXPECT_EQ(CellLabel(regions, 3, 4, 5), kTopRegion);
    for (const auto& side : regions.sides) EXPECT_EQ(side, (std::vector<LabelRun>{{kTopRegion, 32 * 800}}));
}

}  // namespace
}  // namespace voxmire::world
