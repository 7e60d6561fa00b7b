// Sealed pockets on small crafted chunks: which open cells no path joins to
// the chunk's sides, top or bottom, their boxes, and the faces toward them
// moved to entries of their own.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "world/chunk_addressing.h"
#include "world/sealed_pockets.h"

namespace voxmire::world {
namespace {

constexpr uint8_t kAir = 0;
constexpr uint8_t kRock = 1;
constexpr uint8_t kPane = 2;  // seen through

RenderClassTable Classes() {
    RenderClassTable classes{};
    classes.fill(kRenderOpaque);
    classes[kAir] = kRenderNever;
    classes[kPane] = kRenderCross;
    return classes;
}

// A chunk of rock under open air above height 600.
struct Rock {
    std::vector<uint8_t> types = std::vector<uint8_t>(kBlocksPerChunk, kRock);
    Rock() {
        for (int32_t z = 600; z < kChunkHeightBlocks; ++z)
            for (int32_t i = 0; i < kChunkWidthBlocks * kChunkWidthBlocks; ++i)
                types[static_cast<size_t>(LinearBlockIndex(0, 0, z) + i)] = kAir;
    }
    void Open(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1, uint8_t type = kAir) {
        for (int32_t z = z0; z <= z1; ++z)
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x) types[static_cast<size_t>(LinearBlockIndex(x, y, z))] = type;
    }
};

PocketBox Box(int16_t x0, int16_t y0, int16_t z0, int16_t x1, int16_t y1, int16_t z1) {
    return {{x0, y0, z0}, {x1, y1, z1}};
}

TEST(SealedPockets, OpenCellsNoPathJoinsToTheChunksBordersArePockets) {
    const struct {
        std::string name;
        void (*carve)(Rock&);
        int32_t bandHigh;
        std::vector<PocketBox> expected;
    } cases[] = {
        {"solid rock", [](Rock&) {}, 799, {}},
        {"a room", [](Rock& r) { r.Open(10, 11, 100, 12, 14, 104); }, 799, {Box(10, 11, 100, 12, 14, 104)}},
        {"two rooms",
         [](Rock& r) {
             r.Open(3, 3, 50, 5, 5, 52);
             r.Open(20, 20, 300, 20, 29, 300);
         },
         799,
         {Box(3, 3, 50, 5, 5, 52), Box(20, 20, 300, 20, 29, 300)}},
        {"an L-shaped room through a see-through block",
         [](Rock& r) {
             r.Open(5, 5, 200, 15, 5, 200);
             r.Open(15, 6, 200, 15, 6, 200, kPane);
             r.Open(15, 7, 200, 15, 20, 210);
         },
         799,
         {Box(5, 5, 200, 15, 20, 210)}},
        {"a tunnel to the chunk's side", [](Rock& r) { r.Open(10, 0, 100, 12, 14, 104); }, 799, {}},
        {"a shaft to the air above", [](Rock& r) { r.Open(10, 10, 100, 10, 10, 599); }, 799, {}},
        {"rooms touching only along an edge",
         [](Rock& r) {
             r.Open(5, 5, 100, 5, 5, 100);
             r.Open(6, 6, 100, 6, 6, 100);
         },
         799,
         {Box(5, 5, 100, 5, 5, 100), Box(6, 6, 100, 6, 6, 100)}},
        // Heights above the listed band count as open and join the room to the chunk's sides.
        {"a room under the band's top", [](Rock& r) { r.Open(10, 10, 100, 12, 12, 104); }, 103, {}},
    };
    const RenderClassTable classes = Classes();
    PocketScratch scratch;
    for (const auto& c : cases) {
        Rock rock;
        c.carve(rock);
        EXPECT_EQ(FindSealedPockets(rock.types, classes, 0, c.bandHigh, scratch), c.expected) << c.name;
    }
}

TEST(SealedPockets, ManyPocketsShareTheLastBox) {
    Rock rock;
    for (int32_t i = 0; i < 70; ++i)
        rock.Open(2 + (i % 10) * 2, 2 + (i / 10) * 2, 100, 2 + (i % 10) * 2, 2 + (i / 10) * 2, 100);
    PocketScratch scratch;
    const std::vector<PocketBox> boxes = FindSealedPockets(rock.types, Classes(), 0, 799, scratch);
    ASSERT_EQ(boxes.size(), kMaxPocketBoxes);
    EXPECT_EQ(boxes[0], Box(2, 2, 100, 2, 2, 100));
    // Found row by row (y, then x): pockets 63-69 are x = 8 … 20 at y = 14.
    EXPECT_EQ(boxes.back(), Box(8, 14, 100, 20, 14, 100));
}

TEST(SealedPockets, FacesTowardAPocketMoveToAnEntryOfTheirOwn) {
    Rock rock;
    rock.Open(10, 10, 100, 10, 10, 100);  // one sealed cell
    PocketScratch scratch;
    ASSERT_EQ(FindSealedPockets(rock.types, Classes(), 0, 799, scratch).size(), 1u);
    LayerLists lists;
    // Below the cell: its top face looks into the pocket, its -X face into open air (as the scan found it).
    lists[2] = {{10, 10, 99, kRock, kFaceTop | kFaceMinusX, 0},
                {11, 10, 100, kRock, kFaceMinusX, 7},
                {3, 3, 120, kRock, kFaceTop, 0},
                {10, 10, 101, 9, kFaceCross, 0}};
    SplitSealedFaces(lists, scratch);
    const std::vector<BlockEntry> expected = {{10, 10, 99, kRock, kFaceMinusX, 0},
                                              {11, 10, 100, kRock, 0, 7},
                                              {3, 3, 120, kRock, kFaceTop, 0},
                                              {10, 10, 101, 9, kFaceCross, 0},
                                              {10, 10, 99, kRock, kFaceTop | kFaceSealed, 0},
                                              {11, 10, 100, kRock, kFaceMinusX | kFaceSealed, 7}};
    EXPECT_EQ(lists[2], expected);
    EXPECT_TRUE(lists[1].empty());
}

TEST(SealedPockets, TheCameraIsNearAPocketInsideItsBoxOrOneBlockAround) {
    const PocketBox box = Box(5, 6, 100, 8, 6, 103);
    EXPECT_TRUE(NearPocket(box, 5, 6, 100));
    EXPECT_TRUE(NearPocket(box, 4, 7, 104));
    EXPECT_FALSE(NearPocket(box, 3, 6, 101));
    EXPECT_FALSE(NearPocket(box, 6, 6, 105));
}

}  // namespace
}  // namespace voxmire::world
