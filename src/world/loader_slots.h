#pragma once
// A loader's work on one claimed chunk: read it and its four neighbours' block
// types, list every block that can show a face in 16 sorted height layers.
// The claiming, the slots and the threads are ChunkStreaming's.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "world/chunk_addressing.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/streaming_state.h"

namespace voxmire::world {

// Chunk offsets of spiral index n >= 0: square rings growing outward,
// 0 -> (0, -1), 1 -> (0, 0), 2 -> (1, 0), 3 -> (1, 1), ...
int32_t SpiralOffsetX(int64_t n);
int32_t SpiralOffsetZ(int64_t n);

// The corner the loaders search around: 16·ceil(position / 16) - 8 (not the
// chunk LocateChunk gives: camera 5 lies in chunk -8 but loads around 8).
int32_t CameraChunkCorner(float position);

struct HeightBand {
    int32_t low = 0;
    int32_t high = 799;
};

// 100-249 when narrow render height is set, otherwise 0-799.
HeightBand DefaultHeightBand(bool narrowRenderHeight);

// The band of a payload's height range: lowest - 1 (0 when lowest is 0) to
// highest, the top kept inside the chunk.
HeightBand BandOfHeightRange(uint16_t lowest, uint16_t highest);

// Neighbour order of the scan input and of NeighbourChunkIds.
enum Neighbour { kMinusX = 0, kPlusX = 1, kPlusZ = 2, kMinusZ = 3 };

// Rotation and custom-block table values by linear block index.
using BlockValues = std::unordered_map<int32_t, int32_t>;
BlockValues RotationsByIndex(const std::vector<RotationEntry>& entries);
BlockValues CustomBlocksByIndex(const std::vector<CustomBlockEntry>& entries);

// What the scan needs of a neighbour: per height, a bit per block along the
// shared edge, set where the neighbour's block facing this chunk is opaque
// (bits by y across the x edges, by x across the z edges).
using NeighbourEdge = std::array<uint32_t, kChunkHeightBlocks>;

// The edge of neighbour `side` from its block types (from index 0), at heights
// 0 to `top` that `types` holds whole; the others are left clear.
void ReadNeighbourEdge(Neighbour side, std::span<const uint8_t> types, const RenderClassTable& classes, int32_t top,
                       NeighbourEdge& edge);

struct ScanInput {
    std::span<const uint8_t> types;  // the chunk's 819,200 block types
    // Each neighbour's edge, read at least at every height of the band.
    std::array<const NeighbourEdge*, 4> neighbours{};
    HeightBand band;
    const RenderClassTable* classes = nullptr;
    const BlockValues* rotations = nullptr;
    const BlockValues* customBlocks = nullptr;
};

// A loader's working memory, kept from chunk to chunk so that no chunk pays
// for fresh pages. `lists` holds the result of the last scan.
struct LoaderBuffers {
    std::vector<uint8_t> payload;
    // Neighbours are decoded one at a time into `neighbour`; only their edges are kept.
    std::vector<uint8_t> neighbour;
    std::array<NeighbourEdge, 4> edges{};
    std::vector<uint32_t> opaqueRows, listedRows;
    std::vector<BlockEntry> found, scratch, withExtra;
    LayerLists lists;
    RegionScratch regions;
    ChunkMesh mesh;  // the finisher's result for the last chunk; the slot's previous mesh after publishing
    // Why the chunk last loaded could not be read (it is then listed as empty); empty when it could.
    std::string unreadable;
    // The database was too busy to give the chunk or a neighbour: read it again later.
    bool busy = false;
};

// Lists every block of the band that can show a face into `buffers.lists`,
// each list sorted by extra, then type, then scan order (x, then y, then
// height). False, with the lists unfinished, when `quit` turns true.
bool ScanChunk(const ScanInput& input, LoaderBuffers& buffers, const std::function<bool()>& quit);

// The same with buffers of its own, for a single chunk; nothing when `quit` turned true.
std::optional<LayerLists> ScanChunk(const ScanInput& input, const std::function<bool()>& quit);

// Chunk ids of (x - 16, z), (x + 16, z), (x, z + 16), (x, z - 16), under the chunk-map lock.
std::array<int32_t, 4> NeighbourChunkIds(const ChunkIdMap& chunkIds, int32_t cornerX, int32_t cornerZ);

struct ChunkClaim {
    int32_t cornerX = 0;
    int32_t cornerZ = 0;
    int32_t chunkId = -1;
    uint64_t claim = 0;
};

// Reads the chunk (stored length) and its neighbours' block types into
// `buffers`, finds the band and scans into `buffers.lists`. A chunk that cannot
// be read reads as empty blocks; a neighbour that cannot be read counts as
// type 0 throughout; `buffers.busy` tells whether the database was too busy
// for either. False when `quit` turned true.
// With `sealing` (the classes by which a block closes its cell to cave
// regions), the chunk's cave regions are found and the faces toward them
// taken out of the lists into `buffers.mesh.sealedFaces`; without, the chunk
// counts as open throughout.
bool LoadChunkLayers(ChunkReader& reader, const Lz4Library& lz4, int32_t chunkId,
                     const std::array<int32_t, 4>& neighbourIds, const RenderClassTable& classes,
                     bool narrowRenderHeight, LoaderBuffers& buffers, const std::function<bool()>& quit,
                     const RenderClassTable* sealing = nullptr);

inline constexpr const char* kUnreadableChunksTitle = "Unreadable chunks";
// Followed by the reason the first such chunk gave.
inline constexpr const char* kUnreadableChunksText =
    "Some chunks of this world could not be read and are shown as missing. The first one failed because ";

inline constexpr const char* kLz4ErrorTitle = "Error";
inline constexpr const char* kLz4ErrorText = "LZ4 couldn't be opened";

}  // namespace voxmire::world
