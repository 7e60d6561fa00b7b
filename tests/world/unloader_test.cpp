// Chunk unloading: the distance limit, every far chunk at once with its
// geometry freed through the frame loop's callback, and the full unload.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "streaming_support.h"
#include "world/chunk_addressing.h"
#include "world/chunk_streaming.h"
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

using testing::kNeverQuit;

class Unloading : public ::testing::Test {
protected:
    void SetUp() override {
        // Ids 100 + n for the chunks around the origin; unload limit ≈ 96.2 at view distance 20.
        int32_t id = 100;
        for (int32_t x = -56; x <= 72; x += 16)
            for (int32_t z = -56; z <= 72; z += 16) streaming.ChunkIds().Set(ChunkKeyText(x, z), id++);
        streaming.SetViewDistance(20);
    }
    // Claims, publishes and (unless `keepInSlot`) releases every free position around the camera.
    int LoadAround(float x, float z, int slot = 0, bool keepInSlot = false) {
        streaming.PublishCamera(x, 100.0f, z);
        int loaded = 0;
        while (const auto claim = streaming.Claim(slot)) {
            LayerLists lists;
            ChunkMesh mesh;
            EXPECT_TRUE(streaming.Publish(slot, *claim, lists, mesh, kNeverQuit));
            ++loaded;
            if (keepInSlot) break;
            streaming.ReleaseSlot(slot);
        }
        return loaded;
    }
    std::vector<int32_t> UnloadFar() {
        std::vector<int32_t> freed;
        streaming.UnloadFarChunks([&](int32_t id) { freed.push_back(id); });
        std::sort(freed.begin(), freed.end());
        return freed;
    }
    ChunkStreaming streaming;
};

TEST_F(Unloading, EveryFarChunkGoesInOnePassAndOnlyThose) {
    const int loaded = LoadAround(5.0f, 5.0f);
    ASSERT_GT(loaded, 8);
    std::vector<int32_t> ids;
    for (const LoadedChunk& chunk : streaming.LoadedChunksNow()) ids.push_back(chunk.chunkId);
    std::sort(ids.begin(), ids.end());

    streaming.PublishCamera(25.0f, 100.0f, 5.0f);  // every chunk stays within the limit
    EXPECT_TRUE(UnloadFar().empty());
    EXPECT_EQ(streaming.LoadedCount(), loaded);

    // Moved 90 m along x: those 96.2 m or more away go, the others stay.
    streaming.PublishCamera(95.0f, 100.0f, 5.0f);
    std::vector<int32_t> expected;
    for (const LoadedChunk& chunk : streaming.LoadedChunksNow())
        if (BeyondUnloadLimit(chunk.cornerX, chunk.cornerZ, 95.0f, 5.0f, 20)) expected.push_back(chunk.chunkId);
    std::sort(expected.begin(), expected.end());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(UnloadFar(), expected);
    EXPECT_EQ(streaming.LoadedCount(), loaded - static_cast<int64_t>(expected.size()));

    streaming.PublishCamera(5000.0f, 100.0f, 5000.0f);
    std::vector<int32_t> rest = UnloadFar();
    rest.insert(rest.end(), expected.begin(), expected.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, ids);  // each freed once, all in two passes
    EXPECT_EQ(streaming.LoadedCount(), 0);
    EXPECT_TRUE(UnloadFar().empty());
}

TEST_F(Unloading, ChunkWithoutIdIsRemovedWithNothingToFree) {
    streaming.ForgetWorld();
    const int loaded = LoadAround(5.0f, 5.0f);
    ASSERT_GT(loaded, 0);
    streaming.PublishCamera(5000.0f, 100.0f, 5000.0f);
    bool called = false;
    EXPECT_EQ(streaming.UnloadFarChunks([&](int32_t) { called = true; }), loaded);
    EXPECT_FALSE(called);
    EXPECT_EQ(streaming.LoadedCount(), 0);
}

TEST_F(Unloading, AFarChunkWaitingForTheBuilderStaysUntilBuilt) {
    ASSERT_EQ(LoadAround(5.0f, 5.0f, 5, true), 1);  // the camera chunk, 8,8, waits in slot 5
    ASSERT_NE(streaming.ReadySlot(5), nullptr);
    const int32_t waiting = streaming.ReadySlot(5)->chunkId;
    streaming.PublishCamera(5000.0f, 100.0f, 5000.0f);
    EXPECT_TRUE(UnloadFar().empty());
    EXPECT_EQ(streaming.LoadedCount(), 1);
    streaming.ReleaseSlot(5);  // built
    EXPECT_EQ(UnloadFar(), std::vector<int32_t>{waiting});
    EXPECT_EQ(streaming.LoadedCount(), 0);
}

TEST_F(Unloading, UnloadAllLeavesNoKeysNoReadySlotNoListEntriesAndNoMesh) {
    streaming.PublishCamera(5.0f, 100.0f, 5.0f);
    std::vector<int32_t> ids;
    for (int slot = 0; slot < kLoaderSlotCount; ++slot) {
        const auto claim = streaming.Claim(slot);
        ASSERT_TRUE(claim);
        ids.push_back(claim->chunkId);
        LayerLists lists;
        for (std::vector<BlockEntry>& layer : lists) layer = {{1, 1, 1, 1, kFaceTop, 0}};
        ChunkMesh mesh;
        mesh.parts.push_back({0, {}, std::vector<PackedVertex>(64), std::vector<std::uint16_t>(96)});
        mesh.ownMeshBlocks = {{1, 1, 1, 1, 0, 0}};
        ASSERT_TRUE(streaming.Publish(slot, *claim, lists, mesh, kNeverQuit));
    }
    const auto decoding = streaming.Claim(0);  // slot 0 holds a result
    EXPECT_FALSE(decoding);
    streaming.ReleaseSlot(0);
    const auto inFlight = streaming.Claim(0);
    ASSERT_TRUE(inFlight);
    ids.push_back(inFlight->chunkId);

    std::vector<int32_t> freed;
    streaming.UnloadAll([&](int32_t id) { freed.push_back(id); });
    std::sort(freed.begin(), freed.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(freed, ids);
    EXPECT_TRUE(streaming.LoadedChunksNow().empty());
    EXPECT_EQ(streaming.LoadedCount(), 0);
    EXPECT_TRUE(streaming.Cancelled(0));  // the claim being decoded is dropped
    for (int slot = 0; slot < kLoaderSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(streaming.ReadySlot(slot), nullptr);
        // What a publish hands back is what the slot held: released, not only emptied.
        const auto claim = streaming.Claim(slot);
        ASSERT_TRUE(claim);
        LayerLists lists;
        ChunkMesh mesh;
        ASSERT_TRUE(streaming.Publish(slot, *claim, lists, mesh, kNeverQuit));
        for (const std::vector<BlockEntry>& layer : lists) EXPECT_EQ(layer.capacity(), 0u);
        EXPECT_EQ(mesh.parts.capacity(), 0u);
        EXPECT_TRUE(mesh.ownMeshBlocks.empty());
        streaming.ReleaseSlot(slot);
    }
}

}  // namespace
}  // namespace voxmire::world
