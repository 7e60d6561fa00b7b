/*
 * Copies a chunk's database row and chunk file as raw bytes, puts such copies back, and deletes
 * both. ReadStoredRecords fills one record per id; RestoreRows and RestoreChunkFiles write the two
 * halves back separately. In a record, an optional without a value means nothing was stored, so
 * restoring it deletes, while an empty vector means that something empty was there. Work stops at
 * the first failure, which is reported as text, and no transaction is begun, committed or rolled
 * back here: that is left to the caller.
 */
#include "world/stored_records.h"

#include <sqlite3.h>

#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "world/world_metadata.h"

namespace voxmire::world {

namespace fs = std::filesystem;

namespace {

// Far above any record the game writes; a larger file is not a chunk record.
constexpr uintmax_t kLargestChunkFile = 64u << 20;

std::string ChunkError(const ChunkDatabase& database, int32_t chunkId, const char* what, int code) {
    // `code` matters only without an open connection. sqlite3_errmsg describes the connection's
    // most recent failed call, so ask before running anything else on it.
    const char* detail = database.open() ? sqlite3_errmsg(database.connection.get()) : sqlite3_errstr(code);
    return "chunk " + std::to_string(chunkId) + ": the world database could not be " + what + ": " + detail;
}

// The row's blob, nothing for no row; an error when the database cannot say.
bool ReadRow(const ChunkDatabase& database, int32_t chunkId, std::optional<std::vector<uint8_t>>& row,
             std::string& error) {
    const StatementInUse select(database, ChunkStatement::ReadRecord);
    int code = select.result();
    // Each call runs only if the one before succeeded, so `code` ends as the first failure or as
    // the result of the step.
    if (code == SQLITE_OK) code = sqlite3_bind_int(select.get(), 1, chunkId);
    if (code == SQLITE_OK) code = sqlite3_step(select.get());
    // No row is a success that leaves `row` without a value.
    if (code == SQLITE_DONE) return true;
    if (code != SQLITE_ROW) {
        error = ChunkError(database, chunkId, "read", code);
        return false;
    }
    // SQLite's pointer holds only until the statement is stepped again or reset, so the bytes are
    // copied out below.
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(select.get(), 0));
    const int length = sqlite3_column_bytes(select.get(), 0);
    // SQLite gives null for a zero-length blob. The row still exists, so it becomes an empty
    // vector; no value at all would make RestoreRow delete it.
    if (blob == nullptr) row.emplace();
    else row.emplace(blob, blob + length);
    return true;
}

// The chunk file's bytes; nothing when there is none. Anything else that is not
// a readable chunk file is an error: a copy that might be wrong is worse than none.
bool ReadChunkFileBytes(const fs::path& file, std::optional<std::vector<uint8_t>>& bytes, std::string& error) {
    platform::FileReadResult read = platform::ReadRegularFile(file, kLargestChunkFile);
    // Leaves `bytes` without a value, which RestoreChunkFiles takes as a file to remove.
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
    // SQLITE_STATIC lets SQLite use the record's bytes without copying them, so they must stay in
    // place until the step below has run.
    if (record.row &&
        sqlite3_bind_blob64(statement.get(), 2, record.row->data(), record.row->size(), SQLITE_STATIC) != SQLITE_OK)
        return false;
    return sqlite3_step(statement.get()) == SQLITE_DONE;
}

// Deletes the chunk's row; `deleted` says whether there was one.
bool DeleteRow(const ChunkDatabase& database, int32_t chunkId, bool& deleted) {
    const StatementInUse statement(database, ChunkStatement::DeleteRecord);
    if (statement.get() == nullptr || sqlite3_bind_int(statement.get(), 1, chunkId) != SQLITE_OK ||
        sqlite3_step(statement.get()) != SQLITE_DONE)
        return false;
    // Counts the delete just stepped, so no other change may come in between. Deleting an absent
    // row succeeds with `deleted` false.
    deleted = sqlite3_changes(database.connection.get()) > 0;
    return true;
}

// Removes the file; `removed` says whether there was one.
std::string RemoveFile(const fs::path& file, bool& removed) {
    std::error_code error;
    // For an absent file fs::remove returns false without setting an error, so that is not a
    // failure.
    removed = fs::remove(file, error);
    return error ? "cannot remove " + PathToUtf8(file) + ": " + error.message() : std::string();
}

}  // namespace

StoredRecordsRead ReadStoredRecords(const ChunkDatabase& database, const fs::path& worldFolder,
                                    std::span<const int32_t> chunkIds) {
    StoredRecordsRead result;
    for (const int32_t id : chunkIds) {
        StoredRecord record;
        record.chunkId = id;
        // Without a database just the file is read. The || stops at the first failure, so its
        // message stays in result.error.
        if ((database.open() && !ReadRow(database, id, record.row, result.error)) ||
            !ReadChunkFileBytes(ChunkFilePath(worldFolder, id), record.file, result.error)) {
            // The caller gets a record for every id or none at all, never a partial copy.
            result.records.clear();
            break;
        }
        result.records.push_back(std::move(record));
    }
    return result;
}

std::string RestoreRows(const ChunkDatabase& database, std::span<const StoredRecord> records) {
    for (const StoredRecord& record : records) {
        // No row to put back and no database to hold one: nothing needs changing.
        if (!record.row && !database.open()) continue;
        if (!database.open()) return "chunk " + std::to_string(record.chunkId) + ": the world has no database";
        // Rows restored before the failing one are not undone here.
        if (!RestoreRow(database, record)) return ChunkError(database, record.chunkId, "changed", SQLITE_ERROR);
    }
    return {};
}

std::string RestoreChunkFiles(const fs::path& worldFolder, std::span<const StoredRecord> records) {
    for (const StoredRecord& record : records) {
        const fs::path file = ChunkFilePath(worldFolder, record.chunkId);
        if (record.file) {
            // Each file is replaced atomically, but the set is not: a failure leaves earlier files
            // restored and later ones untouched.
            if (const platform::FileWriteResult written = platform::WriteFileAtomically(file, *record.file); !written)
                return written.error;
        } else {
            // Filled but not read, as an absent file is already the wanted state.
            bool removed = false;
            if (std::string error = RemoveFile(file, removed); !error.empty()) return error;
        }
    }
    return {};
}

ChunkDeletion DeleteStoredRecord(const ChunkDatabase& database, const fs::path& worldFolder, int32_t chunkId) {
    ChunkDeletion deletion;
    deletion.error = RemoveFile(ChunkFilePath(worldFolder, chunkId), deletion.fileRemoved);
    // Without a database, removing the file is the whole job.
    if (!deletion.error.empty() || !database.open()) return deletion;
    // The file is already gone by now and is not brought back, so fileRemoved can be true beside
    // an error.
    if (!DeleteRow(database, chunkId, deletion.rowDeleted))
        deletion.error = ChunkError(database, chunkId, "changed", SQLITE_ERROR);
    return deletion;
}

}  // namespace voxmire::world
