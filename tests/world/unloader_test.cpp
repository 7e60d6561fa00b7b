// Chunk unloading: the distance limit, one chunk per pass, the hand-over to
// the frame loop and the full unload.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "world/chunk_addressing.h"
#include "world/loader_slots.h"
#include "world/unloader.h"

namespace voxmire::world {
namespace {

TEST(UnloadLimit, FollowsTheViewDistance) {
    EXPECT_NEAR(UnloadDistanceLimit(150), 239.63, 0.005);
    EXPECT_NEAR(UnloadDistanceLimit(150), std::sqrt(76800.0) - 37.5, 1e-9);
    EXPECT_DOUBLE_EQ(UnloadDistanceLimit(50), 147.5);
}

// The largest working view distance: every position the loaders search (the
// camera anywhere inside its chunk) lies within the unload limit; one more and
// the farthest would be dropped as soon as it is loaded.
TEST(UnloadLimit, TheLargestWorkingViewDistanceKeepsEverySearchedPosition) {
    auto farthest = [](int64_t viewDistance) {
        double distance = 0;
        for (int64_t n = 0; n < viewDistance; ++n) {
            const double x = 16.0 * std::abs(SpiralOffsetX(n)) + 8, z = 16.0 * std::abs(SpiralOffsetZ(n)) + 8;
            distance = std::max(distance, std::sqrt(x * x + z * z));
        }
        return distance;
    };
    for (int64_t v : {int64_t{150}, int64_t{300}, int64_t{600}, kLargestViewDistance})
        EXPECT_LT(farthest(v), UnloadDistanceLimit(v)) << v;
    EXPECT_GE(farthest(kLargestViewDistance + 1), UnloadDistanceLimit(kLargestViewDistance + 1));
    EXPECT_LE(UnloadDistanceLimit(8192), 0.0);

    const struct {
        int64_t stored, working;
    } cases[] = {{150, 150},
                 {0, 0},
                 {-40, -40},
                 {kLargestViewDistance, kLargestViewDistance},
                 {kLargestViewDistance + 1, kLargestViewDistance},
                 {8192, kLargestViewDistance},
                 {std::numeric_limits<int64_t>::max(), kLargestViewDistance}};
    for (const auto& c : cases) EXPECT_EQ(WorkingViewDistance(c.stored), c.working) << c.stored;
}

TEST(UnloadLimit, ChunksBeyondItAreDropped) {
    struct Case {
        int64_t viewDistance;
        int32_t cornerX;
        bool dropped;
    };
    const Case cases[] = {{150, 240, true}, {150, 239, false}, {150, -240, true},
                          {50, 148, true},  {50, 147, false},  {600, 240, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.viewDistance << " at " << c.cornerX);
        EXPECT_EQ(BeyondUnloadLimit(c.cornerX, 0, 0.0f, 0.0f, c.viewDistance), c.dropped);
    }
    // The distance is measured in the plane, from the corner to the camera.
    EXPECT_TRUE(BeyondUnloadLimit(8, 8, 8.0f - 170.0f, 8.0f - 170.0f, 150));   // 240.4 away
    EXPECT_FALSE(BeyondUnloadLimit(8, 8, 8.0f - 169.0f, 8.0f - 169.0f, 150));  // 239.0 away
}

class Unloading : public ::testing::Test {
protected:
    void Add(int32_t cornerX, int32_t cornerZ, int32_t chunkId) {
        state.loaded.chunks[ChunkKeyText(cornerX, cornerZ)] = {cornerX, cornerZ, chunkId, 0};
        state.loaded.count = static_cast<int64_t>(state.loaded.chunks.size());
    }
    StreamingState state;
};

TEST_F(Unloading, OnePassDropsOneFarChunkAndWaitsForTheHandOver) {
    Add(8, 8, 1);
    Add(1000, 8, 2);
    Add(8, -1000, 3);
    ASSERT_TRUE(UnloaderPass(state));
    const int32_t first = state.loaded.PendingUnloadChunk;
    EXPECT_TRUE(first == 2 || first == 3);
    EXPECT_EQ(state.loaded.chunks.size(), 2u);
    EXPECT_EQ(state.loaded.count, 2);

    EXPECT_FALSE(UnloaderPass(state));  // the frame loop has not taken it yet
    EXPECT_EQ(state.loaded.chunks.size(), 2u);

    std::vector<int32_t> freed;
    EXPECT_EQ(HandOverPendingUnload(state, [&](int32_t id) { freed.push_back(id); }), first);
    EXPECT_EQ(freed, std::vector<int32_t>{first});
    EXPECT_EQ(state.loaded.PendingUnloadChunk, -1);
    EXPECT_EQ(HandOverPendingUnload(state, [&](int32_t id) { freed.push_back(id); }), -1);
    EXPECT_EQ(freed.size(), 1u);

    ASSERT_TRUE(UnloaderPass(state));
    EXPECT_EQ(state.loaded.PendingUnloadChunk, first == 2 ? 3 : 2);
    HandOverPendingUnload(state, nullptr);
    EXPECT_FALSE(UnloaderPass(state));
    EXPECT_TRUE(state.loaded.chunks.contains("8,8"));
}

TEST_F(Unloading, ChunkWithoutIdIsRemovedWithNothingToFree) {
    Add(1000, 1000, -1);
    ASSERT_TRUE(UnloaderPass(state));
    EXPECT_TRUE(state.loaded.chunks.empty());
    EXPECT_EQ(state.loaded.PendingUnloadChunk, -1);
    bool called = false;
    HandOverPendingUnload(state, [&](int32_t) { called = true; });
    EXPECT_FALSE(called);
}

TEST_F(Unloading, DroppingAHundredFarChunksTakesAHundredPasses) {
    for (int i = 0; i < 100; ++i) Add(5000 + 16 * i, 0, i);
    Add(8, 8, 500);
    int passes = 0;
    std::vector<int32_t> freed;
    while (state.loaded.chunks.size() > 1) {
        ++passes;
        UnloaderPass(state);
        HandOverPendingUnload(state, [&](int32_t id) { freed.push_back(id); });
        ASSERT_LE(passes, 100);
    }
    EXPECT_EQ(passes, 100);
    EXPECT_EQ(freed.size(), 100u);
}

TEST_F(Unloading, AFarChunkWaitingForTheBuilderStaysUntilBuilt) {
    Add(1000, 8, 2);
    LoaderSlot& slot = state.slots[5];
    slot.cornerX = 1000;
    slot.cornerZ = 8;
    slot.chunkId = 2;
    slot.state = 1;
    EXPECT_FALSE(UnloaderPass(state));
    EXPECT_TRUE(state.loaded.chunks.contains("1000,8"));
    ReleaseSlot(slot);  // built
    EXPECT_TRUE(UnloaderPass(state));
    EXPECT_EQ(state.loaded.PendingUnloadChunk, 2);
}

TEST_F(Unloading, BothSidesOnlyTryTheLock) {
    Add(1000, 1000, 7);
    state.loaded.PendingUnloadChunk = 4;
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread holder([&] {
        std::lock_guard loadedGuard(state.loaded.lock);
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return held; });
    }
    bool called = false;
    EXPECT_EQ(HandOverPendingUnload(state, [&](int32_t) { called = true; }), -1);
    EXPECT_FALSE(UnloaderPass(state));
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_FALSE(called);
    EXPECT_EQ(state.loaded.PendingUnloadChunk, 4);
    EXPECT_EQ(state.loaded.chunks.size(), 1u);
}

TEST_F(Unloading, UnloadAllLeavesNoKeysNoReadySlotNoListEntriesAndNoMesh) {
    Add(8, 8, 1);
    Add(24, 8, 2);
    Add(40, 8, -1);
    state.loaded.PendingUnloadChunk = 9;  // its chunk is gone with the rest: nothing is handed over later
    for (LoaderSlot& slot : state.slots) {
        slot.state = 1;
        for (std::vector<BlockEntry>& layer : slot.layers) layer = {{1, 1, 1, 1, kFaceTop, 0}};
        slot.mesh.parts.push_back({0, {}, std::vector<PackedVertex>(64), std::vector<std::uint16_t>(96)});
        slot.mesh.ownMeshBlocks = {{1, 1, 1, 1, 0, 0}};
    }
    std::vector<int32_t> freed;
    UnloadAllChunks(state, [&](int32_t id) { freed.push_back(id); });
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<int32_t>{-1, 1, 2}));
    EXPECT_TRUE(state.loaded.chunks.empty());
    EXPECT_EQ(state.loaded.count, 0);
    EXPECT_EQ(state.loaded.PendingUnloadChunk, -1);
    for (const LoaderSlot& slot : state.slots) {
        EXPECT_FALSE(SlotReady(slot));
        for (const std::vector<BlockEntry>& layer : slot.layers) {
            EXPECT_TRUE(layer.empty());
            EXPECT_EQ(layer.capacity(), 0u);  // released, not only emptied
        }
        EXPECT_TRUE(slot.mesh.parts.empty());
        EXPECT_EQ(slot.mesh.parts.capacity(), 0u);
        EXPECT_TRUE(slot.mesh.ownMeshBlocks.empty());
    }
}

}  // namespace
}  // namespace voxmire::world
