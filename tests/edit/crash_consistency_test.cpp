// voxmire-tool killed outright at many points of an inject, a delete-chunks
// and a restore on a world of 64 chunks. After every kill each chunk is its
// old or its new record, the database is whole, and the backup (or, where the
// kill came before one was made, the world itself) gives back every byte.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "edit/edit_test_world.h"
#include "edit/schematic_format.h"
#include "platform/child_process.h"
#include "platform/system_paths.h"

namespace voxmire::edit {
namespace {

using testing::EditTestWorld;
using testing::Snapshot;
using testing::WorldSnapshot;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kKillPoints = 10;

// The record the game reads for a chunk: its row, else its chunk file.
std::optional<std::vector<uint8_t>> Effective(const WorldSnapshot& world, int32_t chunkId) {
    if (const auto row = world.rows.find(chunkId); row != world.rows.end()) return row->second;
    if (const auto file = world.files.find(std::to_string(chunkId) + ".chunks"); file != world.files.end())
        return file->second;
    return std::nullopt;
}

class CrashConsistency : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld(5, 4);
        pristine = folder() / "pristine";
        fs::copy(worldFolder, pristine, fs::copy_options::recursive);
        // A pattern over the whole world: 8 x 8 chunks, 20 blocks high.
        Schematic pattern;
        pattern.size = {256, 256, 20};
        pattern.grid.resize(256 * 256 * 20);
        for (size_t i = 0; i < pattern.grid.size(); ++i) pattern.grid[i] = static_cast<uint8_t>(30 + (i / 5) % 4);
        const std::vector<uint8_t> bytes = WriteSchematicFile(world::LoadLz4(), pattern);
        schematic = folder() / "pattern.cySch";
        world::testing::WriteBytes(schematic, bytes);
        const std::string definitions = "<Blocks><Stone id=\"1\" textype=\"0\" texture0=\"s.png\"/></Blocks>";
        world::testing::WriteBytes(folder() / "demo.xml", {definitions.begin(), definitions.end()});
    }

    // The world as generated, the backups gone.
    void Reset() {
        fs::remove_all(worldFolder);
        fs::remove_all(backupRoot);
        fs::copy(pristine, worldFolder, fs::copy_options::recursive);
    }

    std::vector<std::string> Arguments(const std::string& command) const {
        std::vector<std::string> args{command, worldFolder.string()};
        // The pattern's first block is the first block of the world's first chunk.
        if (command == "inject") args.insert(args.end(), {schematic.string(), "-112", "100", "-112"});
        if (command == "delete-chunks") args.push_back("0,0,200,200");
        args.insert(args.end(), {"--backups", backupRoot.string()});
        if (command == "inject") args.insert(args.end(), {"--definitions", (folder() / "demo.xml").string()});
        return args;
    }

    // Runs the tool; with a delay, kills it then. The exit code, or -1 when killed.
    int RunTool(const std::string& command, std::optional<std::chrono::microseconds> killAfter = {}) {
        platform::ChildProcess tool(platform::ProgramFolder() / VOXMIRE_TOOL_NAME, Arguments(command), folder());
        EXPECT_TRUE(tool.started()) << tool.error();
        if (killAfter) {
            const auto deadline = Clock::now() + *killAfter;
            while (Clock::now() < deadline)
                if (tool.Wait(0).finished) return tool.Wait(0).exit_code;
            if (tool.Kill()) return -1;
        }
        return tool.Wait(120'000).exit_code;
    }

    // Runs the command whole once and returns how long it took.
    std::chrono::microseconds TimeWhole(const std::string& command) {
        const auto start = Clock::now();
        EXPECT_EQ(RunTool(command), 0) << command;
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    }

    // The check opens the database for writing first, as the game does: a
    // killed writer's journal is rolled back then, before anything is read.
    void ExpectOldOrNew(const WorldSnapshot& before, const WorldSnapshot& after) {
        EXPECT_EQ(testing::DatabaseAnswer(worldFolder, "PRAGMA integrity_check"), "ok");
        const WorldSnapshot now = Snapshot(worldFolder);
        for (const auto& [key, id] : chunkIds.ids) {
            const auto record = Effective(now, id);
            EXPECT_TRUE(record == Effective(before, id) || record == Effective(after, id)) << "chunk " << id;
        }
    }

    // Kills the command at points spread over its run, closer together near its
    // start, where a short command does all its work; checks each outcome and undoes it.
    void KillAtManyPoints(const std::string& command, const std::string& setUp) {
        const auto prepare = [&] {
            Reset();
            if (!setUp.empty()) {
                ASSERT_EQ(RunTool(setUp), 0);
            }
        };
        prepare();
        const WorldSnapshot before = Snapshot(worldFolder);
        const auto whole = TimeWhole(command);
        const WorldSnapshot after = Snapshot(worldFolder);
        ASSERT_NE(before, after);
        for (int point = 1; point <= kKillPoints; ++point) {
            SCOPED_TRACE(::testing::Message() << command << " killed at " << point << "/" << kKillPoints + 1);
            prepare();
            RunTool(command, whole * point * point / ((kKillPoints + 1) * (kKillPoints + 1)));
            ExpectOldOrNew(before, after);
            // Undo what the killed command did: its backup when it made one, else nothing changed.
            for (int undo = 0; undo < (setUp.empty() ? 1 : 2) && RunTool("restore") == 0; ++undo) {}
            EXPECT_EQ(Snapshot(worldFolder), Snapshot(pristine)) << "every byte back";
        }
    }

    fs::path pristine;
    fs::path schematic;
};

TEST_F(CrashConsistency, KilledEditsLeaveOldOrNewRecordsAndRestoreGivesBackEveryByte) {
    KillAtManyPoints("inject", "");
    KillAtManyPoints("delete-chunks", "");
    KillAtManyPoints("restore", "inject");
}

}  // namespace
}  // namespace voxmire::edit
