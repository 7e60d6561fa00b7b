#include "world/chunk_store.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sys/stat.h>

#include <chrono>
#include <random>
#include <thread>

#include "support/file_size_limit.h"
#include "test_folder.h"
#include "tools/world_generator.h"
#include "world/byte_io.h"
#include "world/chunk_addressing.h"
#include "world/chunk_payload.h"
#include "world/world_metadata.h"

namespace voxmire::world {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

// A database connection of the test itself, as the game or another thread would hold one.
struct Connection {
    sqlite3* handle = nullptr;
    explicit Connection(const fs::path& file) {
        sqlite3_open_v2(PathToUtf8(file).c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~Connection() { sqlite3_close(handle); }
    void Exec(const std::string& sql) const {
        char* message = nullptr;
        ASSERT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    }
    void PutRow(int32_t id, const std::vector<uint8_t>& record) const {
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(handle, "INSERT OR REPLACE INTO CHUNKDATA (chunkid, data) VALUES (?, ?)", -1, &insert,
                           nullptr);
        sqlite3_bind_int(insert, 1, id);
        sqlite3_bind_blob(insert, 2, record.data(), static_cast<int>(record.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_finalize(insert);
    }
    std::optional<std::vector<uint8_t>> Row(int32_t id) const {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(handle, "SELECT data FROM CHUNKDATA WHERE chunkid = ?", -1, &select, nullptr);
        sqlite3_bind_int(select, 1, id);
        std::optional<std::vector<uint8_t>> row;
        if (sqlite3_step(select) == SQLITE_ROW) {
            const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(select, 0));
            row.emplace(blob, blob + sqlite3_column_bytes(select, 0));
        }
        sqlite3_finalize(select);
        return row;
    }
    int Rows() const {
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(handle, "SELECT COUNT(*) FROM CHUNKDATA", -1, &count, nullptr);
        sqlite3_step(count);
        const int rows = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        return rows;
    }
};

std::vector<uint8_t> PatternPayload(size_t length, uint8_t seed) {
    std::vector<uint8_t> payload(length);
    for (size_t i = 0; i < length; ++i) payload[i] = static_cast<uint8_t>((i / 97) * seed + seed);
    return payload;
}

std::vector<uint8_t> NoisePayload(size_t length) {
    std::mt19937 random(42);
    std::vector<uint8_t> payload(length);
    for (uint8_t& b : payload) b = static_cast<uint8_t>(random());
    return payload;
}

std::vector<uint8_t> Prefilled() { return MakeEmptyPayload(); }

class ChunkStore : public testing::TestFolder {
protected:
    void SetUp() override {
        TestFolder::SetUp();
        lz4 = LoadLz4();
        ASSERT_TRUE(lz4.loaded()) << lz4.library.error();
    }
    fs::path DatabaseFile() const { return folder() / "chunkdata.sqlite"; }
    Connection MakeDatabase() const {
        Connection db(DatabaseFile());
        db.Exec("CREATE TABLE CHUNKDATA (chunkid INTEGER PRIMARY KEY, data BLOB)");
        return db;
    }
    std::vector<uint8_t> Record(const std::vector<uint8_t>& payload) const {
        std::vector<uint8_t> record = EncodeChunkRecord(lz4, payload);
        EXPECT_FALSE(record.empty());
        return record;
    }
    ChunkReadResult Read(int32_t id, std::vector<uint8_t>& payload, CapacityRule rule = CapacityRule::StoredLength) {
        ChunkReader reader;
        reader.worldFolder = folder();
        reader.database = OpenChunkDatabase(folder());
        return ReadChunkRecord(reader, lz4, id, payload, rule);
    }
    Lz4Library lz4;
};

TEST_F(ChunkStore, RecordRoundTrip) {
    const std::vector<uint8_t> payloads[] = {
        std::vector<uint8_t>(kPayloadWithoutTables, 0),
        tools::GenerateChunkPayload(11, 24, -40),
        NoisePayload(kFixedPayloadLength),  // compresses to far more than 300,000 bytes
        {42},
    };
    for (const std::vector<uint8_t>& payload : payloads) {
        const std::vector<uint8_t> record = Record(payload);
        EXPECT_EQ(StoredPayloadLength(record), static_cast<int32_t>(payload.size()));
        std::vector<uint8_t> decoded;
        EXPECT_EQ(DecodeChunkRecord(lz4, record, decoded, CapacityRule::StoredLength),
                  static_cast<int>(payload.size()));
        EXPECT_EQ(decoded, payload);
    }
}

// A loader's buffer grown for one record keeps room for the slightly longer
// records of the chunks that follow: growing it is a fresh allocation, paid
// for page by page, and growing it for every few bytes more cost a copy each.
TEST_F(ChunkStore, ABufferGrownForARecordKeepsRoomForSlightlyLongerOnes) {
    std::vector<uint8_t> payload(1000, 0);
    ASSERT_EQ(DecodeChunkRecord(lz4, Record(std::vector<uint8_t>(200'000, 7)), payload, CapacityRule::StoredLength),
              200'000);
    const uint8_t* grown = payload.data();
    payload.resize(1000);  // as a short record leaves it
    ASSERT_EQ(DecodeChunkRecord(lz4, Record(std::vector<uint8_t>(200'500, 9)), payload, CapacityRule::StoredLength),
              200'500);
    EXPECT_EQ(payload.data(), grown);
    EXPECT_EQ(payload, std::vector<uint8_t>(200'500, 9));
}

TEST_F(ChunkStore, DatabaseRowWinsOverADecoyFile) {
    const std::vector<uint8_t> inRow = PatternPayload(kFixedPayloadLength + 40, 3);
    const std::vector<uint8_t> inFile = PatternPayload(kFixedPayloadLength + 80, 5);
    MakeDatabase().PutRow(4, Record(inRow));
    WriteBytes(ChunkFilePath(folder(), 4), Record(inFile));

    std::vector<uint8_t> payload = Prefilled();
    const ChunkReadResult result = Read(4, payload);
    EXPECT_EQ(result.source, RecordSource::Database);
    EXPECT_TRUE(result.complete());
    EXPECT_EQ(payload, inRow);
}

// A loader's connection keeps a page cache far smaller than one large record,
// yet reads every record whole, again and again.
TEST_F(ChunkStore, AStreamingConnectionReadsRecordsLargerThanItsPageCache) {
    const std::vector<uint8_t> large = NoisePayload(kFixedPayloadLength);  // over 300,000 bytes stored
    MakeDatabase().PutRow(6, Record(large));
    ChunkReader reader;
    reader.worldFolder = folder();
    reader.database = OpenChunkDatabaseForStreaming(folder());
    ASSERT_TRUE(reader.database.open());
    sqlite3_stmt* pragma = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader.database.connection.get(), "PRAGMA cache_size", -1, &pragma, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(pragma), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(pragma, 0), -64) << "a cache of 64 KiB";
    sqlite3_finalize(pragma);
    for (int read = 0; read < 2; ++read) {
        std::vector<uint8_t> payload = Prefilled();
        const ChunkReadResult result = ReadChunkRecord(reader, lz4, 6, payload, CapacityRule::StoredLength);
        EXPECT_EQ(result.source, RecordSource::Database);
        EXPECT_TRUE(result.complete());
        EXPECT_EQ(payload, large) << "read " << read;
    }
}

TEST_F(ChunkStore, FallsBackToTheChunkFile) {
    const std::vector<uint8_t> inFile = PatternPayload(kFixedPayloadLength + 80, 5);
    struct Case {
        const char* name;
        std::function<void()> database;
    };
    const Case cases[] = {
        {"no database", [] {}},
        {"no row", [this] { MakeDatabase(); }},
        {"a row that decodes nothing",
         [this] {
             MakeDatabase().PutRow(4, {1, 2, 3, 0, 0, 0, 0});
         }},
    };
    for (const Case& c : cases) {
        fs::remove(DatabaseFile());
        c.database();
        WriteBytes(ChunkFilePath(folder(), 4), Record(inFile));
        std::vector<uint8_t> payload = Prefilled();
        const ChunkReadResult result = Read(4, payload);
        EXPECT_EQ(result.source, RecordSource::ChunkFile) << c.name;
        EXPECT_EQ(payload, inFile) << c.name;
    }
}

TEST_F(ChunkStore, UnreadableChunkKeepsThePrefilledBuffer) {
    MakeDatabase();
    WriteBytes(ChunkFilePath(folder(), 9), {0x10, 0x41, 0, 0, 0, 0});  // D = 0: ignored by a stored-length read
    for (int32_t id : {7, 9, -1}) {
        std::vector<uint8_t> payload = Prefilled();
        const ChunkReadResult result = Read(id, payload);
        EXPECT_FALSE(result.read()) << id;
        EXPECT_EQ(result.source, RecordSource::None) << id;
        EXPECT_EQ(payload, Prefilled()) << id;
    }
}

std::vector<uint8_t> WithStoredLength(std::vector<uint8_t> record, int32_t length) {
    WriteLittleEndian<int32_t>(record, record.size() - 4, length);
    return record;
}

TEST_F(ChunkStore, BadRecordsDecodeNothingAndNeverCrash) {
    const std::vector<uint8_t> good = Record(tools::GenerateChunkPayload(5, 8, 8));
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
    };
    const Case nothing[] = {
        {"empty", {}},
        {"one byte", {7}},
        {"three bytes", {7, 8, 9}},
        {"D of zero", WithStoredLength(good, 0)},
        {"negative D", WithStoredLength(good, -5)},
        {"D beyond what the block can hold", WithStoredLength(good, 0x7fffffff)},
        {"D beyond the largest payload", WithStoredLength(std::vector<uint8_t>(kLargestPayloadLength / 200, 0),
                                                          static_cast<int32_t>(kLargestPayloadLength + 1))},
    };
    for (const Case& c : nothing) {
        for (CapacityRule rule : {CapacityRule::StoredLength, CapacityRule::FixedCapacity}) {
            if (rule == CapacityRule::FixedCapacity && c.record.size() >= 4) continue;  // D is not used there
            std::vector<uint8_t> payload = Prefilled();
            EXPECT_EQ(DecodeChunkRecord(lz4, c.record, payload, rule), 0) << c.name;
            EXPECT_EQ(payload, Prefilled()) << c.name;
        }
        WriteBytes(ChunkFilePath(folder(), 3), c.record);
        std::vector<uint8_t> payload = Prefilled();
        EXPECT_FALSE(Read(3, payload).read()) << c.name;
        EXPECT_EQ(payload, Prefilled()) << c.name;
    }

    // Damaged blocks: the decoder stops with a negative result inside the buffer.
    // A record cut short, with its stored length kept at the end. A cut inside a
    // run of literals may decode as a shorter stream, so the cut is the first
    // one past the middle that breaks the stream off inside a sequence.
    auto cutAt = [&good](size_t length) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        cut.insert(cut.end(), good.end() - 4, good.end());
        return cut;
    };
    auto decodes = [&](size_t cut) {
        for (CapacityRule rule : {CapacityRule::StoredLength, CapacityRule::FixedCapacity}) {
            std::vector<uint8_t> payload = Prefilled();
            if (DecodeChunkRecord(lz4, cutAt(cut), payload, rule) >= 0) return true;
        }
        return false;
    };
    size_t length = good.size() / 2;
    while (length < good.size() / 2 + 4096 && decodes(length)) ++length;
    ASSERT_LT(length, good.size() / 2 + 4096) << "some cut breaks a sequence";
    std::vector<uint8_t> truncated = cutAt(length);
    std::vector<uint8_t> garbage = good;
    for (size_t i = 0; i + 4 < garbage.size(); i += 3) garbage[i] = 0xff;
    for (const std::vector<uint8_t>* damaged : {&truncated, &garbage}) {
        for (CapacityRule rule : {CapacityRule::StoredLength, CapacityRule::FixedCapacity}) {
            std::vector<uint8_t> payload = Prefilled();
            const int result = DecodeChunkRecord(lz4, *damaged, payload, rule);
            EXPECT_LT(result, 0);
        }
        WriteBytes(ChunkFilePath(folder(), 3), *damaged);
        std::vector<uint8_t> payload = Prefilled();
        const ChunkReadResult read = Read(3, payload);
        EXPECT_TRUE(read.read()) << "a damaged record still counts as read";
        EXPECT_FALSE(read.complete());
    }
}

TEST_F(ChunkStore, NeighbourReadGetsTheWholeBlockTypeArray) {
    // Neighbour reads decode into a buffer shorter than the payload. A plain
    // decode drops the whole last sequence that would cross the capacity.
    // Here the empty blocks at the top run on into the second block array, so
    // one LZ4 sequence crosses the end of the block-type array.
    std::vector<uint8_t> full = tools::GenerateChunkPayload(21, -24, 40);
    std::fill(full.begin() + kBlockTypeArrayEnd, full.begin() + kBlockTypeArrayEnd + 4096, kEmptyBlockType);
    const std::vector<uint8_t> record = Record(full);
    MakeDatabase().PutRow(2, record);
    constexpr size_t kNeighbourCapacity = 819'210;

    std::vector<uint8_t> neighbour(kNeighbourCapacity, 0);
    const ChunkReadResult result = Read(2, neighbour, CapacityRule::FixedCapacity);
    EXPECT_TRUE(result.read());
    EXPECT_EQ(neighbour.size(), kNeighbourCapacity) << "a fixed capacity keeps the buffer's size";
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + kBlockTypeArrayEnd, neighbour.begin()));

    std::vector<uint8_t> plain(kNeighbourCapacity, 0);
    CallLz4(lz4, "LZ4_decompress_safe", record.data(), plain.data(), static_cast<int>(record.size() - 4),
            static_cast<int>(kNeighbourCapacity));
    const auto lost = std::mismatch(full.begin(), full.begin() + kBlockTypeArrayEnd, plain.begin()).first;
    EXPECT_NE(lost, full.begin() + kBlockTypeArrayEnd) << "a plain decode loses the top of the block types";
}

TEST_F(ChunkStore, WritingAChunkWithoutARowCreatesItsFile) {
    Connection db = MakeDatabase();
    const std::vector<uint8_t> other = Record(PatternPayload(100, 1));
    db.PutRow(1, other);
    const std::vector<uint8_t> payload = tools::GenerateChunkPayload(2, 8, -8);

    EXPECT_EQ(WriteChunkRecord(lz4, folder(), 17, payload), WriteOutcome::StoredInChunkFile);
    EXPECT_TRUE(fs::exists(folder() / "17.chunks"));
    EXPECT_EQ(db.Rows(), 1) << "a chunk without a row is never added";
    EXPECT_EQ(db.Row(1), other);
    std::vector<uint8_t> back = Prefilled();
    EXPECT_EQ(Read(17, back).source, RecordSource::ChunkFile);
    EXPECT_EQ(back, payload);

    // Rewriting replaces the file whole, and leaves no temporary file behind.
    const std::vector<uint8_t> smaller = PatternPayload(kFixedPayloadLength, 9);
    EXPECT_EQ(WriteChunkRecord(lz4, folder(), 17, smaller), WriteOutcome::StoredInChunkFile);
    EXPECT_EQ(ReadBytes(folder() / "17.chunks"), Record(smaller));
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder())) files += entry.path().extension() != ".sqlite";
    EXPECT_EQ(files, 1u);
}

TEST_F(ChunkStore, AFailedChunkFileWriteKeepsTheOldRecord) {
    const std::vector<uint8_t> old = Record(PatternPayload(kFixedPayloadLength, 3));
    WriteBytes(ChunkFilePath(folder(), 12), old);
    // The disk fills up part-way through the new record.
    const auto write = [&] {
        return WriteChunkRecord(lz4, folder(), 12, NoisePayload(2000)) == WriteOutcome::ChunkFileWriteFailed;
    };
    for (const rlim_t limit : {rlim_t{0}, rlim_t{100}}) {
        EXPECT_EQ(voxmire::faults::RunUnderFileSizeLimit(limit, write), voxmire::faults::LimitedWrite::ReportedSuccess);
        EXPECT_EQ(ReadBytes(ChunkFilePath(folder(), 12)), old);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
    }
}

TEST_F(ChunkStore, WritingAChunkWithARowUpdatesTheRowOnly) {
    MakeDatabase().PutRow(5, Record(PatternPayload(100, 1)));
    const std::vector<uint8_t> payload = PatternPayload(kFixedPayloadLength + 200, 4);
    EXPECT_EQ(WriteChunkRecord(lz4, folder(), 5, payload), WriteOutcome::StoredInDatabase);
    EXPECT_FALSE(fs::exists(folder() / "5.chunks"));
    const std::optional<std::vector<uint8_t>> row = Connection(DatabaseFile()).Row(5);
    ASSERT_TRUE(row);
    std::vector<uint8_t> back;
    EXPECT_EQ(DecodeChunkRecord(lz4, *row, back, CapacityRule::StoredLength), static_cast<int>(payload.size()));
    EXPECT_EQ(back, payload);
}

TEST_F(ChunkStore, AChunkLargerThanTheGameStoresIsNotWritten) {
    const std::vector<uint8_t> old = Record(PatternPayload(100, 1));
    MakeDatabase().PutRow(5, old);
    WriteBytes(ChunkFilePath(folder(), 6), old);
    const std::vector<uint8_t> noise =
        NoisePayload(kFixedPayloadLength + 200);  // compresses to far above 300,000 bytes
    ASSERT_GT(EncodeChunkRecord(lz4, noise).size(), kMaxStoredChunkBlock + 4);
    EXPECT_EQ(WriteChunkRecord(lz4, folder(), 5, noise), WriteOutcome::RecordTooLarge);
    EXPECT_EQ(WriteChunkRecord(lz4, folder(), 6, noise), WriteOutcome::RecordTooLarge);
    EXPECT_EQ(Connection(DatabaseFile()).Row(5), old);
    EXPECT_EQ(ReadBytes(ChunkFilePath(folder(), 6)), old);
}

TEST_F(ChunkStore, AFailedUpdateIsReportedAndNeverFallsBackToAFile) {
    Connection db = MakeDatabase();
    const std::vector<uint8_t> old = Record(PatternPayload(100, 1));
    db.PutRow(6, old);
    db.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON CHUNKDATA BEGIN SELECT RAISE(ABORT, 'read only'); END");
    EXPECT_EQ(WriteChunkRecord(lz4, folder(), 6, PatternPayload(200, 2)), WriteOutcome::DatabaseWriteFailed);
    EXPECT_FALSE(fs::exists(folder() / "6.chunks"));
    EXPECT_EQ(db.Row(6), old);
}

TEST_F(ChunkStore, ABusyDatabaseDelaysAWriteInsteadOfFailingIt) {
    MakeDatabase().PutRow(8, Record(PatternPayload(100, 1)));
    Connection holder(DatabaseFile());
    holder.Exec("BEGIN EXCLUSIVE");
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.Exec("COMMIT");
    });
    const std::vector<uint8_t> payload = PatternPayload(500, 4);
    const WriteOutcome outcome = WriteChunkRecord(lz4, folder(), 8, payload);
    release.join();
    EXPECT_EQ(outcome, WriteOutcome::StoredInDatabase);
    EXPECT_FALSE(fs::exists(folder() / "8.chunks"));
    EXPECT_EQ(Connection(DatabaseFile()).Row(8), Record(payload));
}

TEST_F(ChunkStore, NegativeIdsAreNeverWritten) {
    EXPECT_EQ(WriteChunkRecord(lz4, folder(), -1, PatternPayload(10, 1)), WriteOutcome::InvalidChunkId);
    EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(ChunkStore, OpeningAWorldWithoutADatabaseCreatesNone) {
    EXPECT_FALSE(OpenChunkDatabase(folder()).open());
    EXPECT_FALSE(fs::exists(DatabaseFile()));
}

TEST_F(ChunkStore, AMissingLibraryReadsAndWritesNothing) {
    const Lz4Library missing = LoadLz4("libvoxmire-no-such-lz4.so.1");
    ASSERT_FALSE(missing.loaded());
    EXPECT_FALSE(missing.library.error().empty());

    const std::vector<uint8_t> inFile = PatternPayload(kFixedPayloadLength, 3);
    WriteBytes(ChunkFilePath(folder(), 1), Record(inFile));
    EXPECT_EQ(WriteChunkRecord(missing, folder(), 1, PatternPayload(10, 1)), WriteOutcome::NoLibrary);
    EXPECT_EQ(ReadBytes(ChunkFilePath(folder(), 1)), Record(inFile));
    EXPECT_TRUE(EncodeChunkRecord(missing, inFile).empty());

    ChunkReader reader;
    reader.worldFolder = folder();
    std::vector<uint8_t> payload = Prefilled();
    EXPECT_FALSE(ReadChunkRecord(reader, missing, 1, payload, CapacityRule::StoredLength).read());
    EXPECT_EQ(payload, Prefilled());
}

// A database that cannot answer for a chunk is not "no row": the chunk is
// unreadable, and a (possibly stale) chunk file never stands in for it.
TEST_F(ChunkStore, ADatabaseThatCannotAnswerMakesTheChunkUnreadable) {
    const std::vector<uint8_t> decoy = Record(PatternPayload(kFixedPayloadLength + 80, 5));
    const std::vector<uint8_t> inRow = Record(PatternPayload(kFixedPayloadLength + 40, 3));
    const struct {
        const char* name;
        std::function<void()> database;
    } cases[] = {
        {"no CHUNKDATA table", [this] { Connection(DatabaseFile()).Exec("CREATE TABLE other (x)"); }},
        {"not a database", [this] { WriteBytes(DatabaseFile(), std::vector<uint8_t>(5000, 'x')); }},
        {"a folder", [this] { fs::create_directories(DatabaseFile()); }},
        {"cut short",
         [&, this] {
             Connection db = MakeDatabase();
             for (int32_t id = 0; id < 5; ++id) db.PutRow(id, inRow);
             fs::resize_file(DatabaseFile(), fs::file_size(DatabaseFile()) / 3);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(DatabaseFile());
        c.database();
        WriteBytes(ChunkFilePath(folder(), 4), decoy);
        std::vector<uint8_t> payload = Prefilled();
        const ChunkReadResult result = Read(4, payload);
        EXPECT_TRUE(result.unreadable());
        EXPECT_FALSE(result.problem.empty());
        EXPECT_EQ(payload, Prefilled());
        // Nor is a chunk file written for a chunk whose row could not be checked.
        EXPECT_EQ(WriteChunkRecord(lz4, folder(), 7, PatternPayload(100, 1)), WriteOutcome::DatabaseWriteFailed);
        EXPECT_FALSE(fs::exists(ChunkFilePath(folder(), 7)));
    }
}

// The game holds its write lock while it saves: a read waits briefly, then reports the chunk.
TEST_F(ChunkStore, ADatabaseLockedPastTheReadTimeoutMakesTheChunkUnreadable) {
    MakeDatabase().PutRow(4, Record(PatternPayload(kFixedPayloadLength, 3)));
    WriteBytes(ChunkFilePath(folder(), 4), Record(PatternPayload(kFixedPayloadLength + 80, 5)));
    Connection holder(DatabaseFile());
    holder.Exec("BEGIN EXCLUSIVE");
    ChunkReader reader;
    reader.worldFolder = folder();
    reader.database = OpenChunkDatabase(folder());
    std::vector<uint8_t> payload = Prefilled();
    const ChunkReadResult locked = ReadChunkRecord(reader, lz4, 4, payload, CapacityRule::StoredLength);
    EXPECT_TRUE(locked.unreadable());
    EXPECT_EQ(payload, Prefilled());
    holder.Exec("COMMIT");
    const ChunkReadResult released = ReadChunkRecord(reader, lz4, 4, payload, CapacityRule::StoredLength);
    EXPECT_EQ(released.source, RecordSource::Database);
}

// Without memory mapping, a database file cut short under an open reader is an
// error result, not a SIGBUS.
TEST_F(ChunkStore, ADatabaseTruncatedUnderAnOpenReaderGivesAnError) {
    {
        Connection db = MakeDatabase();
        for (int32_t id = 0; id < 8; ++id) db.PutRow(id, Record(NoisePayload(20'000 + static_cast<size_t>(id))));
    }
    ChunkReader reader;
    reader.worldFolder = folder();
    reader.database = OpenChunkDatabase(folder());
    std::vector<uint8_t> payload = Prefilled();
    ASSERT_EQ(ReadChunkRecord(reader, lz4, 0, payload, CapacityRule::StoredLength).source, RecordSource::Database);
    fs::resize_file(DatabaseFile(), 4096);
    for (int32_t id = 1; id < 8; ++id) {
        payload = Prefilled();
        EXPECT_TRUE(ReadChunkRecord(reader, lz4, id, payload, CapacityRule::StoredLength).unreadable()) << id;
    }
}

// Only a regular file of a record's size is read as a chunk file.
TEST_F(ChunkStore, AChunkFileThatIsNoRecordMakesTheChunkUnreadable) {
    const fs::path file = ChunkFilePath(folder(), 16);
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a folder", [&] { fs::create_directories(file); }},
        {"a pipe", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"a device", [&] { fs::create_symlink("/dev/zero", file); }},
        {"3 GB",
         [&] {
             WriteBytes(file, {1});
             fs::resize_file(file, 3ull << 30);
         }},
        {"one byte over the largest record",
         [&] {
             WriteBytes(file, {1});
             fs::resize_file(file, kLargestRecordLength + 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        c.make();
        for (CapacityRule rule : {CapacityRule::StoredLength, CapacityRule::FixedCapacity}) {
            std::vector<uint8_t> payload = Prefilled();
            const ChunkReadResult result = Read(16, payload, rule);
            EXPECT_TRUE(result.unreadable());
            EXPECT_NE(result.problem.find("16.chunks"), std::string::npos) << result.problem;
            EXPECT_EQ(payload, Prefilled());
        }
    }
}

TEST(ChunkStoreStatements, AreWrittenExactly) {
    EXPECT_STREQ(ChunkStatementText(ChunkStatement::ReadRecord), "SELECT data FROM CHUNKDATA WHERE chunkid = ?");
    EXPECT_STREQ(ChunkStatementText(ChunkStatement::WriteRecord), "UPDATE CHUNKDATA SET data=? WHERE chunkid = ?;");
    EXPECT_STREQ(ChunkStatementText(ChunkStatement::DeleteRecord), "DELETE FROM CHUNKDATA WHERE chunkid = ?;");
    EXPECT_STREQ(ChunkStatementText(ChunkStatement::RestoreRecord),
                 "INSERT OR REPLACE INTO CHUNKDATA (chunkid, data) VALUES (?, ?)");
    EXPECT_EQ(ChunkFilePath("w", 17), fs::path("w") / "17.chunks");
}

// The statements a connection holds, and whether any of them is still running (holding a read lock).
struct HeldStatements {
    int count = 0;
    int busy = 0;
};
HeldStatements Held(const ChunkDatabase& database) {
    HeldStatements held;
    for (sqlite3_stmt* s = sqlite3_next_stmt(database.connection.get(), nullptr); s != nullptr;
         s = sqlite3_next_stmt(database.connection.get(), s)) {
        ++held.count;
        held.busy += sqlite3_stmt_busy(s);
    }
    return held;
}

TEST_F(ChunkStore, ReadsAndWritesPrepareEachStatementOncePerConnection) {
    const Connection db = MakeDatabase();
    constexpr int kChunks = 40;
    std::vector<std::vector<uint8_t>> payloads;
    for (int id = 0; id < kChunks; ++id) {
        payloads.push_back(PatternPayload(kFixedPayloadLength + static_cast<size_t>(id), static_cast<uint8_t>(id + 1)));
        db.PutRow(id, Record(payloads.back()));
    }
    ChunkReader reader;
    reader.worldFolder = folder();
    reader.database = OpenChunkDatabase(folder());
    for (int round = 0; round < 3; ++round)
        for (int id = kChunks + 1; id >= 0; --id) {
            std::vector<uint8_t> payload = Prefilled();
            const ChunkReadResult result = ReadChunkRecord(reader, lz4, id, payload, CapacityRule::StoredLength);
            if (id < kChunks) {
                ASSERT_EQ(result.source, RecordSource::Database) << id;
                EXPECT_EQ(payload, payloads[static_cast<size_t>(id)]);
            } else {
                EXPECT_EQ(result.source, RecordSource::None);
            }
            const HeldStatements held = Held(reader.database);
            EXPECT_EQ(held.count, 1);
            EXPECT_EQ(held.busy, 0) << "a read left its statement running";
        }
    // Writes on one connection: the row check and the update, each prepared once.
    const ChunkDatabase writer = OpenChunkDatabase(folder());
    for (int id = 0; id < kChunks; ++id)
        ASSERT_EQ(StoreChunkRecord(writer, folder(), id, Record(payloads[static_cast<size_t>(kChunks - 1 - id)])),
                  WriteOutcome::StoredInDatabase);
    EXPECT_EQ(Held(writer).count, 2);
    EXPECT_EQ(Held(writer).busy, 0);
    for (int id = 0; id < kChunks; ++id) {
        std::vector<uint8_t> payload = Prefilled();
        ReadChunkRecord(reader, lz4, id, payload, CapacityRule::StoredLength);
        EXPECT_EQ(payload, payloads[static_cast<size_t>(kChunks - 1 - id)]);
    }
}

TEST_F(ChunkStore, KeptStatementsServeReadsAfterAnError) {
    // No table yet: the statement cannot be prepared, and is prepared on a later read.
    Connection db(DatabaseFile());
    ChunkReader reader;
    reader.worldFolder = folder();
    reader.database = OpenChunkDatabase(folder());
    std::vector<uint8_t> payload = Prefilled();
    EXPECT_TRUE(ReadChunkRecord(reader, lz4, 3, payload, CapacityRule::StoredLength).unreadable());
    EXPECT_EQ(Held(reader.database).count, 0);
    db.Exec("CREATE TABLE CHUNKDATA (chunkid INTEGER PRIMARY KEY, data BLOB)");
    const std::vector<uint8_t> first = PatternPayload(kFixedPayloadLength, 7);
    db.PutRow(3, Record(first));
    EXPECT_EQ(ReadChunkRecord(reader, lz4, 3, payload, CapacityRule::StoredLength).source, RecordSource::Database);
    EXPECT_EQ(payload, first);

    // Locked past the read timeout: the kept statement fails, then serves the next read.
    db.Exec("BEGIN EXCLUSIVE");
    std::vector<uint8_t> locked = Prefilled();
    EXPECT_TRUE(ReadChunkRecord(reader, lz4, 3, locked, CapacityRule::StoredLength).unreadable());
    EXPECT_EQ(locked, Prefilled());
    const std::vector<uint8_t> second = PatternPayload(kFixedPayloadLength + 30, 9);
    db.PutRow(3, Record(second));
    db.Exec("COMMIT");
    EXPECT_EQ(ReadChunkRecord(reader, lz4, 3, payload, CapacityRule::StoredLength).source, RecordSource::Database);
    EXPECT_EQ(payload, second);
    EXPECT_EQ(Held(reader.database).count, 1);
    EXPECT_EQ(Held(reader.database).busy, 0);

    // A connection replaced while it holds statements: both go, and the new one prepares afresh.
    reader.database = OpenChunkDatabase(folder());
    EXPECT_EQ(Held(reader.database).count, 0);
    EXPECT_EQ(ReadChunkRecord(reader, lz4, 3, payload, CapacityRule::StoredLength).source, RecordSource::Database);
    EXPECT_EQ(Held(reader.database).count, 1);
}

}  // namespace
}  // namespace voxmire::world
