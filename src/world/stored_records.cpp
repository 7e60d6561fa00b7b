#include "world/stored_records.h"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "world/world_metadata.h"

namespace voxmire::world {

namespace fs = std::filesystem;

namespace {

// Far above any record the game writes; a larger file is not a chunk record.
constexpr uintmax_t kLargestChunkFile = 64u << 20;

struct Statement {
    sqlite3_stmt* handle = nullptr;
    ~Statement() { sqlite3_finalize(handle); }
};

std::string DatabaseError(sqlite3* connection, const std::string& what) {
    return what + ": " + sqlite3_errmsg(connection);
}

bool HasChunkTable(sqlite3* connection) {
    Statement query;
    return sqlite3_prepare_v2(connection, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='CHUNKDATA'", -1,
                              &query.handle, nullptr) == SQLITE_OK &&
           sqlite3_step(query.handle) == SQLITE_ROW;
}

// The row's blob, nothing for no row; an error when the database cannot say.
bool ReadRow(const ChunkDatabase& database, int32_t chunkId, std::optional<std::vector<uint8_t>>& row,
             std::string& error) {
    sqlite3* connection = database.connection.get();
    const StatementInUse select(database, ChunkStatement::ReadRecord);
    if (select.get() == nullptr || sqlite3_bind_int(select.get(), 1, chunkId) != SQLITE_OK) {
        error = DatabaseError(connection, "chunk " + std::to_string(chunkId));
        return false;
    }
    const int stepped = sqlite3_step(select.get());
    if (stepped == SQLITE_DONE) return true;
    if (stepped != SQLITE_ROW) {
        error = DatabaseError(connection, "chunk " + std::to_string(chunkId));
        return false;
    }
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(select.get(), 0));
    const int length = sqlite3_column_bytes(select.get(), 0);
    row.emplace(blob, blob + length);
    return true;
}

// The chunk file's bytes; nothing when there is none. Anything else that is not
// a readable chunk file is an error: a copy that might be wrong is worse than none.
bool ReadChunkFileBytes(const fs::path& file, std::optional<std::vector<uint8_t>>& bytes, std::string& error) {
    platform::FileReadResult read = platform::ReadRegularFile(file, kLargestChunkFile);
    if (read.status == platform::FileReadStatus::Missing) return true;
    if (!read.ok()) {
        error = read.error.empty() ? "cannot read " + PathToUtf8(file) : read.error;
        return false;
    }
    bytes = std::move(read.bytes);
    return true;
}

// One row put back as it was: updated, inserted, or deleted when there was none.
bool RestoreRow(const ChunkDatabase& database, const StoredRecord& record) {
    const StatementInUse statement(database, record.row ? ChunkStatement::RestoreRecord : ChunkStatement::DeleteRecord);
    if (statement.get() == nullptr || sqlite3_bind_int(statement.get(), 1, record.chunkId) != SQLITE_OK) return false;
    if (record.row &&
        sqlite3_bind_blob64(statement.get(), 2, record.row->data(), record.row->size(), SQLITE_STATIC) != SQLITE_OK)
        return false;
    return sqlite3_step(statement.get()) == SQLITE_DONE;
}

// Runs `change` for every record inside one transaction of the world's database.
template <typename Records, typename Change>
std::string ChangeRows(const fs::path& worldFolder, const Records& records, Change change) {
    const ChunkDatabase database = OpenChunkDatabase(worldFolder);
    if (!database.open()) return "the chunk database cannot be opened";
    sqlite3* connection = database.connection.get();
    if (!HasChunkTable(connection)) return {};
    if (sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return DatabaseError(connection, "the chunk database cannot be changed");
    for (const auto& record : records) {
        if (!change(database, record)) {
            const std::string error = DatabaseError(connection, "the chunk database cannot be changed");
            sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
            return error;
        }
    }
    if (sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const std::string error = DatabaseError(connection, "the chunk database cannot be changed");
        sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
        return error;
    }
    return {};
}

bool DeleteRow(const ChunkDatabase& database, int32_t chunkId) {
    const StatementInUse statement(database, ChunkStatement::DeleteRecord);
    return statement.get() != nullptr && sqlite3_bind_int(statement.get(), 1, chunkId) == SQLITE_OK &&
           sqlite3_step(statement.get()) == SQLITE_DONE;
}

std::string RemoveFile(const fs::path& file) {
    std::error_code error;
    fs::remove(file, error);
    return error ? "cannot remove " + PathToUtf8(file) + ": " + error.message() : std::string();
}

std::string RestoreRows(const fs::path& worldFolder, std::span<const StoredRecord> records) {
    const bool anyRow =
        std::any_of(records.begin(), records.end(), [](const StoredRecord& r) { return r.row.has_value(); });
    if (!anyRow && !fs::exists(worldFolder / "chunkdata.sqlite")) return {};
    return ChangeRows(worldFolder, records, RestoreRow);
}

std::string RestoreFile(const fs::path& worldFolder, const StoredRecord& record) {
    const fs::path file = ChunkFilePath(worldFolder, record.chunkId);
    if (record.file) {
        const platform::FileWriteResult written = platform::WriteFileAtomically(file, *record.file);
        return written ? std::string() : written.error;
    }
    return RemoveFile(file);
}

}  // namespace

StoredRecordsRead ReadStoredRecords(const fs::path& worldFolder, std::span<const int32_t> chunkIds) {
    StoredRecordsRead result;
    const ChunkDatabase database = OpenChunkDatabase(worldFolder);
    const bool rows = database.open() && HasChunkTable(database.connection.get());
    // One read transaction: every row is read as of the same moment.
    if (rows) sqlite3_exec(database.connection.get(), "BEGIN", nullptr, nullptr, nullptr);
    for (const int32_t id : chunkIds) {
        StoredRecord record;
        record.chunkId = id;
        if ((rows && !ReadRow(database, id, record.row, result.error)) ||
            !ReadChunkFileBytes(ChunkFilePath(worldFolder, id), record.file, result.error)) {
            result.records.clear();
            break;
        }
        result.records.push_back(std::move(record));
    }
    if (rows) sqlite3_exec(database.connection.get(), "COMMIT", nullptr, nullptr, nullptr);
    return result;
}

std::string RestoreStoredRecords(const fs::path& worldFolder, std::span<const StoredRecord> records) {
    if (std::string error = RestoreRows(worldFolder, records); !error.empty()) return error;
    for (const StoredRecord& record : records)
        if (std::string error = RestoreFile(worldFolder, record); !error.empty()) return error;
    return {};
}

std::string DeleteStoredRecords(const fs::path& worldFolder, std::span<const int32_t> chunkIds) {
    if (fs::exists(worldFolder / "chunkdata.sqlite"))
        if (std::string error = ChangeRows(worldFolder, chunkIds, DeleteRow); !error.empty()) return error;
    for (const int32_t id : chunkIds)
        if (std::string error = RemoveFile(ChunkFilePath(worldFolder, id)); !error.empty()) return error;
    return {};
}

}  // namespace voxmire::world
