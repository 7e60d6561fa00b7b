// Which chunks marker areas mark, whatever their size: the same chunks as
// locating every block centre of the area, and no more work for a huge area
// than for a small one.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "edit/chunk_deletion.h"
#include "edit/edit_test_world.h"

namespace voxmire::edit {
namespace {

using testing::EditTestWorld;

// Keeps just the map's keys, the chunk ids, so that a result can be compared as a set with
// LocatedOneByOne.
std::set<int32_t> Ids(const std::map<int32_t, world::ChunkLocation>& chunks) {
    std::set<int32_t> ids;
    for (const auto& [id, chunk] : chunks) ids.insert(id);
    return ids;
}

class MarkedChunksTest : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld();
    }
    // Every block centre of the area located one by one (half units, halves to even).
    std::set<int32_t> LocatedOneByOne(const MarkedArea& area) {
        std::set<int32_t> ids;
        // In half units a block centre lies at twice its coordinate, and the outermost centres lie
        // (size - 1) / 2 to either side of the middle. A centre of 0.25 with size 2 gives 0.5 -
        // 0.5 = 0 and 0.5 + 0.5 = 1, so two blocks.
        const auto first = [](float centre, int32_t size) { return std::nearbyint(2.0 * centre - (size - 1) / 2.0); };
        const auto last = [](float centre, int32_t size) { return std::nearbyint(2.0 * centre + (size - 1) / 2.0); };
        for (double ix = first(area.x, area.sizeX); ix <= last(area.x, area.sizeX); ++ix)
            for (double iz = first(area.z, area.sizeZ); iz <= last(area.z, area.sizeZ); ++iz) {
                const int32_t id =
                    world::LocateChunk(chunkIds, static_cast<float>(ix / 2), static_cast<float>(iz / 2)).chunkId;
                if (id != -1) ids.insert(id);
            }
        return ids;
    }
};

TEST_F(MarkedChunksTest, MarkTheChunksOfTheAreasBlockCentres) {
    std::mt19937 random(7);
    // Centres run from -50 to 49.75 in quarter steps, so doubling them often lands on a half and
    // exercises the rounding to even. The fixed seed makes a failing area come back on the next
    // run.
    for (int i = 0; i < 300; ++i) {
        const MarkedArea area{static_cast<float>(static_cast<int>(random() % 400) - 200) / 4.0f,
                              static_cast<float>(static_cast<int>(random() % 400) - 200) / 4.0f,
                              1 + static_cast<int32_t>(random() % 90), 1 + static_cast<int32_t>(random() % 90)};
        ASSERT_EQ(Ids(MarkedChunks(chunkIds, std::span(&area, 1))), LocatedOneByOne(area))
            << area.x << "," << area.z << "," << area.sizeX << "," << area.sizeZ;
    }
}

TEST_F(MarkedChunksTest, HugeAreasAndAreasFarOutsideTheStoredChunksAreAnsweredAtOnce) {
    std::set<int32_t> all;
    for (const auto& [key, id] : chunkIds.ids) all.insert(id);
    // An even size needs a centre a quarter off for its ends to be whole: -0.5 - 16777199.5 =
    // -16777200 and -0.5 + 16777199.5 = 16777199. Both are below 2^24, so a float still holds them
    // exactly.
    const MarkedArea everything{-0.25f, -0.25f, 33'554'400, 33'554'400};
    EXPECT_EQ(Ids(MarkedChunks(chunkIds, std::span(&everything, 1))), all);
    EXPECT_TRUE(UnmarkedChunks(chunkIds, std::span(&everything, 1)).empty());
    const MarkedArea farAway{8'000'000, -8'000'000, 700'000, 700'000};
    EXPECT_TRUE(MarkedChunks(chunkIds, std::span(&farAway, 1)).empty());
    // With nothing marked, the complement has to be the whole world.
    EXPECT_EQ(UnmarkedChunks(chunkIds, std::span(&farAway, 1)).size(), all.size());
}

}  // namespace
}  // namespace voxmire::edit
