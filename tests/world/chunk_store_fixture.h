/*
 * Builds the world on disk that the chunk store tests read and write. SetUp loads LZ4, Record
 * turns a payload into record bytes, and those bytes go into a row through Connection or into a
 * chunk file. Read then opens the same folder as a reader would and decodes the record back, so a
 * test can compare what comes out with what it put in. Record and Read share the lz4 member and so
 * need SetUp to have succeeded.
 */
#pragma once
// The chunk store tests' fixture: a test folder with the real LZ4 library, a
// database connection of the test's own (as the game or another thread would
// hold one) and payloads that compress well or not at all.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "test_folder.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/world_metadata.h"

namespace voxmire::world::testing {

namespace fs = std::filesystem;

// A database connection of the test itself, as the game or another thread would hold one.
struct Connection {
    sqlite3* handle = nullptr;
    explicit Connection(const fs::path& file) {
        sqlite3_open_v2(PathToUtf8(file).c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    // SQLite refuses to close a connection that still has unfinalized statements, so PutRow, Row
    // and Rows each finalize theirs before they return. A transaction left open is rolled back
    // here.
    ~Connection() { sqlite3_close(handle); }
    void Exec(const std::string& sql) const {
        char* message = nullptr;
        // A fatal assertion leaves only Exec, not the calling test, which goes on with its next
        // statement.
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
            // A row with an empty blob gives an engaged optional with no bytes; an absent row, or
            // a failed step, leaves nullopt.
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

inline std::vector<uint8_t> PatternPayload(size_t length, uint8_t seed) {
    std::vector<uint8_t> payload(length);
    // Runs of 97 equal bytes, each run seed higher than the last, modulo 256. With seed 3, bytes 0
    // to 96 are 3, bytes 97 to 193 are 6, and run 85 wraps from 258 to 2.
    for (size_t i = 0; i < length; ++i) payload[i] = static_cast<uint8_t>((i / 97) * seed + seed);
    return payload;
}

inline std::vector<uint8_t> NoisePayload(size_t length) {
    // The fixed seed makes every call give the same bytes, so a test may build the payload again
    // to compare.
    std::mt19937 random(42);
    std::vector<uint8_t> payload(length);
    for (uint8_t& b : payload) b = static_cast<uint8_t>(random());
    return payload;
}

inline std::vector<uint8_t> Prefilled() { return MakeEmptyPayload(); }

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
    // Opens a fresh connection for each call, so no statement or lock outlives the read. Tests of
    // a kept connection build their own ChunkReader instead.
    ChunkReadResult Read(int32_t id, std::vector<uint8_t>& payload, CapacityRule rule = CapacityRule::StoredLength) {
        ChunkReader reader;
        reader.worldFolder = folder();
        reader.database = OpenChunkDatabase(folder());
        return ReadChunkRecord(reader, lz4, id, payload, rule);
    }
    // Chunk 16's file made by each `make` in turn: by either capacity rule the
    // chunk is unreadable, named, and the pre-filled payload stays as it was.
    template <typename Cases>
    void ExpectChunkFilesUnreadable(const Cases& cases) {
        const fs::path file = ChunkFilePath(folder(), 16);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // remove_all also clears a folder that an earlier case left at this path.
            fs::remove_all(file);
            c.make(file);
            for (CapacityRule rule : {CapacityRule::StoredLength, CapacityRule::FixedCapacity}) {
                std::vector<uint8_t> payload = Prefilled();
                const ChunkReadResult result = Read(16, payload, rule);
                EXPECT_TRUE(result.unreadable());
                EXPECT_NE(result.problem.find("16.chunks"), std::string::npos) << result.problem;
                EXPECT_EQ(payload, Prefilled());
            }
        }
    }
    Lz4Library lz4;
};

}  // namespace voxmire::world::testing
