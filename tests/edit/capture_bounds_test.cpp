// Capture where the world holds nothing or cannot be read: air for chunks
// never stored, unreadable chunks counted and named.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "edit/capture_bounds_fixture.h"
#include "edit/schematic_capture.h"
#include "edit/schematic_format.h"
#include "tools/tool_commands.h"
#include "world/block_lookup.h"

namespace voxmire::edit {
namespace {

namespace fs = std::filesystem;
using testing::CaptureBounds;
using testing::ToolRun;

TEST_F(CaptureBounds, CellsOfChunksTheWorldDoesNotStoreAreAir) {
    // The generated world's chunks end at x = 39.5; the box reaches 8 columns beyond.
    const BoxSize size{16, 6, 4};
    // Sixteen columns half a unit apart run from x = 36 to 43.5, with the centre at 39.75. The
    // eight up to 39.5 are stored and the eight from 40 on are not.
    const BoxCentre centre{36.0f + 7.5f / 2, 62.25f, 0.75f};
    world::BlockLookup lookup(chunkIds, worldFolder, renderClasses, platform::DefaultLz4LibraryName(),
                              [](const world::UserMessage& m) { ADD_FAILURE() << m.text; });
    const Schematic schematic = CaptureSchematic(lookup, chunkIds, renderClasses, centre, size, {});
    const EditBox box = MakeEditBox(centre, size);
    // A second lookup, so that the single-block reads leave the unreadable list of the first one
    // untouched.
    world::BlockLookup reference(chunkIds, worldFolder, renderClasses, platform::DefaultLz4LibraryName(), {});
    int stored = 0, outside = 0;
    for (int32_t xi = 0; xi < size.x; ++xi)
        for (int32_t zi = 0; zi < size.z; ++zi)
            for (int32_t hi = 0; hi < size.height; ++hi) {
                const float x = box.x0 + xi / 2.0f, z = box.z0 + zi / 2.0f, h = box.h0 + hi / 2.0f;
                const bool inWorld = world::LocateChunk(chunkIds, x, z).chunkId != -1;
                const uint8_t expected = inWorld ? reference.BlockAt(x, h, z).type : world::kEmptyBlockType;
                // Air inside the world is not counted, so the check after the loops proves that
                // real terrain was compared.
                stored += inWorld && expected != world::kEmptyBlockType;
                outside += !inWorld;
                // Stops at the first wrong cell instead of listing up to 16 x 6 x 4 = 384 of them.
                ASSERT_EQ(schematic.grid[schematic.Index(xi, zi, hi)], expected) << xi << " " << zi << " " << hi;
            }
    EXPECT_GT(stored, 0) << "the box reaches into the stored terrain too";
    EXPECT_GT(outside, 0) << "and beyond it";
    EXPECT_EQ(reference.BlockAt(44.0f, 62.0f, 0.0f).type, world::kEmptyBlockType) << "a single block there is air too";
    // A chunk that was never stored is not a read failure and must stay off this list.
    EXPECT_TRUE(lookup.unreadableChunks().empty());
}

// Each way of damage fits one form of storage, so chunkFile must agree with what apply expects:
// one rewrites a row, the other replaces a file.
struct Damage {
    const char* name;
    bool chunkFile;  // the damaged chunk is stored as a chunk file, else as a row
    void (*apply)(const fs::path& worldFolder, int32_t chunkId);
};

// The record's block cut in half, its payload length kept: it decodes part-way and fails.
void CutTheRowShort(const fs::path& worldFolder, int32_t chunkId) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((worldFolder / "chunkdata.sqlite").string().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM CHUNKDATA WHERE chunkid = ?", -1, &read, nullptr);
    sqlite3_bind_int(read, 1, chunkId);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(read, 0));
    // Copied at once, as the blob pointer is valid only until the statement is stepped again or
    // finalized.
    std::vector<uint8_t> record(blob, blob + sqlite3_column_bytes(read, 0));
    sqlite3_finalize(read);
    // For a record of 1,000 bytes this keeps the first 500 and then adds the last 4, the payload
    // length, giving 504.
    std::vector<uint8_t> damaged(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(record.size() / 2));
    damaged.insert(damaged.end(), record.end() - 4, record.end());
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db, "UPDATE CHUNKDATA SET data = ? WHERE chunkid = ?", -1, &write, nullptr);
    sqlite3_bind_blob(write, 1, damaged.data(), static_cast<int>(damaged.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(write, 2, chunkId);
    // With no transaction open, the update commits as this step completes, so connections opened
    // later read the damaged row.
    EXPECT_EQ(sqlite3_step(write), SQLITE_DONE);
    sqlite3_finalize(write);
    sqlite3_close(db);
}

void MakeTheChunkFileAFolder(const fs::path& worldFolder, int32_t chunkId) {
    const fs::path file = world::ChunkFilePath(worldFolder, chunkId);
    // The file has to go first, since a folder cannot be created under a name that a file holds.
    fs::remove(file);
    fs::create_directory(file);
}

TEST_F(CaptureBounds, UnreadableChunksAreCountedAndNamedAndNothingIsWrittenUnlessAllowed) {
    for (const Damage& damage : {Damage{"damaged row", false, CutTheRowShort},
                                 Damage{"folder as chunk file", true, MakeTheChunkFileAFolder}}) {
        const world::ChunkLocation chunk = StoredChunk(damage.chunkFile);
        damage.apply(worldFolder, chunk.chunkId);
        const fs::path out = folder() / "damaged.cySch";
        // Damage from the first turn stays in the world during the second. The count is still 1
        // because each capture covers just the chunk damaged in its own turn.
        const std::string named = "1 chunk could not be read (ids " + std::to_string(chunk.chunkId) + ")";

        ToolRun run = Tool(CaptureOfChunk(chunk, out));
        EXPECT_EQ(run.code, 1) << damage.name << "\n" << run.err;
        EXPECT_NE(run.err.find(named), std::string::npos) << damage.name << "\n" << run.err;
        EXPECT_FALSE(fs::exists(out)) << damage.name;

        std::vector<std::string> allowed = CaptureOfChunk(chunk, out);
        allowed.push_back("--allow-unreadable");
        run = Tool(allowed);
        EXPECT_EQ(run.code, 0) << damage.name << "\n" << run.err;
        EXPECT_NE(run.err.find("warning: " + named), std::string::npos) << damage.name << "\n" << run.err;
        EXPECT_TRUE(fs::is_regular_file(out)) << damage.name;
        // Removed so that the next turn's check for no output does not find this file.
        fs::remove(out);
    }
}

}  // namespace
}  // namespace voxmire::edit
