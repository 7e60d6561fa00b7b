// The editing commands of the real program where the world ends or cannot be
// read: a box, a placement or a player position above the world is refused
// with a message and changes nothing; a capture over a chunk that cannot be
// read is saved and says how many chunks it could not read.

#include "edit/schematic_format.h"
#include "run_program.h"
#include "world/chunk_store.h"
#include "world/world_metadata.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>

namespace voxmire::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kViewDistance = 12;
constexpr double kAboveTheWorld = 420;  // the camera starts 2 units higher still

// Every stored row and every file of the world but the database file.
std::map<std::string, std::string> Stored(const fs::path& world) {
    std::map<std::string, std::string> stored;
    for (const auto& entry : fs::directory_iterator(world))
        if (entry.path().extension() != ".sqlite")
            stored[entry.path().filename().string()] = ReadFileText(entry.path());
    sqlite3* db = nullptr;
    sqlite3_open_v2((world / "chunkdata.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(db, "SELECT chunkid, data FROM CHUNKDATA", -1, &rows, nullptr);
    while (rows && sqlite3_step(rows) == SQLITE_ROW) {
        const auto* blob = static_cast<const char*>(sqlite3_column_blob(rows, 1));
        stored["row " + std::to_string(sqlite3_column_int(rows, 0))].assign(blob, sqlite3_column_bytes(rows, 1));
    }
    sqlite3_finalize(rows);
    sqlite3_close(db);
    return stored;
}

// The chunk's row with its LZ4 block cut in half and its payload length kept, so that it decodes
// part-way and fails; false when the chunk has no row.
bool CutTheRecordShort(const fs::path& world, int chunkId) {
    sqlite3* db = nullptr;
    sqlite3_open((world / "chunkdata.sqlite").c_str(), &db);
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM CHUNKDATA WHERE chunkid = ?", -1, &read, nullptr);
    sqlite3_bind_int(read, 1, chunkId);
    std::vector<uint8_t> record;
    if (sqlite3_step(read) == SQLITE_ROW) {
        const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(read, 0));
        record.assign(blob, blob + sqlite3_column_bytes(read, 0));
    }
    sqlite3_finalize(read);
    if (record.size() > 8) {
        std::vector<uint8_t> damaged(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(record.size() / 2));
        damaged.insert(damaged.end(), record.end() - 4, record.end());
        sqlite3_stmt* write = nullptr;
        sqlite3_prepare_v2(db, "UPDATE CHUNKDATA SET data = ? WHERE chunkid = ?", -1, &write, nullptr);
        sqlite3_bind_blob(write, 1, damaged.data(), static_cast<int>(damaged.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(write, 2, chunkId);
        EXPECT_EQ(sqlite3_step(write), SQLITE_DONE);
        sqlite3_finalize(write);
    }
    sqlite3_close(db);
    return record.size() > 8;
}

struct Refused {
    const char* name;
    std::string script;   // after the camera has started above the world
    std::string message;  // the dialog line's start
};

TEST(EditLimitsEndToEnd, EditsAboveTheWorldAreRefusedAndChangeNothing) {
    // The camera's position in metres; a box by its corner block, as the status line names it.
    const std::string notInside = "height must be a finite number from 0 to 399.5, not ";
    const std::string boxNotInside = "height must be a whole number of blocks from 0 to 799, not ";
    const Refused cases[] = {
        {"player", "30 menu 11\n", "dialog: Error: The camera is not inside the world: " + notInside},
        {"capture", "30 menu 1\n32 key-tap RETURN\n",
         "dialog: Error: The box does not lie inside the world: " + boxNotInside},
        {"placement", "30 answer CUBE\n30 menu 0\n34 key-down LCONTROL\n35 key-tap S\n37 key-up LCONTROL\n",
         "dialog: Error: Nothing was changed. The box does not lie inside the world: " + boxNotInside},
    };
    for (const Refused& c : cases) {
        DemoWorldFolder f(std::string("above_") + c.name, kViewDistance);
        ASSERT_TRUE(world::WritePlayerPosition(f.world(), 12.0, kAboveTheWorld, 12.0));
        edit::Schematic cube;
        cube.size = {2, 2, 2};
        cube.grid.assign(8, 35);
        const std::vector<uint8_t> bytes = edit::WriteSchematicFile(world::LoadLz4(), cube);
        const fs::path file = f.root / "cube.cySch";
        WriteFileText(file, std::string(bytes.begin(), bytes.end()));
        const auto before = Stored(f.world());

        std::string script = c.script;
        if (const size_t at = script.find("CUBE"); at != std::string::npos) script.replace(at, 4, file.string());
        WriteFileText(f.program / "above.script", script);
        const auto run = f.Run({"--script", "above.script", "--frames", "45"});
        EXPECT_EQ(run.exitCode, 0) << c.name << "\n" << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(c.message), std::string::npos) << c.name << "\n" << run.errorOutput;
        EXPECT_EQ(Stored(f.world()), before) << c.name;
        EXPECT_FALSE(fs::exists(f.program / "backups")) << c.name << ": a refused change leaves no backup";
    }
}

TEST(EditLimitsEndToEnd, ACaptureOverAnUnreadableChunkIsSavedAndSaysSo) {
    DemoWorldFolder f("capture_unreadable", kViewDistance);
    world::ChunkIdMap ids;
    world::StartPosition start;
    world::ReadWorldMetadata(f.world(), ids, start);
    // The marker starts 6 units ahead of the camera, which looks along +x.
    const world::ChunkLocation chunk = world::LocateChunk(ids, std::ceil(start.x) + 6.0f, std::ceil(start.z));
    ASSERT_GE(chunk.chunkId, 0);
    if (!CutTheRecordShort(f.world(), chunk.chunkId)) {
        const fs::path chunkFile = world::ChunkFilePath(f.world(), chunk.chunkId);
        fs::remove(chunkFile);
        fs::create_directory(chunkFile);  // a chunk file that is not a file
    }

    const fs::path file = f.root / "cut.cySch";
    WriteFileText(f.program / "capture.script", "100 menu 1\n102 answer " + file.string() + "\n103 key-tap RETURN\n");
    const auto run = f.Run({"--script", "capture.script", "--frames", "110"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_TRUE(fs::is_regular_file(file));
    const std::string said = "chunk could not be read (ids ";
    const size_t at = run.errorOutput.find(said);
    ASSERT_NE(at, std::string::npos) << run.errorOutput;
    const std::string named = run.errorOutput.substr(at, run.errorOutput.find(')', at) - at);
    EXPECT_NE(named.find(std::to_string(chunk.chunkId)), std::string::npos) << named;
}

}  // namespace
}  // namespace voxmire::testing
