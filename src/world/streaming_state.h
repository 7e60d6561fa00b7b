#pragma once
// What the streaming hands between its threads, as plain values: a loader
// slot's result, a loaded chunk, the camera, a worker's message. The state
// they live in is ChunkStreaming's own (chunk_streaming.h).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "world/block_entry.h"
#include "world/chunk_mesh.h"

namespace voxmire::world {

inline constexpr int kLoaderSlotCount = 8;

// A loader slot's result area. Its worker writes corner, id, layers and mesh
// only while `state` is 0, under the streaming's lock; the main thread reads
// them only after it has seen `state` 1.
struct LoaderSlot {
    std::atomic<int64_t> state{0};  // 0 free for its worker, 1 holds a result for the builder
    int32_t cornerX = 0;
    int32_t cornerZ = 0;
    int32_t chunkId = -1;
    LayerLists layers;
    ChunkMesh mesh;  // empty unless a mesh finisher is set
};

// Frame loop: a ready slot's lists may be read.
inline bool SlotReady(const LoaderSlot& slot) { return slot.state.load(std::memory_order_acquire) == 1; }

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

// The view camera's position as the main thread last published it.
struct CameraPosition {
    float x = 0;
    float height = 0;
    float z = 0;
};

// A message a worker thread cannot show itself; the shell shows it through its dialogs.
struct UserMessage {
    std::string title;
    std::string text;
};

}  // namespace voxmire::world
