#pragma once
// Naming chunks and blocks: which chunk a scene position falls into, the
// chunk key text that keys the chunk-id map, and the indices of a block
// inside its chunk. Reading, drawing and writing all rely on these rules.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace voxmire::world {

inline constexpr int32_t kChunkWidthBlocks = 32;    // along scene x and scene z
inline constexpr int32_t kChunkHeightBlocks = 800;  // along scene height
inline constexpr int32_t kBlocksPerChunk = kChunkWidthBlocks * kChunkWidthBlocks * kChunkHeightBlocks;
inline constexpr int32_t kChunkSpanMetres = 16;  // a chunk's width in scene units

// The world's extent, as block reference points in scene units. Heights: the
// 800 blocks of a chunk, 0 to 399.5. Across: the chunks whose every block a
// float position still names exactly (half units need |position| < 2^23);
// their corners, and the centimetres the chunk directory stores for them, fit
// an int32 with room to spare. Edits and the player position stay inside.
inline constexpr double kLowestBlockHeight = 0.0;
inline constexpr double kHighestBlockHeight = (kChunkHeightBlocks - 1) / 2.0;
inline constexpr int32_t kLowestChunkCorner = -8'388'600;
inline constexpr int32_t kHighestChunkCorner = 8'388'584;
inline constexpr double kLowestBlockPosition = kLowestChunkCorner;
inline constexpr double kHighestBlockPosition = kHighestChunkCorner + (kChunkWidthBlocks - 1) / 2.0;
static_assert((kLowestChunkCorner + 8) % kChunkSpanMetres == 0 && (kHighestChunkCorner + 8) % kChunkSpanMetres == 0);
static_assert(-kLowestBlockPosition < (1 << 23) && kHighestBlockPosition < (1 << 23));

// Whether a position lies inside the world's extent (false for NaN).
inline bool InWorldAcross(double position) {
    return position >= kLowestBlockPosition && position <= kHighestBlockPosition;
}
inline bool InWorldHeight(double height) { return height >= kLowestBlockHeight && height <= kHighestBlockHeight; }

struct ChunkLocation {
    int32_t cornerX = 0;
    int32_t cornerZ = 0;
    int32_t chunkId = -1;  // -1: the world has no such chunk
};

// Chunk key text -> chunk id (the index of the chunk in the world's chunk
// directory). Shared by the main thread and the loader threads: every use
// goes through the methods, which hold the map's lock; the loaders also hold
// it around the slot hand-over (WithIds, TryWithIds).
class ChunkIdMap {
public:
    // Read or filled directly only while no other thread shares the map (tools, tests, set-up).
    std::unordered_map<std::string, int32_t> ids;

    int32_t IdOf(const std::string& key) const;
    void Set(const std::string& key, int32_t id);
    void Clear();
    size_t Size() const;
    // Every chunk of the map with its corner, in no particular order.
    std::vector<ChunkLocation> Locations() const;

    // Runs `use` on the ids with the lock held.
    template <class Use>
    decltype(auto) WithIds(Use&& use) {
        std::lock_guard<std::mutex> hold(lock_);
        return use(ids);
    }
    template <class Use>
    decltype(auto) WithIds(Use&& use) const {
        std::lock_guard<std::mutex> hold(lock_);
        return use(static_cast<const std::unordered_map<std::string, int32_t>&>(ids));
    }
    // Tries the lock without sleeping until it is taken, then runs `use` and
    // returns true; false, without running it, once `giveUp` turns true.
    template <class Use>
    bool TryWithIds(const std::function<bool()>& giveUp, Use&& use) const {
        while (!lock_.try_lock()) {
            if (giveUp()) return false;
            std::this_thread::yield();
        }
        std::lock_guard<std::mutex> hold(lock_, std::adopt_lock);
        use(static_cast<const std::unordered_map<std::string, int32_t>&>(ids));
        return true;
    }

private:
    mutable std::mutex lock_;
};

struct BlockIndices {
    int32_t x = 0;  // 0-31 along scene x
    int32_t y = 0;  // 0-31 along scene z
    int32_t z = 0;  // 0-799 along scene height
};

// The corner (16k - 8) of the chunk that holds `position` on one horizontal
// axis: corner - 0.5 < position <= corner + 15.5.
int32_t ChunkCornerOf(float position);

// Corner of the position's chunk and its chunk id from `map` (-1 when absent).
// Holds the map's lock only around the lookup.
ChunkLocation LocateChunk(const ChunkIdMap& map, float positionX, float positionZ);

// Chunk id for a known corner, looked up under the map's lock; -1 when absent.
int32_t LookUpChunkId(const ChunkIdMap& map, int32_t cornerX, int32_t cornerZ);

// The corner a chunk key text names; nothing for text that is not "x,z".
std::optional<ChunkLocation> ChunkKeyLocation(const std::string& key, int32_t chunkId);

// "8,-24": corner x and corner z in plain decimal.
std::string ChunkKeyText(int32_t cornerX, int32_t cornerZ);

// Corner x in the high half, corner z in the low half: the streaming's own
// maps key chunks by this, one number instead of a text per look-up.
inline uint64_t PackedChunkKey(int32_t cornerX, int32_t cornerZ) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(cornerX)) << 32) | static_cast<uint32_t>(cornerZ);
}

// Indices of the block whose reference point is the position (halves to even).
BlockIndices BlockIndex(float positionX, float height, float positionZ, int32_t cornerX, int32_t cornerZ);

// x + 32*y + 1024*z: the block's place in the block-type array.
inline int32_t LinearBlockIndex(int32_t x, int32_t y, int32_t z) {
    return x + kChunkWidthBlocks * y + kChunkWidthBlocks * kChunkWidthBlocks * z;
}

// The linear index straight from a position, as block lookup and chunk
// rewriting form it; equals LinearBlockIndex(BlockIndex(...)) for reference points.
int64_t LinearIndexOfPosition(float positionX, float height, float positionZ, int32_t cornerX, int32_t cornerZ);

// "31,0,412": the key of a block in the in-memory rotation and custom-block maps.
std::string BlockKeyText(int32_t x, int32_t y, int32_t z);

}  // namespace voxmire::world
