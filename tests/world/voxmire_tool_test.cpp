#include "tools/tool_commands.h"

#include <gtest/gtest.h>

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

struct ToolRun {
    int code = 0;
    std::string out, err;
    std::multimap<std::string, std::string> facts;
    std::string Fact(const std::string& key) const {
        const auto found = facts.find(key);
        return found == facts.end() ? "<missing>" : found->second;
    }
};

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
    const ToolRun gen = RunCommand({"gen-world", PathToUtf8(folder()), "--seed", "4", "--radius", "2", "--name", "Tool World"});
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
    EXPECT_EQ(info.Fact("player-position-offset"), std::to_string(68 + 8 * 16 + 12 * 3));

    // The chunk report agrees with a read through the library.
    const Lz4Library lz4 = LoadLz4();
    ChunkReader reader;
    reader.worldFolder = Utf8ToPath(World());
    reader.database = OpenChunkDatabase(reader.worldFolder);
    for (int32_t id = 0; id < 16; ++id) {
        std::vector<uint8_t> payload;
        const ChunkReadResult read = ReadChunkRecord(reader, lz4, id, payload, CapacityRule::StoredLength);
        const PayloadTables tables = LocatePayloadTables(payload);
        const ToolRun chunk = RunCommand({"chunk", World(), std::to_string(id)});
        ASSERT_EQ(chunk.code, 0) << chunk.err;
        EXPECT_EQ(chunk.Fact("source"), read.source == RecordSource::Database ? "database" : "chunk-file");
        EXPECT_EQ(chunk.Fact("record-length"), std::to_string(reader.compressed.size()));
        EXPECT_EQ(chunk.Fact("payload-length"), std::to_string(payload.size()));
        EXPECT_EQ(chunk.Fact("custom-table-offset"), std::to_string(tables.customBlockCountOffset));
        EXPECT_EQ(chunk.Fact("highest"), std::to_string(tables.highest));
        EXPECT_EQ(chunk.facts.count("rotation"), tables.rotations.size());
        EXPECT_EQ(chunk.facts.count("custom-block"), tables.customBlocks.size());
        EXPECT_EQ(chunk.Fact("block-types-sha256"),
                  Sha256Hex(std::span<const uint8_t>(payload).subspan(kBlockTypeArrayOffset, 819'200)));
    }
}

TEST_F(VoxmireTool, ReportsFailuresWithExitCodes) {
    ASSERT_EQ(RunCommand({"gen-world", PathToUtf8(folder()), "--radius", "1", "--name", "Tool World"}).code, 0);
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {
        {{}, 2},
        {{"unknown"}, 2},
        {{"chunk", World(), "seven"}, 2},
        {{"gen-world", PathToUtf8(folder()), "--radius"}, 2},
        {{"gen-world", PathToUtf8(folder()), "--radius", "1", "--name", "Tool World"}, 1},  // exists
        {{"chunk", World(), "4000"}, 1},                                                    // no such chunk
        {{"chunk", World(), "0", "--lz4", "libvoxmire-no-such-lz4.so"}, 1},
        {{"info", PathToUtf8(folder() / "missing")}, 1},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunCommand(c.args);
        EXPECT_EQ(run.code, c.code) << (c.args.empty() ? "" : c.args[0]) << " " << run.err;
    }

    // A chunk file that is a folder: the chunk is unreadable, and the report says why.
    std::filesystem::create_directories(ChunkFilePath(Utf8ToPath(World()), 4001));
    const ToolRun unreadable = RunCommand({"chunk", World(), "4001"});
    EXPECT_EQ(unreadable.code, 1);
    EXPECT_EQ(unreadable.Fact("source"), "unreadable");
    EXPECT_NE(unreadable.Fact("problem").find("4001.chunks"), std::string::npos) << unreadable.Fact("problem");
}

}  // namespace
}  // namespace voxmire::tools
