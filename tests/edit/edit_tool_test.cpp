// voxmire-tool's capture, inject and restore on a generated world, run in-process.
#include <gtest/gtest.h>

#include <array>

#include "edit/chunk_backup.h"
#include "edit/edit_box.h"
#include "edit/edit_test_world.h"
#include "edit/edit_tool_run.h"
#include "edit/schematic_format.h"
#include "tools/tool_commands.h"

namespace voxmire::edit {
namespace {

using testing::EditTestWorld;
using testing::Snapshot;
using testing::WorldSnapshot;

using testing::ToolRun;

// Runs the tool's editing commands one after another on a generated world and judges them by exit
// code, printed text and the stored bytes. Tool adds the options a command needs and returns what
// it printed; Snapshot, taken before and after, tells whether the world changed or came back. The
// backups of one test gather in backupRoot, and restore takes the newest one not yet restored. The
// number and order of changes therefore decide what each restore brings back, and a refused
// command must not add a backup in between.
class EditTool : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld();
        definitions = testing::WriteToolDefinitions(folder());
    }
    static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
    // Options go after the caller's arguments. Pass withOptions as false when a test names its own
    // definitions file or expects a failure that needs no options; the arguments then reach the
    // tool as they stand.
    ToolRun Tool(std::vector<std::string> args, bool withOptions = true) {
        if (withOptions && (args[0] == "capture" || args[0] == "inject"))
            args.insert(args.end(), {"--definitions", definitions.string()});
        if (withOptions && args[0] != "capture") args.insert(args.end(), {"--backups", backupRoot.string()});
        return testing::RunToolInProcess(args);
    }
    std::filesystem::path definitions;
};

TEST_F(EditTool, CaptureInjectAndRestoreRoundTrip) {
    const WorldSnapshot original = Snapshot(worldFolder);
    const std::string castle = (folder() / "castle.cySch").string();
    // The box's corner block and its size, x height z, in blocks.
    ToolRun run = Tool({"capture", worldFolder.string(), "-5", "136", "-12", "20", "30", "12", castle});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("size: 20 30 12"), std::string::npos);
    const std::vector<uint8_t> file = world::testing::ReadBytes(castle);
    // The header's order is x, z, height, while the command line takes x, height, z: 20 30 12
    // there becomes 20, 12, 30 here.
    EXPECT_EQ(ReadSchematicHeader(file), (SchematicSize{20, 12, 30}));

    // The same file named ".gz" is read the same way; written where it came from, nothing changes.
    const std::string gz = (folder() / "castle.gz").string();
    // The bytes are copied unchanged, so the name is the sole difference between the two files.
    world::testing::WriteBytes(gz, file);
    run = Tool({"inject", worldFolder.string(), gz, "-5", "136", "-12"});
    ASSERT_EQ(run.code, 0) << run.err;
    // Although the world is the same as before, this injection still keeps a backup, which the
    // second restore below uses up.
    EXPECT_EQ(Snapshot(worldFolder), original);

    run = Tool({"inject", worldFolder.string(), castle, "11", "106", "5"});
    // Its result is not put into run, which still holds the injection above. Being refused, it
    // must leave no backup, or the two restores below would not be the last ones possible.
    EXPECT_EQ(Tool({"inject", worldFolder.string(), castle, "10.5", "106", "5"}).code, 2) << "between blocks";
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("chunks-written: "), std::string::npos);
    EXPECT_NE(Snapshot(worldFolder), original);
    // Each restore goes one change back: the moved castle, then the injection that changed nothing.
    for (int change = 0; change < 2; ++change) {
        // The first pass undoes the moved castle. The state before that already equalled the
        // original, so the second pass must give the same snapshot again.
        run = Tool({"restore", worldFolder.string()});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(Snapshot(worldFolder), original);
    }
    run = Tool({"restore", worldFolder.string()});
    EXPECT_EQ(run.code, 1) << "nothing is left to restore";
}

TEST_F(EditTool, BadArgumentsAndBadFilesAreNamedAndChangeNothing) {
    const WorldSnapshot original = Snapshot(worldFolder);
    const std::string bad = (folder() / "bad.cySch").string();
    // The refused captures in the table name this file as their output. It has to keep this text,
    // because later cases expect inject to find no schematic in it.
    world::testing::WriteBytes(bad, Bytes("not a schematic at all, just text"));
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    // Code 2 stands for arguments that are wrong in themselves, code 1 for a file or world that
    // cannot be used. Some cases are wrong twice to fix which error is named: the folder that is
    // no world is reported although the schematic is bad too, and the missing Z gives 2 although
    // the file would give 1.
    const Case cases[] = {
        {{"capture", worldFolder.string(), "x", "1", "1", "2", "2", "2", bad}, 2, "X H Z must be numbers, not \"x\""},
        {{"capture", worldFolder.string(), "1", "1", "1", "0", "2", "2", bad},
         2,
         "SX must be a whole number of blocks from 1 to 32767, not 0"},
        {{"capture", worldFolder.string(), "1.5", "1", "1", "2", "2", "2", bad},
         2,
         "X must be a whole number of blocks from -16777200 to 16777199, not 1.5"},
        {{"inject", worldFolder.string(), bad, "1", "2", "3"}, 1, "is not a schematic"},
        {{"inject", worldFolder.string(), (folder() / "missing.cySch").string(), "1", "2", "3"},
         1,
         "could not be read"},
        {{"inject", (folder() / "nowhere").string(), bad, "1", "2", "3"}, 1, "is not a world"},
        {{"inject", worldFolder.string(), bad, "1", "2"}, 2, "missing Z"},
        {{"restore", worldFolder.string(), "--frobnicate"}, 2, "unknown option \"--frobnicate\""},
    };
    for (const Case& c : cases) {
        // Tool appends its options here as well, so in the case without Z the next argument is
        // "--definitions", which must not be taken for the coordinate.
        const ToolRun run = Tool(c.args);
        EXPECT_EQ(run.code, c.code) << c.args[0] << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(Snapshot(worldFolder), original);
    // Kept out of the table because that runs with Tool's own options; here the definitions file
    // that does not exist must be the one given.
    EXPECT_EQ(Tool({"capture", worldFolder.string(), "1", "1", "1", "2", "2", "2", bad, "--definitions",
                    (folder() / "none.xml").string()},
                   false)
                  .code,
              1);
}

TEST_F(EditTool, DeletesChunksByAreaAndRestoresThem) {
    const WorldSnapshot original = Snapshot(worldFolder);
    // The area is given twice and its chunk must count once. A side of 32 blocks centred on -0.25
    // covers blocks -16 to 15, one whole chunk; -0.26 lies slightly off that centre and must not
    // pull in a neighbour.
    ToolRun run = Tool({"delete-chunks", worldFolder.string(), "-0.26,-0.26,32,32", "-0.26,-0.26,32,32"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Chunks: 1\n"), std::string::npos) << run.out;
    const WorldSnapshot deleted = Snapshot(worldFolder);
    // A chunk is stored either as a row or as a file, so the sum of both drops by one whichever
    // kind was deleted.
    EXPECT_EQ(deleted.rows.size() + deleted.files.size() + 1, original.rows.size() + original.files.size());

    run = Tool({"delete-chunks", worldFolder.string(), "--unmarked"});
    EXPECT_EQ(run.code, 1) << "no area to keep";
    EXPECT_NE(run.err.find("mark the areas to keep first"), std::string::npos);
    run = Tool({"delete-chunks", worldFolder.string(), "1,2,0,3"});
    EXPECT_EQ(run.code, 2);

    // 64 blocks centred near 7.75 cover blocks -16 to 47, which is 2 x 2 chunks to keep. The chunk
    // deleted above is one of those four, so the count is still the full number of chunks less 4.
    run = Tool({"delete-chunks", worldFolder.string(), "7.74,7.74,64,64", "--unmarked"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Chunks: " + std::to_string(chunkIds.ids.size() - 4) + "\n"), std::string::npos) << run.out;
    // Undoes the large deletion, then the single chunk. Two restores reach the original because
    // the refused calls in between kept no backup.
    for (int change = 0; change < 2; ++change) ASSERT_EQ(Tool({"restore", worldFolder.string()}).code, 0);
    EXPECT_EQ(Snapshot(worldFolder), original);
}

// Every chunk that was not written is named with its reason; a change that
// wrote nothing keeps no backup and does not offer one to restore.
TEST_F(EditTool, AnInjectionNamesWhatItDidNotWriteAndKeepsABackupOnlyWhenItWrote) {
    const std::string castle = (folder() / "castle.cySch").string();
    ASSERT_EQ(Tool({"capture", worldFolder.string(), "7", "136", "11", "20", "30", "12", castle}).code, 0);
    const auto chunks = ChunksUnderBox(chunkIds, MakeEditBox(CentreOfCorner({7, 136, 11}, {20, 30, 12}), {20, 30, 12}));
    // Along x the box covers blocks 7 to 26 and along z 11 to 22; both ranges cross the border
    // between blocks 15 and 16.
    ASSERT_EQ(chunks.size(), 4u) << "the box crosses two chunk borders";
    // Damaged records: a row whose blob is no chunk record, or such a chunk file.
    const auto damage = [&](int32_t id) {
        sqlite3* db = nullptr;
        sqlite3_open((worldFolder / "chunkdata.sqlite").string().c_str(), &db);
        const std::string update =
            "UPDATE CHUNKDATA SET data = x'0102030405060708' WHERE chunkid = " + std::to_string(id);
        sqlite3_exec(db, update.c_str(), nullptr, nullptr, nullptr);
        // Zero changed rows means that the chunk is stored as a file, which is then overwritten
        // instead. SQLite counts matched rows even if the value stays the same, so damaging a row
        // twice still reports it.
        const bool hadRow = sqlite3_changes(db) > 0;
        sqlite3_close(db);
        if (!hadRow) world::testing::WriteBytes(world::ChunkFilePath(worldFolder, id), Bytes("damaged!"));
    };
    struct Case {
        size_t damaged;
        int written;
        const char* summary;
        bool backupKept;
    };
    const Case cases[] = {{1, 3, "3 of 4 chunks were written", true}, {4, 0, "Nothing was changed.", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damaged);
        size_t done = 0;
        // Damage starts at the first chunk in both cases, which is why the error check below can
        // look for that chunk's id. The second case finds it damaged already, since restore brings
        // back the damaged state.
        for (auto chunk = chunks.begin(); done < c.damaged; ++chunk, ++done) damage(chunk->first);
        // Taken after the damage: restore must return the world as the injection found it, not as
        // it was generated.
        const WorldSnapshot before = Snapshot(worldFolder);
        const ToolRun run = Tool({"inject", worldFolder.string(), castle, "7", "136", "11"});
        // A partly written injection also ends with 1, even though 3 of its 4 chunks are stored.
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.out.find("chunks-written: " + std::to_string(c.written) + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("Chunk " + std::to_string(chunks.begin()->first) +
                               " was not changed: its record is missing or damaged"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(c.summary), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("backup: ") != std::string::npos, c.backupKept) << run.out;
        EXPECT_EQ(run.err.find("restore the backup") != std::string::npos, c.backupKept) << run.err;
        if (c.backupKept) {
            ASSERT_EQ(Tool({"restore", worldFolder.string()}).code, 0);
            EXPECT_EQ(Snapshot(worldFolder), before);
        }
        // Holds for two reasons: in the first case the backup has just been restored and no longer
        // counts, in the second none was kept.
        EXPECT_FALSE(LatestBackup(backupRoot, worldFolder)) << "no backup is left to restore";
    }
}

TEST_F(EditTool, StoresAndPrintsThePlayerPosition) {
    const auto metadata = world::FindWorldMetadataFile(worldFolder);
    const std::vector<uint8_t> before = world::testing::ReadBytes(metadata);
    // The arguments are x, height, z, but the file holds x, z, height at a hundred times the
    // scale: 1.5 becomes 150 and -0.25 becomes -25. Height 4.0 would be 400, and the lift to eye
    // height takes 200 off it.
    ToolRun run = Tool({"set-player", worldFolder.string(), "1.5", "4.0", "-0.25"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "player-position: 1.5 4 -0.25\n");
    const std::vector<uint8_t> after = world::testing::ReadBytes(metadata);
    const world::WorldMetadataContent content = world::ParseWorldMetadata(after);
    ASSERT_TRUE(content.positionOffset);
    // The camera is at eye height, kStartHeightLift above the stored player.
    EXPECT_EQ(content.position, (std::array<double, 3>{150.0, -25.0, 200.0}));
    ASSERT_EQ(after.size(), before.size());
    // The position is three doubles of 8 bytes, so 24 bytes from its offset may differ; every
    // other byte must match. The equal sizes checked above make comparing by index valid.
    for (size_t i = 0; i < after.size(); ++i) {
        if (i < *content.positionOffset || i >= *content.positionOffset + 24) {
            ASSERT_EQ(after[i], before[i]) << i;
        }
    }
    // Printing alone changes nothing; restore puts the file back.
    EXPECT_EQ(Tool({"set-player", worldFolder.string()}).out, "player-position: 1.5 4 -0.25\n");
    EXPECT_EQ(world::testing::ReadBytes(metadata), after);
    const ToolRun restore = Tool({"restore", worldFolder.string()});
    ASSERT_EQ(restore.code, 0) << restore.err;
    EXPECT_EQ(world::testing::ReadBytes(metadata), before);
    EXPECT_EQ(Tool({"set-player", worldFolder.string(), "1", "x", "2"}, false).code, 2);
    EXPECT_EQ(Tool({"set-player", (folder() / "nowhere").string(), "1", "2", "3"}, false).code, 1);
}

// The value of the first "key: " line at or after `from` in a tool's output.
std::string Field(const std::string& out, const std::string& key, size_t from = 0) {
    // The colon and space are part of the search, so "backup" does not match the line "backups:
    // 2". If no newline follows, substr stops at the end of the text.
    const size_t at = out.find(key + ": ", from);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 2;
    return out.substr(start, out.find('\n', start) - start);
}

// backups lists what restore chooses from: newest first, with its change, chunk count and restored state.
TEST_F(EditTool, ListsTheBackupsOfAWorldNewestFirst) {
    ToolRun run = Tool({"backups", worldFolder.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "backups: 0\n");

    run = Tool({"delete-chunks", worldFolder.string(), "7.74,7.74,64,64"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string deleted = Field(run.out, "Chunks");
    const std::string deletion = Field(run.out, "backup");
    run = Tool({"set-player", worldFolder.string(), "1.5", "4.0", "-0.25"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The newest backup is that of set-player, so this restore undoes the move and leaves the
    // deletion as it is.
    run = Tool({"restore", worldFolder.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string placing = Field(run.out, "backup");

    run = Tool({"backups", worldFolder.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Field(run.out, "backups"), "2");
    // Searching from 1 passes over the entry that starts at 0 and finds the second one, from which
    // the older backup's fields are read.
    const size_t second = run.out.find("backup: ", 1);
    ASSERT_NE(second, std::string::npos) << run.out;
    // A restored backup stays in the list, under its path with the suffix added. Moving the player
    // writes no chunk, hence "0".
    const std::vector<std::array<std::string, 4>> expected = {
        {placing + std::string(kRestoredSuffix), "set player position", "0", "yes"},
        {deletion, "delete marked chunks", deleted, "no"}};
    const std::array<size_t, 2> starts = {0, second};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Field(run.out, "backup", starts[i]), expected[i][0]) << run.out;
        EXPECT_EQ(Field(run.out, "change", starts[i]), expected[i][1]) << run.out;
        EXPECT_EQ(Field(run.out, "chunks", starts[i]), expected[i][2]) << run.out;
        EXPECT_EQ(Field(run.out, "restored", starts[i]), expected[i][3]) << run.out;
    }
    // The count above was compared with the tool's own earlier output; this rules out that both
    // were zero.
    EXPECT_NE(deleted, "0");
    const std::string newer = Field(run.out, "time"), older = Field(run.out, "time", second);
    EXPECT_TRUE(newer.ends_with(" UTC")) << newer;
    // Equal times pass, as the two backups are made moments apart.
    EXPECT_GE(newer, older);
    // The one not restored is what restore takes next.
    EXPECT_EQ(LatestBackup(backupRoot, worldFolder), std::filesystem::path(deletion));
    EXPECT_EQ(Tool({"backups"}, false).code, 2) << "WORLD is needed";
}

}  // namespace
}  // namespace voxmire::edit
