// The streaming threads for real on a generated world: eight loaders, the
// unloader and a main thread that plays the frame loop's part (take ready
// slots, hand over pending unloads, move the camera, unload everything, stop
// and restart the loaders). Run under ThreadSanitizer by scripts/tsan-tests.sh.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "streaming_support.h"
#include "world/loader_slots.h"
#include "world/unloader.h"

namespace voxmire::world {
namespace {

using namespace std::chrono_literals;

// Generous: only a loader that hangs runs into it.
constexpr auto kProgressGuard = 120s;

class StreamingConcurrency : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ReadStreamingWorld(chunkIds, start);
        ASSERT_GT(chunkIds.ids.size(), 10u);
        state.worldFolder = testing::StreamingWorldFolder();
        state.renderClasses = testing::DemoRenderClasses();
        PublishCamera(state.camera, start.x, start.height, start.z);
    }
    void TearDown() override { EndAllWorkers(state); }

    // The frame loop's side: one slot per pass, then the unload hand-off.
    // `shown` stands for the geometry that exists, by chunk key.
    void Pass() {
        LoaderSlot& slot = state.slots[static_cast<size_t>(cursor)];
        if (SlotReady(slot)) {
            Build(slot);
            ReleaseSlot(slot);
        }
        cursor = (cursor + 1) % kLoaderSlotCount;
        HandOverPendingUnload(state, [&](int32_t chunkId) { std::erase_if(shown, [&](const auto& s) { return s.second == chunkId; }); });
    }

    void Build(LoaderSlot& slot) {
        ++received;
        const std::string key = ChunkKeyText(slot.cornerX, slot.cornerZ);
        EXPECT_EQ(slot.chunkId, LookUpChunkId(chunkIds, slot.cornerX, slot.cornerZ)) << key;
        if (slot.chunkId >= 0) {
            EXPECT_FALSE(shown.contains(key)) << "chunk " << key << " shown twice";
            shown[key] = slot.chunkId;
        }
        for (size_t h = 0; h < kLayerCount; ++h) {
            LayerList& layer = slot.layers[h];
            const BlockEntry* previous = nullptr;
            while (const BlockEntry* entry = layer.Advance()) {
                ++entries;
                EXPECT_EQ(static_cast<size_t>(entry->z / kLayerHeight), h);
                EXPECT_TRUE(entry->x >= 0 && entry->x < 32 && entry->y >= 0 && entry->y < 32);
                EXPECT_TRUE(entry->faces == kFaceCross || entry->faces < 64);
                if (previous) {
                    EXPECT_LT(std::tie(previous->extra, previous->type, previous->x, previous->y, previous->z),
                              std::tie(entry->extra, entry->type, entry->x, entry->y, entry->z));
                }
                previous = entry;
            }
        }
    }

    // Runs frame-loop passes, calling `each` before every pass, until `done`.
    void RunUntil(const std::function<bool()>& done, const std::function<void(int)>& each = nullptr) {
        const auto guard = std::chrono::steady_clock::now() + kProgressGuard;
        for (int pass = 0; !done(); ++pass) {
            ASSERT_LT(std::chrono::steady_clock::now(), guard) << "streaming made no progress";
            if (each) each(pass);
            Pass();
            std::this_thread::sleep_for(1ms);
        }
    }

    // A slot claims the candidate of counter i only while i + 8 < ViewDistance:
    // the camera chunk and the spiral positions of the indices below ViewDistance - 8.
    size_t ReachablePositions() const {
        std::set<std::pair<int32_t, int32_t>> positions{{0, 0}};
        for (int64_t i = 0; i + kLoaderSlotCount < state.ViewDistance; ++i)
            positions.insert({SpiralOffsetX(i), SpiralOffsetZ(i)});
        return positions.size();
    }

    void ExpectNothingLoaded() {
        std::lock_guard guard(state.loaded.lock);
        EXPECT_TRUE(state.loaded.chunks.empty());
        for (const LoaderSlot& slot : state.slots) EXPECT_FALSE(SlotReady(slot));
    }

    void UnloadAll() {
        UnloadAllChunks(state, [&](int32_t chunkId) { std::erase_if(shown, [&](const auto& s) { return s.second == chunkId; }); });
        shown.clear();  // the caller frees every remaining static geometry
    }

    StreamingState state;
    ChunkIdMap chunkIds;
    StartPosition start;
    int cursor = 0;
    int received = 0;
    long entries = 0;
    std::map<std::string, int32_t> shown;
};

TEST_F(StreamingConcurrency, ConcurrentClaimsNeverTakeAPositionTwice) {
    std::vector<std::vector<std::string>> claimed(kLoaderSlotCount);
    std::vector<std::thread> threads;
    for (int slot = 0; slot < kLoaderSlotCount; ++slot)
        threads.emplace_back([&, slot] {
            while (const auto claim = ClaimNextChunk(state, chunkIds, slot))
                claimed[static_cast<size_t>(slot)].push_back(ChunkKeyText(claim->cornerX, claim->cornerZ));
        });
    for (std::thread& thread : threads) thread.join();
    std::set<std::string> distinct;
    size_t total = 0;
    for (const auto& keys : claimed) {
        total += keys.size();
        distinct.insert(keys.begin(), keys.end());
    }
    EXPECT_EQ(total, distinct.size());
    EXPECT_EQ(distinct.size(), ReachablePositions());
    EXPECT_EQ(state.loaded.chunks.size(), ReachablePositions());
}

TEST_F(StreamingConcurrency, LoadersDeliverEveryPositionAroundTheCameraOnce) {
    StartLoaderThreads(state, chunkIds);
    RunUntil([&] { return received == static_cast<int>(ReachablePositions()); });
    EXPECT_EQ(state.loaded.chunks.size(), ReachablePositions());
    EXPECT_GT(entries, 0);
    EXPECT_EQ(shown.size(), chunkIds.ids.size());  // every chunk of the world lies within the spiral
    EXPECT_TRUE(StopLoaderThreads(state).empty());
    for (const LoaderSlot& slot : state.slots) EXPECT_FALSE(SlotReady(slot));
}

// The benchmarks' pacing floor: the same claims and hand-overs, nothing read.
TEST_F(StreamingConcurrency, PacingOnlyLoadersHandOverEveryPositionOnceWithNothingListed) {
    state.pacingOnly = true;
    StartLoaderThreads(state, chunkIds);
    RunUntil([&] { return received == static_cast<int>(ReachablePositions()); });
    EXPECT_EQ(state.loaded.chunks.size(), ReachablePositions());
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(shown.size(), chunkIds.ids.size());
    EXPECT_TRUE(StopLoaderThreads(state).empty());
    EXPECT_EQ(state.unreadableChunks, 0);
}

TEST_F(StreamingConcurrency, StreamsUnloadsAndRestartsRepeatedly) {
    state.ViewDistance = 24;  // unload limit ≈ 104.9
    StartUnloaderThread(state);
    StartLoaderThreads(state, chunkIds);
    // Half a chunk further for every chunk received, sweeping ±150: far chunks
    // are dropped all the time, yet the camera never outruns the loaders.
    float x = start.x;
    float step = 8.0f;
    int moved = 0;
    auto moveCamera = [&](int) {
        for (; moved < received; ++moved) {
            if (x > 150 || x < -150) step = -step;
            x += step;
        }
        PublishCamera(state.camera, x, start.height, start.z);
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const int target = received + 12;
        RunUntil([&] { return received >= target; }, moveCamera);
        switch (round % 3) {
            case 0:  // a geometry reload
                state.ChunkLoadingPaused = 1;
                UnloadAll();
                state.ChunkLoadingPaused = 0;
                break;
            case 1:  // a world switch
                EXPECT_TRUE(StopLoaderThreads(state).empty());
                UnloadAll();
                ExpectNothingLoaded();
                StartLoaderThreads(state, chunkIds);
                break;
            case 2:  // a stop that runs out of time: stragglers add nothing and are waited for on restart
                StopLoaderThreads(state, 0ms);
                UnloadAll();
                ExpectNothingLoaded();
                StartLoaderThreads(state, chunkIds);
                break;
        }
    }
    EXPECT_GT(entries, 0);
    EXPECT_TRUE(StopLoaderThreads(state).empty());
}

TEST_F(StreamingConcurrency, UnloadAllWhileLoadingLeavesNothingBehind) {
    StartLoaderThreads(state, chunkIds);
    RunUntil([&] { return received >= 4; });
    state.ChunkLoadingPaused = 1;
    int passesAfter = 0;
    {
        // Paused before the unload: afterwards no loader claims, and what was being decoded is dropped.
        UnloadAll();
        std::lock_guard guard(state.loaded.lock);
        EXPECT_TRUE(state.loaded.chunks.empty());
        EXPECT_EQ(state.loaded.count, 0);
        for (const LoaderSlot& slot : state.slots) {
            EXPECT_FALSE(SlotReady(slot));
            for (const LayerList& layer : slot.layers) EXPECT_TRUE(layer.entries.empty());
        }
    }
    const int before = received;
    RunUntil([&] { return ++passesAfter > 200; });
    EXPECT_EQ(received, before);
    ExpectNothingLoaded();
    EXPECT_TRUE(StopLoaderThreads(state).empty());
}

TEST_F(StreamingConcurrency, MissingLz4EndsEachLoaderWithAMessage) {
    state.lz4LibraryName = "libvoxmire-no-such-lz4.so";
    StartLoaderThreads(state, chunkIds);
    std::vector<UserMessage> messages;
    RunUntil([&] {
        for (UserMessage& message : TakeWorkerMessages(state)) messages.push_back(message);
        return messages.size() == kLoaderSlotCount;
    });
    for (const UserMessage& message : messages) {
        EXPECT_EQ(message.title, "Error");
        EXPECT_EQ(message.text, "LZ4 couldn't be opened");
    }
    EXPECT_TRUE(StopLoaderThreads(state).empty());
    EXPECT_TRUE(state.loaded.chunks.empty());
}

}  // namespace
}  // namespace voxmire::world
