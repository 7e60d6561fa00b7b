// Capture, injection, backups and restore on generated worlds: every result is
// checked against the chunk records read straight from the store.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "edit/chunk_backup.h"
#include "edit/edit_test_world.h"
#include "edit/schematic_capture.h"
#include "edit/schematic_injection.h"
#include "world/block_lookup.h"

namespace voxmire::edit {
namespace {

using testing::EditTestWorld;
using testing::Snapshot;
using testing::WorldSnapshot;

// Boxes of blocks are read out of a generated world, written back and restored, and each outcome
// is compared with the raw store. The fixture opens the world from one seed. Capture reads a box
// through block lookup, while StoredCell decodes the same cells from the chunk payload, so the two
// paths check each other. Tests that write hand a schematic and Access to InjectSchematic and
// compare a Snapshot of the whole world folder before and after. RandomBox asks for surface
// heights with this same seed, so the world and the boxes must keep sharing it.
constexpr uint32_t kSeed = 91;

// The centre is in world units and the size in blocks; a block is half a unit wide. Along an axis
// of n blocks the first block's centre lies (n - 1) / 4 units below the box centre.
struct Box {
    BoxCentre centre;
    BoxSize size;
};

class CaptureInjectTest : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld(kSeed);
    }

    // Built anew on each call, so a test can change one field of its copy, such as the library
    // name, without touching the fixture.
    WorldAccess Access() {
        return {chunkIds, worldFolder, renderClasses, platform::DefaultLz4LibraryName(), backupRoot, {}};
    }

    // Any message from the lookup fails the running test, so a box that reaches a missing chunk
    // cannot pass unnoticed.
    Schematic Capture(const Box& box) {
        world::BlockLookup lookup(chunkIds, worldFolder, renderClasses, platform::DefaultLz4LibraryName(),
                                  [](const world::UserMessage& m) { ADD_FAILURE() << m.text; });
        return CaptureSchematic(lookup, chunkIds, renderClasses, box.centre, box.size, {});
    }

    // A box on the block grid (its first block centre at a whole or half unit)
    // around the terrain's surface, where torches and custom blocks stand, and
    // far enough inside the world that it can be moved by a few units.
    static Box RandomBox(std::mt19937& random) {
        // Widths run from 1 to 36 blocks and heights from 1 to 30. A chunk is 32 blocks wide, so
        // the largest boxes must cross a chunk border. Braced initialisers are evaluated left to
        // right, which keeps the drawn sizes the same for a given seed.
        BoxSize size{1 + static_cast<int32_t>(random() % 36), 1 + static_cast<int32_t>(random() % 30),
                     1 + static_cast<int32_t>(random() % 36)};
        // Half-unit steps from -22.0 to 1.5; z0 below runs from -20.0 to 3.5 in the same way.
        const float x0 = -22.0f + static_cast<float>(random() % 48) / 2.0f;
        const float z0 = -20.0f + static_cast<float>(random() % 48) / 2.0f;
        // The height function counts in blocks, hence the doubled coordinates: x0 = -3.5 asks for
        // block -7.
        const int surface = tools::SurfaceHeight(kSeed, std::lround(2 * x0), std::lround(2 * z0));
        // Starts twelve blocks under the surface, but not below the world's floor, and converts to
        // units: a surface of 100 gives 44.0, a surface of 5 gives 0.
        const float h0 = static_cast<float>(std::max(0, surface - 12)) / 2.0f;
        // Moves from the first block's centre to the middle of the box: 5 blocks add 1.0 unit, 2
        // blocks add 0.25.
        return {{x0 + (size.x - 1) / 4.0f, h0 + (size.height - 1) / 4.0f, z0 + (size.z - 1) / 4.0f}, size};
    }

    // What the store holds at a cell of the box, read without block lookup.
    struct Cell {
        uint8_t type = 0;
        // The custom block id or the torch rotation, depending on the type.
        int32_t extra = 0;
        // Separates a cell without a table entry from one whose entry holds 0.
        bool hasExtra = false;
    };
    // Keeps the last payload it read, and nothing here drops it after a write. A test that injects
    // must make its first call after the injection, or it would compare against old bytes.
    Cell StoredCell(const Box& box, int32_t xi, int32_t zi, int32_t hi) {
        const EditBox b = MakeEditBox(box.centre, box.size);
        const float x = b.x0 + xi / 2.0f, z = b.z0 + zi / 2.0f, h = b.h0 + hi / 2.0f;
        const world::ChunkLocation chunk = world::LocateChunk(chunkIds, x, z);
        // Outside the world there is no record, so the cell is type 0 without an extra.
        if (chunk.chunkId < 0) return {};
        // Neighbouring cells mostly share a chunk, so the payload is unpacked again only when the
        // chunk changes. Payload, tables and id must be replaced together.
        if (chunk.chunkId != payloadChunk) {
            payload = Payload(chunk.chunkId);
            tables = world::LocatePayloadTables(payload);
            payloadChunk = chunk.chunkId;
        }
        // Height is passed second but comes back as i.z; i.x and i.y are the horizontal indices
        // within the chunk.
        const world::BlockIndices i = world::BlockIndex(x, h, z, chunk.cornerX, chunk.cornerZ);
        Cell cell;
        cell.type = payload[world::kBlockTypeArrayOffset + world::LinearBlockIndex(i.x, i.y, i.z)];
        // The scan does not stop at a match, so if a cell had two entries the later one would
        // count.
        for (const auto& e : tables.customBlocks)
            if (cell.type == 66 && e.x == i.x && e.y == i.y && e.z == i.z) cell = {cell.type, e.customBlockId, true};
        for (const auto& e : tables.rotations)
            if (renderClasses[cell.type] == world::kRenderRotatable && e.x == i.x && e.y == i.y && e.z == i.z)
                cell = {cell.type, e.rotation, true};
        return cell;
    }

    // -1 means nothing is loaded yet. It cannot match a real chunk, because negative ids return
    // before the comparison.
    int32_t payloadChunk = -1;
    std::vector<uint8_t> payload;
    world::PayloadTables tables;
};

TEST_F(CaptureInjectTest, CaptureEqualsTheStoredBlocks) {
    std::mt19937 random(17);
    // Counted so that the last check can tell whether the extras were compared at all.
    int customSeen = 0, torchesSeen = 0;
    for (int round = 0; round < 12; ++round) {
        const Box box = RandomBox(random);
        SCOPED_TRACE(::testing::Message() << "box " << box.size.x << "x" << box.size.height << "x" << box.size.z
                                          << " at " << box.centre.x << "," << box.centre.z);
        const Schematic s = Capture(box);
        const ExtraByCell customs = IndexExtras(s, s.customBlocks), torches = IndexExtras(s, s.torches);
        // The index holds one value per cell, so two entries for one cell would make it smaller
        // than the list.
        EXPECT_EQ(customs.size(), s.customBlocks.size()) << "one entry per cell";
        for (int32_t xi = 0; xi < box.size.x; ++xi)
            for (int32_t zi = 0; zi < box.size.z; ++zi)
                for (int32_t hi = 0; hi < box.size.height; ++hi) {
                    const Cell cell = StoredCell(box, xi, zi, hi);
                    const int64_t index = static_cast<int64_t>(s.Index(xi, zi, hi));
                    ASSERT_EQ(s.grid[static_cast<size_t>(index)], cell.type) << xi << "," << zi << "," << hi;
                    const bool rotatable = renderClasses[cell.type] == world::kRenderRotatable;
                    // Only custom blocks and rotatable types carry an extra; other cells are done
                    // once their type matches.
                    const ExtraByCell* table = cell.type == 66 ? &customs : rotatable ? &torches : nullptr;
                    if (!table) continue;
                    // Capture must list such a cell even when the record has no entry for it; the
                    // value is then 0.
                    ASSERT_EQ(table->count(index), 1u);
                    EXPECT_EQ(table->at(index), cell.hasExtra ? cell.extra : 0);
                    (cell.type == 66 ? customSeen : torchesSeen)++;
                }
    }
    EXPECT_GT(customSeen + torchesSeen, 0) << "the boxes should meet some custom blocks or torches";
}

TEST_F(CaptureInjectTest, CapturedBoxWrittenBackChangesNoByte) {
    // Taken once for all rounds: no round may change the world, so each is measured against the
    // same start.
    const WorldSnapshot before = Snapshot(worldFolder);
    std::mt19937 random(23);
    for (int round = 0; round < 4; ++round) {
        const Box box = RandomBox(random);
        const InjectionResult result = InjectSchematic(Access(), Capture(box), box.centre, "test", {});
        ASSERT_TRUE(result.complete());
        EXPECT_TRUE(InjectionProblems(result).empty());
        // Shows that chunks really were written back. Without it, an injection that did nothing
        // would also leave the bytes equal.
        EXPECT_FALSE(result.rewrite.stored.empty());
        EXPECT_EQ(Snapshot(worldFolder), before) << "round " << round;
    }
}

TEST_F(CaptureInjectTest, InjectionWritesTheBoxAndRestoreUndoesIt) {
    const WorldSnapshot original = Snapshot(worldFolder);
    std::mt19937 random(31);
    const Box source = RandomBox(random);
    Schematic s = Capture(source);
    // Something every cell must show afterwards: the grid turned upside down,
    // its custom blocks and torches made stone, then one custom block and one torch.
    std::reverse(s.grid.begin(), s.grid.end());
    // Clears out types that need an extra, so the two tables set below are the complete expected
    // ones.
    for (uint8_t& cell : s.grid)
        if (cell == 66 || renderClasses[cell] == world::kRenderRotatable) cell = 1;
    s.grid[0] = 66;
    s.customBlocks = {{0, 0, 0, 424242}};
    s.torches.clear();
    if (s.grid.size() > 1) {
        // Puts the torch next to cell 0 along the first axis longer than one block, in the order
        // x, z, height. A 1 x 1 x 4 column gets it at height 1; the size check above ensures that
        // such an axis exists.
        const SchematicExtra torch{s.size.x > 1 ? 1 : 0, s.size.x > 1 ? 0 : (s.size.z > 1 ? 1 : 0),
                                   s.size.x > 1 || s.size.z > 1 ? 0 : 1, -2};
        s.grid[s.Index(torch.x, torch.z, torch.height)] = world::game_type::Torch;
        s.torches.push_back(torch);
    }

    // Shifts by 15 blocks in x, 6 up and 8 back in z. Whole blocks keep the target on the block
    // grid.
    const Box target{{source.centre.x + 7.5f, source.centre.height + 3.0f, source.centre.z - 4.0f}, source.size};
    const InjectionResult result = InjectSchematic(Access(), s, target.centre, "castle.cySch", {});
    ASSERT_TRUE(result.complete()) << result.refusal;
    EXPECT_TRUE(InjectionProblems(result).empty());
    for (int32_t xi = 0; xi < s.size.x; ++xi)
        for (int32_t zi = 0; zi < s.size.z; ++zi)
            for (int32_t hi = 0; hi < s.size.height; ++hi) {
                const Cell cell = StoredCell(target, xi, zi, hi);
                ASSERT_EQ(cell.type, s.grid[s.Index(xi, zi, hi)]) << xi << "," << zi << "," << hi;
            }
    const Schematic again = Capture(target);
    EXPECT_EQ(again.grid, s.grid);
    EXPECT_EQ(again.customBlocks, s.customBlocks);
    EXPECT_EQ(again.torches, s.torches);
    // The world must differ here, or the restore further down would prove nothing.
    EXPECT_NE(Snapshot(worldFolder), original);

    const auto latest = LatestBackup(backupRoot, worldFolder);
    ASSERT_TRUE(latest);
    EXPECT_EQ(*latest, result.backupFolder);
    const RestoreResult restored = RestoreBackup(*latest, worldFolder, {});
    ASSERT_TRUE(restored.error.empty()) << restored.error;
    // One restored chunk for each chunk the injection touched.
    EXPECT_EQ(restored.chunks.size(), result.touched.size());
    EXPECT_EQ(Snapshot(worldFolder), original);
    EXPECT_FALSE(LatestBackup(backupRoot, worldFolder)) << "a restored backup is not offered again";
}

TEST_F(CaptureInjectTest, RestoresStepByStepAndRemovesWhatDidNotExist) {
    const WorldSnapshot original = Snapshot(worldFolder);
    const Box box{{4.0f, 60.0f, 4.0f}, {9, 9, 9}};
    Schematic stone = Capture(box);
    std::fill(stone.grid.begin(), stone.grid.end(), 1);
    stone.customBlocks.clear();
    stone.torches.clear();
    ASSERT_TRUE(InjectSchematic(Access(), stone, box.centre, "first", {}).complete());
    const WorldSnapshot afterFirst = Snapshot(worldFolder);
    Schematic air = stone;
    std::fill(air.grid.begin(), air.grid.end(), 3);
    ASSERT_TRUE(InjectSchematic(Access(), air, box.centre, "second", {}).complete());

    // Backups are undone newest first. Once the second one is restored it is no longer offered, so
    // the same call two lines down picks the first.
    ASSERT_TRUE(RestoreBackup(*LatestBackup(backupRoot, worldFolder), worldFolder, {}).error.empty());
    EXPECT_EQ(Snapshot(worldFolder), afterFirst);
    ASSERT_TRUE(RestoreBackup(*LatestBackup(backupRoot, worldFolder), worldFolder, {}).error.empty());
    EXPECT_EQ(Snapshot(worldFolder), original);

    // A record that did not exist before a change is removed by its restore.
    BackupWritten backup;
    {
        // The inner block ends this transaction before the file is written and the restore begins.
        const world::EditTransaction edit = world::EditTransaction::Begin(worldFolder, {});
        backup = BackUpChunks(backupRoot, edit, "new file", std::vector<int32_t>{9999});
    }
    ASSERT_TRUE(backup.error.empty()) << backup.error;
    // The content is arbitrary; what matters is that the file appears after a backup that noted
    // its absence.
    world::testing::WriteBytes(world::ChunkFilePath(worldFolder, 9999), {1, 2, 3});
    ASSERT_TRUE(RestoreBackup(backup.folder, worldFolder, {}).error.empty());
    EXPECT_FALSE(std::filesystem::exists(world::ChunkFilePath(worldFolder, 9999)));
}

TEST_F(CaptureInjectTest, NothingIsWrittenWithoutABackupOrTheLibrary) {
    const WorldSnapshot original = Snapshot(worldFolder);
    const Box box{{2.0f, 60.0f, 2.0f}, {5, 5, 5}};
    Schematic s = Capture(box);
    std::fill(s.grid.begin(), s.grid.end(), 7);
    // A file where the backup folder should go.
    world::testing::WriteBytes(backupRoot, {0});
    InjectionResult result = InjectSchematic(Access(), s, box.centre, "blocked", {});
    EXPECT_FALSE(result.complete());
    EXPECT_FALSE(result.refusal.empty());
    EXPECT_EQ(Snapshot(worldFolder), original);

    WorldAccess noLibrary = Access();
    // The backup path is still blocked by the file above, yet the missing library must be the
    // reason reported.
    noLibrary.lz4LibraryName = "no-such-lz4-library.so";
    result = InjectSchematic(noLibrary, s, box.centre, "no library", {});
    EXPECT_TRUE(result.lz4Missing);
    EXPECT_EQ(Snapshot(worldFolder), original);
}

TEST_F(CaptureInjectTest, MissingTableEntriesAreCountedOnceAndTakeThePreviousValue) {
    // Two blocks along x: the first centre is at 0.25 - 0.25 = 0.0, the second at 0.5.
    const Box box{{0.25f, 70.0f, 0.0f}, {2, 1, 1}};
    Schematic s = Capture(box);
    s.grid = {66, 66};
    // Only the first of the two custom cells has an entry, so the second takes over 555 and is
    // counted as the one missing.
    s.customBlocks = {{0, 0, 0, 555}};
    s.torches.clear();
    const InjectionResult result = InjectSchematic(Access(), s, box.centre, "custom", {});
    EXPECT_EQ(result.missingCustomEntries, 1);
    const std::vector<std::string> problems = InjectionProblems(result);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("Cblock not found"), std::string::npos);
    const Schematic written = Capture(box);
    EXPECT_EQ(written.customBlocks, (std::vector<SchematicExtra>{{0, 0, 0, 555}, {1, 0, 0, 555}}));
}

TEST_F(CaptureInjectTest, ProgressCountsEveryCell) {
    const Box box{{0.0f, 60.0f, 0.0f}, {40, 3, 40}};
    std::vector<int64_t> reports;
    world::BlockLookup lookup(chunkIds, worldFolder, renderClasses, platform::DefaultLz4LibraryName(), {});
    CaptureSchematic(lookup, chunkIds, renderClasses, box.centre, box.size, [&](int64_t done, int64_t total) {
        EXPECT_EQ(total, 40 * 3 * 40);
        reports.push_back(done);
    });
    // Must stop the test when empty, since back() below needs at least one report.
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 40 * 3 * 40) << "every cell is visited once";
}

}  // namespace
}  // namespace voxmire::edit
