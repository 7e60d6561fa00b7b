// Block statistics of a whole world and of boxes, against counts made
// straight from the stored chunk records and from a capture of the same box.
#include <gtest/gtest.h>

#include "edit/block_statistics.h"
#include "edit/edit_test_world.h"
#include "edit/edit_tool_run.h"
#include "edit/schematic_capture.h"
#include "world/block_lookup.h"

namespace voxmire::edit {
namespace {

using testing::EditTestWorld;

// The expected counts come from two sources. The one made from the records leaves BlockLookup out
// altogether, while the one made from a capture goes through it, so only the former checks the
// lookup's own answers.
class BlockStatisticsTest : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld(57);
    }

    // Any message the lookup sends to the user fails the running test. The handler captures
    // nothing, so it stays valid inside the returned lookup.
    world::BlockLookup Lookup() {
        return world::BlockLookup(chunkIds, worldFolder, renderClasses, platform::DefaultLz4LibraryName(),
                                  [](const world::UserMessage& m) { ADD_FAILURE() << m.text; });
    }

    // Every stored chunk decoded and counted without block lookup.
    BlockStatistics CountedFromRecords() {
        BlockStatistics expected;
        for (const world::ChunkLocation& chunk : chunkIds.Locations()) {
            const std::vector<uint8_t> payload = Payload(chunk.chunkId);
            std::map<int32_t, int32_t> customIds;
            // Keyed by position because the type array gives only the type of a cell. Should two
            // entries share a position, the later id wins and the cell still counts once.
            for (const auto& e : world::LocatePayloadTables(payload).customBlocks)
                customIds[world::LinearBlockIndex(e.x, e.y, e.z)] = e.customBlockId;
            for (int32_t block = 0; block < world::kBlocksPerChunk; ++block) {
                const uint8_t type = payload[world::kBlockTypeArrayOffset + static_cast<size_t>(block)];
                ++expected.byType[type];
                // A custom cell without a table entry gets 0 from the map's operator[], so it is
                // counted under id 0, which the report prints as "without an id".
                if (type == world::kCustomBlockType) ++expected.byCustomId[customIds[block]];
            }
            ++expected.chunks;
            expected.blocks += world::kBlocksPerChunk;
        }
        return expected;
    }

    // A capture of the box, counted cell by cell.
    BlockStatistics CountedFromCapture(BoxCentre centre, BoxSize size) {
        world::BlockLookup lookup = Lookup();
        const Schematic s = CaptureSchematic(lookup, chunkIds, renderClasses, centre, size, {});
        BlockStatistics expected;
        for (const uint8_t type : s.grid) ++expected.byType[type];
        for (const SchematicExtra& e : s.customBlocks) ++expected.byCustomId[e.value];
        expected.blocks = static_cast<int64_t>(s.grid.size());
        return expected;
    }
};

// Leaves out chunks, which a count made from a capture does not fill in. Only the counted side is
// checked for unreadable chunks, as neither source of expected counts fills that list.
void ExpectSameCounts(const BlockStatistics& counted, const BlockStatistics& expected) {
    EXPECT_EQ(counted.byType, expected.byType);
    EXPECT_EQ(counted.byCustomId, expected.byCustomId);
    EXPECT_EQ(counted.blocks, expected.blocks);
    EXPECT_TRUE(counted.unreadableChunks.empty());
}

TEST_F(BlockStatisticsTest, TheWholeWorldCountsEveryStoredBlock) {
    world::BlockLookup lookup = Lookup();
    int64_t lastDone = 0, total = 0;
    // Each report must lie above the one before, starting above 0, and the last must equal the
    // total.
    const BlockStatistics counted = CountWorldBlocks(lookup, chunkIds, [&](int64_t done, int64_t all) {
        EXPECT_GT(done, lastDone);
        lastDone = done;
        total = all;
    });
    const BlockStatistics expected = CountedFromRecords();
    ExpectSameCounts(counted, expected);
    EXPECT_EQ(counted.chunks, static_cast<int64_t>(chunkIds.Size()));
    EXPECT_EQ(lastDone, total);
    // Without this, two empty maps would compare equal and the custom ids would go unchecked.
    EXPECT_FALSE(expected.byCustomId.empty()) << "the generated world should hold custom blocks";
}

TEST_F(BlockStatisticsTest, ABoxCountsWhatItsCaptureHolds) {
    struct Case {
        const char* what;
        BoxCentre centre;
        BoxSize size;
    };
    // The generated world of radius 2 spans scene units -40 to 40; the last box reaches past its edge.
    const Case cases[] = {
        {"one block", {0.0f, 30.0f, 0.0f}, {1, 1, 1}},
        {"across four chunks, around the surface", {-0.25f, 30.25f, 0.25f}, {40, 60, 38}},
        {"partly over chunks the world does not store", {-38.25f, 30.25f, 10.25f}, {30, 10, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world::BlockLookup lookup = Lookup();
        const BlockStatistics counted = CountBoxBlocks(lookup, chunkIds, c.centre, c.size, {});
        ExpectSameCounts(counted, CountedFromCapture(c.centre, c.size));
        // Cells outside the stored world count too, so the total is the full box: 30 x 10 x 12 =
        // 3,600 for the last case, though 11 of its 30 columns, x = -45.5 to -40.5, lie past the
        // edge.
        EXPECT_EQ(counted.blocks, c.size.cells());
    }
}

TEST(BlockStatisticsLines, NamesTypesAndCustomBlocksMostFirst) {
    // The three type counts add up to the total, 1,234,567 + 12 + 5 = 1,234,584. Ids 0 and 91 tie
    // at 1 and are expected in ascending order; types 3 and 66 have no entry in names and show
    // their number alone.
    BlockStatistics s;
    s.byType[1] = 1'234'567;
    s.byType[world::kEmptyBlockType] = 12;
    s.byType[66] = 5;
    s.byCustomId = {{0, 1}, {77, 3}, {91, 1}};
    s.blocks = 1'234'584;
    s.chunks = 1;
    s.unreadableChunks = {4, 9};
    BlockNames names;
    names.types[1] = "Stone";
    names.customBlocks[77] = "Lamp";
    EXPECT_EQ(BlockStatisticsLines(s, names),
              (std::vector<std::string>{
                  "1,234,584 blocks in 1 chunk", "  1,234,567  Stone (type 1)", "  12  (type 3)", "  5  (type 66)",
                  "Custom blocks:", "  3  Lamp (id 77)", "  1  without an id", "  1  not installed (id 91)",
                  "2 chunks could not be read whole (ids 4, 9); what did not decode counts as air."}));
}

TEST_F(BlockStatisticsTest, TheToolPrintsTheSameLinesAndRefusesBadBoxes) {
    const std::string definitions = testing::WriteToolDefinitions(folder()).string();
    const std::string world = worldFolder.string();
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"stats", world, "--definitions", definitions});
        return testing::RunToolInProcess(args);
    };
    BlockNames names;
    names.types[1] = "Stone";
    names.types[15] = "Torch";
    const auto printed = [&](const BlockStatistics& s) {
        std::string text;
        for (const std::string& line : BlockStatisticsLines(s, names)) text += line + "\n";
        return text;
    };

    const testing::ToolRun whole = run({});
    ASSERT_EQ(whole.code, 0) << whole.err;
    BlockStatistics expected = CountedFromRecords();
    EXPECT_EQ(whole.out, printed(expected));

    // Corner block (-40, 40, -2), 20 x 30 x 9: the box around (-30.25, 27.25, 1.0) in scene units.
    const testing::ToolRun box = run({"-40", "40", "-2", "20", "30", "9"});
    ASSERT_EQ(box.code, 0) << box.err;
    expected = CountedFromCapture(CentreOfCorner({-40, 40, -2}, {20, 30, 9}), {20, 30, 9});
    world::BlockLookup lookup = Lookup();
    // The printed lines include the chunk count, which the capture does not supply, so it comes
    // from CountBoxBlocks itself; for that number the test shows only that tool and library agree.
    expected.chunks =
        CountBoxBlocks(lookup, chunkIds, CentreOfCorner({-40, 40, -2}, {20, 30, 9}), {20, 30, 9}, {}).chunks;
    EXPECT_EQ(box.out, printed(expected));

    // In turn: three numbers where a box takes six, a word for a number, a box from height 799
    // that is 2 high and so reaches 800, a width of zero, and nan, which C's number parsing
    // accepts as a floating-point value.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"1", "2", "3"},
                                               {"x", "40", "0", "1", "1", "1"},
                                               {"0", "799", "0", "1", "2", "1"},
                                               {"0", "0", "0", "0", "1", "1"},
                                               {"nan", "0", "0", "1", "1", "1"}}) {
        const testing::ToolRun refused = run(bad);
        EXPECT_EQ(refused.code, 2) << bad[0] << " " << refused.err;
        EXPECT_TRUE(refused.out.empty());
    }
}

}  // namespace
}  // namespace voxmire::edit
