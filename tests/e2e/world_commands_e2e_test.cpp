// Marker areas, chunk deletion and the player position in the real program,
// driven by the script of an unattended run.

#include "edit/chunk_backup.h"
#include "platform/image_io.h"
#include "run_program.h"
#include "tools/world_generator.h"
#include "world/world_metadata.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace voxmire::testing {
namespace {

namespace fs = std::filesystem;

// Feeds tools::SurfaceHeight, which gives the tests the ground height under the player. It has to
// match the seed the demo world was built from, or the computed start height no longer follows the
// terrain.
constexpr uint32_t kDemoSeed = 20240611;  // the build's demo world

constexpr int kViewDistance = 12;

// Opens the database read-only, so the check can neither create nor alter it. A failed open or
// query also gives false, because stepping a null statement does not return SQLITE_ROW.
bool HasRow(const fs::path& world, int chunkId) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((world / "chunkdata.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* row = nullptr;
    sqlite3_prepare_v2(db, "SELECT 1 FROM CHUNKDATA WHERE chunkid = ?", -1, &row, nullptr);
    sqlite3_bind_int(row, 1, chunkId);
    const bool found = sqlite3_step(row) == SQLITE_ROW;
    // The statement goes first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(row);
    sqlite3_close(db);
    return found;
}

// Compares every second pixel of every second row and returns the share that differ visibly, from
// 0 to 1. An unreadable image or a size mismatch gives -1, which fails a "greater than" check.
double ChangedShare(const fs::path& a, const fs::path& b) {
    const auto first = platform::LoadImageFile(a), second = platform::LoadImageFile(b);
    if (!first || !second || first->width != second->width || first->height != second->height) return -1;
    int changed = 0, all = 0;
    for (int y = 0; y < first->height; y += 2)
        for (int x = 0; x < first->width; x += 2, ++all) {
            const uint8_t *p = first->at(x, y), *q = second->at(x, y);
            // The differences of the three channels are summed and must exceed 60, so small
            // shading changes do not count: 20 + 20 + 20 is left out, 21 + 20 + 20 is counted.
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 60;
        }
    return static_cast<double>(changed) / all;
}

// Finds a number in the stats text by plain search, so it relies on exactly one space after the
// colon. A missing name gives NaN, which fails EXPECT_NEAR.
double StatsValue(const std::string& json, const std::string& name) {
    const auto at = json.find("\"" + name + "\": ");
    // The 4 covers two quotes, the colon and the space: for camera_x the number starts 8 + 4 = 12
    // characters after the match. std::stod stops at the first character that is not part of the
    // number.
    return at == std::string::npos ? std::nan("") : std::stod(json.substr(at + name.size() + 4));
}

TEST(WorldCommandsEndToEnd, AMarkedChunkIsDeletedFromDiskAndFromTheView) {
    DemoWorldFolder f("delete", kViewDistance);
    // The player above the ground at (12, 12), looking along +x: the marker
    // area then lies on the next chunk ahead, one the loaders show at once,
    // and the camera sees its ground from above.
    const float ground = static_cast<float>(tools::SurfaceHeight(kDemoSeed, 24, 24)) / 2.0f;
    // Surface heights are in blocks, two to a unit of position, hence column 24 for position 12.0
    // and the division by 2. A surface at 40 would put the ground at 20 and the player at 26.
    ASSERT_TRUE(world::WritePlayerPosition(f.world(), 12.0, ground + 6.0, 12.0));
    // The first screenshot comes before any marking, the second 15 frames after the last menu
    // command. The "yes" is queued ahead of menu 23 in the same frame, because a dialog takes an
    // answer that is already waiting.
    WriteFileText(f.program / "delete.script",
                  "150 screenshot before.png\n"
                  "151 menu 20\n"
                  "152 key-tap RETURN\n"
                  "154 answer yes\n"
                  "154 menu 23\n"
                  "155 menu 21\n"
                  "170 screenshot after.png\n");
    const auto run = f.Run({"--script", "delete.script", "--frames", "175"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    // Dialog texts are echoed to the error output. The count of 1 also pins the marker area to a
    // single chunk, which the backup checks below depend on.
    EXPECT_NE(run.errorOutput.find("dialog: Delete ALL marked chunks: This deletes 1 chunks inside the marked areas"),
              std::string::npos)
        << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("dialog: AffectedChunk: Chunks: 1"), std::string::npos) << run.errorOutput;

    // The one chunk the area marked: backed up, then gone from the database and the folder.
    const auto backup = edit::LatestBackup(f.program / "backups", f.world());
    ASSERT_TRUE(backup);
    const edit::BackupRead read = edit::ReadBackup(*backup);
    ASSERT_TRUE(read.backup) << read.error;
    ASSERT_EQ(read.backup->records.size(), 1u);
    // The id comes from the backup instead of being fixed here, so the size check above must pass
    // before the first record is read.
    const int chunk = read.backup->records[0].chunkId;
    // A chunk may be stored as a database row, as a file of its own, or both; the backup needs at
    // least one, while the deletion has to leave neither.
    EXPECT_TRUE(read.backup->records[0].row || read.backup->records[0].file);
    EXPECT_FALSE(HasRow(f.world(), chunk));
    EXPECT_FALSE(fs::exists(f.world() / (std::to_string(chunk) + ".chunks")));
    // Its blocks left the view while the loaders kept it as loaded.
    EXPECT_GT(ChangedShare(f.program / "before.png", f.program / "after.png"), 0.02);
}

// COUNT(*) yields a row even for an empty table, so 0 means no chunks and -1 means the query
// failed.
int RowCount(const fs::path& world) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((world / "chunkdata.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM CHUNKDATA", -1, &count, nullptr);
    const int rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
    sqlite3_finalize(count);
    sqlite3_close(db);
    return rows;
}

// Follows the same marking steps as the deletion test but answers "no", then checks that the
// result dialog, the row count and the backup folder show no trace of a deletion.
TEST(WorldCommandsEndToEnd, DeletingMarkedChunksAsksFirstAndANoKeepsThem) {
    DemoWorldFolder f("delete-no", kViewDistance);
    const float ground = static_cast<float>(tools::SurfaceHeight(kDemoSeed, 24, 24)) / 2.0f;
    ASSERT_TRUE(world::WritePlayerPosition(f.world(), 12.0, ground + 6.0, 12.0));
    // Taken before the run, as the baseline for the count afterwards.
    const int rows = RowCount(f.world());
    WriteFileText(f.program / "delete.script", "30 menu 20\n31 key-tap RETURN\n33 answer no\n33 menu 23\n");
    const auto run = f.Run({"--script", "delete.script", "--frames", "40"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("dialog: Delete ALL marked chunks: This deletes 1 chunks"), std::string::npos)
        << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("AffectedChunk"), std::string::npos) << run.errorOutput;
    EXPECT_EQ(RowCount(f.world()), rows);
    EXPECT_FALSE(edit::LatestBackup(f.program / "backups", f.world()));
}

// Walks forward with W for 20 frames so that the stored position differs from the start, then
// compares the metadata file with the camera values in the run's stats.
TEST(WorldCommandsEndToEnd, SetPlayerpositionStoresTheCameraAfterAYes) {
    DemoWorldFolder f("player", kViewDistance);
    const fs::path metadata = world::FindWorldMetadataFile(f.world());
    WriteFileText(f.program / "player.script", "5 key-down W\n25 key-up W\n30 answer yes\n30 menu 11\n");
    const auto run = f.Run({"--script", "player.script", "--frames", "35", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("OK, prepare yourself to wake up in foreign lands..."), std::string::npos)
        << run.errorOutput;
    std::ifstream in(metadata, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. These bytes are also the baseline for the "no" run below.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const world::WorldMetadataContent content = world::ParseWorldMetadata(bytes);
    ASSERT_TRUE(content.positionOffset);
    const std::string stats = ReadFileText(f.program / "stats.json");
    // The file holds hundredths of a camera unit, ordered x, z, height. A camera_x of 12.5 must be
    // stored as 1250, give or take 1.
    EXPECT_NEAR(content.position[0], 100 * StatsValue(stats, "camera_x"), 1.0);
    EXPECT_NEAR(content.position[1], 100 * StatsValue(stats, "camera_z"), 1.0);
    // The camera is at eye height, kStartHeightLift above the stored player.
    EXPECT_NEAR(content.position[2], 100 * (StatsValue(stats, "camera_height") - world::kStartHeightLift), 1.0);

    // A "no" changes nothing.
    WriteFileText(f.program / "no.script", "5 key-down W\n25 key-up W\n30 answer no\n30 menu 11\n");
    // This run moves the camera again, so a store made despite the "no" would show up as changed
    // bytes.
    ASSERT_EQ(f.Run({"--script", "no.script", "--frames", "35"}).exitCode, 0);
    std::ifstream again(metadata, std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), bytes);
}

// A file that cannot be opened gives an empty vector.
std::vector<uint8_t> FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WorldCommandsEndToEnd, SetPlayerpositionTwiceInOnePlaceStoresTheSameBytesAndRestoreUndoesBoth) {
    DemoWorldFolder f("player-again", kViewDistance);
    const fs::path metadata = world::FindWorldMetadataFile(f.world());
    const std::vector<uint8_t> original = FileBytes(metadata);
    // Moved, then stored; the next run starts where it was stored and stores again without moving.
    WriteFileText(f.program / "moved.script", "5 key-down W\n25 key-up W\n30 answer yes\n30 menu 11\n");
    ASSERT_EQ(f.Run({"--script", "moved.script", "--frames", "35"}).exitCode, 0);
    const std::vector<uint8_t> moved = FileBytes(metadata);
    // Without a real change here, the final comparison with the original bytes would prove nothing
    // about restoring.
    ASSERT_NE(moved, original);
    WriteFileText(f.program / "again.script", "10 answer yes\n10 menu 11\n");
    const auto again = f.Run({"--script", "again.script", "--frames", "15"});
    ASSERT_EQ(again.exitCode, 0) << again.errorOutput;
    EXPECT_NE(again.errorOutput.find("OK, prepare yourself"), std::string::npos) << again.errorOutput;
    // Loading the position and storing it again must not drift, not even by the eye height that is
    // added to the player and taken off again.
    EXPECT_EQ(FileBytes(metadata), moved);

    // Restore last change, twice: the second setting, then the first.
    WriteFileText(f.program / "restore.script", "5 answer yes\n5 menu 25\n10 answer yes\n10 menu 25\n");
    const auto restore = f.Run({"--script", "restore.script", "--frames", "15"});
    ASSERT_EQ(restore.exitCode, 0) << restore.errorOutput;
    EXPECT_NE(restore.errorOutput.find("The player position was put back."), std::string::npos) << restore.errorOutput;
    // Both restores are needed to get here: undoing only the second setting would leave the moved
    // bytes, as both settings stored the same ones.
    EXPECT_EQ(FileBytes(metadata), original);
}

TEST(WorldCommandsEndToEnd, AnswersNoDialogTookAreNamedAtTheEndOfTheRun) {
    DemoWorldFolder f("unused-answers", kViewDistance);
    const fs::path metadata = world::FindWorldMetadataFile(f.world());
    const std::vector<uint8_t> original = FileBytes(metadata);
    // The path waits for a file dialog, so the Yes/No box gets its default and the "yes" stays queued too.
    WriteFileText(f.program / "unused.script", "10 answer /tmp/house.cySch\n12 answer yes\n12 menu 11\n");
    const auto run = f.Run({"--script", "unused.script", "--frames", "15"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    // Expects both leftovers on adjacent lines, in the order they were queued, each with the frame
    // that queued it.
    EXPECT_NE(run.errorOutput.find("voxmire: script: the answer \"/tmp/house.cySch\" queued at frame 10 was never "
                                   "used\nvoxmire: script: the answer \"yes\" queued at frame 12 was never used\n"),
              std::string::npos)
        << run.errorOutput;
    // The unanswered box must fall back to a default that stores nothing.
    EXPECT_EQ(FileBytes(metadata), original);
}

}  // namespace
}  // namespace voxmire::testing
