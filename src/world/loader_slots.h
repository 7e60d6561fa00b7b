#pragma once
// The eight loader slots: each worker thread claims the nearest chunk around
// the camera that is not loaded yet, reads it and its four neighbours' block
// types, lists every block that can show a face in 16 sorted height layers and
// hands the lists to the frame loop through its slot's ready state.

#include <array>
#include <chrono>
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

// Main thread, once per frame: where the view camera is now.
void PublishCamera(PublishedCamera& camera, float x, float height, float z);
CameraPosition CameraNow(const PublishedCamera& camera);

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
    SectionFloodScratch flood;
    PocketScratch pockets;
    ChunkMesh mesh;  // the finisher's result for the last chunk; the slot's previous mesh after publishing
    // Why the chunk last loaded could not be read (it is then listed as empty); empty when it could.
    std::string unreadable;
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

// One search of slot `slot`: nothing when its slot holds a result, loading is
// paused, the loaded-chunk map is full (2·ViewDistance keys) or the spiral
// search finds no free position before ViewDistance (a position counts as
// taken while it is in the map or is the PendingUnloadChunk not yet handed over). Otherwise the position is
// in the loaded-chunk map when this returns. Takes both locks, in order.
// The pause and `stopping` are checked under the loaded-chunk lock too: a
// loader paused or told to stop never adds a key after a full unload that
// follows the pause or stop.
std::optional<ChunkClaim> ClaimNextChunk(StreamingState& state, const ChunkIdMap& chunkIds, int slot,
                                         const std::function<bool()>& stopping = nullptr);

// Reads the chunk (stored length) and its neighbours' block types into
// `buffers`, finds the band and scans into `buffers.lists`. A chunk that cannot
// be read reads as empty blocks; a neighbour that cannot be read counts as
// type 0 throughout. False when `quit` turned true.
bool LoadChunkLayers(ChunkReader& reader, const Lz4Library& lz4, int32_t chunkId,
                     const std::array<int32_t, 4>& neighbourIds, const RenderClassTable& classes,
                     bool narrowRenderHeight, LoaderBuffers& buffers, const std::function<bool()>& quit);

// Puts the lists and the mesh into the slot and marks it ready, under both
// locks; `lists` and `mesh` receive the slot's previous ones, long consumed,
// to reuse their memory. False, with slot, lists and mesh untouched, when
// `quit` turned true while waiting for the locks or the claim is no longer in
// the loaded-chunk map (dropped meanwhile).
bool PublishChunk(StreamingState& state, const ChunkIdMap& chunkIds, int slot, const ChunkClaim& claim,
                  LayerLists& lists, ChunkMesh& mesh, const std::function<bool()>& quit);

// The thread procedure of slot `slot`: claim, load, run the mesh finisher (when
// set), publish; ends when QuitRequested or `control.stop` is set. Its buffers
// live as long as the thread: reused from chunk to chunk, released when it ends.
void LoaderSlotWorker(StreamingState& state, const ChunkIdMap& chunkIds, int slot, WorkerControl& control);

// Frame loop: a ready slot's lists may be read; release it once built.
inline bool SlotReady(const LoaderSlot& slot) { return slot.state.load(std::memory_order_acquire) == 1; }
inline void ReleaseSlot(LoaderSlot& slot) { slot.state.store(0, std::memory_order_release); }

// Starts the loaders of slots 0-7 (thread-table entries 1-8), staggered by
// their own first sleep. A loader left over from a stop that ran out of time
// is waited for first, so two threads never share a slot.
void StartLoaderThreads(StreamingState& state, const ChunkIdMap& chunkIds);

// Waits for every loader thread left in the table (told to stop first), so
// that what the loaders read at their start can be changed safely.
void JoinStoppedLoaders(StreamingState& state);

inline constexpr std::chrono::milliseconds kStopLimit{5000};
inline constexpr std::chrono::milliseconds kStopPoll{10};

// Sets QuitRequested, waits (polling every 10 ms) until no loader runs or the
// limit has passed, clears QuitRequested and returns the slots whose loader was
// still running. Threads cannot be killed: such a loader keeps its own stop
// request and ends at its next check; StartLoaderThreads waits for it.
std::vector<int> StopLoaderThreads(StreamingState& state, std::chrono::milliseconds limit = kStopLimit);

// Program end: sets QuitRequested, asks every worker (loaders and unloader) to
// stop and waits for each.
void EndAllWorkers(StreamingState& state);

inline constexpr const char* kUnreadableChunksTitle = "Unreadable chunks";
// Followed by the reason the first such chunk gave.
inline constexpr const char* kUnreadableChunksText =
    "Some chunks of this world could not be read and are shown as missing. The first one failed because ";

// Counts a chunk of the current world that could not be read; the first one
// of a world also queues a message for the shell.
void ReportUnreadableChunk(StreamingState& state, const std::string& problem);

// Messages the loaders could not show ("LZ4 couldn't be opened"); the shell
// shows each in a message box.
std::vector<UserMessage> TakeWorkerMessages(StreamingState& state);

inline constexpr const char* kLz4ErrorTitle = "Error";
inline constexpr const char* kLz4ErrorText = "LZ4 couldn't be opened";

}  // namespace voxmire::world
