/*
 * Runs the tool's commands inside the test process through RunTool, with string streams in place
 * of standard output and error, and checks exit codes, reports and messages. RunCommand splits a
 * report into facts that the tests look up by key. The first test compares those facts with what
 * the world library reads from the same folder, so the two must agree on lengths, offsets and the
 * order of coordinates. The first two tests generate "Tool World" before other commands use it;
 * the help test needs an empty folder.
 */
#include "tools/tool_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "test_folder.h"
#include "tools/sha256.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/world_metadata.h"

namespace voxmire::tools {
namespace {

using namespace voxmire::world;
namespace fs = std::filesystem;

struct ToolRun {
    int code = 0;
    std::string out, err;
    // A multimap, since a chunk report prints one "rotation" or "custom-block" line per table
    // entry and the tests count them.
    std::multimap<std::string, std::string> facts;
    std::string Fact(const std::string& key) const {
        const auto found = facts.find(key);
        return found == facts.end() ? "<missing>" : found->second;
    }
};

// Splits a line at its first ": ", so a value may contain that pair itself: "source: database" has
// it at 6, giving the key "source" and the value from 8 on. A line without it fails the test and
// is left out, because npos + 2 would wrap round to 1 and give a false value.
ToolRun RunCommand(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    ToolRun run;
    run.code = RunTool(args, out, err);
    run.out = out.str();
    run.err = err.str();
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t colon = line.find(": ");
        EXPECT_NE(colon, std::string::npos) << "every line is 'key: value': " << line;
        if (colon != std::string::npos) run.facts.emplace(line.substr(0, colon), line.substr(colon + 2));
    }
    return run;
}

class VoxmireTool : public world::testing::TestFolder {
protected:
    std::string World() const { return PathToUtf8(folder() / "Tool World"); }
};

TEST_F(VoxmireTool, GeneratesListsAndDescribesAWorld) {
    const ToolRun gen =
        RunCommand({"gen-world", PathToUtf8(folder()), "--seed", "4", "--radius", "2", "--name", "Tool World"});
    ASSERT_EQ(gen.code, 0) << gen.err;
    EXPECT_EQ(gen.Fact("chunks"), "16");

    const ToolRun worlds = RunCommand({"worlds", PathToUtf8(folder())});
    EXPECT_EQ(worlds.code, 0);
    EXPECT_EQ(worlds.Fact("world"), "Tool World");
    EXPECT_EQ(worlds.Fact("worlds"), "1");

    const ToolRun info = RunCommand({"info", World()});
    EXPECT_EQ(info.code, 0);
    EXPECT_EQ(info.Fact("metadata-file"), PathToUtf8(FindWorldMetadataFile(Utf8ToPath(World()))));
    EXPECT_EQ(info.Fact("chunk-ids"), "16");
    EXPECT_EQ(info.Fact("worth-loading"), "1");
    // The offset grows with the number of chunks: 68 + 128 + 36 = 232 for the 16 here.
    EXPECT_EQ(info.Fact("player-position-offset"), std::to_string(68 + 8 * 16 + 12 * 3));
    // Positions in the order every command takes them: x, height, z (the game's X, Z, Y).
    ChunkIdMap ids;
    StartPosition start;
    ReadWorldMetadata(Utf8ToPath(World()), ids, start);
    // Parsed straight from the file to get the position as stored: it holds the height last, hence
    // the indices 0, 2, 1 below.
    const WorldMetadataContent content =
        ParseWorldMetadata(testing::ReadBytes(FindWorldMetadataFile(Utf8ToPath(World()))));
    const auto three = [](double x, double height, double z) {
        char text[128];
        std::snprintf(text, sizeof text, "%.3f %.3f %.3f", x, height, z);
        return std::string(text);
    };
    EXPECT_EQ(info.Fact("start-position"), three(start.x, start.height, start.z));
    EXPECT_EQ(info.Fact("player-position-cm"), three(content.position[0], content.position[2], content.position[1]));
    EXPECT_NE(start.height, start.z) << "a world whose height and z differ shows the order";

    // The chunk report agrees with a read through the library.
    const Lz4Library lz4 = LoadLz4();
    ChunkReader reader;
    reader.worldFolder = Utf8ToPath(World());
    reader.database = OpenChunkDatabase(reader.worldFolder);
    // Keeps the order check below from passing unrun: in a world without rotation entries its
    // block would be skipped for every chunk.
    bool rotationsSeen = false;
    for (int32_t id = 0; id < 16; ++id) {
        std::vector<uint8_t> payload;
        const ChunkReadResult read = ReadChunkRecord(reader, lz4, id, payload, CapacityRule::StoredLength);
        const PayloadTables tables = LocatePayloadTables(payload);
        const ToolRun chunk = RunCommand({"chunk", World(), std::to_string(id)});
        ASSERT_EQ(chunk.code, 0) << chunk.err;
        EXPECT_EQ(chunk.Fact("source"), read.source == RecordSource::Database ? "database" : "chunk-file");
        // The reader is reused for each chunk and `compressed` holds the record read last, so this
        // length belongs to the current id only until the next ReadChunkRecord.
        EXPECT_EQ(chunk.Fact("record-length"), std::to_string(reader.compressed.size()));
        EXPECT_EQ(chunk.Fact("payload-length"), std::to_string(payload.size()));
        EXPECT_EQ(chunk.Fact("custom-table-offset"), std::to_string(tables.customBlockCountOffset));
        EXPECT_EQ(chunk.Fact("highest"), std::to_string(tables.highest));
        EXPECT_EQ(chunk.facts.count("rotation"), tables.rotations.size());
        EXPECT_EQ(chunk.facts.count("custom-block"), tables.customBlocks.size());
        // Places as x, height, z: the payload's x, then its z (the height), then its y.
        if (!tables.rotations.empty()) {
            const RotationEntry& first = tables.rotations[0];
            rotationsSeen = true;
            EXPECT_EQ(chunk.facts.find("rotation")->second, std::to_string(first.x) + "," + std::to_string(first.z) +
                                                                "," + std::to_string(first.y) + " " +
                                                                std::to_string(first.rotation));
        }
        EXPECT_EQ(chunk.Fact("block-types-sha256"),
                  Sha256Hex(std::span<const uint8_t>(payload).subspan(kBlockTypeArrayOffset, 819'200)));
    }
    EXPECT_TRUE(rotationsSeen) << "the world's torches show the order of a place";
}

TEST_F(VoxmireTool, ReportsFailuresWithExitCodesAndNamesTheArgument) {
    // Several cases below need this world: the one that must find it existing, and the chunk
    // commands that must get as far as looking for a chunk or loading LZ4.
    ASSERT_EQ(RunCommand({"gen-world", PathToUtf8(folder()), "--radius", "1", "--name", "Tool World"}).code, 0);
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string error;  // part of the message on standard error
    };
    const std::string dir = PathToUtf8(folder());
    // Exit code 2 goes with a command line that is wrong in itself, 1 with a well-formed one that
    // fails at its work. "-1" and "65" lie one step outside their ranges; both are whole numbers,
    // so they must get the range message and not the one "abc" gets.
    const Case cases[] = {
        {{}, 2, "commands:"},
        {{"unknown"}, 2, "unknown command \"unknown\""},
        {{"chunk", World(), "seven"}, 2, "ID needs a whole number, not \"seven\""},
        {{"chunk", World()}, 2, "missing ID"},
        {{"gen-world", dir, "--radius"}, 2, "--radius needs a value"},
        {{"gen-world", dir, "--seed", "abc"}, 2, "--seed needs a whole number, not \"abc\""},
        {{"gen-world", dir, "--seed", "-1"}, 2, "--seed must be 0 to 4294967295, not -1"},
        {{"gen-world", dir, "--radius", "65"}, 2, "--radius must be 1 to 64, not 65"},
        {{"gen-world", dir, "--file-every", "1.5"}, 2, "--file-every needs a whole number, not \"1.5\""},
        {{"gen-world", dir, "--name", "../elsewhere"}, 2, "--name needs a folder name without slashes"},
        {{"gen-world", dir, "--colour", "red"}, 2, "unknown option \"--colour\""},
        {{"gen-world", dir, "extra"}, 2, "unexpected argument \"extra\""},
        {{"gen-world", dir, "--radius", "1", "--name", "Tool World"}, 1, "exists already"},
        {{"chunk", World(), "4000"}, 1, ""},  // no such chunk
        {{"chunk", World(), "0", "--lz4", "libvoxmire-no-such-lz4.so"}, 1, "LZ4 library could not be loaded"},
        {{"info", PathToUtf8(folder() / "missing")}, 1, ""},
        {{"worlds", PathToUtf8(folder() / "missing")}, 1, "no such folder"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunCommand(c.args);
        // The label joins the command and the third argument, as the second is often just the
        // folder: "chunk seven" for the third case. The size check covers shorter argument lists.
        SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args[0] + (c.args.size() > 2 ? " " + c.args[2] : ""));
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }

    // A chunk file that is a folder: the chunk is unreadable, and the report says why.
    std::filesystem::create_directories(ChunkFilePath(Utf8ToPath(World()), 4001));
    const ToolRun unreadable = RunCommand({"chunk", World(), "4001"});
    EXPECT_EQ(unreadable.code, 1);
    EXPECT_EQ(unreadable.Fact("source"), "unreadable");
    EXPECT_NE(unreadable.Fact("problem").find("4001.chunks"), std::string::npos) << unreadable.Fact("problem");
    // The "../elsewhere" case would have written beside the test folder, where TearDown does not
    // reach.
    EXPECT_FALSE(fs::exists(folder() / ".." / "elsewhere"));
}

TEST_F(VoxmireTool, HelpDescribesEveryCommandAndChangesNothing) {
    std::ostringstream out, err;
    ASSERT_EQ(RunTool({"--help"}, out, err), 0);
    // Run inside the empty test folder: a command that took "--help" for a folder would make it here.
    const fs::path before = fs::current_path();
    // The working directory belongs to the whole process. Use only EXPECT checks until it is
    // restored: a failing ASSERT would leave the test early, with the process still inside a
    // folder that TearDown deletes.
    fs::current_path(folder());
    for (const ToolCommand& command : ToolCommands()) {
        EXPECT_NE(out.str().find(std::string(command.name)), std::string::npos) << command.name;
        EXPECT_NE(out.str().find(std::string(command.summary)), std::string::npos) << command.name;
        // Both argument lists write into the same two streams, so the exit code is checked for
        // each call but the text for the two together.
        std::ostringstream commandOut, commandErr;
        // --help anywhere after the command: help, exit 0, no folder named "--help".
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{std::string(command.name), "--help"},
              std::vector<std::string>{std::string(command.name), "x", "--help"}}) {
            EXPECT_EQ(RunTool(args, commandOut, commandErr), 0) << command.name;
        }
        EXPECT_NE(commandOut.str().find("usage: voxmire-tool " + std::string(command.name)), std::string::npos);
        EXPECT_NE(commandOut.str().find(std::string(command.help)), std::string::npos);
        EXPECT_TRUE(commandErr.str().empty()) << commandErr.str();
    }
    fs::current_path(before);
    EXPECT_TRUE(fs::is_empty(folder())) << "help made no folder";
}

}  // namespace
}  // namespace voxmire::tools
