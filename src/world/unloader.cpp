#include "world/unloader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

#include "world/loader_slots.h"

namespace voxmire::world {

double UnloadDistanceLimit(int64_t viewDistance) {
    const double distance = static_cast<double>(viewDistance);
    return std::sqrt(distance * 2 * 16 * 16) - distance / 4;
}

int64_t WorkingViewDistance(int64_t viewDistance) { return std::min(viewDistance, kLargestViewDistance); }

bool BeyondUnloadLimit(int32_t cornerX, int32_t cornerZ, float cameraX, float cameraZ, int64_t viewDistance) {
    const double dx = static_cast<double>(cornerX) - cameraX;
    const double dz = static_cast<double>(cornerZ) - cameraZ;
    return std::sqrt(dx * dx + dz * dz) > UnloadDistanceLimit(viewDistance);
}

namespace {

// A result still waiting for the builder: dropping its chunk now would hand the
// id over before the geometry exists, and the build that follows would never be freed.
// Slot corners are written only under the loaded-chunk lock, which the caller holds.
bool WaitingInSlot(const StreamingState& state, const LoadedChunk& chunk) {
    for (const LoaderSlot& slot : state.slots)
        if (SlotReady(slot) && slot.cornerX == chunk.cornerX && slot.cornerZ == chunk.cornerZ) return true;
    return false;
}

}  // namespace

bool UnloaderPass(StreamingState& state) {
    LoadedChunks& loaded = state.loaded;
    std::unique_lock guard(loaded.lock, std::try_to_lock);
    if (!guard.owns_lock() || loaded.PendingUnloadChunk != -1) return false;
    const CameraPosition camera = CameraNow(state.camera);
    const int64_t viewDistance = state.ViewDistance.load();
    for (auto entry = loaded.chunks.begin(); entry != loaded.chunks.end(); ++entry) {
        const LoadedChunk& chunk = entry->second;
        if (!BeyondUnloadLimit(chunk.cornerX, chunk.cornerZ, camera.x, camera.z, viewDistance) ||
            WaitingInSlot(state, chunk))
            continue;
        loaded.PendingUnloadChunk = chunk.chunkId;
        loaded.chunks.erase(entry);
        loaded.count = static_cast<int64_t>(loaded.chunks.size());
        return true;
    }
    return false;
}

void UnloaderWorker(StreamingState& state, WorkerControl& control) {
    while (!control.stop) {
        UnloaderPass(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void StartUnloaderThread(StreamingState& state) {
    WorkerThread& entry = state.threads[kUnloaderThread];
    if (entry.thread.joinable()) return;
    auto control = std::make_shared<WorkerControl>();
    control->running = true;
    entry.control = control;
    entry.thread = std::thread([&state, control] {
        UnloaderWorker(state, *control);
        control->running = false;
    });
}

int32_t HandOverPendingUnload(StreamingState& state, const FreeChunkGeometryFn& freeChunkGeometry) {
    LoadedChunks& loaded = state.loaded;
    std::unique_lock guard(loaded.lock, std::try_to_lock);
    if (!guard.owns_lock() || loaded.PendingUnloadChunk < 0) return -1;
    const int32_t chunkId = loaded.PendingUnloadChunk;
    if (freeChunkGeometry) freeChunkGeometry(chunkId);
    loaded.PendingUnloadChunk = -1;
    return chunkId;
}

void UnloadAllChunks(StreamingState& state, const FreeChunkGeometryFn& freeChunkGeometry) {
    LoadedChunks& loaded = state.loaded;
    // Loaders publish only while holding this lock, so the slots can be emptied under it too.
    std::lock_guard guard(loaded.lock);
    for (const auto& [key, chunk] : loaded.chunks)
        if (freeChunkGeometry) freeChunkGeometry(chunk.chunkId);
    loaded.chunks.clear();
    loaded.count = 0;
    // A hand-over still pending names a chunk that is gone now; kept, it would
    // free a later chunk with the same id (after a world switch, any chunk of the new world).
    loaded.PendingUnloadChunk = -1;
    for (LoaderSlot& slot : state.slots) {
        slot.state.store(0, std::memory_order_release);
        // Released, not only emptied: nothing of the old chunks stays in memory.
        slot.layers = {};
        slot.mesh = {};
    }
}

void ForgetLoadedChunk(StreamingState& state, int32_t cornerX, int32_t cornerZ,
                       const FreeChunkGeometryFn& freeChunkGeometry) {
    LoadedChunks& loaded = state.loaded;
    std::lock_guard guard(loaded.lock);
    const auto entry = loaded.chunks.find(ChunkKeyText(cornerX, cornerZ));
    if (entry == loaded.chunks.end()) return;
    freeChunkGeometry(entry->second.chunkId);
    loaded.chunks.erase(entry);
    loaded.count = static_cast<int64_t>(loaded.chunks.size());
}

}  // namespace voxmire::world
