#pragma once
// The owner of chunk streaming: the loaded-chunk map, the chunk-id map, the
// eight loader slots, both locks, the quit flag and the worker threads (eight
// loaders, one unloader). The shell, the edits and the tools use its methods;
// nothing outside world/ names its locks. Lock order inside: the loaded-chunk
// lock before the chunk-id map's lock.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "world/chunk_addressing.h"
#include "world/chunk_mesh.h"
#include "world/loader_slots.h"
#include "world/streaming_state.h"
#include "world/unloader.h"

namespace voxmire::world {

class ChunkStreaming {
public:
    ChunkStreaming() = default;
    ChunkStreaming(const ChunkStreaming&) = delete;
    ChunkStreaming& operator=(const ChunkStreaming&) = delete;
    // Asks every worker to stop and waits for each.
    ~ChunkStreaming();

    // Set-up, only while no loader runs (before StartLoaders or after StopLoaders).
    void SetRenderClasses(const RenderClassTable& classes) { state_.renderClasses = classes; }
    const RenderClassTable& RenderClasses() const { return state_.renderClasses; }
    void SetWorldFolder(const std::filesystem::path& folder) { state_.worldFolder = folder; }
    void SetLz4LibraryName(const std::string& name) { state_.lz4LibraryName = name; }
    const std::string& Lz4LibraryName() const { return state_.lz4LibraryName; }
    // Run by every loader after a chunk's scan; nothing set: slots carry layer lists only.
    void SetMeshFinisher(MeshFinisher finisher) { state_.meshFinisher = std::move(finisher); }
    // Benchmarks only: claims and publishes empty results without reading the world.
    void SetPacingOnly(bool pacingOnly) { state_.pacingOnly = pacingOnly; }
    bool PacingOnly() const { return state_.pacingOnly; }

    // Settings the workers read at any time.
    void SetViewDistance(int64_t viewDistance) { state_.ViewDistance = viewDistance; }
    int64_t ViewDistance() const { return state_.ViewDistance.load(); }
    void SetNarrowRenderHeight(bool narrow) { state_.NarrowRenderHeight = narrow ? 1 : 0; }
    bool NarrowRenderHeight() const { return state_.NarrowRenderHeight.load() != 0; }
    void SetPaused(bool paused) { state_.ChunkLoadingPaused = paused ? 1 : 0; }
    bool Paused() const { return state_.ChunkLoadingPaused.load() != 0; }
    void PublishCamera(float x, float height, float z) { world::PublishCamera(state_.camera, x, height, z); }
    CameraPosition Camera() const { return CameraNow(state_.camera); }

    // The end of the program was asked for (set under the chunk-id map's lock, as the loaders read it).
    void RequestQuit();
    void ClearQuit() { state_.QuitRequested = 0; }
    bool QuitRequested() const { return state_.QuitRequested.load() != 0; }

    // The current world's chunk ids; its methods lock the map themselves.
    ChunkIdMap& ChunkIds() { return chunkIds_; }
    const ChunkIdMap& ChunkIds() const { return chunkIds_; }
    ChunkLocation Locate(float x, float z) const { return LocateChunk(chunkIds_, x, z); }

    // Threads. The unloader starts once and runs until EndAllWorkers.
    void StartUnloader() { StartUnloaderThread(state_); }
    void StartLoaders() { StartLoaderThreads(state_, chunkIds_); }
    // The slots whose loader did not end within `limit` (it ends at its next check).
    std::vector<int> StopLoaders(std::chrono::milliseconds limit = kStopLimit) {
        return StopLoaderThreads(state_, limit);
    }
    void EndAllWorkers() { world::EndAllWorkers(state_); }

    // World switch, with the loaders stopped: forgets every chunk id. The next
    // StartLoaders reads `folder` around the published camera.
    void ForgetWorld() { chunkIds_.Clear(); }
    void OpenWorld(const std::filesystem::path& folder, float x, float height, float z);

    // A loader's steps, for the workers and for tests that play one.
    std::optional<ChunkClaim> Claim(int slot) { return ClaimNextChunk(state_, chunkIds_, slot); }
    bool Publish(int slot, const ChunkClaim& claim, LayerLists& lists, ChunkMesh& mesh,
                 const std::function<bool()>& quit);

    // Frame loop: the slot's result when it is ready (read it, then release it), else nullptr.
    LoaderSlot* ReadySlot(int slot);
    void ReleaseSlot(int slot) { world::ReleaseSlot(state_.slots[static_cast<size_t>(slot)]); }
    bool AnySlotReady() const;
    // Frees the geometry of the chunk the unloader dropped, when the lock is free; -1 for none.
    int32_t HandOverPendingUnload(const FreeChunkGeometryFn& freeChunkGeometry) {
        return world::HandOverPendingUnload(state_, freeChunkGeometry);
    }
    // A hand-over pending from before the scene was set up names no geometry: dropped.
    void DropPendingUnload();

    // Unloading: one unloader pass (the unloader thread's step), everything, or one changed chunk.
    bool UnloadFarChunks() { return UnloaderPass(state_); }
    void UnloadAll(const FreeChunkGeometryFn& freeChunkGeometry) { UnloadAllChunks(state_, freeChunkGeometry); }
    void ForgetChunk(int32_t cornerX, int32_t cornerZ, const FreeChunkGeometryFn& freeChunkGeometry) {
        ForgetLoadedChunk(state_, cornerX, cornerZ, freeChunkGeometry);
    }

    // What is loaded: the count without a lock (status overlay), the chunks and
    // the pending hand-over under it.
    int64_t LoadedCount() const { return state_.loaded.count.load(); }
    std::vector<LoadedChunk> LoadedChunksNow();
    int32_t PendingUnload();

    // Worker reports.
    int64_t UnreadableChunks() const { return state_.unreadableChunks.load(); }
    std::vector<UserMessage> TakeMessages() { return TakeWorkerMessages(state_); }

private:
    // Declared first: destroyed after the threads that read it.
    ChunkIdMap chunkIds_;
    StreamingState state_;
};

}  // namespace voxmire::world
