/*
 * Answers which block lies at a position in the world, keeping one decoded chunk in memory. A
 * question goes through ChunkFor, which finds the chunk with Locate and calls LoadChunk when a
 * different one is cached; the answer is then read from payload_ and, for custom or rotatable
 * blocks, from the two tables. Neighbouring questions are cheap, while jumping between chunks
 * decodes a record each time. Where there is no chunk or no readable data, the answer is air.
 */
#include "world/block_lookup.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

namespace voxmire::world {

namespace {

std::string OneDecimal(float value) {
    // The largest float has 39 digits before the point, so 64 characters hold any value with its
    // sign and decimal.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
    return text;
}

}  // namespace

std::string MissingChunkText(float x, float height, float z) {
    // The message names the axes with z as height, as BlockEntry does, so the scene's z is printed
    // as y and the height as z.
    return "The chunk for the Block at  X=" + OneDecimal(x) + " y=" + OneDecimal(z) + " z=" + OneDecimal(height) +
           " could not be found.";
}

BlockLookup::BlockLookup(ChunkIdMap& chunkIds, std::filesystem::path worldFolder, const RenderClassTable& renderClasses,
                         std::string lz4LibraryName, MessageSink messages)
    : chunkIds_(chunkIds),
      renderClasses_(renderClasses),
      lz4_(LoadLz4(lz4LibraryName)),
      messages_(std::move(messages)) {
    reader_.worldFolder = std::move(worldFolder);
}

void BlockLookup::LoadChunk(int32_t chunkId) {
    // Cleared before anything can return, so no path leaves the previous chunk's rotations or
    // custom ids behind.
    rotations_.clear();
    customBlocks_.clear();
    // cachedChunkId_ is left unchanged here, so the next question about this chunk comes back and
    // gives the message again.
    if (!lz4_.loaded()) {
        if (messages_) messages_({"Error", kLookupLz4Missing});
        FillWithAir();
        return;
    }
    // Set before the read, so a missing or damaged chunk is remembered as well and not read again
    // for each question.
    cachedChunkId_ = chunkId;
    // Opened at the first load; if opening fails, the next load tries again.
    if (!reader_.database.open()) reader_.database = OpenChunkDatabase(reader_.worldFolder);
    ++chunkReads_;
    // A whole record overwrites every byte the lookup reads, so the buffer of the
    // previous chunk is decoded into as it is, neither freed nor cleared first.
    const ChunkReadResult read = ReadChunkRecord(reader_, lz4_, chunkId, payload_, CapacityRule::StoredLength);
    // A chunk with no record at all is simply air and is not counted as unreadable; a record that
    // was found but did not decode completely is.
    if (read.unreadable() || (read.source != RecordSource::None && !read.complete())) unreadableChunks_.insert(chunkId);
    if (!read.complete()) return DecodeOverAir(read);
    // A short record is filled up with air to the end of the block array, so the readers can index
    // it without checking the payload's size.
    if (payload_.size() < kBlockTypeArrayEnd) payload_.resize(kBlockTypeArrayEnd, kEmptyBlockType);
    if (payload_.size() > kPayloadWithoutTables) {
        const PayloadTables tables = LocatePayloadTables(payload_);
        // Later entries for the same block win.
        for (const RotationEntry& e : tables.rotations) rotations_[LinearBlockIndex(e.x, e.y, e.z)] = e.rotation;
        for (const CustomBlockEntry& e : tables.customBlocks)
            customBlocks_[LinearBlockIndex(e.x, e.y, e.z)] = e.customBlockId;
    }
}

void BlockLookup::FillWithAir() { payload_.assign(kBlockTypeArrayEnd, kEmptyBlockType); }

// A chunk without a record is air. A damaged record keeps what decoded before
// the damage, air after it; its tables are not trusted.
void BlockLookup::DecodeOverAir(const ChunkReadResult& read) {
    // The air goes in first because the second decode writes over it. That decode uses the bytes
    // the read left in reader_.compressed, so it has to run before another read.
    FillWithAir();
    if (read.source == RecordSource::Database || read.source == RecordSource::ChunkFile)
        DecodeChunkRecord(lz4_, reader_.compressed, payload_, CapacityRule::FixedCapacity);
}

// Questions come chunk by chunk: the last chunk's id is reused while the corner stays.
ChunkLocation BlockLookup::Locate(float x, float z) {
    // located_ covers the first call, when lastLocation_ holds no answer yet.
    if (!located_ || ChunkCornerOf(x) != lastLocation_.cornerX || ChunkCornerOf(z) != lastLocation_.cornerZ) {
        lastLocation_ = LocateChunk(chunkIds_, x, z);
        located_ = true;
    }
    return lastLocation_;
}

ChunkLocation BlockLookup::ChunkFor(float x, float height, float z) {
    const ChunkLocation chunk = Locate(x, z);
    // payload_ still holds an earlier chunk in this case, so callers must test for -1 before
    // reading it.
    if (chunk.chunkId == -1) {
        if (messages_) messages_({"Error", MissingChunkText(x, height, z)});
    } else if (chunk.chunkId != cachedChunkId_) {
        LoadChunk(chunk.chunkId);
    }
    return chunk;
}

std::span<const uint8_t> BlockLookup::ChunkBlockTypes(const ChunkLocation& chunk) {
    if (chunk.chunkId != cachedChunkId_) LoadChunk(chunk.chunkId);
    // The span looks into payload_, so it is valid only until the next chunk is loaded.
    return std::span<const uint8_t>(payload_).subspan(kBlockTypeArrayOffset, static_cast<size_t>(kBlocksPerChunk));
}

// `type` must be 0 to 255, as it indexes the render class table. A custom block takes its id from
// customBlocks_ whatever its render class; a block without a table entry gets 0.
int32_t BlockLookup::ExtraOf(int type, int32_t block) const {
    const bool custom = type == kCustomBlockType;
    if (!custom && renderClasses_[static_cast<size_t>(type)] != kRenderRotatable) return 0;
    const auto& extras = custom ? customBlocks_ : rotations_;
    const auto found = extras.find(block);
    return found == extras.end() ? 0 : found->second;
}

BlockAtResult BlockLookup::BlockAt(float x, float height, float z) {
    const ChunkLocation chunk = ChunkFor(x, height, z);
    BlockAtResult result{kEmptyBlockType, 0};
    if (chunk.chunkId == -1) return result;
    const int64_t index = LinearIndexOfPosition(x, height, z, chunk.cornerX, chunk.cornerZ);
    if (index < 0 || index >= kBlocksPerChunk) return result;
    result.type = payload_[kBlockTypeArrayOffset + static_cast<size_t>(index)];
    result.extra = ExtraOf(result.type, static_cast<int32_t>(index));
    return result;
}

void BlockLookup::Column(float x, float firstHeight, float z, int32_t count, std::vector<BlockAtResult>& blocks) {
    const ChunkLocation chunk = ChunkFor(x, firstHeight, z);
    blocks.assign(static_cast<size_t>(std::max(count, 0)), BlockAtResult{kEmptyBlockType, 0});
    if (chunk.chunkId == -1) return;
    const int64_t first = LinearIndexOfPosition(x, firstHeight, z, chunk.cornerX, chunk.cornerZ);
    for (int32_t i = 0; i < count; ++i) {
        // One height step is a full layer of 32 x 32 = 1024 indices, so one chunk lookup serves
        // the whole column.
        const int64_t index = first + int64_t{kChunkWidthBlocks} * kChunkWidthBlocks * i;
        // Skips instead of stopping, because a column that starts below the world enters it
        // further up: a first index of -1019 is air, and the next one is 5.
        if (index < 0 || index >= kBlocksPerChunk) continue;
        const int type = payload_[kBlockTypeArrayOffset + static_cast<size_t>(index)];
        blocks[static_cast<size_t>(i)] = {type, ExtraOf(type, static_cast<int32_t>(index))};
    }
}

}  // namespace voxmire::world
