// Loader slots: the spiral, the camera chunk, reading a chunk's record into
// its lists (missing, short and damaged records, reused buffers, the height
// range), claims in order of distance, cancelled claims, busy retries and
// publication.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "streaming_support.h"
#include "test_folder.h"
#include "world/byte_io.h"
#include "world/chunk_store.h"
#include "world/chunk_streaming.h"
#include "world/loader_slots.h"
#include "world/unloader.h"

namespace voxmire::world {
namespace {

using testing::DemoRenderClasses;
using testing::Flatten;
using testing::kAllSides;
using testing::kNeverQuit;
using testing::kStone;

// ---------------------------------------------------------------- spiral

TEST(Spiral, FirstIndicesWalkSquareRingsOutward) {
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, -1}, {0, 0},   {1, 0},  {1, 1},  {0, 1}, {-1, 1},
                                                               {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {2, -1}};
    for (size_t n = 0; n < expected.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(SpiralOffsetX(static_cast<int64_t>(n)), expected[n].first);
        EXPECT_EQ(SpiralOffsetZ(static_cast<int64_t>(n)), expected[n].second);
    }
}

TEST(Spiral, First150IndicesCover149PositionsWithinSixRings) {
    std::set<std::pair<int32_t, int32_t>> positions;
    int32_t farthest = 0;
    for (int64_t n = 0; n < 150; ++n) {
        positions.insert({SpiralOffsetX(n), SpiralOffsetZ(n)});
        farthest = std::max({farthest, std::abs(SpiralOffsetX(n)), std::abs(SpiralOffsetZ(n))});
    }
    EXPECT_EQ(positions.size(), 149u);
    EXPECT_EQ(farthest, 6);
}

TEST(Spiral, EachRingIsCompleteBeforeTheNextBegins) {
    // Indices 2 .. (2k+1)² cover exactly the positions up to ring k.
    for (int32_t k = 1; k <= 8; ++k) {
        std::set<std::pair<int32_t, int32_t>> positions;
        for (int64_t n = 1; n <= (2 * k + 1) * (2 * k + 1); ++n) {
            ASSERT_LE(std::max(std::abs(SpiralOffsetX(n)), std::abs(SpiralOffsetZ(n))), k) << n;
            positions.insert({SpiralOffsetX(n), SpiralOffsetZ(n)});
        }
        EXPECT_EQ(positions.size(), static_cast<size_t>((2 * k + 1) * (2 * k + 1))) << k;
    }
}

// ---------------------------------------------------------------- camera chunk

TEST(CameraChunk, CornerIsSixteenTimesCeilingMinusEight) {
    const std::vector<std::pair<float, int32_t>> cases = {{5.0f, 8},   {0.0f, -8},   {16.0f, 8},    {16.5f, 24},
                                                          {-0.5f, -8}, {-15.9f, -8}, {-16.0f, -24}, {100.0f, 104}};
    for (const auto& [position, corner] : cases) {
        SCOPED_TRACE(position);
        EXPECT_EQ(CameraChunkCorner(position), corner);
        EXPECT_EQ(CameraChunkCorner(position), 16 * static_cast<int32_t>(std::ceil(position / 16.0)) - 8);
    }
}

TEST(CameraChunk, DiffersFromTheChunkHoldingThePosition) {
    ChunkIdMap empty;
    const ChunkLocation holding = LocateChunk(empty, 5.0f, 5.0f);
    EXPECT_EQ(std::make_pair(holding.cornerX, holding.cornerZ), std::make_pair(-8, -8));
    EXPECT_EQ(std::make_pair(CameraChunkCorner(5.0f), CameraChunkCorner(5.0f)), std::make_pair(8, 8));
}

// ---------------------------------------------------------------- reading chunks

class LoadChunk : public testing::TestFolder {
protected:
    void SetUp() override {
        TestFolder::SetUp();
        lz4 = LoadLz4();
        ASSERT_TRUE(lz4.loaded());
        reader.worldFolder = folder();
    }
    // Stores `payload` as chunk file `id` of the test folder.
    void Store(int32_t id, const std::vector<uint8_t>& payload) {
        const std::vector<uint8_t> record = EncodeChunkRecord(lz4, payload);
        ASSERT_FALSE(record.empty());
        ASSERT_EQ(StoreChunkRecord(ChunkDatabase{}, folder(), id, record), WriteOutcome::StoredInChunkFile);
    }
    std::vector<BlockEntry> Load(int32_t id, bool narrowRenderHeight = false) {
        EXPECT_TRUE(
            LoadChunkLayers(reader, lz4, id, {-1, -1, -1, -1}, classes, narrowRenderHeight, buffers, kNeverQuit));
        return Flatten(buffers.lists);
    }
    Lz4Library lz4;
    ChunkReader reader;
    RenderClassTable classes = DemoRenderClasses();
    LoaderBuffers buffers;
};

TEST_F(LoadChunk, UnreadableChunkReadsAsEmptyBlocksInTheDefaultBand) {
    EXPECT_TRUE(Load(12345).empty());
    // Were empty blocks drawn, every one of the (narrow) default band would be listed.
    classes[kEmptyBlockType] = 1;
    const HeightBand band = DefaultHeightBand(true);
    const std::vector<BlockEntry> entries = Load(12345, true);
    EXPECT_EQ(entries.size(), static_cast<size_t>((band.high - band.low + 1) * 32 * 32));
    EXPECT_TRUE(std::all_of(entries.begin(), entries.end(), [&](const BlockEntry& e) {
        return e.type == kEmptyBlockType && e.z >= band.low && e.z <= band.high;
    }));
}

// A chunk that could not be read is listed as empty, said so, and counted
// once per chunk; only the first of a world brings a message.
TEST_F(LoadChunk, AnUnreadableChunkIsListedEmptyCountedAndReportedOnce) {
    std::vector<uint8_t> payload(kBlockTypeArrayEnd, kStone);
    Store(5, payload);
    std::filesystem::create_directories(ChunkFilePath(folder(), 6));  // a folder where chunk 6's file should be
    EXPECT_FALSE(Load(5).empty());
    EXPECT_TRUE(buffers.unreadable.empty());
    EXPECT_TRUE(Load(6).empty());
    EXPECT_NE(buffers.unreadable.find("6.chunks"), std::string::npos) << buffers.unreadable;

    EXPECT_FALSE(buffers.busy);
    ChunkStreaming streaming;
    for (int i = 0; i < 3; ++i) streaming.ReportUnreadableChunk(buffers.unreadable);
    EXPECT_EQ(streaming.UnreadableChunks(), 3);
    const std::vector<UserMessage> messages = streaming.TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, kUnreadableChunksTitle);
    EXPECT_EQ(messages[0].text, kUnreadableChunksText + buffers.unreadable + ".");
    EXPECT_FALSE(Load(5).empty());
    EXPECT_TRUE(buffers.unreadable.empty()) << "the next chunk starts afresh";
}

TEST_F(LoadChunk, RecordShorterThanTheBlockTypesReadsTheRestAsEmpty) {
    std::vector<uint8_t> payload(2000, kEmptyBlockType);
    payload[kBlockTypeArrayOffset + LinearBlockIndex(4, 5, 0)] = kStone;
    Store(3, payload);
    const std::vector<BlockEntry> entries = Load(3);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], (BlockEntry{4, 5, 0, kStone, kAllSides, 0}));
}

// Buffers are reused from chunk to chunk: a chunk or neighbour whose record
// is missing, short or damaged lists as it does with fresh buffers, whatever
// the buffers held for the chunk before (here solid stone everywhere).
TEST_F(LoadChunk, WhatTheBuffersHeldBeforeNeverShows) {
    classes[0] = kRenderNever;  // a neighbour's unread type 0 and stone then differ at the edge
    Store(1, std::vector<uint8_t>(kBlockTypeArrayEnd, kStone));
    // Scattered stone, so that the record's first half holds about the first half of the blocks.
    std::vector<uint8_t> scattered(kBlockTypeArrayEnd, kEmptyBlockType);
    std::mt19937 random(7);
    for (size_t i = kBlockTypeArrayOffset; i < scattered.size(); ++i)
        if (random() % 5 == 0) scattered[i] = kStone;
    std::vector<uint8_t> damaged = EncodeChunkRecord(lz4, scattered);
    damaged.erase(damaged.begin() + static_cast<std::ptrdiff_t>(damaged.size() / 2), damaged.end() - 4);
    ASSERT_EQ(StoreChunkRecord(ChunkDatabase{}, folder(), 2, damaged), WriteOutcome::StoredInChunkFile);
    Store(3, std::vector<uint8_t>(3000, kStone));  // shorter than the block types
    const struct {
        int32_t id;
        std::array<int32_t, 4> neighbours;
    } cases[] = {{2, {1, 1, 1, 1}}, {3, {2, 3, 4, -1}}, {4, {2, 3, -1, 1}}, {1, {2, 3, 4, -1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        LoaderBuffers fresh;
        ASSERT_TRUE(LoadChunkLayers(reader, lz4, c.id, c.neighbours, classes, false, fresh, kNeverQuit));
        ASSERT_TRUE(LoadChunkLayers(reader, lz4, 1, {1, 1, 1, 1}, classes, false, buffers, kNeverQuit));
        ASSERT_TRUE(LoadChunkLayers(reader, lz4, c.id, c.neighbours, classes, false, buffers, kNeverQuit));
        EXPECT_EQ(Flatten(buffers.lists), Flatten(fresh.lists));
        EXPECT_EQ(buffers.unreadable, fresh.unreadable);
    }
}

TEST_F(LoadChunk, HeightRangeBoundsTheScan) {
    // Stone at heights 0-9 with a height range of lowest 5: the scan runs 4..highest.
    // Tables: no rotations (N1 = 0), N2 = 0, then lowest and highest.
    std::vector<uint8_t> payload = MakeEmptyPayload(kFixedPayloadLength + 4 + 4 + 4);
    for (int32_t z = 0; z < 10; ++z) payload[kBlockTypeArrayOffset + LinearBlockIndex(8, 8, z)] = kStone;
    WriteLittleEndian<uint16_t>(payload, kFixedPayloadLength + 8, 5);
    WriteLittleEndian<uint16_t>(payload, kFixedPayloadLength + 10, 9);
    ASSERT_TRUE(LocatePayloadTables(payload).hasHeightRange);
    Store(4, payload);
    std::vector<int32_t> heights;
    for (const BlockEntry& entry : Load(4)) heights.push_back(entry.z);
    std::sort(heights.begin(), heights.end());
    EXPECT_EQ(heights, (std::vector<int32_t>{4, 5, 6, 7, 8, 9}));
}

// ---------------------------------------------------------------- claims and publication

class Claims : public ::testing::Test {
protected:
    void SetUp() override {
        streaming.PublishCamera(5.0f, 100.0f, 5.0f);
        streaming.ChunkIds().Set("8,8", 17);
        streaming.ChunkIds().Set("24,24", 18);
    }
    // The positions a still camera's loaders can claim, as offsets from its chunk.
    std::set<std::pair<int32_t, int32_t>> ClaimableOffsets() const {
        std::set<std::pair<int32_t, int32_t>> offsets{{0, 0}};
        for (int64_t i = 0; i + kLoaderSlotCount < streaming.ViewDistance(); ++i)
            offsets.insert({SpiralOffsetX(i), SpiralOffsetZ(i)});
        return offsets;
    }
    ChunkStreaming streaming;
};

// Any slot takes the free position nearest the camera: the camera chunk first,
// then ring by ring, every position of the view once.
TEST_F(Claims, EachClaimTakesTheFreePositionNearestTheCamera) {
    const struct { float x, z; } cameras[] = {{5.0f, 5.0f}, {15.9f, 0.5f}, {-40.0f, 300.0f}};
    for (const auto& camera : cameras) {
        SCOPED_TRACE(::testing::Message() << camera.x << ", " << camera.z);
        ChunkStreaming fresh;
        fresh.PublishCamera(camera.x, 100.0f, camera.z);
        const int32_t cx = CameraChunkCorner(camera.x), cz = CameraChunkCorner(camera.z);
        std::set<std::pair<int32_t, int32_t>> claimed;
        double last = -1;
        for (int n = 0;; ++n) {
            const auto claim = fresh.Claim(n % kLoaderSlotCount);
            if (!claim) break;
            if (n == 0) {
                EXPECT_EQ(std::make_pair(claim->cornerX, claim->cornerZ), std::make_pair(cx, cz));
            }
            const double dx = claim->cornerX - static_cast<double>(camera.x);
            const double dz = claim->cornerZ - static_cast<double>(camera.z);
            const double distance = std::sqrt(dx * dx + dz * dz);
            EXPECT_GE(distance, last) << n << ": " << claim->cornerX << "," << claim->cornerZ;
            last = distance;
            EXPECT_TRUE(claimed.insert({(claim->cornerX - cx) / 16, (claim->cornerZ - cz) / 16}).second);
        }
        EXPECT_EQ(claimed, ClaimableOffsets());
        EXPECT_EQ(fresh.LoadedCount(), static_cast<int64_t>(claimed.size()));
    }
}

TEST_F(Claims, ClaimsCarryTheChunkIdOrMinusOne) {
    const auto first = streaming.Claim(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(std::make_tuple(first->cornerX, first->cornerZ, first->chunkId), std::make_tuple(8, 8, 17));
    bool sawSecond = false;
    while (const auto claim = streaming.Claim(1)) {
        const bool second = claim->cornerX == 24 && claim->cornerZ == 24;
        EXPECT_EQ(claim->chunkId, second ? 18 : -1);
        sawSecond |= second;
    }
    EXPECT_TRUE(sawSecond);
}

TEST_F(Claims, NothingIsClaimedWhen) {
    struct Case {
        const char* what;
        std::function<void(ChunkStreaming&)> arrange;
        int slot;
    };
    auto claimAll = [](ChunkStreaming& s) {
        while (s.Claim(0)) {}
    };
    const Case cases[] = {
        {"paused", [](ChunkStreaming& s) { s.SetPaused(true); }, 0},
        {"the slot holds a result",
         [](ChunkStreaming& s) {
             const auto claim = s.Claim(2);
             LayerLists lists;
             ChunkMesh mesh;
             ASSERT_TRUE(s.Publish(2, *claim, lists, mesh, kNeverQuit));
         },
         2},
        {"every position is taken", claimAll, 3},
        {"the map holds 2 x ViewDistance keys",
         [&](ChunkStreaming& s) {
             s.SetViewDistance(20);  // 12 positions, 40 keys
             for (int move = 0; s.LoadedCount() < 40; ++move) {
                 s.PublishCamera(1000.0f * static_cast<float>(move), 100.0f, 0.0f);
                 claimAll(s);
             }
             s.PublishCamera(-5000.0f, 100.0f, 0.0f);  // every position free again, far chunks not unloaded yet
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkStreaming fresh;
        fresh.PublishCamera(5.0f, 100.0f, 5.0f);
        c.arrange(fresh);
        const int64_t before = fresh.LoadedCount();
        EXPECT_FALSE(fresh.Claim(c.slot));
        EXPECT_EQ(fresh.LoadedCount(), before);
    }
}

TEST_F(Claims, PauseStopsNewClaimsUntilLifted) {
    streaming.SetPaused(true);
    for (int slot = 0; slot < kLoaderSlotCount; ++slot) EXPECT_FALSE(streaming.Claim(slot));
    streaming.SetPaused(false);
    EXPECT_TRUE(streaming.Claim(0));
}

TEST_F(Claims, ClaimsFollowTheCamera) {
    streaming.PublishCamera(-40.0f, 0.0f, 300.0f);
    const auto claim = streaming.Claim(0);
    ASSERT_TRUE(claim);
    EXPECT_EQ(std::make_pair(claim->cornerX, claim->cornerZ),
              std::make_pair(CameraChunkCorner(-40.0f), CameraChunkCorner(300.0f)));
}

// A claim the camera left behind is cancelled: not decoded further, not
// published, its position free again. One still in view is kept.
TEST_F(Claims, AClaimTheCameraMovedAwayFromIsCancelled) {
    const auto near = streaming.Claim(0);
    ASSERT_TRUE(near);
    streaming.PublishCamera(20.0f, 100.0f, 5.0f);  // into the next chunk: 8,8 is still in view
    EXPECT_FALSE(streaming.Cancelled(0));
    streaming.PublishCamera(2000.0f, 100.0f, 5.0f);
    EXPECT_TRUE(streaming.Cancelled(0));
    LayerLists lists;
    lists[0] = {{1, 1, 1, 1, kFaceTop, 0}};
    ChunkMesh mesh;
    EXPECT_FALSE(streaming.Publish(0, *near, lists, mesh, kNeverQuit));
    EXPECT_EQ(streaming.ReadySlot(0), nullptr);
    EXPECT_EQ(streaming.LoadedCount(), 0);  // dropped: claimed again when the camera comes back
    EXPECT_EQ(lists[0].size(), 1u);

    streaming.PublishCamera(5.0f, 100.0f, 5.0f);
    const auto again = streaming.Claim(0);
    ASSERT_TRUE(again);
    EXPECT_FALSE(streaming.Cancelled(0));
    EXPECT_EQ(std::make_pair(again->cornerX, again->cornerZ), std::make_pair(8, 8));
    streaming.DropClaim(0, *again);  // what a loader does when it sees the cancel while decoding
    EXPECT_EQ(streaming.LoadedCount(), 0);
}

// A chunk the database was too busy for is claimed again only after the delay,
// the others meanwhile; only its first time is to be counted.
TEST_F(Claims, ABusyChunkIsClaimedAgainAfterTheRetryDelay) {
    const auto busy = streaming.Claim(0);
    ASSERT_TRUE(busy);
    const auto dropped = std::chrono::steady_clock::now();
    EXPECT_TRUE(streaming.RetryLater(0, *busy));  // the first time: counted by the loader
    EXPECT_EQ(streaming.RetriesWaiting(), 1u);
    EXPECT_EQ(streaming.LoadedCount(), 0);
    const auto next = streaming.Claim(0);
    ASSERT_TRUE(next);
    EXPECT_NE(std::make_pair(next->cornerX, next->cornerZ), std::make_pair(8, 8));
    std::optional<ChunkClaim> retried;
    while (const auto claim = streaming.Claim(0)) {
        if (claim->cornerX != 8 || claim->cornerZ != 8) continue;
        EXPECT_GE(std::chrono::steady_clock::now() - dropped, kBusyRetryDelay);
        retried = claim;
    }
    if (!retried) {
        std::this_thread::sleep_for(kBusyRetryDelay);
        retried = streaming.Claim(0);
    }
    ASSERT_TRUE(retried);
    EXPECT_EQ(std::make_tuple(retried->cornerX, retried->cornerZ, retried->chunkId), std::make_tuple(8, 8, 17));
    EXPECT_EQ(streaming.RetriesWaiting(), 0u);

    // A retry the camera has left behind is forgotten.
    EXPECT_FALSE(streaming.RetryLater(0, *retried));
    streaming.PublishCamera(5000.0f, 100.0f, 5.0f);
    EXPECT_EQ(streaming.RetriesWaiting(), 0u);
}

TEST_F(Claims, PublishFillsTheSlotAndMarksItReady) {
    const std::vector<BlockEntry> consumed = {{9, 9, 9, 9, 9, 9}};  // the slot's last chunk, built
    const ChunkMesh builtBefore{{{1, {2, MeshFace::Top, 0}, {}, {}}}, {{4, 4, 4, 4, 0, 0}}, {}, {}};
    {
        const auto claim = streaming.Claim(4);
        ASSERT_TRUE(claim);
        LayerLists lists;
        lists[2] = consumed;
        ChunkMesh mesh = builtBefore;
        ASSERT_TRUE(streaming.Publish(4, *claim, lists, mesh, kNeverQuit));
        streaming.ReleaseSlot(4);
    }
    const auto claim = streaming.Claim(4);
    ASSERT_TRUE(claim);
    LayerLists lists;
    lists[2] = {{1, 2, 100, 1, kFaceTop, 0}, {3, 4, 120, 1, kFaceTop, 0}};
    const LayerLists published = lists;
    ChunkMesh mesh;
    mesh.parts.push_back({3, {7, MeshFace::PlusX, 0}, {PackedVertex{}}, {0}});
    ASSERT_TRUE(streaming.Publish(4, *claim, lists, mesh, kNeverQuit));
    const LoaderSlot* slot = streaming.ReadySlot(4);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(std::make_tuple(slot->cornerX, slot->cornerZ, slot->chunkId),
              std::make_tuple(claim->cornerX, claim->cornerZ, claim->chunkId));
    for (size_t h = 0; h < kLayerCount; ++h) EXPECT_EQ(slot->layers[h], published[h]) << h;
    EXPECT_EQ(lists[2], consumed);  // handed back to the loader for its memory
    ASSERT_EQ(slot->mesh.parts.size(), 1u);
    EXPECT_EQ(slot->mesh.parts[0].section, 3);
    EXPECT_EQ(slot->mesh.parts[0].look.face, MeshFace::PlusX);
    ASSERT_EQ(mesh.parts.size(), 1u);  // the slot's last mesh, back for its memory
    EXPECT_EQ(mesh.parts[0].section, 1);
    EXPECT_EQ(mesh.ownMeshBlocks, builtBefore.ownMeshBlocks);
    streaming.ReleaseSlot(4);
    EXPECT_EQ(streaming.ReadySlot(4), nullptr);
}

TEST_F(Claims, AResultWhoseChunkWasDroppedMeanwhileIsNotPublished) {
    struct Case {
        const char* what;
        std::function<void(ChunkStreaming&)> meanwhile;
    };
    const Case cases[] = {
        {"full unload", [](ChunkStreaming& s) { s.UnloadAll(nullptr); }},
        {"full unload, then claimed again",
         [](ChunkStreaming& s) {
             s.UnloadAll(nullptr);
             ASSERT_TRUE(s.Claim(1));
         }},
        {"an edit forgot it", [](ChunkStreaming& s) { s.ForgetChunk(8, 8, [](int32_t) {}); }},
        {"unloaded far",
         [](ChunkStreaming& s) {
             s.PublishCamera(5000.0f, 0.0f, 5000.0f);
             EXPECT_EQ(s.UnloadFarChunks(nullptr), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkStreaming fresh;
        fresh.PublishCamera(5.0f, 100.0f, 5.0f);
        const auto claim = fresh.Claim(0);
        ASSERT_TRUE(claim);
        c.meanwhile(fresh);
        LayerLists lists;
        lists[0] = {{1, 1, 1, 1, kFaceTop, 0}};
        ChunkMesh mesh;
        mesh.ownMeshBlocks = lists[0];
        EXPECT_FALSE(fresh.Publish(0, *claim, lists, mesh, kNeverQuit));
        EXPECT_EQ(fresh.ReadySlot(0), nullptr);
        EXPECT_EQ(mesh.ownMeshBlocks, lists[0]);  // untouched
    }
}

TEST_F(Claims, PublishGivesUpWhenQuitIsRequested) {
    const auto claim = streaming.Claim(0);
    ASSERT_TRUE(claim);
    LayerLists lists;
    ChunkMesh mesh;
    EXPECT_FALSE(streaming.Publish(0, *claim, lists, mesh, [] { return true; }));
    EXPECT_EQ(streaming.ReadySlot(0), nullptr);
}

TEST(NeighbourIds, AreMinusXPlusXPlusZMinusZ) {
    ChunkIdMap chunkIds;
    chunkIds.ids = {{"-8,8", 1}, {"24,8", 2}, {"8,24", 3}, {"8,-8", 4}, {"8,8", 5}};
    EXPECT_EQ(NeighbourChunkIds(chunkIds, 8, 8), (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(NeighbourChunkIds(chunkIds, 40, 40), (std::array<int32_t, 4>{-1, -1, -1, -1}));
}

}  // namespace
}  // namespace voxmire::world
