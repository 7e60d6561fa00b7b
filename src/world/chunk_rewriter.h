#pragma once
// Changing single blocks of the saved world. One chunk payload is kept in a
// rewrite cache; each change goes to its block-type array and its rotation and
// custom-block tables, and the chunk is written back whole when the next
// change concerns another chunk, or at Flush. Changes must come chunk by chunk
// so that each chunk is read and written once. Main thread only.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "world/chunk_addressing.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/edit_transaction.h"
#include "world/streaming_state.h"

namespace voxmire::world {

// What happened to the chunks a rewrite touched.
struct RewriteReport {
    std::vector<int32_t> stored;
    // Those of `stored` written as database rows: final only once the edit commits.
    std::vector<int32_t> storedRows;
    // Not written: the compressed chunk would exceed the game's record limit.
    std::vector<int32_t> tooLarge;
    // Not written: the store refused (the record on disk is unchanged).
    std::vector<std::pair<int32_t, WriteOutcome>> failed;
    // Left unchanged, with the reason: the chunk could not be read whole, or its tables could not be located.
    std::vector<std::pair<int32_t, std::string>> skipped;

    // The edit's transaction did not commit: its rows were not written after all.
    void RowsNotCommitted();
    bool complete() const { return tooLarge.empty() && failed.empty() && skipped.empty(); }
};

// Block table entries in stored order, found by linear block index; removed
// entries leave no gap and new ones go to the end, so a table whose blocks
// keep their values is written back byte for byte.
template <typename Entry>
class OrderedEntries {
public:
    void Assign(const std::vector<Entry>& entries);
    Entry* Find(int32_t block);
    void Add(int32_t block, const Entry& entry);
    void Remove(int32_t block);
    std::vector<Entry> Live() const;

private:
    std::vector<Entry> entries_;
    std::vector<bool> removed_;
    std::unordered_map<int32_t, size_t> index_;
};

class ChunkRewriter {
public:
    // Reads and writes through the edit's connection, inside its transaction:
    // rows become final when the caller commits it.
    ChunkRewriter(ChunkIdMap& chunkIds, const EditTransaction& edit, const RenderClassTable& renderClasses,
                  std::string lz4LibraryName);
    ChunkRewriter(const ChunkRewriter&) = delete;
    ChunkRewriter& operator=(const ChunkRewriter&) = delete;

    // False when the LZ4 library cannot be loaded: then no change is made.
    bool ready() const { return lz4_.loaded(); }

    // Sets the block whose reference point is (x, height, z) to `type`. For
    // type 66 `extra` is the custom block id, for a rotatable type the rotation.
    // A position without a chunk is ignored.
    void SetBlock(int type, int32_t extra, float x, float height, float z);
    // The same for the blocks at (x, z) from `firstHeight` upwards, one per
    // entry of `types` (with its extra value), looking the chunk up once.
    void SetColumn(float x, float firstHeight, float z, std::span<const uint8_t> types,
                   std::span<const int32_t> extras);
    // Writes the cached chunk back if it holds changes; the chunk stays cached.
    void Flush();

    const RewriteReport& report() const { return report_; }
    int32_t cachedChunkId() const { return cachedChunkId_; }

private:
    void SwitchTo(const ChunkLocation& chunk);
    void LoadChunk(int32_t chunkId);
    void WriteBack();
    void Skip(std::string reason);
    void UpdateHeightRange(int type, int32_t heightIndex);
    // `offset`: the block's place in the payload.
    void SetCell(uint8_t type, int32_t extra, const BlockIndices& at, size_t offset);
    void UpdateTables(uint8_t oldType, int type, int32_t extra, const BlockIndices& at);

    ChunkIdMap& chunkIds_;
    const EditTransaction& edit_;
    const RenderClassTable& renderClasses_;
    Lz4Library lz4_;
    std::vector<uint8_t> compressed_;  // the record read last

    ChunkLocation location_;
    bool located_ = false;
    int32_t cachedChunkId_ = -1;
    bool usable_ = false;  // the payload was read whole and its tables located
    bool dirty_ = false;
    std::vector<uint8_t> payload_;
    PayloadTableLayout layout_;
    int32_t lowest_ = 0;
    int32_t highest_ = 0;
    OrderedEntries<RotationEntry> rotations_;
    OrderedEntries<CustomBlockEntry> customBlocks_;
    RewriteReport report_;
};

}  // namespace voxmire::world
