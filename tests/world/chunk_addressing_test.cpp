/*
 * Pins down how a world position becomes a chunk and a block: position to chunk corner, corner to
 * key text, key text to an id in the map, then position and corner to block indices and one linear
 * index. BlockIndex takes x, height, z but returns the height as z and the world's z as y, so the
 * argument order needs care. The map cases also cover its locking, including a caller that gives
 * up while another thread is inside.
 */
#include "world/chunk_addressing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

namespace voxmire::world {
namespace {

struct CornerCase {
    float position;
    int32_t corner;
};

TEST(ChunkCornerOf, FollowsTheCornerRule) {
    // Corners lie at 8 plus multiples of 16. 23.5 is 8 + 15.5, the last position of corner 8, and
    // 23.75 already belongs to 24; on the negative side -8.5 is -24 + 15.5 and stays with -24.
    const CornerCase cases[] = {
        {8.0f, 8},  {15.75f, 8}, {23.5f, 8},  {23.75f, 24},  {7.5f, -8},      {-8.5f, -24},  {-8.25f, -8},
        {0.0f, -8}, {7.75f, 8},  {-8.0f, -8}, {-24.5f, -40}, {1000.0f, 1000}, {999.5f, 984},
    };
    for (const CornerCase& c : cases) {
        EXPECT_EQ(ChunkCornerOf(c.position), c.corner) << "position " << c.position;
        // The rule's closed form: corner - 0.5 < position <= corner + 15.5.
        EXPECT_LT(c.corner - 0.5, c.position);
        EXPECT_LE(c.position, c.corner + 15.5);
    }
}

TEST(ChunkKeyText, IsPlainDecimalJoinedByComma) {
    EXPECT_EQ(ChunkKeyText(8, -24), "8,-24");
    EXPECT_EQ(ChunkKeyText(-8, -8), "-8,-8");
    EXPECT_EQ(ChunkKeyText(0, 1000), "0,1000");
}

TEST(LocateChunk, LooksTheCornerUpInTheChunkIdMap) {
    ChunkIdMap map;
    map.ids["8,-8"] = 17;
    const ChunkLocation found = LocateChunk(map, 10.0f, -3.0f);
    EXPECT_EQ(found.cornerX, 8);
    EXPECT_EQ(found.cornerZ, -8);
    EXPECT_EQ(found.chunkId, 17);

    const ChunkLocation missing = LocateChunk(map, 40.0f, 40.0f);
    EXPECT_EQ(missing.cornerX, 40);
    EXPECT_EQ(missing.cornerZ, 40);
    EXPECT_EQ(missing.chunkId, -1);
    EXPECT_EQ(map.ids.size(), 1u) << "a lookup never adds keys";
}

TEST(LocateChunk, ReleasesTheLockAfterTheLookup) {
    ChunkIdMap map;
    LocateChunk(map, 0.0f, 0.0f);
    bool ran = false;
    // The quit callback says stop at once, so the call succeeds only if the map is free on the
    // first try; a lock still held by LocateChunk would make it return false.
    EXPECT_TRUE(map.TryWithIds([] { return true; }, [&](const auto&) { ran = true; }));
    EXPECT_TRUE(ran);
}

TEST(ChunkIdMap, MethodsChangeAndListTheMap) {
    ChunkIdMap map;
    map.Set("8,-8", 17);
    map.Set("-24,40", 3);
    map.Set("not a key", 9);  // listed by nobody: no corner in it
    EXPECT_EQ(map.Size(), 3u);
    EXPECT_EQ(map.IdOf("-24,40"), 3);
    EXPECT_EQ(map.IdOf("0,0"), -1);
    std::vector<ChunkLocation> locations = map.Locations();
    // The order of the listing is not relied on; sorting by id puts 3 before 17.
    std::sort(locations.begin(), locations.end(),
              [](const ChunkLocation& a, const ChunkLocation& b) { return a.chunkId < b.chunkId; });
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_EQ(std::make_tuple(locations[0].cornerX, locations[0].cornerZ, locations[0].chunkId),
              std::make_tuple(-24, 40, 3));
    EXPECT_EQ(std::make_tuple(locations[1].cornerX, locations[1].cornerZ, locations[1].chunkId),
              std::make_tuple(8, -8, 17));
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
}

TEST(ChunkIdMap, TryWithIdsGivesUpWhileAnotherThreadHoldsTheMap) {
    ChunkIdMap map;
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        map.WithIds([&](auto&) {
            // Set from inside the callback, so once the main thread sees it, the holder surely has
            // the map.
            holding = true;
            while (!release) std::this_thread::yield();
        });
    });
    while (!holding) std::this_thread::yield();
    int checks = 0;
    bool ran = false;
    // The quit callback turns true on its fourth call, which bounds the wait.
    EXPECT_FALSE(map.TryWithIds([&] { return ++checks > 3; }, [&](const auto&) { ran = true; }));
    EXPECT_FALSE(ran);
    // Must come before join, because the holder spins inside the callback until it sees this flag.
    // An ASSERT above would return early and destroy a thread that is still joinable, which
    // terminates the process.
    release = true;
    holder.join();
}

TEST(ChunkKeyLocation, ReadsOnlyTwoWholeNumbers) {
    // -2147483640 is eight above the lowest int32 value and is accepted; 99999999999 does not fit
    // in 32 bits and is refused.
    const struct {
        const char* key;
        bool valid;
    } cases[] = {{"8,-8", true},  {"-2147483640,8", true}, {"8", false},    {"8,", false},
                 {",8", false},   {"8,8x", false},         {"x8,8", false}, {"99999999999,8", false},
                 {"8.5,8", false}};
    for (const auto& c : cases) EXPECT_EQ(ChunkKeyLocation(c.key, 1).has_value(), c.valid) << c.key;
    const auto location = ChunkKeyLocation("-24,40", 5);
    ASSERT_TRUE(location);
    EXPECT_EQ(std::make_tuple(location->cornerX, location->cornerZ, location->chunkId), std::make_tuple(-24, 40, 5));
}

TEST(BlockIndex, LastBlockOfAChunk) {
    // Blocks are half a unit wide: 2 * 15.5 = 31 on both sides and 2 * 399.5 = 799 upwards. The
    // linear index is then 799 * 1024 + 1023 = 819199, one less than 32 * 32 * 800.
    const BlockIndices last = BlockIndex(8 + 15.5f, 399.5f, -24 + 15.5f, 8, -24);
    EXPECT_EQ(last.x, 31);
    EXPECT_EQ(last.y, 31);
    EXPECT_EQ(last.z, 799);
    EXPECT_EQ(LinearBlockIndex(last.x, last.y, last.z), 819'199);
    EXPECT_EQ(LinearIndexOfPosition(8 + 15.5f, 399.5f, -24 + 15.5f, 8, -24), 819'199);
}

TEST(BlockIndex, RoundsHalvesToEven) {
    // 2 * 0.25 = 0.5 rounds to 0; 2 * 0.75 = 1.5 rounds to 2.
    const BlockIndices low = BlockIndex(8.25f, 0.25f, 8.75f, 8, 8);
    // Rounding halves up would give 1 here, and truncating would give 1 for y below, so the checks
    // rule out both.
    EXPECT_EQ(low.x, 0);
    EXPECT_EQ(low.z, 0);
    EXPECT_EQ(low.y, 2);
}

TEST(BlockIndex, BothLinearFormsAgreeOnReferencePoints) {
    for (int x = 0; x < 32; x += 7)
        for (int y = 0; y < 32; y += 5)
            for (int z = 0; z < 800; z += 133) {
                // Halves are exact in float, so doubling the offset gives a whole number and
                // rounding plays no part: x = 7 gives px = -36.5 and index 7 again.
                const float px = -40 + 0.5f * x, pz = 24 + 0.5f * y, h = 0.5f * z;
                const BlockIndices indices = BlockIndex(px, h, pz, -40, 24);
                EXPECT_EQ(indices.x, x);
                EXPECT_EQ(indices.y, y);
                EXPECT_EQ(indices.z, z);
                EXPECT_EQ(LinearIndexOfPosition(px, h, pz, -40, 24), LinearBlockIndex(x, y, z));
            }
}

TEST(BlockKeyText, JoinsTheThreeIndices) { EXPECT_EQ(BlockKeyText(31, 0, 412), "31,0,412"); }

}  // namespace
}  // namespace voxmire::world
