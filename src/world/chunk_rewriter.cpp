/*
 * Applies block edits to one decoded chunk held in memory. SetBlock and SetColumn find the chunk,
 * SwitchTo writes the previous one back if it changed and loads the new one, and SetCell then
 * updates the block-type array, the height range and the two entry tables together. WriteBack puts
 * the tables into the payload, compresses it, stores it and notes the outcome in the report. The
 * last changed chunk is written only by Flush, which has to run before the edit is committed.
 */
#include "world/chunk_rewriter.h"

#include <algorithm>

namespace voxmire::world {

template <typename Entry>
void OrderedEntries<Entry>::Assign(const std::vector<Entry>& entries) {
    entries_.clear();
    removed_.clear();
    index_.clear();
    for (const Entry& entry : entries) Add(LinearBlockIndex(entry.x, entry.y, entry.z), entry);
}

// The pointer goes into entries_ and holds only until the next Add or Assign, which may move the
// vector.
template <typename Entry>
Entry* OrderedEntries<Entry>::Find(int32_t block) {
    const auto found = index_.find(block);
    return found == index_.end() ? nullptr : &entries_[found->second];
}

template <typename Entry>
void OrderedEntries<Entry>::Add(int32_t block, const Entry& entry) {
    // A table that names a block twice keeps the later entry, as every reader does.
    Remove(block);
    index_[block] = entries_.size();
    entries_.push_back(entry);
    removed_.push_back(false);
}

// Only marks the slot, because erasing it would shift the positions held in index_. From A, B, C,
// removing B and adding it again gives the live order A, C, B.
template <typename Entry>
void OrderedEntries<Entry>::Remove(int32_t block) {
    const auto found = index_.find(block);
    if (found == index_.end()) return;
    removed_[found->second] = true;
    index_.erase(found);
}

template <typename Entry>
std::vector<Entry> OrderedEntries<Entry>::Live() const {
    std::vector<Entry> live;
    live.reserve(index_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!removed_[i]) live.push_back(entries_[i]);
    return live;
}

// The member bodies are in this file, so a new entry type needs its own instantiation here to
// link.
template class OrderedEntries<RotationEntry>;
template class OrderedEntries<CustomBlockEntry>;

// Moves the chunks written as rows from stored to failed. Chunks written to files stay in stored,
// since a rollback does not undo them.
void RewriteReport::RowsNotCommitted() {
    for (const int32_t id : storedRows) {
        std::erase(stored, id);
        failed.emplace_back(id, WriteOutcome::DatabaseWriteFailed);
    }
    storedRows.clear();
}

ChunkRewriter::ChunkRewriter(ChunkIdMap& chunkIds, const EditTransaction& edit, const RenderClassTable& renderClasses,
                             std::string lz4LibraryName)
    : chunkIds_(chunkIds), edit_(edit), renderClasses_(renderClasses), lz4_(LoadLz4(lz4LibraryName)) {}

void ChunkRewriter::Skip(std::string reason) { report_.skipped.emplace_back(cachedChunkId_, std::move(reason)); }

void ChunkRewriter::LoadChunk(int32_t chunkId) {
    // Set before the read, so that a chunk that fails to load still counts as the current one:
    // SwitchTo does not read it again for each further block, and Skip reports it under this id.
    cachedChunkId_ = chunkId;
    usable_ = false;
    // Only a chunk read whole is changed, so the previous chunk's buffer is
    // decoded into as it is: no fresh buffer, nothing cleared.
    const ChunkReadResult read = ReadChunkRecord(edit_.database(), edit_.worldFolder(), compressed_, lz4_, chunkId,
                                                 payload_, CapacityRule::StoredLength);
    // A chunk that cannot be read whole is never written: its stored record stays as it is.
    if (read.unreadable()) return Skip(read.problem);
    if (!read.complete()) return Skip("its record is missing or damaged");
    const PayloadTables tables = LocatePayloadTables(payload_);
    if (!tables.hasRotationTable || !tables.hasHeightRange || !tables.hasCustomBlockTable)
        return Skip("its block tables cannot be located");
    usable_ = true;
    layout_ = LayoutOf(tables);
    lowest_ = tables.lowest;
    highest_ = tables.highest;
    rotations_.Assign(tables.rotations);
    customBlocks_.Assign(tables.customBlocks);
}

void ChunkRewriter::WriteBack() {
    // Cleared first, so a failed write is reported once and not tried again by the next SwitchTo
    // or Flush.
    dirty_ = false;
    if (!WriteBackTables(payload_, layout_, rotations_.Live(), customBlocks_.Live(), static_cast<uint16_t>(lowest_),
                         static_cast<uint16_t>(highest_))) {
        return Skip("its block tables cannot be written back");
    }
    const std::vector<uint8_t> record = EncodeChunkRecord(lz4_, payload_);
    const WriteOutcome outcome = record.empty()
                                     ? WriteOutcome::CompressionFailed
                                     : StoreChunkRecord(edit_.database(), edit_.worldFolder(), cachedChunkId_, record);
    if (Stored(outcome)) report_.stored.push_back(cachedChunkId_);
    if (outcome == WriteOutcome::StoredInDatabase) report_.storedRows.push_back(cachedChunkId_);
    else if (outcome == WriteOutcome::RecordTooLarge) report_.tooLarge.push_back(cachedChunkId_);
    else if (!Stored(outcome)) report_.failed.emplace_back(cachedChunkId_, outcome);
}

void ChunkRewriter::SwitchTo(const ChunkLocation& chunk) {
    if (chunk.chunkId == cachedChunkId_) return;
    // Must come before LoadChunk, which replaces the payload and the id that WriteBack uses.
    if (dirty_) WriteBack();
    LoadChunk(chunk.chunkId);
}

// A filled block above the range raises highest_, an emptied one below it lowers lowest_: from 100
// to 120, filling 130 gives 100 to 130, and emptying 90 gives 90 to 120. Emptying the top block
// does not narrow the range.
void ChunkRewriter::UpdateHeightRange(int type, int32_t heightIndex) {
    if (heightIndex > highest_ && type != kEmptyBlockType) highest_ = heightIndex;
    else if (heightIndex < lowest_ && type == kEmptyBlockType) lowest_ = heightIndex;
    highest_ = std::clamp(highest_, 1, kChunkHeightBlocks - 1);
    lowest_ = std::clamp(lowest_, 0, kChunkHeightBlocks - 2);
    // lowest_ is at most the chunk height minus 2, so lowest_ + 1 is still a valid index: 200 and
    // 150 become 200 and 201.
    if (highest_ < lowest_) highest_ = lowest_ + 1;
}

// Keeps both tables in step with a type change, each on its own. An entry is changed in place when
// the block stays custom or rotatable, which keeps its position in the table; it is removed when
// the block stops being so, and a block that becomes so gets a new entry at the end.
void ChunkRewriter::UpdateTables(uint8_t oldType, int type, int32_t extra, const BlockIndices& at) {
    const int32_t block = LinearBlockIndex(at.x, at.y, at.z);
    if (oldType == kCustomBlockType) {
        if (CustomBlockEntry* entry = customBlocks_.Find(block)) {
            if (type == kCustomBlockType) entry->customBlockId = extra;
            else customBlocks_.Remove(block);
        }
    } else if (type == kCustomBlockType) {
        customBlocks_.Add(block, {at.x, at.y, at.z, extra});
    }
    const bool wasRotatable = renderClasses_[oldType] == kRenderRotatable;
    const bool rotatable = renderClasses_[static_cast<uint8_t>(type)] == kRenderRotatable;
    if (wasRotatable) {
        if (RotationEntry* entry = rotations_.Find(block)) {
            if (rotatable) entry->rotation = extra;
            else rotations_.Remove(block);
        }
    } else if (rotatable) {
        rotations_.Add(block, {at.x, at.y, at.z, extra});
    }
}

void ChunkRewriter::SetCell(uint8_t type, int32_t extra, const BlockIndices& at, size_t offset) {
    UpdateHeightRange(type, at.z);
    // The old type decides which entries exist, so it is read before the cell is overwritten.
    const uint8_t oldType = payload_[offset];
    if (oldType == kCustomBlockType || type == kCustomBlockType || renderClasses_[oldType] == kRenderRotatable ||
        renderClasses_[type] == kRenderRotatable)
        UpdateTables(oldType, type, extra, at);
    payload_[offset] = type;
    dirty_ = true;
}

void ChunkRewriter::SetBlock(int type, int32_t extra, float x, float height, float z) {
    const uint8_t cell = static_cast<uint8_t>(type);
    SetColumn(x, height, z, std::span(&cell, 1), std::span(&extra, 1));
}

void ChunkRewriter::SetColumn(float x, float firstHeight, float z, std::span<const uint8_t> types,
                              std::span<const int32_t> extras) {
    if (!ready()) return;
    // The lookup is repeated only when the position has another chunk corner; a place without a
    // chunk is remembered too.
    if (!located_ || ChunkCornerOf(x) != location_.cornerX || ChunkCornerOf(z) != location_.cornerZ) {
        location_ = LocateChunk(chunkIds_, x, z);
        located_ = true;
    }
    if (location_.chunkId < 0) return;
    SwitchTo(location_);
    if (!usable_) return;
    // at.x and at.y are the horizontal indices and at.z is the height.
    BlockIndices at = BlockIndex(x, firstHeight, z, location_.cornerX, location_.cornerZ);
    if (at.x < 0 || at.x >= kChunkWidthBlocks || at.y < 0 || at.y >= kChunkWidthBlocks) return;
    // The column's blocks lie one layer apart in the block-type array.
    const size_t bottom = kBlockTypeArrayOffset + static_cast<size_t>(LinearBlockIndex(at.x, at.y, 0));
    constexpr size_t kLayer = size_t{kChunkWidthBlocks} * kChunkWidthBlocks;
    // Heights outside the chunk are passed over one by one, so a column starting at index -2 with
    // 5 types still sets indices 0 to 2 from types[2] to types[4]. extras must be at least as long
    // as types.
    for (size_t i = 0; i < types.size(); ++i, ++at.z)
        if (at.z >= 0 && at.z < kChunkHeightBlocks)
            SetCell(types[i], extras[i], at, bottom + static_cast<size_t>(at.z) * kLayer);
}

// No destructor does this: changes still pending when the rewriter is destroyed are lost unless
// Flush ran.
void ChunkRewriter::Flush() {
    if (dirty_ && ready()) WriteBack();
}

}  // namespace voxmire::world
