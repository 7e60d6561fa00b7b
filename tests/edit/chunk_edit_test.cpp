// Block lookup and chunk rewriting on generated worlds, checked against the
// chunk records read straight from the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "edit/edit_test_world.h"
#include "world/block_lookup.h"
#include "world/chunk_rewriter.h"

namespace voxmire::edit {
namespace {

using testing::EditTestWorld;
using testing::Snapshot;

// Single blocks are read through BlockLookup and changed through ChunkRewriter, and both are
// checked against payloads unpacked straight from the store. Within a chunk, x and y are
// horizontal block indices and z is the height, while scene positions are in half-unit steps with
// height in the middle. A write test runs in a fixed order: MakeRewriter opens a transaction, Set
// changes blocks, Flush hands over the last chunk, Commit makes the rows visible, and only then is
// the payload read again. Tests that loop over cases put the original record back after each one.
class BlockLookupTest : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld();
    }
    // The callback stores into this fixture, so the lookup must not outlive it.
    world::BlockLookup MakeLookup() {
        return world::BlockLookup(chunkIds, worldFolder, renderClasses, platform::DefaultLz4LibraryName(),
                                  [this](const world::UserMessage& m) { messages.push_back(m); });
    }
    // Kept rather than failed on at once, so a test can demand either silence or an exact text.
    std::vector<world::UserMessage> messages;
};

TEST_F(BlockLookupTest, ReadsEachChunkOnceWhileQuestionsStayInIt) {
    world::BlockLookup lookup = MakeLookup();
    // Two neighbouring chunks, 16 units apart along x.
    const world::ChunkLocation a = world::LocateChunk(chunkIds, 0, 0);
    const world::ChunkLocation b = world::LocateChunk(chunkIds, 16, 0);
    ASSERT_GE(a.chunkId, 0);
    ASSERT_GE(b.chunkId, 0);
    lookup.BlockAt(a.cornerX + 1.0f, 10, a.cornerZ + 2.5f);
    // The far top corner of the same chunk: index 31 in both directions and height 799. It must
    // not cause a second read.
    lookup.BlockAt(a.cornerX + 15.5f, 399.5f, a.cornerZ + 15.5f);
    EXPECT_EQ(lookup.chunkReads(), 1);
    // Starts with b because i = 0 is even, so the order is b, a, b, a. Only one chunk is held, so
    // these are four reads on top of the first one.
    for (int i = 0; i < 4; ++i) lookup.BlockAt(i % 2 ? a.cornerX + 1.0f : b.cornerX + 1.0f, 10, a.cornerZ);
    EXPECT_EQ(lookup.chunkReads(), 5) << "alternating chunks reload every time";
    EXPECT_TRUE(messages.empty());
}

TEST_F(BlockLookupTest, AnswersTypesAndExtrasAsTheRecordHoldsThem) {
    world::BlockLookup lookup = MakeLookup();
    const world::ChunkLocation chunk = world::LocateChunk(chunkIds, 0, 0);
    const std::vector<uint8_t> payload = Payload(chunk.chunkId);
    const world::PayloadTables tables = world::LocatePayloadTables(payload);
    // The last cell of the block-type array.
    EXPECT_EQ(lookup.BlockAt(chunk.cornerX + 15.5f, 399.5f, chunk.cornerZ + 15.5f).type,
              payload[world::kBlockTypeArrayEnd - 1]);
    // Samples 7 x 11 x 115 = 8855 cells across the full height rather than all 819200.
    for (int32_t x = 0; x < 32; x += 5)
        for (int32_t y = 0; y < 32; y += 3)
            for (int32_t z = 0; z < 800; z += 7)
                ASSERT_EQ(lookup.BlockAt(chunk.cornerX + x / 2.0f, z / 2.0f, chunk.cornerZ + y / 2.0f).type,
                          payload[world::kBlockTypeArrayOffset + world::LinearBlockIndex(x, y, z)]);
    // Without rotation entries the loop below would check nothing.
    ASSERT_FALSE(tables.rotations.empty());
    for (const world::RotationEntry& e : tables.rotations) {
        const auto found = lookup.BlockAt(chunk.cornerX + e.x / 2.0f, e.z / 2.0f, chunk.cornerZ + e.y / 2.0f);
        EXPECT_EQ(renderClasses[found.type], world::kRenderRotatable);
        EXPECT_EQ(found.extra, e.rotation);
    }
}

TEST_F(BlockLookupTest, ExtrasWithoutATableEntryAreZeroAndMissingChunksAreReported) {
    // A custom block without a table entry, and a torch without a rotation entry.
    const world::ChunkLocation chunk = world::LocateChunk(chunkIds, 0, 0);
    std::vector<uint8_t> payload = Payload(chunk.chunkId);
    // Only the type bytes change. The tables behind them stay as they were, which leaves both
    // cells without an entry.
    payload[world::kBlockTypeArrayOffset + world::LinearBlockIndex(3, 4, 700)] = world::kCustomBlockType;
    payload[world::kBlockTypeArrayOffset + world::LinearBlockIndex(5, 4, 700)] = world::game_type::Torch;
    // Stored before the lookup exists, so it cannot be holding the older payload.
    ASSERT_TRUE(world::Stored(world::WriteChunkRecord(world::LoadLz4(), worldFolder, chunk.chunkId, payload)));

    world::BlockLookup lookup = MakeLookup();
    // Index 3, 4, 700 is 1.5 and 2.0 units from the corner at height 350.
    EXPECT_EQ(lookup.BlockAt(chunk.cornerX + 1.5f, 350, chunk.cornerZ + 2.0f).extra, 0);
    EXPECT_EQ(lookup.BlockAt(chunk.cornerX + 2.5f, 350, chunk.cornerZ + 2.0f).extra, 0);

    lookup.BlockAt(10000.5f, 12.0f, -3.0f);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Error");
    // The text names the axes differently from the call: the third argument, -3.0, is shown as y
    // and the height, 12.0, as z.
    EXPECT_EQ(messages[0].text, "The chunk for the Block at  X=10000.5 y=-3.0 z=12.0 could not be found.");
}

// Works on two neighbouring chunks, so a test can make the rewriter leave one for the other. The
// transaction belongs to the fixture and is replaced for each new rewriter.
class ChunkRewriterTest : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld();
        chunk = world::LocateChunk(chunkIds, 0, 0);
        other = world::LocateChunk(chunkIds, 16, 0);
        ASSERT_GE(chunk.chunkId, 0);
        ASSERT_GE(other.chunkId, 0);
    }
    // The transaction's database connection is closed before the folder is removed
    // (Windows removes no file that is still open).
    void TearDown() override {
        edit.reset();
        EditTestWorld::TearDown();
    }
    // A rewriter inside a fresh edit transaction; Commit makes its rows visible.
    world::ChunkRewriter MakeRewriter() {
        // Replacing the optional destroys the former transaction first. In these tests the
        // rewriter made for it is already finished by then.
        edit.emplace(world::EditTransaction::Begin(worldFolder, {}));
        return world::ChunkRewriter(chunkIds, *edit, renderClasses, platform::DefaultLz4LibraryName());
    }
    // A failed assertion leaves only this helper; the test itself goes on to its next check.
    void Commit() {
        std::string error;
        ASSERT_TRUE(edit->Commit(error)) << error;
    }
    // Scene position of a block of `chunk`.
    void Set(world::ChunkRewriter& r, int type, int32_t extra, int x, int y, int z, const world::ChunkLocation& c) {
        // SetBlock takes x, height, z, so the block's z goes in the middle and y last.
        r.SetBlock(type, extra, c.cornerX + x / 2.0f, z / 2.0f, c.cornerZ + y / 2.0f);
    }
    world::ChunkLocation chunk, other;
    // Optional so that a test can start several transactions in turn and TearDown can end the last
    // one early.
    std::optional<world::EditTransaction> edit;
};

TEST_F(ChunkRewriterTest, TablesFollowTheBlocksAndKeepTheirOrder) {
    const std::vector<uint8_t> before = Payload(chunk.chunkId);
    const world::PayloadTables tables = world::LocatePayloadTables(before);
    // The cases reuse the first entry of each table, so both tables need one.
    ASSERT_FALSE(tables.customBlocks.empty());
    ASSERT_FALSE(tables.rotations.empty());
    const world::CustomBlockEntry custom = tables.customBlocks.front();
    const world::RotationEntry torch = tables.rotations.front();

    struct Case {
        const char* name;
        int type;
        int32_t extra;
        int x, y, z;
        // Change in payload bytes: a custom block entry takes 8 and a rotation entry 5. Replacing
        // a value in place changes nothing.
        int64_t lengthChange;
        size_t customCount, rotationCount;
    };
    const size_t c0 = tables.customBlocks.size(), r0 = tables.rotations.size();
    // Each case starts from the original record, so the counts are relative to c0 and r0 and do
    // not add up. The last one uses -1 to check that a negative rotation comes back with its sign.
    const Case cases[] = {
        {"custom block on stone", 66, 1234, 2, 2, 2, 8, c0 + 1, r0},
        {"stone on a custom block", 1, 0, custom.x, custom.y, custom.z, -8, c0 - 1, r0},
        {"custom block on a custom block", 66, 99, custom.x, custom.y, custom.z, 0, c0, r0},
        {"torch turned", world::game_type::Torch, 2, torch.x, torch.y, torch.z, 0, c0, r0},
        {"torch removed", 3, 0, torch.x, torch.y, torch.z, -5, c0, r0 - 1},
        {"torch added", world::game_type::Torch, -1, 1, 1, 1, 5, c0, r0 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world::ChunkRewriter rewriter = MakeRewriter();
        Set(rewriter, c.type, c.extra, c.x, c.y, c.z, chunk);
        rewriter.Flush();
        Commit();
        const std::vector<uint8_t> after = Payload(chunk.chunkId);
        EXPECT_EQ(static_cast<int64_t>(after.size()) - static_cast<int64_t>(before.size()), c.lengthChange);
        EXPECT_EQ(after[world::kBlockTypeArrayOffset + world::LinearBlockIndex(c.x, c.y, c.z)], c.type);
        const world::PayloadTables now = world::LocatePayloadTables(after);
        EXPECT_EQ(now.customBlocks.size(), c.customCount);
        EXPECT_EQ(now.rotations.size(), c.rotationCount);
        if (c.type == 66) {
            // at() throws when the key is absent, so a lost entry fails the test as well as a
            // wrong id.
            EXPECT_EQ(world::MakeCustomBlockMap(now.customBlocks).at(world::BlockKeyText(c.x, c.y, c.z)).customBlockId,
                      c.extra);
        }
        if (c.type == world::game_type::Torch) {
            EXPECT_EQ(world::MakeRotationMap(now.rotations).at(world::BlockKeyText(c.x, c.y, c.z)).rotation, c.extra);
        }
        // Untouched entries keep their place: the first entry of each table survives unless it was removed.
        if (c.customCount >= c0 && !(c.x == custom.x && c.y == custom.y && c.z == custom.z)) {
            EXPECT_EQ(now.customBlocks.front().customBlockId, custom.customBlockId);
        }
        // Put the original record back for the next case.
        ASSERT_TRUE(world::Stored(world::WriteChunkRecord(world::LoadLz4(), worldFolder, chunk.chunkId, before)));
    }
}

TEST_F(ChunkRewriterTest, HeightRangeGrowsWithBlocksAndEmptiness) {
    const std::vector<uint8_t> original = Payload(chunk.chunkId);
    const world::PayloadTables tables = world::LocatePayloadTables(original);
    // The cases rely on height 700 being above the chunk's highest block and height 0 below its
    // lowest; otherwise they would not move the range.
    ASSERT_LT(tables.highest, 700);
    ASSERT_GT(tables.lowest, 0);
    struct Case {
        const char* name;
        int type;
        int z;
        int lowest, highest;
    };
    // The two ends react to different things: a block raises the highest, and emptiness lowers the
    // lowest. Emptiness at 790 is already above the highest and leaves both as they are.
    const Case cases[] = {
        {"a block above the highest", 7, 700, tables.lowest, 700},
        {"emptiness below the lowest", 3, 0, 0, tables.highest},
        {"emptiness above the highest changes nothing", 3, 790, tables.lowest, tables.highest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world::ChunkRewriter rewriter = MakeRewriter();
        Set(rewriter, c.type, 0, 4, 4, c.z, chunk);
        rewriter.Flush();
        Commit();
        const world::PayloadTables now = world::LocatePayloadTables(Payload(chunk.chunkId));
        EXPECT_EQ(now.lowest, c.lowest);
        EXPECT_EQ(now.highest, c.highest);
        // The next case expects the original range, so the changed record must not remain.
        ASSERT_TRUE(world::Stored(world::WriteChunkRecord(world::LoadLz4(), worldFolder, chunk.chunkId, original)));
    }
}

// A chunk is written back when the next change leaves it; rows become visible
// together when the edit commits them.
TEST_F(ChunkRewriterTest, WritesAChunkWhenTheNextChangeLeavesItAndAtTheFlush) {
    const auto start = Snapshot(worldFolder);
    world::ChunkRewriter rewriter = MakeRewriter();
    rewriter.Flush();
    EXPECT_EQ(Snapshot(worldFolder), start) << "a flush without changes stores nothing";
    Set(rewriter, 7, 0, 1, 1, 600, chunk);
    Set(rewriter, 7, 0, 2, 1, 600, chunk);
    // Both changes are in the same chunk, so they are still held in memory.
    EXPECT_EQ(Snapshot(worldFolder), start);
    // Moving to the neighbour hands the first chunk to the transaction and loads the second.
    Set(rewriter, 7, 0, 1, 1, 600, other);
    EXPECT_EQ(rewriter.cachedChunkId(), other.chunkId);
    rewriter.Flush();
    Commit();
    // Copied and sorted because chunks are listed in the order they were stored, which need not
    // follow their ids.
    std::vector<int32_t> stored = rewriter.report().stored;
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored,
              (std::vector<int32_t>{std::min(chunk.chunkId, other.chunkId), std::max(chunk.chunkId, other.chunkId)}));
    EXPECT_EQ(Payload(chunk.chunkId)[world::kBlockTypeArrayOffset + world::LinearBlockIndex(2, 1, 600)], 7);
    EXPECT_EQ(Payload(other.chunkId)[world::kBlockTypeArrayOffset + world::LinearBlockIndex(1, 1, 600)], 7);
    // Comes after the commit, so it must find nothing left to write; the report stays at two
    // chunks.
    rewriter.Flush();
    EXPECT_EQ(rewriter.report().stored.size(), 2u) << "the chunk stays cached and clean";
}

TEST_F(ChunkRewriterTest, UnreadableAndOversizedChunksAreLeftAsTheyAre) {
    // A chunk file that is no LZ4 record at all.
    int32_t fileChunk = -1;
    // Some chunks are kept as files instead of database rows. Which file the loop ends on does not
    // matter, but there must be one.
    for (const auto& entry : std::filesystem::directory_iterator(worldFolder))
        if (entry.path().extension() == ".chunks") fileChunk = std::stoi(entry.path().stem().string());
    ASSERT_GE(fileChunk, 0);
    world::testing::WriteBytes(world::ChunkFilePath(worldFolder, fileChunk), {1, 2, 3, 4, 5, 6, 7, 8});
    world::ChunkLocation broken;
    // Finds the position for the id by searching the map backwards. Its keys are corner pairs as
    // text, so "-8,8" is cut at the comma into -8 and 8.
    for (const auto& [key, id] : chunkIds.ids)
        if (id == fileChunk)
            broken = world::LocateChunk(chunkIds, std::stof(key.substr(0, key.find(','))),
                                        std::stof(key.substr(key.find(',') + 1)));
    // Taken after the damage, so the damaged file must also keep its exact bytes.
    const auto start = Snapshot(worldFolder);

    world::ChunkRewriter rewriter = MakeRewriter();
    // The rewriter has to report this chunk and carry on with the next one instead of giving up
    // the whole edit.
    Set(rewriter, 7, 0, 1, 1, 600, broken);
    // Noise compresses badly: a whole chunk of it passes the game's record limit.
    uint32_t noise = 12345;
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 32; ++y)
            for (int z = 0; z < 800; ++z) {
                // Unsigned arithmetic wraps by definition, so the sequence is the same on every
                // platform.
                noise = noise * 1103515245u + 12345u;
                // Uses the bits from 16 up, because the low bits of such a generator repeat
                // quickly and would compress well. The types run from 1 to 60, so no custom block,
                // type 66, is set.
                Set(rewriter, 1 + static_cast<int>((noise >> 16) % 60), 0, x, y, z, chunk);
            }
    rewriter.Flush();
    Commit();
    ASSERT_EQ(rewriter.report().skipped.size(), 1u);
    EXPECT_EQ(rewriter.report().skipped[0].first, fileChunk);
    EXPECT_EQ(rewriter.report().skipped[0].second, "its record is missing or damaged");
    EXPECT_EQ(rewriter.report().tooLarge, std::vector<int32_t>{chunk.chunkId});
    // Neither chunk may count as stored, and the snapshot below confirms that the commit changed
    // nothing.
    EXPECT_TRUE(rewriter.report().stored.empty());
    EXPECT_EQ(Snapshot(worldFolder), start);
}

}  // namespace
}  // namespace voxmire::edit
