// Coordinates and sizes the world or a schematic cannot hold: every command of
// voxmire-tool refuses them, naming the argument, before it reads or writes anything.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "edit/edit_limits.h"
#include "edit/edit_test_world.h"
#include "edit/edit_tool_run.h"
#include "tools/tool_commands.h"

namespace voxmire::edit {
namespace {

using testing::EditTestWorld;
using testing::Snapshot;
using testing::WorldSnapshot;

using testing::ToolRun;

// Drives the tool with numbers at and far beyond the limits, then calls the limit functions
// directly at their exact edges. The fixture captures a real 3 x 3 x 3 schematic from a generated
// world, so the inject cases have a valid file and can fail on their coordinates alone. A refusal
// is judged by exit code and message, while state read before and after the runs shows that
// nothing was stored.
class EditLimits : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld();
        definitions = testing::WriteToolDefinitions(folder());
        schematic = (folder() / "cube.cySch").string();
        const ToolRun capture = Tool({"capture", World(), "1", "119", "1", "3", "3", "3", schematic});
        ASSERT_EQ(capture.code, 0) << capture.err;
    }
    std::string World() const { return worldFolder.string(); }
    // Options go after the positional arguments, so a case lists just what it tests. args must
    // hold at least the command name, because args[0] is read at once.
    ToolRun Tool(std::vector<std::string> args) {
        if (args[0] == "capture" || args[0] == "inject")
            args.insert(args.end(), {"--definitions", definitions.string()});
        if (args[0] != "capture" && args[0] != "set-player")
            args.insert(args.end(), {"--backups", backupRoot.string()});
        return testing::RunToolInProcess(args);
    }
    std::filesystem::path definitions;
    std::string schematic;
};

struct Refusal {
    std::vector<std::string> args;  // after the command's WORLD
    std::string message;
};

TEST_F(EditLimits, CoordinatesAndSizesOutsideTheWorldAreRefusedByName) {
    const std::string out = (folder() / "out.cySch").string();
    // Boxes (capture, inject) by their corner block, in whole blocks; positions and areas in scene units.
    const std::string acrossBlocks = "must be a whole number of blocks from -16777200 to 16777199, not ";
    // Two blocks make one scene unit, so the limits come in pairs: block 799 lies at 799 / 2 =
    // 399.5 and block 16777199 at 8388599.5.
    const std::string heightBlocks = "must be a whole number of blocks from 0 to 799, not ";
    const std::string across = "must be a finite number from -8388600 to 8388599.5, not ";
    const std::string height = "must be a finite number from 0 to 399.5, not ";
    const std::string sizes = " must be a whole number of blocks from 1 to ";
    // Some cases hold a start that is valid alone but not with its size. A box 3 blocks high may
    // start no higher than 800 - 3 = 797, so 798 is refused. Areas are given by their centre: 5
    // blocks reach 2 blocks, or 1 unit, to each side, which narrows x to -8388600 + 1 = -8388599
    // and 8388599.5 - 1 = 8388598.5.
    const std::map<std::string, std::vector<Refusal>> cases = {
        {"capture",
         {{{"nan", "1", "1", "2", "2", "2", out}, ("X " + acrossBlocks + "nan")},
          {{"1", "nan", "1", "2", "2", "2", out}, ("H " + heightBlocks + "nan")},
          {{"1", "1", "inf", "2", "2", "2", out}, ("Z " + acrossBlocks + "inf")},
          {{"-inf", "1", "1", "2", "2", "2", out}, ("X " + acrossBlocks + "-inf")},
          {{"1e30", "1", "1", "2", "2", "2", out}, ("X " + acrossBlocks + "1e+30")},
          {{"1", "800", "1", "1", "1", "1", out}, ("H " + heightBlocks + "800")},
          {{"1", "-1", "1", "1", "1", "1", out}, ("H " + heightBlocks + "-1")},
          {{"1", "0.5", "1", "1", "1", "1", out}, ("H " + heightBlocks + "0.5")},
          {{"1", "1", "16777200", "1", "1", "1", out}, ("Z " + acrossBlocks + "16777200")},
          {{"1", "1", "1", "2", "801", "2", out}, ("SH" + sizes + "800, not 801")},
          {{"1", "1", "1", "40000", "1", "1", out}, ("SX" + sizes + "32767, not 40000")},
          {{"1", "1", "1", "1.5", "1", "1", out}, ("SX" + sizes + "32767, not 1.5")},
          {{"1", "1", "1", "1", "1", "nan", out}, ("SZ" + sizes + "32767, not nan")},
          {{"1", "798", "1", "1", "3", "1", out}, "H must be from 0 to 797 for a box 3 blocks high, not 798"},
          {{"16777199", "1", "1", "3", "1", "1", out},
           "X must be from -16777200 to 16777197 for a box 3 blocks along x, not 16777199"}}},
        {"inject",
         {{{schematic, "9", "nan", "9"}, ("H " + heightBlocks + "nan")},
          {{schematic, "1e30", "120", "1"}, ("X " + acrossBlocks + "1e+30")},
          {{schematic, "1", "120", "-inf"}, ("Z " + acrossBlocks + "-inf")},
          {{schematic, "1", "-1", "1"}, ("H " + heightBlocks + "-1")},
          {{schematic, "1", "798", "1"}, "H must be from 0 to 797 for a box 3 blocks high, not 798"}}},
        {"set-player",
         {{{"nan", "1", "1"}, ("X " + across + "nan")},
          {{"1", "500", "1"}, ("H " + height + "500")},
          {{"1", "1", "-1e30"}, ("Z " + across + "-1e+30")}}},
        {"delete-chunks",
         {{{"1073741760,0,255,1"}, ("the area \"1073741760,0,255,1\": x " + across + "1073741760")},
          {{"nan,0,32,32"}, ("the area \"nan,0,32,32\": x " + across + "nan")},
          {{"0,inf,32,32"}, ("the area \"0,inf,32,32\": z " + across + "inf")},
          {{"0,0,0,32"}, "sx must be a whole number of blocks from 1 to 33554400, not 0"},
          {{"8388599,0,5,1"}, "x must be from -8388599 to 8388598.5 for a box 5 blocks along x, not 8388599"}}},
    };
    // One snapshot serves the whole table: no run may change anything, so a single comparison
    // after the loop covers them all.
    const WorldSnapshot original = Snapshot(worldFolder);
    const std::vector<uint8_t> metadata = world::testing::ReadBytes(world::FindWorldMetadataFile(worldFolder));
    for (const auto& [command, refusals] : cases) {
        for (const Refusal& refusal : refusals) {
            std::vector<std::string> args{command, World()};
            args.insert(args.end(), refusal.args.begin(), refusal.args.end());
            const ToolRun run = Tool(args);
            EXPECT_EQ(run.code, 2) << command << " " << refusal.message << "\n" << run.err;
            EXPECT_NE(run.err.find(refusal.message), std::string::npos) << command << "\n" << run.err;
        }
    }
    EXPECT_EQ(Snapshot(worldFolder), original);
    EXPECT_EQ(world::testing::ReadBytes(world::FindWorldMetadataFile(worldFolder)), metadata);
    // The capture cases share this output path, so its absence speaks for each of them.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(backupRoot)) << "a refused change leaves no backup";
}

// The grid alone would not fit a schematic: refused before a single block is read, with the size it would need.
TEST_F(EditLimits, ACaptureNoSchematicCanHoldIsRefusedWithTheSizeItNeeds) {
    const std::string out = (folder() / "huge.cySch").string();
    // Each number is allowed on its own: blocks -16381 to 16385 lie in the world, 800 is its full
    // height and 32767 the longest side. It is their product that a schematic cannot hold.
    const ToolRun run = Tool({"capture", World(), "-16381", "0", "-16381", "32767", "800", "32767", out});
    EXPECT_EQ(run.code, 2) << run.err;
    // Starts from int64_t because the product, 858941031200, does not fit 32 bits.
    const int64_t needed = int64_t{32767} * 800 * 32767 + 8;
    EXPECT_NE(run.err.find("a 32767 x 800 x 32767 box needs a schematic payload of " + std::to_string(needed) +
                           " bytes; a schematic holds at most 2113929216"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(EditLimitValues, ArePlacesAndSizesTheWorldAndTheFormatHold) {
    EXPECT_EQ(PositionProblem(-8388600, 0, 8388599.5), "");
    EXPECT_EQ(PositionProblem(0, 399.5, 0), "");
    EXPECT_NE(PositionProblem(-8388600.5, 0, 0), "");
    // The very next double above 399.5 is refused, so the limit has no tolerance.
    EXPECT_NE(PositionProblem(0, std::nextafter(399.5, 400.0), 0), "");
    // This box is given by its centre: 800 blocks counted from block 0 have their middle at 799 /
    // 4 = 199.75.
    EXPECT_EQ(SchematicBoxProblem({0, 199.75, 0, 32767, 800, 32767}), "");
    // By corner block: the world's first and last blocks, and a box one block too long.
    EXPECT_EQ(CornerBoxProblem({-16777200, 0, 16777199, 1, 800, 1}), "");
    // From 16777199 - 32766, a box of 32767 blocks ends exactly on block 16777199; starting one
    // block later it would end on 16777200, outside the world.
    EXPECT_EQ(CornerBoxProblem({16777199 - 32766, 799, -16777200, 32767, 1, 32767}), "");
    EXPECT_NE(CornerBoxProblem({16777199 - 32765, 799, -16777200, 32767, 1, 32767}), "");
    EXPECT_EQ(CornerProblem(-16777200, 799, 16777199), "");
    EXPECT_NE(CornerProblem(0, 800, 0), "");
    // The whole width of the world around its middle.
    EXPECT_EQ(MarkedAreaProblem(-0.25, 0, 33554400, 1, {"x", "", "z", "sx", "", "sz"}), "");
    // 1290 x 800 x 2048 cells take 2113536000 bytes, within the 2113929216 a schematic holds; one
    // more block along x adds 1638400 and goes over.
    EXPECT_EQ(CaptureSizeProblem({1290, 800, 2048}), "");
    EXPECT_NE(CaptureSizeProblem({1291, 800, 2048}), "");
    EXPECT_EQ(ShownNumber(std::numeric_limits<double>::quiet_NaN()), "nan");
    EXPECT_EQ(ShownNumber(-0.25), "-0.25");
    // Every block of the extent is a float position exactly, and its chunk corner is the extent's own.
    EXPECT_EQ(static_cast<double>(static_cast<float>(world::kHighestBlockPosition)), world::kHighestBlockPosition);
    // Floats between 2^22 and 2^23 are 0.5 apart, exactly one block, so 8388599.5 needs no
    // rounding. Rounded up it would be 8388600, past the end of the extent.
    EXPECT_EQ(world::ChunkCornerOf(static_cast<float>(world::kHighestBlockPosition)), world::kHighestChunkCorner);
    EXPECT_EQ(world::ChunkCornerOf(static_cast<float>(world::kLowestBlockPosition)), world::kLowestChunkCorner);
}

}  // namespace
}  // namespace voxmire::edit
