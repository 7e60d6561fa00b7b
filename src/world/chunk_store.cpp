/*
 * Reads and writes compressed chunk records, which live either as rows of chunkdata.sqlite or as
 * one file per chunk. A record is an LZ4 block followed by the payload length in 4 bytes. A read
 * asks the database first and goes to the chunk file when there is no row or the row does not
 * decode; a write updates an existing row and otherwise writes the file. When the database does
 * not answer, neither falls back to the file, because a row might exist. Statements are prepared
 * once per connection, kept in ChunkDatabase, and borrowed through StatementInUse.
 */
#include "world/chunk_store.h"

#include <sqlite3.h>

#include <climits>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_read.h"
#include "world/byte_io.h"
#include "world/world_metadata.h"

namespace voxmire::world {

namespace fs = std::filesystem;

namespace {

using Lz4Block = int (*)(const char*, char*, int, int);
using Lz4Partial = int (*)(const char*, char*, int, int, int);
using Lz4Bound = int (*)(int);

// One LZ4 output byte per 255 input bytes at most, plus slack for the last sequence.
int64_t LargestDecodedLength(size_t blockLength) { return static_cast<int64_t>(blockLength) * 256 + 64; }

enum class RowCheck { HasRow, NoRow, Unknown };

// Whether the chunk has a row. Unknown when the database could not answer
// (locked past the busy timeout, damaged, no CHUNKDATA table): then a chunk
// file might be hidden by a row we could not see.
RowCheck CheckRow(const ChunkDatabase& database, int32_t chunkId) {
    const StatementInUse select(database, ChunkStatement::ReadRecord);
    if (select.get() == nullptr || sqlite3_bind_int(select.get(), 1, chunkId) != SQLITE_OK) return RowCheck::Unknown;
    const int stepped = sqlite3_step(select.get());
    if (stepped == SQLITE_ROW) return RowCheck::HasRow;
    return stepped == SQLITE_DONE ? RowCheck::NoRow : RowCheck::Unknown;
}

// Reads use a short busy timeout; the connection's own one is put back afterwards.
struct ReadBusyTimeout {
    // The timeout belongs to the whole connection, which must be open and outlive this object.
    sqlite3* connection;
    explicit ReadBusyTimeout(sqlite3* c) : connection(c) { sqlite3_busy_timeout(c, kDatabaseReadBusyTimeoutMs); }
    ~ReadBusyTimeout() { sqlite3_busy_timeout(connection, kDatabaseBusyTimeoutMs); }
};

enum class RowRead { Found, NoRow, Failed, Busy };

// Fetches the chunk's blob into `record`. Failed or Busy (held by another
// connection past the read timeout), with the reason in `problem`, when the
// database does not answer or holds a blob no chunk record can be.
RowRead ReadRow(const ChunkDatabase& database, int32_t chunkId, std::vector<uint8_t>& record, std::string& problem) {
    // Declared before select and so destroyed after it: the statement is reset first, then the
    // connection's own timeout returns.
    const ReadBusyTimeout shortWait(database.connection.get());
    const StatementInUse select(database, ChunkStatement::ReadRecord);
    int code = select.result();
    if (code == SQLITE_OK) code = sqlite3_bind_int(select.get(), 1, chunkId);
    if (code == SQLITE_OK) code = sqlite3_step(select.get());
    if (code == SQLITE_DONE) return RowRead::NoRow;
    if (code != SQLITE_ROW) {
        problem = std::string("the world database could not be read: ") + sqlite3_errstr(code);
        // Extended result codes keep the primary code in the low byte: SQLITE_BUSY_SNAPSHOT is
        // 517, and 517 & 0xff is 5, SQLITE_BUSY.
        const int primary = code & 0xff;
        return primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? RowRead::Busy : RowRead::Failed;
    }
    const int length = sqlite3_column_bytes(select.get(), 0);
    if (length < 0 || static_cast<size_t>(length) > kLargestRecordLength) {
        problem = "the world database holds a record larger than any chunk";
        return RowRead::Failed;
    }
    const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(select.get(), 0));
    // SQLite gives a null pointer for an empty or NULL value; the cleared record then fails to
    // decode. Other blobs are copied, because the pointer is no longer valid once the statement is
    // reset.
    if (blob == nullptr) record.clear();
    else record.assign(blob, blob + length);
    return RowRead::Found;
}

ChunkReadResult Unreadable(std::string problem) {
    ChunkReadResult result;
    result.source = RecordSource::Unreadable;
    result.problem = std::move(problem);
    return result;
}

// Parameter 1 is the blob and 2 the id, as in the statement text. SQLITE_STATIC means SQLite keeps
// only the pointer; record lives long enough because the bindings are cleared on return. An UPDATE
// that matches no row also ends in SQLITE_DONE, so callers must check for the row first.
bool UpdateRow(const ChunkDatabase& database, int32_t chunkId, std::span<const uint8_t> record) {
    const StatementInUse update(database, ChunkStatement::WriteRecord);
    return update.get() != nullptr &&
           sqlite3_bind_blob64(update.get(), 1, record.data(), record.size(), SQLITE_STATIC) == SQLITE_OK &&
           sqlite3_bind_int(update.get(), 2, chunkId) == SQLITE_OK && sqlite3_step(update.get()) == SQLITE_DONE;
}

enum class RowUpdate { Updated, NoRow, Failed };

// The row check and the update in one transaction, so that nothing adds or
// drops the row in between. NoRow: the chunk belongs in its chunk file.
RowUpdate UpdateRowIfPresent(const ChunkDatabase& database, int32_t chunkId, std::span<const uint8_t> record) {
    sqlite3* connection = database.connection.get();
    // Autocommit is off while a transaction is open. SQLite allows no nested BEGIN, so the
    // caller's transaction is used, and the row becomes final with the caller's commit.
    if (sqlite3_get_autocommit(connection) == 0) {
        // Inside the caller's transaction (the world generator writes all chunks in one).
        const RowCheck row = CheckRow(database, chunkId);
        if (row == RowCheck::NoRow) return RowUpdate::NoRow;
        return row == RowCheck::HasRow && UpdateRow(database, chunkId, record) ? RowUpdate::Updated : RowUpdate::Failed;
    }
    // IMMEDIATE takes the write lock now, so no other connection can add or drop the row between
    // the check and the update.
    const int begun = sqlite3_exec(connection, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (begun != SQLITE_OK) {
        // A database we may not write to can still say that the chunk has no row.
        return CheckRow(database, chunkId) == RowCheck::NoRow ? RowUpdate::NoRow : RowUpdate::Failed;
    }
    const RowCheck row = CheckRow(database, chunkId);
    if (row == RowCheck::HasRow && UpdateRow(database, chunkId, record) &&
        sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
        return RowUpdate::Updated;
    // Reached with no row, a failed update or a failed COMMIT, which can leave the transaction
    // open. Without the rollback the connection would stay inside it, and later calls would take
    // the branch for a caller's transaction.
    sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    return row == RowCheck::NoRow ? RowUpdate::NoRow : RowUpdate::Failed;
}

}  // namespace

Lz4Library LoadLz4(const std::string& libraryName) { return Lz4Library{platform::DynamicLibrary(libraryName)}; }

// Serves LZ4_decompress_safe and LZ4_compress_default, which share one signature; a function with
// other parameters must not be called this way, as nothing checks the name against the type. 0
// covers a missing function, while LZ4 reports a malformed block as a negative number.
int CallLz4(const Lz4Library& lz4, const char* functionName, const void* source, void* destination, int sourceSize,
            int capacity) {
    const auto function = lz4.library.function<Lz4Block>(functionName);
    if (!function) return 0;
    return function(static_cast<const char*>(source), static_cast<char*>(destination), sourceSize, capacity);
}

int Lz4DecompressPartial(const Lz4Library& lz4, const void* source, void* destination, int sourceSize, int targetSize,
                         int capacity) {
    const auto function = lz4.library.function<Lz4Partial>("LZ4_decompress_safe_partial");
    if (!function) return 0;
    return function(static_cast<const char*>(source), static_cast<char*>(destination), sourceSize, targetSize,
                    capacity);
}

int Lz4CompressBound(const Lz4Library& lz4, int inputSize) {
    const auto function = lz4.library.function<Lz4Bound>("LZ4_compressBound");
    return function ? function(inputSize) : 0;
}

// Closed even while statements are left: the connection then goes with the last of them.
void ChunkDatabase::Close::operator()(sqlite3* connection) const { sqlite3_close_v2(connection); }

void ChunkDatabase::Finalize::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

// The parameter order differs: WriteRecord takes the data first and the id second, RestoreRecord
// the other way round.
const char* ChunkStatementText(ChunkStatement statement) {
    switch (statement) {
        case ChunkStatement::ReadRecord: return "SELECT data FROM CHUNKDATA WHERE chunkid = ?";
        case ChunkStatement::WriteRecord: return "UPDATE CHUNKDATA SET data=? WHERE chunkid = ?;";
        case ChunkStatement::DeleteRecord: return "DELETE FROM CHUNKDATA WHERE chunkid = ?;";
        case ChunkStatement::RestoreRecord: return "INSERT OR REPLACE INTO CHUNKDATA (chunkid, data) VALUES (?, ?)";
    }
    return "";
}

// Borrows the connection's single prepared copy of a statement, preparing it at first use. Two
// objects for the same statement must not overlap, since they would share one cursor and the first
// to go would reset it for both.
StatementInUse::StatementInUse(const ChunkDatabase& database, ChunkStatement statement) {
    if (!database.open()) {
        result_ = SQLITE_MISUSE;
        return;
    }
    auto& kept = database.statements[static_cast<std::size_t>(statement)];
    if (kept == nullptr) {
        sqlite3_stmt* prepared = nullptr;
        result_ = sqlite3_prepare_v3(database.connection.get(), ChunkStatementText(statement), -1,
                                     SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
        // On failure prepared is null, so the slot stays empty and the next use tries again.
        kept.reset(prepared);
        if (result_ != SQLITE_OK) return;
    }
    statement_ = kept.get();
    result_ = statement_ != nullptr ? SQLITE_OK : SQLITE_ERROR;
}

StatementInUse::~StatementInUse() {
    if (statement_ == nullptr) return;
    // The reset ends the statement's run but keeps bound values, so they are cleared as well.
    // Otherwise a SQLITE_STATIC blob pointer would outlast the caller's buffer.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

ChunkDatabase OpenChunkDatabase(const fs::path& worldFolder) {
    const fs::path path = worldFolder / "chunkdata.sqlite";
    ChunkDatabase database;
    std::error_code checkError;
    const fs::file_status status = fs::symlink_status(path, checkError);
    // A link is not followed, and a failed status query does not give not_found, so a dangling
    // link counts as present. Present without a connection then differs from absent, where chunk
    // files alone are used.
    database.present = status.type() != fs::file_type::not_found;
    if (!database.present) return database;
    sqlite3* connection = nullptr;
    const int opened = sqlite3_open_v2(PathToUtf8(path).c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it has to be closed.
        sqlite3_close(connection);
        return database;
    }
    sqlite3_busy_timeout(connection, kDatabaseBusyTimeoutMs);
    database.connection.reset(connection);
    return database;
}

ChunkDatabase OpenChunkDatabaseForStreaming(const fs::path& worldFolder) {
    ChunkDatabase database = OpenChunkDatabase(worldFolder);
    // A negative cache size counts in KiB, so this limits the page cache to 64 KiB. The result is
    // ignored, since reads work without the limit too.
    if (database.open()) sqlite3_exec(database.connection.get(), "PRAGMA cache_size = -64", nullptr, nullptr, nullptr);
    return database;
}

fs::path ChunkFilePath(const fs::path& worldFolder, int32_t chunkId) {
    return worldFolder / (std::to_string(chunkId) + ".chunks");
}

// The length is the last 4 bytes of the record, not a header. It is returned unchecked, so it may
// be negative or wrong in a damaged record.
std::optional<int32_t> StoredPayloadLength(std::span<const uint8_t> record) {
    if (record.size() < 4) return std::nullopt;
    return ReadLittleEndian<int32_t>(record, record.size() - 4);
}

// Returns what LZ4 returned: the number of bytes decoded, 0 for nothing, negative for a malformed
// block. StoredLength sizes payload from the record; otherwise the length payload already has
// limits how much is decoded.
int DecodeChunkRecord(const Lz4Library& lz4, std::span<const uint8_t> record, std::vector<uint8_t>& payload,
                      CapacityRule rule) {
    const std::optional<int32_t> stored = StoredPayloadLength(record);
    if (!stored || record.size() > kLargestRecordLength) return 0;
    const int blockLength = static_cast<int>(record.size() - 4);
    if (rule == CapacityRule::StoredLength) {
        // A damaged length must not cause a huge allocation: a block of 10 bytes may claim at most
        // 10 * 256 + 64 = 2,624 bytes.
        if (*stored <= 0 || *stored > LargestDecodedLength(record.size() - 4) ||
            static_cast<size_t>(*stored) > kLargestPayloadLength)
            return 0;
        // Grow only for the decode, so that a record that yields nothing leaves the buffer as it was.
        // A grown buffer is fresh memory, paid for page by page: leave room for
        // the slightly longer records that follow, rather than grow for each.
        const size_t before = payload.size();
        const auto length = static_cast<size_t>(*stored);
        if (payload.capacity() < length) payload.reserve(length + length / 8);
        if (before < length) payload.resize(length);
        const int result = CallLz4(lz4, "LZ4_decompress_safe", record.data(), payload.data(), blockLength, *stored);
        // With 0 nothing was decoded and the old length comes back. Any other result, a negative
        // one included, leaves the stored length, since LZ4 may already have overwritten part of
        // the buffer; callers must go by the result, not by the size.
        payload.resize(result == 0 ? before : static_cast<size_t>(*stored));
        return result;
    }
    if (payload.empty() || payload.size() > static_cast<size_t>(INT_MAX)) return 0;
    // The buffer's length is both target and capacity and is not changed, so a longer record is
    // cut there instead of being refused.
    const int capacity = static_cast<int>(payload.size());
    return Lz4DecompressPartial(lz4, record.data(), payload.data(), blockLength, capacity, capacity);
}

// Any failure gives an empty vector, which cannot be mistaken for a record, since a record has at
// least its 4 length bytes.
std::vector<uint8_t> EncodeChunkRecord(const Lz4Library& lz4, std::span<const uint8_t> payload) {
    if (payload.size() > static_cast<size_t>(INT_MAX)) return {};
    const int length = static_cast<int>(payload.size());
    const int bound = Lz4CompressBound(lz4, length);
    if (bound <= 0) return {};
    std::vector<uint8_t> record(static_cast<size_t>(bound) + 4);
    const int compressed = CallLz4(lz4, "LZ4_compress_default", payload.data(), record.data(), length, bound);
    if (compressed <= 0) return {};
    // If the block takes 200,000 bytes, the record shrinks to 200,004 and the uncompressed length
    // goes to offset 200,000.
    record.resize(static_cast<size_t>(compressed) + 4);
    WriteLittleEndian<int32_t>(record, static_cast<size_t>(compressed), length);
    return record;
}

ChunkReadResult ReadChunkRecord(ChunkReader& reader, const Lz4Library& lz4, int32_t chunkId,
                                std::vector<uint8_t>& payload, CapacityRule rule) {
    return ReadChunkRecord(reader.database, reader.worldFolder, reader.compressed, lz4, chunkId, payload, rule);
}

ChunkReadResult ReadChunkRecord(const ChunkDatabase& database, const fs::path& worldFolder,
                                std::vector<uint8_t>& compressed, const Lz4Library& lz4, int32_t chunkId,
                                std::vector<uint8_t>& payload, CapacityRule rule) {
    ChunkReadResult result;
    if (chunkId < 0) return result;
    if (database.unusable()) return Unreadable("the world database cannot be opened");

    if (database.open()) {
        std::string problem;
        const RowRead row = ReadRow(database, chunkId, compressed, problem);
        if (row == RowRead::Failed || row == RowRead::Busy) {
            ChunkReadResult unreadable = Unreadable(std::move(problem));
            unreadable.busy = row == RowRead::Busy;
            return unreadable;
        }
        // A row that does not decode is not the end: the chunk file is tried next, and recordFound
        // stays true even if that file is missing.
        if (row == RowRead::Found) {
            result.recordFound = true;
            result.decoded = DecodeChunkRecord(lz4, compressed, payload, rule);
            if (result.read()) {
                result.source = RecordSource::Database;
                result.storedLength = StoredPayloadLength(compressed);
                return result;
            }
        }
    }

    platform::FileReadResult file =
        platform::ReadRegularFile(ChunkFilePath(worldFolder, chunkId), kLargestRecordLength);
    if (file.status == platform::FileReadStatus::Missing) return result;
    // A file that exists but cannot be read is reported as unreadable, so callers can tell it from
    // a chunk without a record.
    if (!file.ok()) return Unreadable("the chunk file cannot be read: " + file.error);
    compressed = std::move(file.bytes);
    result.recordFound = true;
    result.decoded = DecodeChunkRecord(lz4, compressed, payload, rule);
    if (result.read()) {
        result.source = RecordSource::ChunkFile;
        result.storedLength = StoredPayloadLength(compressed);
    }
    return result;
}

const char* WriteOutcomeText(WriteOutcome outcome) {
    switch (outcome) {
        case WriteOutcome::StoredInDatabase: return "stored in the database";
        case WriteOutcome::StoredInChunkFile: return "stored in the chunk file";
        case WriteOutcome::InvalidChunkId: return "no chunk id";
        case WriteOutcome::NoLibrary: return "the LZ4 library is not loaded";
        case WriteOutcome::CompressionFailed: return "the chunk could not be compressed";
        case WriteOutcome::DatabaseWriteFailed: return "the chunk's database row could not be written";
        case WriteOutcome::ChunkFileWriteFailed: return "the chunk file could not be written";
        case WriteOutcome::RecordTooLarge: return "the compressed chunk is larger than the game allows";
    }
    return "unknown";
}

WriteOutcome StoreChunkRecord(const ChunkDatabase& database, const fs::path& worldFolder, int32_t chunkId,
                              std::span<const uint8_t> record) {
    if (chunkId < 0) return WriteOutcome::InvalidChunkId;
    // The limit applies to the LZ4 block without its 4 length bytes. Testing for a size below 4
    // first keeps the unsigned subtraction from wrapping.
    if (record.size() < 4 || record.size() - 4 > kMaxStoredChunkBlock) return WriteOutcome::RecordTooLarge;
    if (database.unusable()) return WriteOutcome::DatabaseWriteFailed;
    if (database.open()) {
        const RowUpdate row = UpdateRowIfPresent(database, chunkId, record);
        if (row == RowUpdate::Updated) return WriteOutcome::StoredInDatabase;
        if (row == RowUpdate::Failed) return WriteOutcome::DatabaseWriteFailed;
    }
    // The file is written at once and is no part of a database transaction, so a caller's rollback
    // does not undo it.
    return platform::WriteFileAtomically(ChunkFilePath(worldFolder, chunkId), record)
               ? WriteOutcome::StoredInChunkFile
               : WriteOutcome::ChunkFileWriteFailed;
}

WriteOutcome WriteChunkRecord(const Lz4Library& lz4, const fs::path& worldFolder, int32_t chunkId,
                              std::span<const uint8_t> payload) {
    if (chunkId < 0) return WriteOutcome::InvalidChunkId;
    // Checked apart from the encoding, because EncodeChunkRecord returns an empty record for a
    // missing library as well.
    if (!lz4.loaded()) return WriteOutcome::NoLibrary;
    const std::vector<uint8_t> record = EncodeChunkRecord(lz4, payload);
    if (record.empty()) return WriteOutcome::CompressionFailed;
    // A new connection is in autocommit mode, so the row update runs in its own transaction and is
    // final on return.
    const ChunkDatabase database = OpenChunkDatabase(worldFolder);
    return StoreChunkRecord(database, worldFolder, chunkId, record);
}

}  // namespace voxmire::world
