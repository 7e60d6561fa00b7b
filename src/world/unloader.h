#pragma once
// Chunk unloading: the unloader thread drops one far chunk at a time from the
// loaded-chunk map and hands its id to the frame loop through
// PendingUnloadChunk; the frame loop frees the geometry. UnloadAllChunks
// forgets everything at once. Geometry belongs to the render side: it is freed
// through the callback the main thread passes in.

#include <cstdint>
#include <functional>

#include "world/streaming_state.h"

namespace voxmire::world {

// sqrt(ViewDistance · 2 · 16 · 16) - ViewDistance / 4: 150 gives ≈ 239.63, 50 gives 147.5.
double UnloadDistanceLimit(int64_t viewDistance);

// The largest ViewDistance at which every position the loaders search lies
// within the unload limit. Beyond it chunks are loaded and dropped again for
// ever; from 8192 on the limit is not even positive.
inline constexpr int64_t kLargestViewDistance = 2026;

// The ViewDistance the streaming can work with: larger values are clamped to
// kLargestViewDistance; every other value (0 and below too) stays as it is.
int64_t WorkingViewDistance(int64_t viewDistance);

// Whether a chunk whose corner lies at (cornerX, cornerZ) is dropped with the camera at (cameraX, cameraZ).
bool BeyondUnloadLimit(int32_t cornerX, int32_t cornerZ, float cameraX, float cameraZ, int64_t viewDistance);

// One pass of the unloader: tries the loaded-chunk lock without waiting; when
// it is taken and nothing is pending, removes the first chunk beyond the limit
// and makes its id the pending one. A chunk whose result still waits in a ready
// slot stays until the frame loop has built it. True when a chunk was removed.
bool UnloaderPass(StreamingState& state);

// The unloader thread: a pass every 10 ms until `control.stop` is set.
void UnloaderWorker(StreamingState& state, WorkerControl& control);

// Starts the unloader as thread-table entry 0 (once, at start-up; it runs until EndAllWorkers).
void StartUnloaderThread(StreamingState& state);

using FreeChunkGeometryFn = std::function<void(int32_t chunkId)>;

// Frame loop, once per pass: tries the loaded-chunk lock without waiting; when
// it is taken and a chunk is pending, frees its geometry through `freeChunkGeometry`
// and clears PendingUnloadChunk. Returns the id it handed over, -1 for none.
int32_t HandOverPendingUnload(StreamingState& state, const FreeChunkGeometryFn& freeChunkGeometry);

// Main thread: waits for the loaded-chunk lock, calls `freeChunkGeometry` for
// every loaded chunk and removes it, drops a pending hand-over, frees every
// slot and releases its layer lists and mesh. A loader still decoding a chunk claimed before the call discards its
// result. The caller then frees all remaining static geometry of the scene.
void UnloadAllChunks(StreamingState& state, const FreeChunkGeometryFn& freeChunkGeometry);

// Main thread, after an edit changed the stored chunk with this corner: waits
// for the loaded-chunk lock and, when the chunk is loaded, frees its geometry
// and forgets it, so that the loaders read it again with its new blocks.
// A loader still decoding the old record discards its result.
void ForgetLoadedChunk(StreamingState& state, int32_t cornerX, int32_t cornerZ,
                       const FreeChunkGeometryFn& freeChunkGeometry);

}  // namespace voxmire::world
