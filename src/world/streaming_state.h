#pragma once
// What the eight loader threads, the unloader thread and the main thread share
// while chunks stream around the camera. The shell owns one StreamingState
// (and the ChunkIdMap, whose mutex is the chunk-map lock) and passes both by
// reference. Lock order: LoadedChunks::lock before ChunkIdMap::lock; the camera
// lock is taken alone or innermost.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/dynamic_library.h"

namespace voxmire::world {

inline constexpr int kLoaderSlotCount = 8;
inline constexpr int kLayerCount = 16;
inline constexpr int kLayerHeight = 50;  // height indices per layer list

// Face mask bits of a block entry.
inline constexpr uint8_t kFaceTop = 1;      // height + 1
inline constexpr uint8_t kFaceBottom = 2;   // height - 1
inline constexpr uint8_t kFaceMinusX = 4;
inline constexpr uint8_t kFacePlusX = 8;
inline constexpr uint8_t kFacePlusZ = 16;   // block index y + 1
inline constexpr uint8_t kFaceMinusZ = 32;  // block index y - 1
inline constexpr uint8_t kFaceCross = 128;  // set alone, for every block of render class 2

// Render classes (one byte per block type, from the block definitions) as the
// loaders tell them apart; every other value is always listed with mask 0.
inline constexpr uint8_t kRenderOpaque = 0;     // faces culled against neighbours
inline constexpr uint8_t kRenderCross = 2;
inline constexpr uint8_t kRenderRotatable = 3;  // extra holds the rotation
inline constexpr uint8_t kRenderNever = 100;

using RenderClassTable = std::array<uint8_t, 256>;

// One block that can show a face, as the geometry builder reads it. Trivial,
// so that the loaders' buffers of entries are set up as plain memory.
struct BlockEntry {
    int32_t x;  // block index along scene x, 0-31
    int32_t y;  // block index along scene z, 0-31
    int32_t z;  // height index, 0-799
    uint8_t type;
    uint8_t faces;
    int32_t extra;  // custom block id (type 66), rotation (render class 3), else 0
    bool operator==(const BlockEntry&) const = default;
};

// The entries of height indices 50·h … 50·h + 49, with the builder's read position.
struct LayerList {
    std::vector<BlockEntry> entries;
    size_t advanced = 0;  // entries passed so far; 0 is before the first

    // The next entry, or nullptr at the end (further calls also find nothing until Rewind).
    const BlockEntry* Advance() { return advanced < entries.size() ? &entries[advanced++] : nullptr; }
    void Rewind() { advanced = 0; }
};

using LayerLists = std::array<std::vector<BlockEntry>, kLayerCount>;

// A loader slot's result area. Its worker writes corner, id and layers only
// while `state` is 0 (and under the locks, when it publishes); the main thread
// reads them only after it has seen `state` 1.
struct LoaderSlot {
    std::atomic<int64_t> state{0};  // 0 free for its worker, 1 holds a result for the builder
    int32_t cornerX = 0;
    int32_t cornerZ = 0;
    int32_t chunkId = -1;
    std::array<LayerList, kLayerCount> layers;
};

struct LoadedChunk {
    int32_t cornerX = 0;
    int32_t cornerZ = 0;
    int32_t chunkId = -1;
    // Which claim put the key here: a result is published only while its own
    // claim is still in the map, so a chunk dropped (or dropped and claimed
    // again) while it was decoding is never shown twice.
    uint64_t claim = 0;
};

// Guarded by `lock`, the loaded-chunk lock. The loaders and UnloadAllChunks
// wait for it; the unloader and the frame loop only try it.
struct LoadedChunks {
    std::mutex lock;
    std::unordered_map<std::string, LoadedChunk> chunks;  // by chunk key text
    int32_t PendingUnloadChunk = -1;  // chunk id whose geometry the frame loop must free; -1 none
    uint64_t lastClaim = 0;
    std::atomic<int64_t> count{0};    // chunks.size(), readable without the lock (status overlay)
};

// The view camera's position as the main thread last published it.
struct CameraPosition {
    float x = 0;
    float height = 0;
    float z = 0;
};

struct PublishedCamera {
    mutable std::mutex lock;
    CameraPosition position;
};

// A message a worker thread cannot show itself; the shell shows it through its dialogs.
struct UserMessage {
    std::string title;
    std::string text;
};

struct WorkerMessages {
    std::mutex lock;
    std::vector<UserMessage> pending;
};

// Per thread: `stop` ends this thread even after QuitRequested has been
// cleared again (a loader that outlived the stop limit, the unloader at exit).
struct WorkerControl {
    std::atomic<bool> running{false};
    std::atomic<bool> stop{false};
};

struct WorkerThread {
    std::shared_ptr<WorkerControl> control;
    std::thread thread;

    // A thread left in the table is asked to stop and waited for: threads are never abandoned.
    ~WorkerThread() {
        if (!thread.joinable()) return;
        control->stop = true;
        thread.join();
    }
};

inline constexpr size_t kUnloaderThread = 0;  // entries 1-8: the loaders of slots 0-7

struct StreamingState {
    std::atomic<int> QuitRequested{0};
    std::atomic<int> ChunkLoadingPaused{0};
    std::atomic<int64_t> ViewDistance{150};  // spiral positions searched; half the loaded-chunk limit
    std::atomic<int> NarrowRenderHeight{0};  // default band 100-249 instead of 0-799

    // Written only while no loader runs (before StartLoaderThreads).
    RenderClassTable renderClasses{};
    std::filesystem::path worldFolder;
    std::string lz4LibraryName = platform::DefaultLz4LibraryName();
    // Benchmarks only: the loaders claim and publish empty results without reading the world.
    bool pacingOnly = false;

    PublishedCamera camera;
    LoadedChunks loaded;
    std::array<LoaderSlot, kLoaderSlotCount> slots;
    WorkerMessages messages;
    // Chunks of the current world that could not be read (database busy or
    // damaged, chunk file unreadable); reset when the loaders start on a world.
    std::atomic<int64_t> unreadableChunks{0};
    std::atomic<bool> unreadableReported{false};

    // Last member: destroyed first, so no thread outlives what it uses.
    std::array<WorkerThread, 1 + kLoaderSlotCount> threads;
};

}  // namespace voxmire::world
