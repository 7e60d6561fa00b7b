#pragma once
// What the eight loader threads, the unloader thread and the main thread share
// while chunks stream around the camera. ChunkStreaming (chunk_streaming.h)
// owns one StreamingState with the ChunkIdMap; only it and the worker steps it
// runs (loader_slots, unloader) touch these members. Lock order:
// LoadedChunks::lock before the chunk-id map's lock; the camera lock is taken
// alone or innermost.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/dynamic_library.h"
#include "world/block_entry.h"
#include "world/chunk_mesh.h"

namespace voxmire::world {

inline constexpr int kLoaderSlotCount = 8;

// A loader slot's result area. Its worker writes corner, id, layers and mesh
// only while `state` is 0 (and under the locks, when it publishes); the main
// thread reads them only after it has seen `state` 1.
struct LoaderSlot {
    std::atomic<int64_t> state{0};  // 0 free for its worker, 1 holds a result for the builder
    int32_t cornerX = 0;
    int32_t cornerZ = 0;
    int32_t chunkId = -1;
    LayerLists layers;
    ChunkMesh mesh;  // empty unless a mesh finisher is set
};

// Runs on a loader thread after a chunk's scan, before its result is
// published: turns the layer lists into the chunk's finished mesh. Called by
// all eight loaders at once, so it keeps no unguarded state of its own.
using MeshFinisher = std::function<void(const LayerLists&, ChunkMesh&)>;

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
    int32_t PendingUnloadChunk = -1;                      // chunk id whose geometry the frame loop must free; -1 none
    uint64_t lastClaim = 0;
    std::atomic<int64_t> count{0};  // chunks.size(), readable without the lock (status overlay)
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
    MeshFinisher meshFinisher;  // none: slots carry layer lists only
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
