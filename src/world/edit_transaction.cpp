#include "world/edit_transaction.h"

#include <sqlite3.h>

#include <system_error>
#include <thread>

#include "platform/atomic_file.h"

namespace voxmire::world {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Each try waits this long inside SQLite, so that the wait can be reported between tries.
constexpr int kBusyTryMs = 200;
// An edit keeps the pages it changes in memory until it commits (up to this
// many KiB), rather than writing them into the file early under a lock that
// would keep the loaders, and the game, from reading meanwhile.
constexpr const char* kEditCacheSize = "PRAGMA cache_size = -65536";

bool Busy(int code) { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }

// Runs `sql` until it is not refused as busy or the wait's limit has passed.
int ExecuteWhileBusy(sqlite3* connection, const char* sql, const BusyWait& wait) {
    const Clock::time_point start = Clock::now();
    Clock::time_point reported = start;
    sqlite3_busy_timeout(connection, kBusyTryMs);
    int code = SQLITE_BUSY;
    for (;;) {
        code = sqlite3_exec(connection, sql, nullptr, nullptr, nullptr);
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        if (!Busy(code) || waited >= wait.limit) break;
        if (wait.waiting && Clock::now() - reported >= kBusyWaitReport) {
            reported = Clock::now();
            wait.waiting(waited, wait.limit);
        }
        // SQLITE_LOCKED does not sleep inside SQLite.
        if (code == SQLITE_LOCKED) std::this_thread::sleep_for(std::chrono::milliseconds(kBusyTryMs));
    }
    sqlite3_busy_timeout(connection, kDatabaseBusyTimeoutMs);
    return code;
}

std::string DatabaseProblem(sqlite3* connection, const char* what) {
    return std::string("the world database ") + what + ": " + sqlite3_errmsg(connection);
}

// -1 when the schema cannot be read.
int CountTables(sqlite3* connection, bool& hasChunkTable) {
    sqlite3_stmt* query = nullptr;
    int tables = -1;
    hasChunkTable = false;
    if (sqlite3_prepare_v2(connection, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &query, nullptr) ==
        SQLITE_OK) {
        int code = SQLITE_ROW;
        for (tables = 0; (code = sqlite3_step(query)) == SQLITE_ROW; ++tables) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
            hasChunkTable = hasChunkTable || (name != nullptr && std::string(name) == "CHUNKDATA");
        }
        if (code != SQLITE_DONE) tables = -1;
    }
    sqlite3_finalize(query);
    return tables;
}

}  // namespace

EditTransaction EditTransaction::Begin(const fs::path& worldFolder, const BusyWait& wait) {
    EditTransaction edit;
    edit.worldFolder_ = worldFolder;
    edit.wait_ = wait;
    platform::RemoveStaleTemporaryFiles(worldFolder);
    std::error_code ignored;
    if (fs::symlink_status(worldFolder / "chunkdata.sqlite", ignored).type() == fs::file_type::not_found) return edit;
    edit.database_ = OpenChunkDatabase(worldFolder);
    if (!edit.database_.open()) {
        edit.Refuse(EditRefusal::Unreadable, "the world database cannot be opened");
    } else if (sqlite3_db_readonly(edit.database_.connection.get(), "main") == 1) {
        edit.Refuse(EditRefusal::ReadOnly, "the world database may not be written (it is read-only)");
    } else if (edit.TakeWriteLock(wait) && edit.CheckChunkTable() && edit.database_.open()) {
        sqlite3_exec(edit.database_.connection.get(), kEditCacheSize, nullptr, nullptr, nullptr);
    }
    return edit;
}

EditTransaction::~EditTransaction() {
    if (inTransaction_ && database_.open())
        sqlite3_exec(database_.connection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void EditTransaction::Refuse(EditRefusal refusal, std::string error) {
    refusal_ = refusal;
    error_ = std::move(error);
}

bool EditTransaction::TakeWriteLock(const BusyWait& wait) {
    sqlite3* connection = database_.connection.get();
    const int code = ExecuteWhileBusy(connection, "BEGIN IMMEDIATE", wait);
    if (code == SQLITE_OK) {
        inTransaction_ = true;
        return true;
    }
    if (Busy(code)) Refuse(EditRefusal::InUse, kWorldInUseText);
    else if (code == SQLITE_READONLY) Refuse(EditRefusal::ReadOnly, DatabaseProblem(connection, "may not be written"));
    else Refuse(EditRefusal::Unreadable, DatabaseProblem(connection, "cannot be used"));
    return false;
}

bool EditTransaction::CheckChunkTable() {
    sqlite3* connection = database_.connection.get();
    bool hasChunkTable = false;
    const int tables = CountTables(connection, hasChunkTable);
    if (tables < 0) {
        Refuse(EditRefusal::Unreadable, DatabaseProblem(connection, "cannot be read"));
        return false;
    }
    if (hasChunkTable) return true;
    if (tables > 0) {
        // Its chunks are somewhere we do not know: never take them for absent.
        Refuse(EditRefusal::Unreadable, "the world database has no CHUNKDATA table");
        return false;
    }
    // A database without any table holds no rows: the world's chunks are its chunk files.
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
    database_ = ChunkDatabase{};
    return true;
}

StoredRecordsRead EditTransaction::ReadStored(std::span<const int32_t> chunkIds) const {
    if (!ok()) return {{}, error_};
    return ReadStoredRecords(database_, worldFolder_, chunkIds);
}

bool EditTransaction::Commit(std::string& error) {
    if (!ok()) {
        error = error_;
        return false;
    }
    if (!inTransaction_) return true;
    sqlite3* connection = database_.connection.get();
    const int code = ExecuteWhileBusy(connection, "COMMIT", wait_);
    inTransaction_ = false;
    if (code == SQLITE_OK) return true;
    error = Busy(code) ? std::string("the world is in use by another program (is the game running?)")
                       : DatabaseProblem(connection, "cannot be changed");
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

}  // namespace voxmire::world
