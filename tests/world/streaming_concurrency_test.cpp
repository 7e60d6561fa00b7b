// The streaming threads for real on a generated world, through the owner's
// methods: eight loaders and a main thread that plays the frame loop's part
// (take ready slots, unload far chunks, move the camera, unload everything,
// stop and restart the loaders, switch worlds, hold the database), with and
// without a mesh finisher. Run under ThreadSanitizer by scripts/tsan-tests.sh.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <sqlite3.h>

#include "streaming_support.h"
#include "world/chunk_streaming.h"

namespace voxmire::world {
namespace {

using namespace std::chrono_literals;

// Generous: only a loader that hangs runs into it.
constexpr auto kProgressGuard = 120s;

class StreamingConcurrency : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ReadStreamingWorld(streaming.ChunkIds(), start);
        ASSERT_GT(streaming.ChunkIds().Size(), 10u);
        streaming.SetWorldFolder(testing::StreamingWorldFolder());
        streaming.SetRenderClasses(testing::DemoRenderClasses());
        streaming.PublishCamera(start.x, start.height, start.z);
    }
    void TearDown() override { streaming.EndAllWorkers(); }

    // The frame loop's side: one slot per pass, then the far chunks' unload.
    // `shown` stands for the geometry that exists, by chunk key.
    void Pass() {
        if (LoaderSlot* slot = streaming.ReadySlot(cursor)) {
            Build(*slot);
            streaming.ReleaseSlot(cursor);
        }
        cursor = (cursor + 1) % kLoaderSlotCount;
        streaming.UnloadFarChunks(
            [&](int32_t chunkId) { std::erase_if(shown, [&](const auto& s) { return s.second == chunkId; }); });
    }

    void Build(LoaderSlot& slot) {
        ++received;
        const std::string key = ChunkKeyText(slot.cornerX, slot.cornerZ);
        EXPECT_EQ(slot.chunkId, LookUpChunkId(streaming.ChunkIds(), slot.cornerX, slot.cornerZ)) << key;
        CheckMesh(slot);
        if (slot.chunkId >= 0) {
            EXPECT_FALSE(shown.contains(key)) << "chunk " << key << " shown twice";
            shown[key] = slot.chunkId;
        }
        for (size_t h = 0; h < kLayerCount; ++h) {
            const BlockEntry* previous = nullptr;
            for (const BlockEntry& listed : slot.layers[h]) {
                const BlockEntry* entry = &listed;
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

    // The test finisher gives one part per non-empty layer, one vertex per entry;
    // without a finisher the mesh stays empty.
    void CheckMesh(const LoaderSlot& slot) {
        size_t layersWithEntries = 0;
        for (const auto& layer : slot.layers) layersWithEntries += layer.empty() ? 0 : 1;
        if (!withFinisher) {
            EXPECT_TRUE(slot.mesh.parts.empty());
            return;
        }
        ASSERT_EQ(slot.mesh.parts.size(), layersWithEntries);
        for (const ChunkMeshPart& part : slot.mesh.parts) {
            ASSERT_TRUE(part.section >= 0 && part.section < kLayerCount);
            EXPECT_EQ(part.vertices.size(), slot.layers[static_cast<size_t>(part.section)].size());
            meshVertices += static_cast<long>(part.vertices.size());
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
        for (int64_t i = 0; i + kLoaderSlotCount < streaming.ViewDistance(); ++i)
            positions.insert({SpiralOffsetX(i), SpiralOffsetZ(i)});
        return positions.size();
    }

    void ExpectNothingLoaded() {
        EXPECT_TRUE(streaming.LoadedChunksNow().empty());
        EXPECT_EQ(streaming.LoadedCount(), 0);
        for (int slot = 0; slot < kLoaderSlotCount; ++slot) EXPECT_FALSE(streaming.ReadySlot(slot)) << slot;
    }

    void UnloadAll() {
        streaming.UnloadAll(
            [&](int32_t chunkId) { std::erase_if(shown, [&](const auto& s) { return s.second == chunkId; }); });
        shown.clear();  // the caller frees every remaining static geometry
    }

    ChunkStreaming streaming;
    StartPosition start;
    bool withFinisher = false;
    long meshVertices = 0;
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
            while (const auto claim = streaming.Claim(slot))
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
    EXPECT_EQ(streaming.LoadedChunksNow().size(), ReachablePositions());
}

TEST_F(StreamingConcurrency, LoadersDeliverEveryPositionAroundTheCameraOnce) {
    streaming.StartLoaders();
    RunUntil([&] { return received == static_cast<int>(ReachablePositions()); });
    EXPECT_EQ(streaming.LoadedChunksNow().size(), ReachablePositions());
    EXPECT_GT(entries, 0);
    EXPECT_EQ(shown.size(), streaming.ChunkIds().Size());  // every chunk of the world lies within the spiral
    EXPECT_TRUE(streaming.StopLoaders().empty());
    for (int slot = 0; slot < kLoaderSlotCount; ++slot) EXPECT_FALSE(streaming.ReadySlot(slot));
}

// A finisher that counts each layer's entries into a part of its own: it runs
// on the loader threads, never on the one that reads the slots, and its mesh
// arrives in the slot with the layers it was made from.
TEST_F(StreamingConcurrency, AMeshFinisherRunsOnTheLoadersAndItsMeshTravelsInTheSlot) {
    std::mutex seenLock;
    std::set<std::thread::id> finisherThreads;
    std::atomic<long> finished{0};
    streaming.SetMeshFinisher([&](const LayerLists& lists, ChunkMesh& mesh) {
        EXPECT_TRUE(mesh.parts.empty() && mesh.ownMeshBlocks.empty());  // handed over cleared
        for (size_t h = 0; h < lists.size(); ++h) {
            if (lists[h].empty()) continue;
            ChunkMeshPart part;
            part.section = static_cast<int>(h);
            part.vertices.resize(lists[h].size());
            mesh.parts.push_back(std::move(part));
        }
        ++finished;
        std::lock_guard guard(seenLock);
        finisherThreads.insert(std::this_thread::get_id());
    });
    withFinisher = true;
    streaming.StartLoaders();
    RunUntil([&] { return received == static_cast<int>(ReachablePositions()); });
    EXPECT_TRUE(streaming.StopLoaders().empty());
    EXPECT_GE(finished.load(), received);
    EXPECT_EQ(meshVertices, entries);  // every entry of every chunk shown counted once
    EXPECT_GT(meshVertices, 0);
    std::lock_guard guard(seenLock);
    EXPECT_FALSE(finisherThreads.contains(std::this_thread::get_id()));
    EXPECT_GT(finisherThreads.size(), 1u);
}

// An edit forgets chunks while the loaders run: each comes back once, read again, never shown twice.
TEST_F(StreamingConcurrency, ForgottenChunksStreamInAgainOnce) {
    streaming.StartLoaders();
    const int reachable = static_cast<int>(ReachablePositions());
    RunUntil([&] { return received == reachable; });
    const std::vector<ChunkLocation> chunks = streaming.ChunkIds().Locations();
    ASSERT_FALSE(chunks.empty());
    for (size_t i = 0; i < chunks.size(); i += 3) {
        const ChunkLocation& chunk = chunks[i];
        const std::string key = ChunkKeyText(chunk.cornerX, chunk.cornerZ);
        SCOPED_TRACE(key);
        ASSERT_TRUE(shown.contains(key));
        const int before = received;
        streaming.ForgetChunk(chunk.cornerX, chunk.cornerZ, [&](int32_t chunkId) {
            EXPECT_EQ(chunkId, chunk.chunkId);
            shown.erase(key);
        });
        EXPECT_FALSE(shown.contains(key));
        RunUntil([&] { return shown.contains(key); });
        EXPECT_EQ(received, before + 1);
    }
    EXPECT_EQ(static_cast<int>(streaming.LoadedChunksNow().size()), reachable);
    EXPECT_TRUE(streaming.StopLoaders().empty());
}

// The benchmarks' pacing floor: the same claims and hand-overs, nothing read.
TEST_F(StreamingConcurrency, PacingOnlyLoadersHandOverEveryPositionOnceWithNothingListed) {
    streaming.SetPacingOnly(true);
    streaming.StartLoaders();
    RunUntil([&] { return received == static_cast<int>(ReachablePositions()); });
    EXPECT_EQ(streaming.LoadedChunksNow().size(), ReachablePositions());
    EXPECT_EQ(entries, 0);
    EXPECT_EQ(shown.size(), streaming.ChunkIds().Size());
    EXPECT_TRUE(streaming.StopLoaders().empty());
    EXPECT_EQ(streaming.UnreadableChunks(), 0);
}

TEST_F(StreamingConcurrency, StreamsUnloadsAndRestartsRepeatedly) {
    streaming.SetViewDistance(24);  // unload limit ≈ 104.9
    streaming.StartLoaders();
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
        streaming.PublishCamera(x, start.height, start.z);
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const int target = received + 12;
        RunUntil([&] { return received >= target; }, moveCamera);
        switch (round % 3) {
            case 0:  // a geometry reload
                streaming.SetPaused(true);
                UnloadAll();
                streaming.SetPaused(false);
                break;
            case 1: {  // a world switch (back into the same world)
                EXPECT_TRUE(streaming.StopLoaders().empty());
                streaming.ForgetWorld();
                EXPECT_EQ(streaming.ChunkIds().Size(), 0u);
                StartPosition again;
                testing::ReadStreamingWorld(streaming.ChunkIds(), again);
                UnloadAll();
                ExpectNothingLoaded();
                streaming.OpenWorld(testing::StreamingWorldFolder(), x, start.height, start.z);
                break;
            }
            case 2:  // a stop that runs out of time: stragglers add nothing and are waited for
                     // before the world is opened again
                streaming.StopLoaders(0ms);
                UnloadAll();
                ExpectNothingLoaded();
                streaming.OpenWorld(testing::StreamingWorldFolder(), x, start.height, start.z);
                break;
        }
    }
    EXPECT_GT(entries, 0);
    EXPECT_TRUE(streaming.StopLoaders().empty());
}

TEST_F(StreamingConcurrency, UnloadAllWhileLoadingLeavesNothingBehind) {
    streaming.StartLoaders();
    RunUntil([&] { return received >= 4; });
    streaming.SetPaused(true);
    int passesAfter = 0;
    // Paused before the unload: afterwards no loader claims, and what was being decoded is dropped.
    UnloadAll();
    ExpectNothingLoaded();
    const int before = received;
    RunUntil([&] { return ++passesAfter > 200; });
    EXPECT_EQ(received, before);
    ExpectNothingLoaded();
    EXPECT_TRUE(streaming.StopLoaders().empty());
}

// The quit request, set on the main thread while the loaders claim and publish, ends them all.
TEST_F(StreamingConcurrency, AQuitRequestWhileLoadingEndsEveryLoader) {
    streaming.StartLoaders();
    RunUntil([&] { return received >= 4; });
    streaming.RequestQuit();
    EXPECT_TRUE(streaming.QuitRequested());
    EXPECT_TRUE(streaming.StopLoaders().empty());
    EXPECT_FALSE(streaming.QuitRequested());  // cleared once they have ended
}

TEST_F(StreamingConcurrency, MissingLz4EndsEachLoaderWithAMessage) {
    streaming.SetLz4LibraryName("libvoxmire-no-such-lz4.so");
    streaming.StartLoaders();
    std::vector<UserMessage> messages;
    RunUntil([&] {
        for (UserMessage& message : streaming.TakeMessages()) messages.push_back(message);
        return messages.size() == kLoaderSlotCount;
    });
    for (const UserMessage& message : messages) {
        EXPECT_EQ(message.title, "Error");
        EXPECT_EQ(message.text, "LZ4 couldn't be opened");
    }
    EXPECT_TRUE(streaming.StopLoaders().empty());
    EXPECT_TRUE(streaming.LoadedChunksNow().empty());
}

// Once every position is built and the camera stands still, no loader runs:
// none wakes up and none uses CPU, however many frame passes go by.
TEST_F(StreamingConcurrency, AStillCompleteViewWakesNoLoader) {
    streaming.StartLoaders();
    RunUntil([&] { return received == static_cast<int>(ReachablePositions()); });
    int passes = 0;
    RunUntil([&] { return ++passes > 200; });  // the last loaders find nothing more and wait
    const int64_t wakeUps = streaming.WakeUps();
    const auto cpu = streaming.LoaderCpuTime();
    passes = 0;
    RunUntil([&] { return ++passes > 300; }, [&](int) { streaming.PublishCamera(start.x, start.height, start.z); });
    EXPECT_EQ(streaming.WakeUps(), wakeUps);
    EXPECT_EQ(streaming.LoaderCpuTime(), cpu);
    EXPECT_GT(cpu.count(), 0);
    // A move into another chunk wakes them again.
    streaming.PublishCamera(start.x + 64.0f, start.height, start.z);
    RunUntil([&] { return streaming.WakeUps() > wakeUps; });
    EXPECT_TRUE(streaming.StopLoaders().empty());
}

// A private copy of the generated world, removed with it.
struct WorldCopy {
    WorldCopy() {
        std::filesystem::copy(testing::StreamingWorldFolder(), folder, std::filesystem::copy_options::recursive);
    }
    ~WorldCopy() { std::filesystem::remove_all(folder); }
    WorldCopy(const WorldCopy&) = delete;
    WorldCopy& operator=(const WorldCopy&) = delete;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("voxmire-world-copy-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
};

// The game holds the database while the loaders start: the chunks it kept
// from them are reported once, as unreadable chunks are, and read again once
// it lets go; every position is built once.
TEST_F(StreamingConcurrency, ChunksTheBusyDatabaseKeptAreReadAgainLater) {
    // A copy of its own: the tests running beside this one read the shared
    // world, so it could neither be held at once nor be held from them.
    const WorldCopy copy;
    const std::filesystem::path& world = copy.folder;
    streaming.SetWorldFolder(world);
    sqlite3* game = nullptr;
    ASSERT_EQ(sqlite3_open((world / "chunkdata.sqlite").string().c_str(), &game), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(game, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    streaming.StartLoaders();
    RunUntil([&] { return streaming.RetriesWaiting() > 0; });
    ASSERT_EQ(sqlite3_exec(game, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(game);
    RunUntil([&] { return received == static_cast<int>(ReachablePositions()); });
    EXPECT_EQ(shown.size(), streaming.ChunkIds().Size());
    EXPECT_GT(entries, 0);
    EXPECT_EQ(streaming.RetriesWaiting(), 0u);
    EXPECT_GT(streaming.UnreadableChunks(), 0);
    EXPECT_LE(streaming.UnreadableChunks(), static_cast<int64_t>(streaming.ChunkIds().Size()));  // once each
    const std::vector<UserMessage> messages = streaming.TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, kUnreadableChunksTitle);
    EXPECT_NE(messages[0].text.find("database is locked"), std::string::npos) << messages[0].text;
    EXPECT_TRUE(streaming.StopLoaders().empty());
}

// A world switch while chunks are being read, to a camera elsewhere: nothing
// claimed for the old view is shown, and the new view is built once.
TEST_F(StreamingConcurrency, AWorldSwitchWhileLoadingShowsOnlyTheNewView) {
    streaming.StartLoaders();
    RunUntil([&] { return received >= 4; });
    EXPECT_TRUE(streaming.StopLoaders().empty());
    streaming.ForgetWorld();
    StartPosition again;
    testing::ReadStreamingWorld(streaming.ChunkIds(), again);
    UnloadAll();
    ExpectNothingLoaded();
    const float x = start.x + 40.0f, z = start.z - 40.0f;
    received = 0;
    streaming.OpenWorld(testing::StreamingWorldFolder(), x, start.height, z);
    RunUntil([&] { return received == static_cast<int>(ReachablePositions()); });
    const int32_t cx = CameraChunkCorner(x), cz = CameraChunkCorner(z);
    std::set<std::pair<int32_t, int32_t>> offsets{{0, 0}};
    for (int64_t i = 0; i + kLoaderSlotCount < streaming.ViewDistance(); ++i)
        offsets.insert({SpiralOffsetX(i), SpiralOffsetZ(i)});
    for (const LoadedChunk& chunk : streaming.LoadedChunksNow())
        EXPECT_TRUE(offsets.contains({(chunk.cornerX - cx) / 16, (chunk.cornerZ - cz) / 16}))
            << chunk.cornerX << "," << chunk.cornerZ;
    int passes = 0;
    RunUntil([&] { return ++passes > 100; });
    EXPECT_EQ(received, static_cast<int>(ReachablePositions()));  // nothing of the old view came late
    EXPECT_TRUE(streaming.StopLoaders().empty());
}

}  // namespace
}  // namespace voxmire::world
