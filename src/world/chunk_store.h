#pragma once
// Chunk records: an LZ4 block followed by the payload length D (int32), stored
// as the `data` blob of a CHUNKDATA row in chunkdata.sqlite or as a whole
// "<id>.chunks" file in the world folder. A database row always wins over a
// chunk file; a chunk without a row is never added to the database.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"

struct sqlite3;
struct sqlite3_stmt;

namespace voxmire::world {

// The LZ4 library, loaded by name at run time so that a missing library is an
// ordinary failure. Functions are looked up by name on every call.
struct Lz4Library {
    platform::DynamicLibrary library;
    bool loaded() const { return library.loaded(); }
};

// `libraryName` is a setting: "liblz4.so.1" on Linux, "lz4.dll" on Windows.
Lz4Library LoadLz4(const std::string& libraryName = platform::DefaultLz4LibraryName());

// Calls "LZ4_decompress_safe" or "LZ4_compress_default" (both take source,
// destination, source size, destination capacity). 0 when the library or the
// function is missing.
int CallLz4(const Lz4Library& lz4, const char* functionName, const void* source, void* destination, int sourceSize,
            int capacity);

// "LZ4_decompress_safe_partial": decodes until at least `targetSize` bytes (or
// the whole block) are out, never past `capacity`. Every byte below the target
// arrives, unlike a plain decode into a short buffer, which drops the whole
// sequence that would cross the capacity. 0 when the function is missing.
int Lz4DecompressPartial(const Lz4Library& lz4, const void* source, void* destination, int sourceSize, int targetSize,
                         int capacity);

// "LZ4_compressBound": the largest compressed size of `inputSize` bytes; 0 when
// the input is too large or the function is missing.
int Lz4CompressBound(const Lz4Library& lz4, int inputSize);

// The statements on chunk rows, exactly as the game's tools issue them except
// that the chunk id is a bound value.
enum class ChunkStatement {
    ReadRecord,     // id bound as value 1; also the check for a row before writing
    WriteRecord,    // record bound as value 1, id as value 2
    DeleteRecord,   // id bound as value 1
    RestoreRecord,  // id bound as value 1, record as value 2: the row inserted or replaced
};
inline constexpr std::size_t kChunkStatementCount = 4;
const char* ChunkStatementText(ChunkStatement statement);

// A connection to the world's chunkdata.sqlite; not open() when the database
// cannot be opened. Only a world without the file uses chunk files alone: a
// database that is there but cannot be opened answers for no chunk.
struct ChunkDatabase {
    struct Close {
        void operator()(sqlite3* connection) const;
    };
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };
    std::unique_ptr<sqlite3, Close> connection;
    // The connection's statements, each prepared on its first use and kept
    // while the connection lives (see StatementInUse).
    mutable std::array<std::unique_ptr<sqlite3_stmt, Finalize>, kChunkStatementCount> statements;
    bool present = false;  // the file exists (or its existence could not be checked)
    bool open() const { return connection != nullptr; }
    bool unusable() const { return present && !open(); }
};

// One use of a connection's statement: prepared on the connection's first
// use of it, afterwards only re-bound. It is reset and its values cleared when
// the use ends, so that no read lock outlives it and no bound record is kept.
class StatementInUse {
public:
    StatementInUse(const ChunkDatabase& database, ChunkStatement statement);
    ~StatementInUse();
    StatementInUse(const StatementInUse&) = delete;
    StatementInUse& operator=(const StatementInUse&) = delete;

    // Nullptr when the database is not open or the statement could not be
    // prepared (it is tried again on the next use); result() then says why.
    sqlite3_stmt* get() const { return statement_; }
    int result() const { return result_; }

private:
    sqlite3_stmt* statement_ = nullptr;
    int result_ = 0;
};

// How long a write waits for a database that another connection (a loader
// thread, the game) has locked, before it fails.
inline constexpr int kDatabaseBusyTimeoutMs = 5000;
// How long a read waits: the game holds its write lock while it saves, and a
// reader must not stall for that long; the chunk is then reported unreadable.
inline constexpr int kDatabaseReadBusyTimeoutMs = 500;

// The largest payload a chunk can hold: the fixed part, every block with a
// rotation entry and a custom-block entry, the counts and the height range.
inline constexpr size_t kLargestPayloadLength = 1'638'404 + 4 + 819'200 * 5 + 4 + 4 + 819'200 * 8;
// The largest record such a payload compresses to (LZ4's bound) plus the length
// field. The game's own records stay within 300,000 bytes.
inline constexpr size_t kLargestRecordLength = kLargestPayloadLength + kLargestPayloadLength / 255 + 16 + 4;

// Opens worldFolder/"chunkdata.sqlite" read-write (read-only when the file is
// write-protected) with the busy timeout, without memory mapping: a file that
// the game truncates under a mapped reader would end the process. A missing
// database is not created.
ChunkDatabase OpenChunkDatabase(const std::filesystem::path& worldFolder);
// The same for a loader, which reads each record a few times at most: its page
// cache stays small (the system caches the file), so eight loaders do not keep
// eight caches of megabytes.
ChunkDatabase OpenChunkDatabaseForStreaming(const std::filesystem::path& worldFolder);

std::filesystem::path ChunkFilePath(const std::filesystem::path& worldFolder, int32_t chunkId);

enum class CapacityRule {
    StoredLength,   // the payload buffer is resized to the record's D
    FixedCapacity,  // the buffer keeps its size; decoding stops once it is full
};

// The payload length D at the end of a record; none when the record is shorter than 4 bytes.
std::optional<int32_t> StoredPayloadLength(std::span<const uint8_t> record);

// Decodes one record into `payload` by the capacity rule and returns the
// decoder's result: the bytes written, 0 when nothing was decoded, below 0 when
// the block is damaged (what was decoded before the damage stays). A record
// shorter than 4 bytes or longer than kLargestRecordLength, or a stored-length
// read of a D that is not positive, larger than the block can hold or larger
// than kLargestPayloadLength, decodes nothing and leaves `payload` as it was.
int DecodeChunkRecord(const Lz4Library& lz4, std::span<const uint8_t> record, std::vector<uint8_t>& payload,
                      CapacityRule rule);

// Compresses a payload into a record (LZ4 block + D). Empty when it cannot be compressed.
std::vector<uint8_t> EncodeChunkRecord(const Lz4Library& lz4, std::span<const uint8_t> payload);

// Unreadable: the database could not answer for the chunk (locked past the
// read timeout, damaged, not a database) or its chunk file could not be read
// (not a regular file, larger than any record, a read error). Such a chunk is
// not the same as a chunk without a record: it is drawn as missing and
// reported, and nothing is written for it.
enum class RecordSource { None, Database, ChunkFile, Unreadable };

struct ChunkReadResult {
    int decoded = 0;  // the decoder's result
    RecordSource source = RecordSource::None;
    std::optional<int32_t> storedLength;  // D of the record that was used
    std::string problem;                  // why the chunk is unreadable, for a message
    // A row or chunk file was there, whether or not it decoded: a record that
    // decodes to nothing is damaged, not absent.
    bool recordFound = false;
    bool busy = false;  // unreadable because another connection held the database past the read timeout
    // Any non-zero result counts as read; the payload is whole when the decoder
    // returned all of D (stored-length reads).
    bool read() const { return decoded != 0; }
    bool complete() const { return storedLength && decoded == *storedLength; }
    bool unreadable() const { return source == RecordSource::Unreadable; }
};

// One reader's handles, kept from chunk to chunk (a loader thread keeps one for
// its lifetime; block lookup and rewriting make one per operation).
struct ChunkReader {
    std::filesystem::path worldFolder;
    ChunkDatabase database;
    std::vector<uint8_t> compressed = std::vector<uint8_t>(100);  // resized to each record read
};

// Reads and decodes chunk `chunkId`: its database row first, then its chunk
// file. When neither gives a non-zero result the payload keeps what it held
// (callers pre-fill it). Negative ids read nothing. A database that could not
// answer (busy past kDatabaseReadBusyTimeoutMs, damaged, unusable) makes the
// chunk unreadable: its chunk file is not consulted, as it may be stale.
ChunkReadResult ReadChunkRecord(ChunkReader& reader, const Lz4Library& lz4, int32_t chunkId,
                                std::vector<uint8_t>& payload, CapacityRule rule);
// The same through a connection the caller owns (an edit's), with its own buffer for the record.
ChunkReadResult ReadChunkRecord(const ChunkDatabase& database, const std::filesystem::path& worldFolder,
                                std::vector<uint8_t>& compressed, const Lz4Library& lz4, int32_t chunkId,
                                std::vector<uint8_t>& payload, CapacityRule rule);

// The largest LZ4 block of a stored chunk record: the game never writes a
// larger one and may rely on that, so a chunk that would need more is not stored.
inline constexpr size_t kMaxStoredChunkBlock = 300'000;

enum class WriteOutcome {
    StoredInDatabase,
    StoredInChunkFile,
    InvalidChunkId,  // negative ids are never written
    NoLibrary,
    CompressionFailed,
    DatabaseWriteFailed,  // the chunk has (or may have) a row that could not be updated
    ChunkFileWriteFailed,
    RecordTooLarge,  // the compressed chunk is larger than kMaxStoredChunkBlock
};

inline bool Stored(WriteOutcome outcome) {
    return outcome == WriteOutcome::StoredInDatabase || outcome == WriteOutcome::StoredInChunkFile;
}
const char* WriteOutcomeText(WriteOutcome outcome);

// Stores an encoded record: the chunk's row when it has one (checked and
// replaced inside one transaction), otherwise its chunk file (written to a
// temporary file in the same folder, then renamed over the old one). A chunk
// with a row never gets a chunk file, even when the update fails; nor does a
// chunk whose row could not be checked (a busy, damaged or unusable database).
// A record whose block is larger than kMaxStoredChunkBlock is not stored at all.
WriteOutcome StoreChunkRecord(const ChunkDatabase& database, const std::filesystem::path& worldFolder, int32_t chunkId,
                              std::span<const uint8_t> record);

// Compresses and stores one payload through its own short-lived connection.
WriteOutcome WriteChunkRecord(const Lz4Library& lz4, const std::filesystem::path& worldFolder, int32_t chunkId,
                              std::span<const uint8_t> payload);

}  // namespace voxmire::world
