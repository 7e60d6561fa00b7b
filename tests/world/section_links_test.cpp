// Which sides of a chunk section see each other through its open cells, on
// small crafted grids, and the walk from the camera's section through the
// sections of crafted rows of chunks.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "world/chunk_addressing.h"
#include "world/section_links.h"
#include "world/section_walk.h"

namespace voxmire::world {
namespace {

constexpr uint8_t kAir = 0;
constexpr uint8_t kRock = 1;
constexpr uint8_t kPane = 2;  // seen through, not an opaque cube

RenderClassTable Classes() {
    RenderClassTable classes{};
    classes.fill(kRenderOpaque);
    classes[kAir] = kRenderNever;
    classes[kPane] = kRenderCross;
    return classes;
}

// One chunk of rock; section 2 (heights 100-149) is where the cases carve.
struct Grid {
    std::vector<uint8_t> types = std::vector<uint8_t>(kBlocksPerChunk, kRock);
    static constexpr int32_t kBase = 2 * kLayerHeight;

    void Open(int32_t x, int32_t y, int32_t h, uint8_t type = kAir) { types[LinearBlockIndex(x, y, kBase + h)] = type; }
    void OpenAll() {
        for (int32_t h = 0; h < kLayerHeight; ++h)
            for (int32_t y = 0; y < kChunkWidthBlocks; ++y)
                for (int32_t x = 0; x < kChunkWidthBlocks; ++x) Open(x, y, h);
    }
};

SectionLinks Pairs(std::initializer_list<std::pair<int, int>> pairs) {
    SectionLinks links = 0;
    for (auto [a, b] : pairs) links |= static_cast<SectionLinks>(1u << SidePairBit(a, b));
    return links;
}

TEST(SectionLinks, EveryPairOfSidesHasItsOwnBit) {
    std::set<int> bits;
    for (int a = 0; a < kSectionSides; ++a)
        for (int b = 0; b < kSectionSides; ++b)
            if (a != b) {
                EXPECT_EQ(SidePairBit(a, b), SidePairBit(b, a));
                bits.insert(SidePairBit(a, b));
            }
    EXPECT_EQ(bits, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_FALSE(SidesLinked(kAllSidesLinked, kSideAbove, kSideAbove));
}

TEST(SectionLinks, CarvedSectionsLinkTheSidesTheirOpenRegionsTouch) {
    const struct {
        std::string name;
        void (*carve)(Grid&);
        SectionLinks expected;
    } cases[] = {
        {"solid rock", [](Grid&) {}, 0},
        {"all air", [](Grid& g) { g.OpenAll(); }, kAllSidesLinked},
        {"sealed pocket",
         [](Grid& g) {
             for (int32_t x = 5; x < 20; ++x) g.Open(x, 10, 20);
         },
         0},
        {"tunnel along x",
         [](Grid& g) {
             for (int32_t x = 0; x < 32; ++x) g.Open(x, 10, 20);
         },
         Pairs({{kSideMinusX, kSidePlusX}})},
        {"shaft from bottom to top",
         [](Grid& g) {
             for (int32_t h = 0; h < kLayerHeight; ++h) g.Open(7, 7, h);
         },
         Pairs({{kSideBelow, kSideAbove}})},
        {"bend from -x to +z through a see-through block",
         [](Grid& g) {
             for (int32_t x = 0; x <= 12; ++x) g.Open(x, 4, 30);
             g.Open(12, 5, 30, kPane);
             for (int32_t y = 6; y < 32; ++y) g.Open(12, y, 30);
         },
         Pairs({{kSideMinusX, kSidePlusZ}})},
        {"two tunnels that do not meet",
         [](Grid& g) {
             for (int32_t x = 0; x < 32; ++x) g.Open(x, 3, 10);
             for (int32_t y = 0; y < 32; ++y) g.Open(20, y, 40);
         },
         Pairs({{kSideMinusX, kSidePlusX}, {kSideMinusZ, kSidePlusZ}})},
        {"cells touching only along an edge",
         [](Grid& g) {
             for (int32_t x = 0; x <= 10; ++x) g.Open(x, 10, 20);
             for (int32_t x = 11; x < 32; ++x) g.Open(x, 11, 21);
         },
         0},
    };
    const RenderClassTable classes = Classes();
    SectionFloodScratch scratch;
    for (const auto& c : cases) {
        Grid grid;
        c.carve(grid);
        const ChunkSectionLinks links = LinksOfSections(grid.types, classes, 0, kChunkHeightBlocks - 1, scratch);
        EXPECT_EQ(links[2], c.expected) << c.name;
        EXPECT_EQ(links[1], 0) << c.name;  // the untouched rock around it
        EXPECT_EQ(links[3], 0) << c.name;
    }
}

TEST(SectionLinks, HeightsOutsideTheListedBandCountAsOpen) {
    const Grid rock;
    SectionFloodScratch scratch;
    // Band 0-139: the section's ten highest layers are open and touch every side but the bottom.
    const ChunkSectionLinks links = LinksOfSections(rock.types, Classes(), 0, Grid::kBase + 39, scratch);
    EXPECT_EQ(links[2], Pairs({{kSideAbove, kSideMinusX},
                               {kSideAbove, kSidePlusX},
                               {kSideAbove, kSidePlusZ},
                               {kSideAbove, kSideMinusZ},
                               {kSideMinusX, kSidePlusX},
                               {kSideMinusX, kSidePlusZ},
                               {kSideMinusX, kSideMinusZ},
                               {kSidePlusX, kSidePlusZ},
                               {kSidePlusX, kSideMinusZ},
                               {kSidePlusZ, kSideMinusZ}}));
    EXPECT_EQ(links[1], 0);
    EXPECT_EQ(links[3], kAllSidesLinked);
}

// ---------------------------------------------------------------- the walk

// A chunk of the row x = 8, 24, 40, ... (corners 16 apart), its sections linked as given.
SectionColumn Column(int step, SectionLinks links) {
    SectionColumn column;
    column.cornerX = 8.0f + 16.0f * static_cast<float>(step);
    column.cornerZ = 8.0f;
    column.links.fill(links);
    return column;
}

// The camera in the chunk of `step`, at the height of `section`'s middle.
struct Camera {
    float x, height, z;
};
Camera In(int step, int section) {
    return {16.0f + 16.0f * static_cast<float>(step), (section * kLayerHeight + 25) * 0.5f, 16.0f};
}

TEST(SectionWalk, ReachesWhatLinkedSidesAndUnloadedPositionsLeadTo) {
    const SectionLinks tunnelX = Pairs({{kSideMinusX, kSidePlusX}});
    const struct {
        std::string name;
        std::vector<SectionColumn> columns;
        Camera camera;
        std::vector<uint16_t> expected;
    } cases[] = {
        {"open ground", {Column(0, kAllSidesLinked), Column(1, kAllSidesLinked)}, In(0, 5), {0xffff, 0xffff}},
        // The sealed chunk's sections face the open one and are all drawn; nothing leads past them.
        {"beyond sealed rock",
         {Column(0, kAllSidesLinked), Column(1, 0), Column(2, kAllSidesLinked)},
         In(0, 5),
         {0xffff, 0xffff, 0}},
        {"on both sides of the camera",
         {Column(-2, kAllSidesLinked), Column(-1, 0), Column(0, kAllSidesLinked), Column(1, 0),
          Column(2, kAllSidesLinked)},
         In(0, 5),
         {0, 0xffff, 0xffff, 0xffff, 0}},
        {"through a position not loaded",
         {Column(0, kAllSidesLinked), Column(2, 0), Column(4, kAllSidesLinked)},
         In(0, 5),
         {0xffff, 0xffff, 0}},
        {"not loaded counts as open",
         {Column(0, kAllSidesLinked), Column(3, kAllSidesLinked)},
         In(0, 5),
         {0xffff, 0xffff}},
        {"through a tunnel",
         {Column(0, 0), Column(1, tunnelX), Column(2, kAllSidesLinked)},
         In(0, 5),
         {0b111u << 4, 1u << 5, 0xffff}},
        {"inside a sealed cave",
         {Column(0, 0), Column(1, 0), Column(2, kAllSidesLinked)},
         In(1, 5),
         {1u << 5, 0b111u << 4, 0xffff}},
        {"above the world", {Column(0, 0), Column(1, 0), Column(2, 0)}, {16, 400.5f, 16}, {0xffff, 0xffff, 0xffff}},
    };
    SectionWalkScratch scratch;
    for (const auto& c : cases) {
        const std::vector<uint16_t> reached =
            ReachedSections(c.columns, c.camera.x, c.camera.height, c.camera.z, scratch);
        EXPECT_EQ(reached, c.expected) << c.name;
    }
}

// Steps only go away from the camera's section: a tunnel that bends back
// toward the camera's column leads to nothing there.
TEST(SectionWalk, DoesNotTurnBackTowardTheCamera) {
    // Camera in section 5 of sealed rock at step 0; at step 1 a tunnel enters
    // section 5 from -X, rises through section 6 and turns back -X in section 7.
    std::vector<SectionColumn> columns = {Column(0, 0), Column(1, 0)};
    columns[1].links[5] = Pairs({{kSideMinusX, kSideAbove}});
    columns[1].links[6] = Pairs({{kSideBelow, kSideAbove}});
    columns[1].links[7] = Pairs({{kSideBelow, kSideMinusX}});
    SectionWalkScratch scratch;
    const Camera camera = In(0, 5);
    const std::vector<uint16_t> reached = ReachedSections(columns, camera.x, camera.height, camera.z, scratch);
    EXPECT_EQ(reached[1], 0b111u << 5);
    EXPECT_EQ(reached[0], 0b111u << 4) << "the camera's section and the two it opens onto, not where the bend leads";
}

}  // namespace
}  // namespace voxmire::world
