#pragma once
// Which block lies at a scene position, for the schematic capture. Whole
// chunks are read from the chunk store and the last one is kept, so that the
// questions about one chunk cost one read and one decode. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "world/chunk_addressing.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/streaming_state.h"

namespace voxmire::world {

struct BlockAtResult {
    int type = 0;  // 0-255
    // The custom block id of a type-66 block or the rotation of a rotatable
    // block, when the chunk's tables list the block; otherwise 0.
    int32_t extra = 0;
};

// Messages a lookup cannot show itself (no chunk there, no LZ4 library).
using MessageSink = std::function<void(const UserMessage&)>;

inline constexpr const char* kLookupLz4Missing =
    "An error occured caching chunk to extract blockdata: lz4.dll could not be loaded!";

class BlockLookup {
public:
    BlockLookup(ChunkIdMap& chunkIds, std::filesystem::path worldFolder, const RenderClassTable& renderClasses,
                std::string lz4LibraryName, MessageSink messages);

    // The block whose reference point is (x, height, z); 0 <= height <= 399.5.
    // Air where the world stores no chunk.
    BlockAtResult BlockAt(float x, float height, float z);

    // The blocks at (x, z) from height `firstHeight` upwards, `count` of them,
    // answered as BlockAt would answer each; one chunk look-up for the column.
    // Outside every stored chunk and above or below the world they are air.
    void Column(float x, float firstHeight, float z, int32_t count, std::vector<BlockAtResult>& blocks);

    // The block-type array of a located chunk (read unless it is the cached
    // one), kBlocksPerChunk bytes by linear block index; valid until the next
    // question about another chunk. All air while the LZ4 library is missing.
    std::span<const uint8_t> ChunkBlockTypes(const ChunkLocation& chunk);
    // The custom block id of a type-66 block or the rotation of a rotatable
    // block of the cached chunk, by linear block index; otherwise 0.
    int32_t ExtraOf(int type, int32_t block) const;

    int32_t cachedChunkId() const { return cachedChunkId_; }
    // How often a chunk record was read; consecutive questions about one chunk read it once.
    int64_t chunkReads() const { return chunkReads_; }
    // Chunks whose record is there but could not be read whole (a damaged
    // record, a chunk file that is not a readable file, a database that could
    // not answer): their blocks are answered as far as they decoded, else air.
    const std::set<int32_t>& unreadableChunks() const { return unreadableChunks_; }

private:
    void LoadChunk(int32_t chunkId);
    void FillWithAir();
    void DecodeOverAir(const ChunkReadResult& read);
    ChunkLocation Locate(float x, float z);
    // The chunk that answers for (x, z): loaded into the cache when it is another one.
    ChunkLocation ChunkFor(float x, float height, float z);

    ChunkIdMap& chunkIds_;
    const RenderClassTable& renderClasses_;
    Lz4Library lz4_;
    MessageSink messages_;
    ChunkReader reader_;
    // The cached chunk's payload, at least up to the end of its block-type array.
    std::vector<uint8_t> payload_ = std::vector<uint8_t>(kBlockTypeArrayEnd, kEmptyBlockType);
    int32_t cachedChunkId_ = -1;
    ChunkLocation lastLocation_;
    bool located_ = false;
    // Extra values of the cached chunk by linear block index.
    std::unordered_map<int32_t, int32_t> rotations_;
    std::unordered_map<int32_t, int32_t> customBlocks_;
    int64_t chunkReads_ = 0;
    std::set<int32_t> unreadableChunks_;
};

// "The chunk for the Block at  X=12.5 y=-3.0 z=100.5 could not be found." (game axes: X, Y across, Z up).
std::string MissingChunkText(float x, float height, float z);

}  // namespace voxmire::world
