// Edits while another program holds the world database, as the game does while
// it saves, and on damaged databases: an edit changes everything it should or
// nothing at all, and no backup calls a row absent that the database did not
// answer for.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "edit/chunk_backup.h"
#include "edit/chunk_deletion.h"
#include "edit/edit_test_world.h"
#include "edit/schematic_injection.h"
#include "support/unremovable_file.h"
#include "tools/tool_commands.h"

namespace voxmire::edit {
namespace {

using namespace std::chrono_literals;
using testing::EditTestWorld;
using testing::Snapshot;
using testing::WorldSnapshot;
namespace fs = std::filesystem;

// A second connection to the world database that holds a write transaction,
// until it is released or, with ReleaseAfter, until a time has passed.
class LockHolder {
public:
    LockHolder(const fs::path& database, const char* begin) {
        EXPECT_EQ(sqlite3_open_v2(database.string().c_str(), &connection_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(connection_, begin, nullptr, nullptr, nullptr), SQLITE_OK) << begin;
        // A write of its own, as the game's save makes.
        EXPECT_EQ(sqlite3_exec(connection_, "CREATE TABLE HeldByTest (x)", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ~LockHolder() {
        if (releaser_.joinable()) releaser_.join();
        Release();
        sqlite3_close(connection_);
    }
    void ReleaseAfter(std::chrono::milliseconds delay) {
        releaser_ = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            Release();
        });
    }

private:
    void Release() {
        if (!released_.exchange(true)) sqlite3_exec(connection_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    sqlite3* connection_ = nullptr;
    std::atomic<bool> released_{false};
    std::thread releaser_;
};

enum class Change { Inject, Delete, Restore };

const char* Name(Change change) {
    switch (change) {
        case Change::Inject: return "inject";
        case Change::Delete: return "delete";
        case Change::Restore: return "restore";
    }
    return "";
}

class BusyWorld : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld();
    }

    WorldAccess Access(world::BusyWait wait) {
        return {chunkIds, worldFolder, renderClasses, platform::DefaultLz4LibraryName(), backupRoot, std::move(wait)};
    }

    // A box of 40 x 6 x 40 blocks across four chunks, of a block the generator never makes.
    Schematic StoneBox() const {
        Schematic stone;
        stone.size = {40, 40, 6};
        stone.grid.assign(40 * 40 * 6, 35);
        return stone;
    }
    static constexpr BoxCentre kBoxCentre{0.25f, 61.25f, 0.25f};

    // The ids of the chunks the deletion removes: all chunks but one.
    std::vector<int32_t> SomeChunks() const {
        std::vector<int32_t> ids;
        for (const auto& [key, id] : chunkIds.ids) ids.push_back(id);
        ids.pop_back();
        return ids;
    }

    // Runs the change; empty when it was made, else why not.
    std::string Run(Change change, const world::BusyWait& wait) {
        switch (change) {
            case Change::Inject: {
                const InjectionResult result = InjectSchematic(Access(wait), StoneBox(), kBoxCentre, "stone", {});
                return result.complete() ? std::string() : result.refusal + result.commitError;
            }
            case Change::Delete: {
                const DeletionResult result = DeleteChunks(worldFolder, backupRoot, "delete", SomeChunks(), wait);
                EXPECT_TRUE(result.kept.empty());
                return result.error;
            }
            case Change::Restore: {
                const auto latest = LatestBackup(backupRoot, worldFolder);
                if (!latest) return "no backup";
                return RestoreBackup(*latest, worldFolder, wait).error;
            }
        }
        return "unknown change";
    }

    size_t BackupCount() const {
        std::error_code error;
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(backupRoot / worldFolder.filename(), error)) {
            (void)entry;
            ++count;
        }
        return count;
    }

    fs::path Database() const { return worldFolder / "chunkdata.sqlite"; }
};

struct LockCase {
    Change change;
    const char* begin;
    bool releasedInTime;
};

TEST_F(BusyWorld, AnEditWaitsForTheLockThenChangesAllOrNothing) {
    const WorldSnapshot original = Snapshot(worldFolder);
    const LockCase cases[] = {
        {Change::Inject, "BEGIN IMMEDIATE", false},  {Change::Inject, "BEGIN EXCLUSIVE", false},
        {Change::Delete, "BEGIN IMMEDIATE", false},  {Change::Delete, "BEGIN EXCLUSIVE", false},
        {Change::Restore, "BEGIN IMMEDIATE", false}, {Change::Restore, "BEGIN EXCLUSIVE", false},
        {Change::Inject, "BEGIN IMMEDIATE", true},   {Change::Inject, "BEGIN EXCLUSIVE", true},
        {Change::Delete, "BEGIN IMMEDIATE", true},   {Change::Delete, "BEGIN EXCLUSIVE", true},
        {Change::Restore, "BEGIN IMMEDIATE", true},  {Change::Restore, "BEGIN EXCLUSIVE", true},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << Name(c.change) << " under " << c.begin
                                          << (c.releasedInTime ? ", released in time" : ", held too long"));
        // A restore needs a change to undo, made while the world is free.
        if (c.change == Change::Restore) {
            ASSERT_EQ(Run(Change::Inject, {}), "");
        }
        const WorldSnapshot before = Snapshot(worldFolder);
        const size_t backups = BackupCount();
        int reports = 0;
        world::BusyWait wait;
        wait.limit = c.releasedInTime ? 60s : 300ms;
        wait.waiting = [&](std::chrono::milliseconds, std::chrono::milliseconds) { ++reports; };
        std::string error;
        {
            LockHolder game(Database(), c.begin);
            if (c.releasedInTime) game.ReleaseAfter(1500ms);
            error = Run(c.change, wait);
        }
        if (!c.releasedInTime) {
            EXPECT_EQ(error, world::kWorldInUseText);
            EXPECT_EQ(Snapshot(worldFolder), before);
            EXPECT_EQ(BackupCount(), backups) << "a refused change keeps no backup";
            if (c.change == Change::Restore) {
                ASSERT_EQ(Run(Change::Restore, {}), "");
            }
        } else {
            EXPECT_EQ(error, "");
            EXPECT_GE(reports, 1) << "the wait is reported";
            if (c.change != Change::Restore) {
                EXPECT_NE(Snapshot(worldFolder), before);
                ASSERT_EQ(Run(Change::Restore, {}), "");
            }
        }
        EXPECT_EQ(Snapshot(worldFolder), original) << "the restore gives back every byte";
    }
}

TEST_F(BusyWorld, ToolRefusesAndCountsNoChunkThatIsStillThere) {
    const WorldSnapshot original = Snapshot(worldFolder);
    std::ostringstream out, err;
    int code = 0;
    {
        LockHolder game(Database(), "BEGIN EXCLUSIVE");
        code = tools::RunTool(
            {"delete-chunks", worldFolder.string(), "0,0,64,64", "--backups", backupRoot.string(), "--wait", "0"}, out,
            err);
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_NE(err.str().find(world::kWorldInUseText), std::string::npos) << err.str();
    EXPECT_EQ(Snapshot(worldFolder), original);
    EXPECT_FALSE(LatestBackup(backupRoot, worldFolder));
}

// A database that cannot be read is never taken for a world without rows.
TEST_F(BusyWorld, DamagedDatabasesAreRefusedBeforeAnythingIsWritten) {
    struct Damage {
        const char* name;
        void (*apply)(const fs::path& database);
    };
    const Damage damages[] = {
        {"not a database",
         [](const fs::path& database) { world::testing::WriteBytes(database, std::vector<uint8_t>(4096, 0x5a)); }},
        {"CHUNKDATA renamed",
         [](const fs::path& database) {
             sqlite3* db = nullptr;
             sqlite3_open(database.string().c_str(), &db);
             EXPECT_EQ(sqlite3_exec(db, "ALTER TABLE CHUNKDATA RENAME TO Elsewhere", nullptr, nullptr, nullptr),
                       SQLITE_OK);
             sqlite3_close(db);
         }},
    };
    const std::vector<uint8_t> intact = world::testing::ReadBytes(Database());
    for (const Damage& damage : damages) {
        for (const Change change : {Change::Inject, Change::Delete}) {
            SCOPED_TRACE(::testing::Message() << damage.name << ", " << Name(change));
            world::testing::WriteBytes(Database(), intact);
            damage.apply(Database());
            const std::vector<uint8_t> damaged = world::testing::ReadBytes(Database());
            const WorldSnapshot before = Snapshot(worldFolder);
            EXPECT_NE(Run(change, {}), "");
            EXPECT_EQ(world::testing::ReadBytes(Database()), damaged);
            EXPECT_EQ(Snapshot(worldFolder), before);
            EXPECT_FALSE(LatestBackup(backupRoot, worldFolder));
        }
    }
}

// Only a world without a database, or with one that holds no table at all,
// is a world whose chunks are all chunk files.
TEST_F(BusyWorld, AnEditOpensTheWorldAsItsDatabaseAllows) {
    struct Case {
        const char* name;
        std::optional<std::vector<uint8_t>> database;  // nothing: no database file
        world::EditRefusal refusal;
        bool rows;
    };
    const std::vector<uint8_t> intact = world::testing::ReadBytes(Database());
    const Case cases[] = {
        {"the game's database", intact, world::EditRefusal::None, true},
        {"no database", std::nullopt, world::EditRefusal::None, false},
        {"an empty database", std::vector<uint8_t>{}, world::EditRefusal::None, false},
        {"not a database", std::vector<uint8_t>(4096, 0x5a), world::EditRefusal::Unreadable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Database());
        if (c.database) world::testing::WriteBytes(Database(), *c.database);
        world::EditTransaction edit = world::EditTransaction::Begin(worldFolder, {});
        EXPECT_EQ(edit.refusal(), c.refusal) << edit.error();
        EXPECT_EQ(edit.ok() && edit.database().open(), c.rows);
        std::string error;
        EXPECT_EQ(edit.Commit(error), c.refusal == world::EditRefusal::None) << error;
    }
}

// Backups of older versions could call every row absent when the database was
// busy; restoring one would delete the rows. No edit adds rows, so such a
// backup is refused.
TEST_F(BusyWorld, RestoreRefusesABackupThatCallsExistingRowsAbsent) {
    const WorldSnapshot original = Snapshot(worldFolder);
    ASSERT_EQ(Run(Change::Delete, {}), "");
    ASSERT_EQ(Run(Change::Restore, {}), "");
    ASSERT_EQ(Snapshot(worldFolder), original);
    // Rewrite the (restored) backup as one made from a busy database: rows absent, files kept.
    fs::path folder;
    for (const auto& entry : fs::directory_iterator(backupRoot / worldFolder.filename())) folder = entry.path();
    const BackupRead read = ReadBackup(folder);
    ASSERT_TRUE(read.backup) << read.error;
    std::string manifest = "Voxmire chunk backup 1\nworld " + read.backup->worldFolder + "\nchange delete\n";
    std::vector<uint8_t> bytes;
    for (const world::StoredRecord& record : read.backup->records) {
        manifest += "chunk " + std::to_string(record.chunkId) + " row absent file " +
                    (record.file ? std::to_string(record.file->size()) : std::string("absent")) + "\n";
        if (record.file) bytes.insert(bytes.end(), record.file->begin(), record.file->end());
    }
    const fs::path unchecked = folder.parent_path() / "20000101-000000-000";
    fs::create_directories(unchecked);
    world::testing::WriteBytes(unchecked / "records.bin", bytes);
    world::testing::WriteBytes(unchecked / kBackupManifestName, {manifest.begin(), manifest.end()});

    const RestoreResult restored = RestoreBackup(unchecked, worldFolder, {});
    EXPECT_NE(restored.error.find("had no database row"), std::string::npos) << restored.error;
    EXPECT_TRUE(restored.chunks.empty());
    EXPECT_EQ(Snapshot(worldFolder), original);
}

// The chunk file goes first: a chunk whose file cannot be removed keeps its
// row, so the file never becomes the chunk, and it is not counted as deleted.
TEST_F(BusyWorld, AChunkFileThatCannotBeRemovedKeepsItsRow) {
    int32_t both = -1;
    const WorldSnapshot original = Snapshot(worldFolder);
    for (const auto& [id, row] : original.rows) {
        both = id;
        break;
    }
    ASSERT_GE(both, 0);
    const fs::path stale = world::ChunkFilePath(worldFolder, both);
    world::testing::WriteBytes(stale, {1, 2, 3, 4, 5, 6, 7, 8});
    DeletionResult result;
    {
        const voxmire::testing::UnremovableFile unremovable(stale);
        if (!unremovable.made()) GTEST_SKIP() << "files cannot be made unremovable here";
        result = DeleteChunks(worldFolder, backupRoot, "delete", SomeChunks(), {});
    }
    EXPECT_EQ(result.error, "");
    ASSERT_EQ(result.kept.size(), 1u);
    EXPECT_EQ(result.kept[0].first, both);
    EXPECT_NE(result.kept[0].second.find("cannot remove"), std::string::npos) << result.kept[0].second;
    EXPECT_EQ(std::count(result.deleted.begin(), result.deleted.end(), both), 0);
    EXPECT_EQ(result.deleted.size(), SomeChunks().size() - 1);
    EXPECT_EQ(Snapshot(worldFolder).rows.at(both), original.rows.at(both));
    EXPECT_EQ(DeletionReport(result)[0], "Chunks: " + std::to_string(result.deleted.size()));
}

}  // namespace
}  // namespace voxmire::edit
