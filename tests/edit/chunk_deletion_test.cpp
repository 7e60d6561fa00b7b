// Marked and unmarked chunk deletion on a generated world: what is deleted,
// what is kept, and that a restore brings every record back.
#include "edit/chunk_deletion.h"

#include <gtest/gtest.h>

#include "edit/chunk_backup.h"
#include "edit/edit_test_world.h"

namespace voxmire::edit {
namespace {

using testing::EditTestWorld;
using testing::Snapshot;
using testing::WorldSnapshot;

// Areas are turned into sets of chunk ids, those chunks are deleted, and the world is compared
// with its state before and after a restore. MarkedChunks and UnmarkedChunks split the known
// chunks into two maps, and Ids flattens a map into a list that is ascending because the map is
// sorted by id. DeleteChunks takes such a list and returns a backup folder, which RestoreBackup
// needs to bring the records back. The parser for an area's text form is checked on its own at the
// end.
std::vector<int32_t> Ids(const std::map<int32_t, world::ChunkLocation>& chunks) {
    std::vector<int32_t> ids;
    for (const auto& [id, chunk] : chunks) ids.push_back(id);
    return ids;
}

class ChunkDeletionTest : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld();
    }
    // A one-chunk area as the marker snaps it: centred a quarter unit off the chunk's middle.
    static MarkedArea OnChunk(int32_t cornerX, int32_t cornerZ, int32_t sizeX = 32, int32_t sizeZ = 32) {
        // Half a chunk is 8 units, and each block beyond 32 moves the centre by a quarter unit.
        // Corner -8 with size 32 gives -0.26; with size 64 it gives 7.74.
        return {static_cast<float>(cornerX + 8) - 0.26f + (sizeX - 32) / 4.0f,
                static_cast<float>(cornerZ + 8) - 0.26f + (sizeZ - 32) / 4.0f, sizeX, sizeZ};
    }
    int32_t IdAt(int32_t cornerX, int32_t cornerZ) { return world::LookUpChunkId(chunkIds, cornerX, cornerZ); }
};

TEST_F(ChunkDeletionTest, AreasMarkTheChunksTheyCover) {
    // The chunk starting at -8, -8 and its next neighbours along x and z, one chunk width of 16
    // units away.
    const int32_t a = IdAt(-8, -8), b = IdAt(8, -8), c = IdAt(-8, 8);
    ASSERT_GE(a, 0);
    struct Case {
        const char* name;
        std::vector<MarkedArea> areas;
        std::vector<int32_t> marked;
    };
    const Case cases[] = {
        {"no areas", {}, {}},
        {"one chunk", {OnChunk(-8, -8)}, {a}},
        {"two overlapping areas count once", {OnChunk(-8, -8), OnChunk(-8, -8)}, {a}},
        {"64 x 32 marks two along x", {OnChunk(-8, -8, 64, 32)}, {a, b}},
        {"32 x 64 marks two along z", {OnChunk(-8, -8, 32, 64)}, {a, c}},
        {"outside the world marks nothing", {OnChunk(1600, 1600)}, {}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> expected = c.marked;
        // Ids returns ascending ids, while the cases list chunks by position, whose ids need not
        // ascend.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Ids(MarkedChunks(chunkIds, c.areas)), expected) << c.name;
        const auto unmarked = UnmarkedChunks(chunkIds, c.areas);
        // Together with the check below, this shows that each chunk falls on exactly one side,
        // even when areas overlap or lie outside the world.
        EXPECT_EQ(unmarked.size() + expected.size(), chunkIds.ids.size()) << c.name;
        for (const int32_t id : expected) EXPECT_FALSE(unmarked.contains(id)) << c.name;
    }
}

TEST_F(ChunkDeletionTest, DeletesOnlyTheGivenChunksAndRestoreBringsThemBack) {
    const WorldSnapshot original = Snapshot(worldFolder);
    // 64 x 64 blocks from this corner cover two by two chunks.
    const std::vector<MarkedArea> areas{OnChunk(-8, -8, 64, 64)};
    // The second round can reuse the same ids because the first ends with the world fully
    // restored.
    for (const bool unmarked : {false, true}) {
        SCOPED_TRACE(unmarked ? "unmarked" : "marked");
        const auto chunks = unmarked ? UnmarkedChunks(chunkIds, areas) : MarkedChunks(chunkIds, areas);
        const std::vector<int32_t> ids = Ids(chunks);
        // An empty list would delete nothing and let the checks below pass for no reason.
        ASSERT_FALSE(ids.empty());
        const DeletionResult result = DeleteChunks(worldFolder, backupRoot, "delete", ids, {});
        ASSERT_TRUE(result.error.empty()) << result.error;

        const WorldSnapshot after = Snapshot(worldFolder);
        for (const auto& [id, bytes] : original.rows) {
            const bool deleted = std::find(ids.begin(), ids.end(), id) != ids.end();
            EXPECT_EQ(after.rows.contains(id), !deleted) << "row " << id;
            // A kept row must also hold its old bytes; at() is reached only for rows that should
            // still be there.
            if (!deleted) {
                EXPECT_EQ(after.rows.at(id), bytes) << "row " << id;
            }
        }
        for (const auto& [name, bytes] : original.files) {
            const bool chunkFile = name.ends_with(".chunks");
            // stoi reads the leading number, so "12.chunks" gives 12. The suffix test must come
            // first, because stoi throws on a name that starts with no number.
            const bool deleted = chunkFile && std::find(ids.begin(), ids.end(), std::stoi(name)) != ids.end();
            EXPECT_EQ(after.files.contains(name), !deleted) << name;
        }
        const RestoreResult restored = RestoreBackup(result.backupFolder, worldFolder, {});
        ASSERT_TRUE(restored.error.empty()) << restored.error;
        EXPECT_EQ(Snapshot(worldFolder), original);
    }
}

TEST_F(ChunkDeletionTest, NothingIsDeletedWithoutABackup) {
    const WorldSnapshot original = Snapshot(worldFolder);
    world::testing::WriteBytes(backupRoot, {0});  // a file where the backups should go
    const DeletionResult result = DeleteChunks(worldFolder, backupRoot, "delete", std::vector<int32_t>{0, 1, 2}, {});
    // The user must be told that nothing was lost, so the wording is part of the check.
    EXPECT_NE(result.error.find("Nothing was deleted"), std::string::npos);
    EXPECT_EQ(Snapshot(worldFolder), original);
}

TEST(MarkedAreaText, IsFourNumbersWithWholeSizes) {
    const auto area = ParseMarkedArea("-0.26,15.74,64,32");
    ASSERT_TRUE(area);
    // -0.26 has no exact float form, so the comparison allows for rounding.
    EXPECT_FLOAT_EQ(area->x, -0.26f);
    EXPECT_EQ(area->sizeX, 64);
    // Covers too few and too many fields, text, and sizes that are zero, negative or fractional.
    // "nan" has its own case because common float parsers accept it as a number.
    for (const char* bad :
         {"", "1,2,3", "1,2,3,4,5", "a,2,32,32", "1,2,0,32", "1,2,32.5,32", "1,2,-32,32", "nan,1,2,3"})
        EXPECT_FALSE(ParseMarkedArea(bad)) << bad;
}

}  // namespace
}  // namespace voxmire::edit
