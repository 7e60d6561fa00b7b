#pragma once
// A chunk's stored bytes exactly as they lie on disk, not decoded: its
// database row and its chunk file, each of which may be absent. Edits save
// them before they change a chunk, and put them back byte for byte to undo.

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

// Reads the stored bytes of each chunk. Fails, naming the chunk, when the
// database cannot answer for a row (locked, damaged) or a chunk file cannot be
// read: a copy that might be wrong is worse than none.
struct StoredRecordsRead {
    std::vector<StoredRecord> records;
    std::string error;  // empty on success
};
StoredRecordsRead ReadStoredRecords(const std::filesystem::path& worldFolder, std::span<const int32_t> chunkIds);

// Makes the world hold exactly these records again: rows are updated,
// inserted or deleted inside one transaction, then chunk files are replaced
// atomically or removed. Empty on success, else what failed.
std::string RestoreStoredRecords(const std::filesystem::path& worldFolder, std::span<const StoredRecord> records);

// Deletes the chunks' rows inside one transaction, then their chunk files, so
// that the game generates them afresh. Empty on success, else what failed.
std::string DeleteStoredRecords(const std::filesystem::path& worldFolder, std::span<const int32_t> chunkIds);

}  // namespace voxmire::world
