#pragma once
// The owner of chunk streaming: the loaded-chunk map, the loader slots, the
// positions the loaders fill, the chunks waiting to be read again, the camera
// and the eight loader threads. All of it is private and guarded by one lock;
// the workers wait on a condition variable and are woken by what gives them
// work (a slot freed, the camera in another chunk, a chunk dropped, a setting
// changed, a retry due, the end): a still, complete view runs nothing. The
// chunk-id map keeps its own lock, always taken inside this one.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/dynamic_library.h"
#include "world/chunk_addressing.h"
#include "world/chunk_mesh.h"
#include "world/loader_slots.h"
#include "world/streaming_state.h"
#include "world/unloader.h"

namespace voxmire::world {

inline constexpr std::chrono::milliseconds kStopLimit{5000};
// How long a chunk the database was too busy to give waits before it is read again.
inline constexpr std::chrono::milliseconds kBusyRetryDelay{250};

class ChunkStreaming {
public:
    ChunkStreaming();
    ChunkStreaming(const ChunkStreaming&) = delete;
    ChunkStreaming& operator=(const ChunkStreaming&) = delete;
    // Asks every loader to stop and waits for each.
    ~ChunkStreaming();

    // Set-up, only while no loader runs (before StartLoaders or after StopLoaders).
    void SetRenderClasses(const RenderClassTable& classes) { renderClasses_ = classes; }
    // The classes by which a block closes its cell to cave regions; until set, no chunk has caves.
    void SetSealingClasses(const RenderClassTable& sealing) { sealingClasses_ = sealing; }
    const RenderClassTable& RenderClasses() const { return renderClasses_; }
    void SetWorldFolder(const std::filesystem::path& folder) { worldFolder_ = folder; }
    void SetLz4LibraryName(const std::string& name) { lz4LibraryName_ = name; }
    const std::string& Lz4LibraryName() const { return lz4LibraryName_; }
    // Run by every loader after a chunk's scan; nothing set: slots carry layer lists only.
    void SetMeshFinisher(MeshFinisher finisher) { meshFinisher_ = std::move(finisher); }
    // Benchmarks only: claims and publishes empty results without reading the world.
    void SetPacingOnly(bool pacingOnly) { pacingOnly_ = pacingOnly; }
    bool PacingOnly() const { return pacingOnly_; }

    // Settings the workers follow at once.
    void SetViewDistance(int64_t viewDistance);
    int64_t ViewDistance() const { return viewDistance_.load(); }
    void SetNarrowRenderHeight(bool narrow) { narrowRenderHeight_ = narrow; }
    bool NarrowRenderHeight() const { return narrowRenderHeight_.load(); }
    void SetPaused(bool paused);
    bool Paused() const { return paused_.load(); }
    // Main thread, once per frame. The same position again changes nothing;
    // a move re-orders the positions by distance, and one into another chunk
    // wakes the loaders and cancels the claims it left behind.
    void PublishCamera(float x, float height, float z);
    CameraPosition Camera() const;

    // The end of the program was asked for.
    void RequestQuit();
    void ClearQuit() { quit_ = false; }
    bool QuitRequested() const { return quit_.load(); }

    // The current world's chunk ids; its methods lock the map themselves.
    ChunkIdMap& ChunkIds() { return chunkIds_; }
    const ChunkIdMap& ChunkIds() const { return chunkIds_; }
    ChunkLocation Locate(float x, float z) const { return LocateChunk(chunkIds_, x, z); }

    // Threads. StopLoaders returns the slots whose loader did not end within
    // `limit`; such a loader keeps its own stop request and ends at its next
    // check, and StartLoaders waits for it before a new one takes its slot.
    void StartLoaders();
    std::vector<int> StopLoaders(std::chrono::milliseconds limit = kStopLimit);
    void EndAllWorkers();

    // World switch, with the loaders stopped: forgets every chunk id. The next
    // StartLoaders reads `folder` around the published camera.
    void ForgetWorld() { chunkIds_.Clear(); }
    void OpenWorld(const std::filesystem::path& folder, float x, float height, float z);

    // A loader's steps, for the workers and for tests that play one. Claim
    // takes the free position nearest the camera (nothing when the slot holds
    // a result, loading is paused, the map is full or every position is
    // taken). Publish puts the result into the slot (lists and mesh receive
    // the slot's previous ones, to reuse their memory); false, with nothing
    // put, when `quit` is true or the claim was cancelled or dropped meanwhile.
    std::optional<ChunkClaim> Claim(int slot);
    bool Publish(int slot, const ChunkClaim& claim, LayerLists& lists, ChunkMesh& mesh,
                 const std::function<bool()>& quit);
    // Whether the slot's claim was cancelled: its chunk was dropped, or the
    // camera moved so far that the position would not be claimed now.
    bool Cancelled(int slot) const { return cancelled_[static_cast<size_t>(slot)].load(); }
    // A cancelled claim's end: its position is free to be claimed again.
    void DropClaim(int slot, const ChunkClaim& claim);
    // The database was too busy to give the chunk: its position is claimed
    // again kBusyRetryDelay after now. True the first time for this position
    // (the chunk is then counted as unreadable; the retries are not).
    bool RetryLater(int slot, const ChunkClaim& claim);

    // Frame loop: the slot's result when it is ready (read it, then release it), else nullptr.
    LoaderSlot* ReadySlot(int slot);
    void ReleaseSlot(int slot);
    bool AnySlotReady() const;

    // Main thread, once per pass: forgets every loaded chunk beyond the unload
    // limit at once (those whose result still waits in a slot stay until it is
    // taken) and frees their geometry through the callback. Does nothing
    // unless the camera, the view distance or a waiting slot changed since.
    // Returns how many chunks were forgotten.
    int UnloadFarChunks(const FreeChunkGeometryFn& freeChunkGeometry);
    // Forgets every chunk, empties and releases every slot, cancels every
    // claim; the caller then frees all remaining static geometry of the scene.
    void UnloadAll(const FreeChunkGeometryFn& freeChunkGeometry);
    // After an edit changed the stored chunk with this corner: frees its
    // geometry when it is loaded and forgets it, so that the loaders read it
    // again; a loader still decoding the old record drops its result.
    void ForgetChunk(int32_t cornerX, int32_t cornerZ, const FreeChunkGeometryFn& freeChunkGeometry);

    // What is loaded: the count without the lock (status overlay), the chunks under it.
    int64_t LoadedCount() const { return loadedCount_.load(); }
    std::vector<LoadedChunk> LoadedChunksNow() const;
    // Chunks waiting for their busy retry.
    size_t RetriesWaiting() const;

    // Worker reports.
    int64_t UnreadableChunks() const { return unreadableChunks_.load(); }
    std::vector<UserMessage> TakeMessages();
    // Counts a chunk of the current world that could not be read; the first
    // one of a world also queues a message for the shell.
    void ReportUnreadableChunk(const std::string& problem);
    // How often a waiting loader woke up, and the CPU time the loaders have
    // used (added up each time one goes to wait, and when it ends).
    int64_t WakeUps() const { return wakeUps_.load(); }
    std::chrono::nanoseconds LoaderCpuTime() const { return std::chrono::nanoseconds(loaderCpuNanoseconds_.load()); }

private:
    struct Offset {
        int32_t x = 0;
        int32_t z = 0;
    };
    using Clock = std::chrono::steady_clock;

    void LoaderWorker(int slot);
    // Under the lock: waits for work and claims it; nothing once told to stop.
    std::optional<ChunkClaim> WaitForClaim(int slot, int64_t& cpuAtRest);
    std::optional<ChunkClaim> ClaimLocked(int slot);
    bool Stopping(int slot) const;
    void SortPositionsLocked();
    void SetClaimablePositionsLocked();
    bool ClaimableLocked(int32_t cornerX, int32_t cornerZ) const;
    void CancelClaimsLocked(const std::function<bool(const ChunkClaim&)>& cancel);
    void EraseLoadedLocked(uint64_t key);
    void JoinStoppedLoaders();
    void AddLoaderCpu(int64_t& since);
    void WakeAllLocked();
    std::optional<Clock::time_point> NextRetryLocked(Clock::time_point now) const;
    void DropClaimLocked(int slot, const ChunkClaim& claim);
    bool WaitingInSlotLocked(const LoadedChunk& chunk) const;

    // Written only while no loader runs.
    RenderClassTable renderClasses_{};
    std::optional<RenderClassTable> sealingClasses_;
    std::filesystem::path worldFolder_;
    std::string lz4LibraryName_ = platform::DefaultLz4LibraryName();
    MeshFinisher meshFinisher_;
    bool pacingOnly_ = false;

    ChunkIdMap chunkIds_;

    // Readable without the lock; written under it.
    std::atomic<bool> quit_{false};
    std::atomic<bool> paused_{false};
    std::atomic<int64_t> viewDistance_{150};
    std::atomic<bool> narrowRenderHeight_{false};
    std::atomic<int64_t> loadedCount_{0};
    std::atomic<int64_t> unreadableChunks_{0};
    std::atomic<int64_t> wakeUps_{0};
    std::atomic<int64_t> loaderCpuNanoseconds_{0};
    // Per slot: the loader's claim was cancelled; read by it while it decodes.
    std::array<std::atomic<bool>, kLoaderSlotCount> cancelled_{};
    // Per slot: that loader ends even after quit_ is cleared again.
    std::array<std::atomic<bool>, kLoaderSlotCount> stop_{};
    std::array<LoaderSlot, kLoaderSlotCount> slots_;

    // Guarded by lock_.
    mutable std::mutex lock_;
    std::array<std::condition_variable, kLoaderSlotCount> work_;  // each loader waits on its own for work
    std::condition_variable stopped_;                             // StopLoaders waits here for the loaders to end
    CameraPosition camera_;
    int32_t cameraCornerX_ = 0, cameraCornerZ_ = 0;
    bool orderStale_ = true;
    bool unloadDue_ = false;
    std::vector<Offset> positions_;           // the claimable offsets, nearest the camera first
    std::unordered_set<uint64_t> claimable_;  // the same offsets, packed
    std::unordered_map<uint64_t, LoadedChunk> loaded_;
    std::unordered_map<uint64_t, Clock::time_point> retries_;  // busy chunks: when to read them again
    std::unordered_set<uint64_t> everBusy_;                    // positions counted as busy once
    uint64_t lastClaim_ = 0;
    std::array<std::optional<ChunkClaim>, kLoaderSlotCount> inFlight_;
    std::array<bool, kLoaderSlotCount> running_{};
    bool unreadableReported_ = false;
    std::vector<UserMessage> messages_;

    // Last member: destroyed first (after the destructor joined them).
    std::array<std::thread, kLoaderSlotCount> threads_;
};

}  // namespace voxmire::world
