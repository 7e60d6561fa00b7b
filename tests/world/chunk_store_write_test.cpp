// Writing chunk records: a row updated in place or a chunk file written
// whole, failures that keep the old record, a busy database, and the
// statements each connection prepares once and keeps.

#include "world/chunk_store.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "chunk_store_fixture.h"
#include "tools/world_generator.h"
#include "world/byte_io.h"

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
    // Comparing every byte would show a tail left over from the first record. It relies on the
    // encoder giving the same bytes for the same payload.
    EXPECT_EQ(ReadBytes(folder() / "17.chunks"), Record(smaller));
    size_t files = 0;
    // Adds one for each entry that is not the database. 17.chunks makes 1; a leftover temporary
    // file would make 2, and so would an SQLite journal, whose extension is .sqlite-journal.
    for (const auto& entry : fs::directory_iterator(folder())) files += entry.path().extension() != ".sqlite";
    EXPECT_EQ(files, 1u);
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

// Chunk 5 has a row and chunk 6 only a file, so both ways of storing are shown to refuse the
// payload and keep the old record.
TEST_F(ChunkStore, AChunkLargerThanTheGameStoresIsNotWritten) {
    const std::vector<uint8_t> old = Record(PatternPayload(100, 1));
    MakeDatabase().PutRow(5, old);
    WriteBytes(ChunkFilePath(folder(), 6), old);
    const std::vector<uint8_t> noise =
        NoisePayload(kFixedPayloadLength + 200);  // compresses to far above 300,000 bytes
    // A record is the compressed block followed by four bytes of payload length, hence the + 4.
    // Were the noise to fit the limit, the refusals below would prove nothing, so the test stops
    // here.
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
    // The trigger fires on UPDATE alone, so the check for a row still succeeds and the failure
    // comes from the update itself. ABORT undoes the statement, which is why the old record can be
    // expected below.
    db.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON CHUNKDATA BEGIN SELECT RAISE(ABORT, 'read only'); END");
    EXPECT_EQ(WriteChunkRecord(lz4, folder(), 6, PatternPayload(200, 2)), WriteOutcome::DatabaseWriteFailed);
    EXPECT_FALSE(fs::exists(folder() / "6.chunks"));
    EXPECT_EQ(db.Row(6), old);
}

TEST_F(ChunkStore, ABusyDatabaseDelaysAWriteInsteadOfFailingIt) {
    MakeDatabase().PutRow(8, Record(PatternPayload(100, 1)));
    Connection holder(DatabaseFile());
    // Taken before the thread starts, so the write meets the lock unless the commit 300 ms later
    // comes first. In a rollback-journal database an exclusive transaction shuts out other readers
    // too, so even the row check has to wait.
    holder.Exec("BEGIN EXCLUSIVE");
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder.Exec("COMMIT");
    });
    const std::vector<uint8_t> payload = PatternPayload(500, 4);
    const WriteOutcome outcome = WriteChunkRecord(lz4, folder(), 8, payload);
    // Joined before any check and before holder goes out of scope: the thread uses holder by
    // reference, and destroying a thread that is still joinable ends the program.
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
    // Written with the fixture's working library, so the file holds a good record and the failed
    // read further down can only come from the missing library.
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

TEST(ChunkStoreStatements, AreWrittenExactly) {
    EXPECT_STREQ(ChunkStatementText(ChunkStatement::ReadRecord), "SELECT data FROM CHUNKDATA WHERE chunkid = ?");
    // Parameters are numbered from left to right: here 1 is the data and 2 the id, while in
    // RestoreRecord 1 is the id and 2 the data. Code that binds them depends on this order.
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
    // A null statement asks for the first one of the connection, and null comes back after the
    // last. sqlite3_stmt_busy gives 1 for a statement that has been stepped but neither run to its
    // end nor reset.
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
        // Length and seed both differ by chunk, so a record read for the wrong id cannot compare
        // equal.
        payloads.push_back(PatternPayload(kFixedPayloadLength + static_cast<size_t>(id), static_cast<uint8_t>(id + 1)));
        db.PutRow(id, Record(payloads.back()));
    }
    ChunkReader reader;
    reader.worldFolder = folder();
    reader.database = OpenChunkDatabase(folder());
    // Ids run down from 41, so each round starts with two chunks that have no row. That is 126
    // reads in all, and the misses must leave the one statement as reusable as the hits.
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
    // The payloads go back in reverse: chunk 0 gets payload 39 and chunk 39 gets payload 0. As 40
    // is even, no chunk keeps its own, so a row that was not updated would show in the reads
    // below.
    for (int id = 0; id < kChunks; ++id)
        ASSERT_EQ(StoreChunkRecord(writer, folder(), id, Record(payloads[static_cast<size_t>(kChunks - 1 - id)])),
                  WriteOutcome::StoredInDatabase);
    EXPECT_EQ(Held(writer).count, 2);
    EXPECT_EQ(Held(writer).busy, 0);
    // The reader opened before these writes, so its kept statement must see rows that another
    // connection has since changed.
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
    // Connection has already created the file, so opening succeeds even without a table; the error
    // comes only with the first read.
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
    // Thirty bytes longer than the first payload, so a stale result would differ in length too.
    // The row is written inside the open transaction and becomes visible to the reader at COMMIT.
    const std::vector<uint8_t> second = PatternPayload(kFixedPayloadLength + 30, 9);
    db.PutRow(3, Record(second));
    db.Exec("COMMIT");
    EXPECT_EQ(ReadChunkRecord(reader, lz4, 3, payload, CapacityRule::StoredLength).source, RecordSource::Database);
    EXPECT_EQ(payload, second);
    EXPECT_EQ(Held(reader.database).count, 1);
    EXPECT_EQ(Held(reader.database).busy, 0);

    // A connection replaced while it holds statements: both go, and the new one prepares afresh.
    reader.database = OpenChunkDatabase(folder());
    // Zero because opening a connection prepares nothing; the statement is made by the first read
    // that needs it.
    EXPECT_EQ(Held(reader.database).count, 0);
    EXPECT_EQ(ReadChunkRecord(reader, lz4, 3, payload, CapacityRule::StoredLength).source, RecordSource::Database);
    EXPECT_EQ(Held(reader.database).count, 1);
}

}  // namespace
}  // namespace voxmire::world
