// Reading chunk records: round trips through the database and chunk files,
// which of the two wins, records the decoder must refuse, and databases that
// cannot answer (locked, damaged, truncated under a reader).

#include "world/chunk_store.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "chunk_store_fixture.h"
#include "tools/world_generator.h"
#include "world/byte_io.h"
#include "world/chunk_addressing.h"

namespace voxmire::world {
namespace {

namespace fs = std::filesystem;
using testing::ChunkStore;
using testing::Connection;
using testing::NoisePayload;
using testing::PatternPayload;
using testing::Prefilled;
using testing::ReadBytes;
using testing::WriteBytes;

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
        const ChunkReadResult read = Read(3, payload);
        EXPECT_FALSE(read.read()) << c.name;
        EXPECT_TRUE(read.recordFound) << c.name << ": a record there is damaged, not absent";
        EXPECT_EQ(payload, Prefilled()) << c.name;
    }
    fs::remove(ChunkFilePath(folder(), 3));
    std::vector<uint8_t> absent = Prefilled();
    EXPECT_FALSE(Read(3, absent).recordFound);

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
        EXPECT_TRUE(read.recordFound);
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

// Only a regular file of a record's size is read as a chunk file (pipes and devices: special_files_test.cpp).
TEST_F(ChunkStore, AChunkFileThatIsNoRecordMakesTheChunkUnreadable) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a folder", [](const fs::path& file) { fs::create_directories(file); }},
        {"3 GB",
         [](const fs::path& file) {
             WriteBytes(file, {1});
             fs::resize_file(file, 3ull << 30);
         }},
        {"one byte over the largest record",
         [](const fs::path& file) {
             WriteBytes(file, {1});
             fs::resize_file(file, kLargestRecordLength + 1);
         }},
    };
    ExpectChunkFilesUnreadable(cases);
}

}  // namespace
}  // namespace voxmire::world
