// The streaming owner's methods without its threads: a test plays the loader
// (Claim, Publish) and the frame loop (ReadySlot, ReleaseSlot, unloading).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "streaming_support.h"
#include "world/chunk_streaming.h"

namespace voxmire::world {
namespace {

using testing::kNeverQuit;

// Drives one ChunkStreaming on the test's own thread, so each step happens in a fixed order. The
// camera position decides which chunk a claim takes; publishing fills the claimed slot, and
// releasing the slot frees it for the next claim while the chunk still counts as loaded.
// Forgetting or unloading a chunk drops it from that count, passes its id to a callback and makes
// its position claimable again. The tests follow chunk 17 through these steps, then check settings
// and look-ups.
class ChunkStreamingMethods : public ::testing::Test {
protected:
    void SetUp() override {
        streaming.ChunkIds().Set("8,8", 17);
        streaming.ChunkIds().Set("24,8", 18);
        // The camera has to be placed before the first claim. Its chunk corner is 16 * ceil(5 /
        // 16) - 8 = 8 on both axes, so the nearest free position is 8,8 with id 17.
        streaming.PublishCamera(5.0f, 100.0f, 5.0f);
    }

    // Claims the camera chunk with slot 0 and publishes one entry and a one-part mesh for it.
    ChunkClaim ClaimAndPublish() {
        const auto claim = streaming.Claim(0);
        EXPECT_TRUE(claim);
        LayerLists lists;
        lists[1] = {{2, 3, 60, 1, kFaceTop, 0}};
        ChunkMesh mesh;
        // One vertex and one index draw nothing useful; the tests look only at the part's presence
        // and its face.
        mesh.parts.push_back({1, {1, MeshFace::Top, 0}, {PackedVertex{}}, {0}});
        EXPECT_TRUE(streaming.Publish(0, *claim, lists, mesh, kNeverQuit));
        return *claim;
    }

    // GoogleTest builds a new fixture for each test, so pauses, claims and camera moves don't
    // carry over.
    ChunkStreaming streaming;
};

TEST_F(ChunkStreamingMethods, APublishedSlotIsReadyUntilReleased) {
    EXPECT_EQ(streaming.ReadySlot(0), nullptr);
    const ChunkClaim claim = ClaimAndPublish();
    LoaderSlot* slot = streaming.ReadySlot(0);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(std::make_tuple(slot->cornerX, slot->cornerZ, slot->chunkId), std::make_tuple(8, 8, 17));
    EXPECT_EQ(slot->chunkId, claim.chunkId);
    EXPECT_EQ(slot->layers[1].size(), 1u);
    ASSERT_EQ(slot->mesh.parts.size(), 1u);
    EXPECT_EQ(slot->mesh.parts[0].look.face, MeshFace::Top);
    for (int other = 1; other < kLoaderSlotCount; ++other) EXPECT_EQ(streaming.ReadySlot(other), nullptr);
    streaming.ReleaseSlot(0);
    EXPECT_EQ(streaming.ReadySlot(0), nullptr);
    EXPECT_EQ(streaming.LoadedCount(), 1);
}

TEST_F(ChunkStreamingMethods, AForgottenChunkIsFreedOnceAndClaimedAgain) {
    const ChunkClaim first = ClaimAndPublish();
    // Without this release the later Claim(0) would be refused, because a slot that still holds a
    // result takes no new claim.
    streaming.ReleaseSlot(0);
    std::vector<int32_t> freed;
    const auto record = [&](int32_t id) { freed.push_back(id); };
    streaming.ForgetChunk(24, 8, record);  // not loaded: nothing happens
    EXPECT_TRUE(freed.empty());
    streaming.ForgetChunk(8, 8, record);
    EXPECT_EQ(freed, std::vector<int32_t>{17});
    EXPECT_EQ(streaming.LoadedCount(), 0);
    const auto again = streaming.Claim(0);
    ASSERT_TRUE(again);
    EXPECT_EQ(std::make_pair(again->cornerX, again->cornerZ), std::make_pair(8, 8));
    EXPECT_GT(again->claim, first.claim);  // a new claim: a result of the old one is never published
}

TEST_F(ChunkStreamingMethods, AResultOfAForgottenClaimIsNotPublished) {
    const auto claim = streaming.Claim(0);
    ASSERT_TRUE(claim);
    // The chunk goes while its claim is still open, so Publish finds the claim no longer current
    // and leaves the slot empty.
    streaming.ForgetChunk(8, 8, [](int32_t) {});
    LayerLists lists;
    ChunkMesh mesh;
    EXPECT_FALSE(streaming.Publish(0, *claim, lists, mesh, kNeverQuit));
    EXPECT_EQ(streaming.ReadySlot(0), nullptr);
}

TEST_F(ChunkStreamingMethods, AFarChunkIsFreedOnceAndClaimedAgainWhenTheCameraReturns) {
    ClaimAndPublish();
    streaming.ReleaseSlot(0);
    std::vector<int32_t> freed;
    const auto record = [&](int32_t id) { freed.push_back(id); };
    EXPECT_EQ(streaming.UnloadFarChunks(record), 0);  // still in view
    streaming.PublishCamera(5000.0f, 0.0f, 5000.0f);
    EXPECT_EQ(streaming.UnloadFarChunks(record), 1);
    EXPECT_EQ(freed, std::vector<int32_t>{17});
    // The first pass already removed the chunk, so a second finds nothing and can't free id 17
    // twice.
    EXPECT_EQ(streaming.UnloadFarChunks(record), 0);
    EXPECT_EQ(freed.size(), 1u);
    // The camera must return first, or the claim would take a chunk near 5000,5000.
    streaming.PublishCamera(5.0f, 100.0f, 5.0f);
    ClaimAndPublish();
    EXPECT_EQ(streaming.LoadedCount(), 1);
}

TEST_F(ChunkStreamingMethods, UnloadAllForgetsChunksAndSlots) {
    ClaimAndPublish();
    // This claim is never published, and its position, -8,8 or 8,-8, has no id. The two frees
    // below show that UnloadAll reports such a chunk too.
    ASSERT_TRUE(streaming.Claim(1));
    std::vector<int32_t> freed;
    streaming.UnloadAll([&](int32_t id) { freed.push_back(id); });
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed.size(), 2u);
    EXPECT_EQ(streaming.LoadedCount(), 0);
    EXPECT_TRUE(streaming.LoadedChunksNow().empty());
    EXPECT_EQ(streaming.ReadySlot(0), nullptr);
}

TEST_F(ChunkStreamingMethods, SettingsAndLookUpsReadBackWhatWasSet) {
    streaming.SetViewDistance(300);
    streaming.SetNarrowRenderHeight(true);
    streaming.SetPaused(true);
    EXPECT_EQ(streaming.ViewDistance(), 300);
    EXPECT_TRUE(streaming.NarrowRenderHeight());
    EXPECT_TRUE(streaming.Paused());
    EXPECT_FALSE(streaming.Claim(0));  // paused
    streaming.SetPaused(false);
    EXPECT_TRUE(streaming.Claim(0));

    // A chunk spans 16 from its corner: 30 lies in 24 to 40 and 10 in 8 to 24, giving 24,8.
    const ChunkLocation located = streaming.Locate(30.0f, 10.0f);
    EXPECT_EQ(std::make_tuple(located.cornerX, located.cornerZ, located.chunkId), std::make_tuple(24, 8, 18));
    EXPECT_EQ(streaming.Camera().height, 100.0f);

    EXPECT_FALSE(streaming.QuitRequested());
    streaming.RequestQuit();
    EXPECT_TRUE(streaming.QuitRequested());
    streaming.ClearQuit();
    EXPECT_FALSE(streaming.QuitRequested());

    // Clearing the ids makes the same position, which gave 18 above, read as -1.
    streaming.ForgetWorld();
    EXPECT_EQ(streaming.ChunkIds().Size(), 0u);
    EXPECT_EQ(streaming.Locate(30.0f, 10.0f).chunkId, -1);
}

}  // namespace
}  // namespace voxmire::world
