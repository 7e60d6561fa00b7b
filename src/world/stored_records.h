#pragma once
// A chunk's stored bytes exactly as they lie on disk, not decoded: its
// database row and its chunk file, each of which may be absent. Edits save
// them before they change a chunk, and put them back byte for byte to undo.
// Rows are read and changed through the edit's own connection, inside its
// transaction (see EditTransaction).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "world/chunk_store.h"

namespace voxmire::world {

struct StoredRecord {
    int32_t chunkId = -1;
    std::optional<std::vector<uint8_t>> row;   // the `data` blob of its CHUNKDATA row
    std::optional<std::vector<uint8_t>> file;  // the whole "<id>.chunks" file
    bool operator==(const StoredRecord&) const = default;
};

// Reads the stored bytes of each chunk; `database` not open means the world
// has no rows. Fails, naming the chunk, when the database cannot answer for a
// row (locked, damaged) or a chunk file cannot be read: a copy that might be
// wrong is worse than none.
struct StoredRecordsRead {
    std::vector<StoredRecord> records;
    std::string error;  // empty on success
};
StoredRecordsRead ReadStoredRecords(const ChunkDatabase& database, const std::filesystem::path& worldFolder,
                                    std::span<const int32_t> chunkIds);

// Puts the records' rows back: updated, inserted, or deleted where there was
// none. Empty on success, else what failed.
std::string RestoreRows(const ChunkDatabase& database, std::span<const StoredRecord> records);
// Puts the records' chunk files back, each replaced atomically or removed.
std::string RestoreChunkFiles(const std::filesystem::path& worldFolder, std::span<const StoredRecord> records);

// One chunk deleted so that the game generates it afresh: its chunk file is
// removed first, then its row, so that a stale chunk file never outlives the
// row that hid it. When the file cannot be removed the row stays.
struct ChunkDeletion {
    bool fileRemoved = false;
    bool rowDeleted = false;  // inside the edit's transaction: final once it commits
    std::string error;        // why the chunk was kept; empty on success
};
ChunkDeletion DeleteStoredRecord(const ChunkDatabase& database, const std::filesystem::path& worldFolder,
                                 int32_t chunkId);

}  // namespace voxmire::world
