// ChunkStreaming's loader threads: each waits for a claim, reads and scans its
// chunk, runs the mesh finisher and publishes into its slot; a claim the
// camera left behind is dropped before it is decoded or published, one the
// database was too busy for is reported once and read again after kBusyRetryDelay.

#include <algorithm>

#include "platform/thread_cpu.h"
#include "world/chunk_store.h"
#include "world/chunk_streaming.h"

namespace voxmire::world {

// Reads two atomics without the lock, so a loader can ask this in the middle of decoding as well
// as under the lock in WaitForClaim. The shared flag can be cleared for the next set of loaders
// while a late one is still held to its own.
bool ChunkStreaming::Stopping(int slot) const { return quit_.load() || stop_[static_cast<size_t>(slot)].load(); }

// Must run on the loader's own thread, since the clock counts only the calling thread's time.
// Moving `since` forward counts each stretch once: from 5 ms to 8 ms adds 3, and the next call
// starts at 8.
void ChunkStreaming::AddLoaderCpu(int64_t& since) {
    const int64_t now = platform::ThreadCpuNanoseconds();
    loaderCpuNanoseconds_ += now - since;
    since = now;
}

// Scans all waiting retries for the earliest one still ahead of `now`. With none ahead it returns
// nothing, and the caller then sleeps without a time limit.
std::optional<std::chrono::steady_clock::time_point> ChunkStreaming::NextRetryLocked(Clock::time_point now) const {
    std::optional<Clock::time_point> next;
    for (const auto& [key, due] : retries_)
        if (due > now && (!next || due < *next)) next = due;
    return next;
}

// The lock is held from the failed claim until the wait releases it, so a wake-up sent under the
// lock cannot fall between the two. Any wake-up, even a spurious one, just goes round the loop:
// test for stopping, then try to claim again.
std::optional<ChunkClaim> ChunkStreaming::WaitForClaim(int slot, int64_t& cpuAtRest) {
    std::unique_lock guard(lock_);
    while (!Stopping(slot)) {
        if (std::optional<ChunkClaim> claim = ClaimLocked(slot)) return claim;
        AddLoaderCpu(cpuAtRest);
        std::condition_variable& wait = work_[static_cast<size_t>(slot)];
        if (const auto next = NextRetryLocked(Clock::now())) wait.wait_until(guard, *next);
        else wait.wait(guard);
        ++wakeUps_;
    }
    return std::nullopt;
}

void ChunkStreaming::LoaderWorker(int slot) {
    int64_t cpu = platform::ThreadCpuNanoseconds();
    const std::function<bool()> quit = [this, slot] { return Stopping(slot); };
    const std::function<bool()> giveUp = [this, slot] { return Stopping(slot) || Cancelled(slot); };
    // Without the library the loop below is skipped, but the thread still reaches the closing
    // block, so StopLoaders does not wait for it in vain.
    const Lz4Library lz4 = LoadLz4(lz4LibraryName_);
    ChunkReader reader;
    LoaderBuffers buffers;
    if (!lz4.loaded()) {
        std::lock_guard guard(lock_);
        messages_.push_back({kLz4ErrorTitle, kLz4ErrorText});
    } else {
        reader.worldFolder = worldFolder_;
        reader.database = OpenChunkDatabaseForStreaming(worldFolder_);
    }

    while (lz4.loaded()) {
        const std::optional<ChunkClaim> claim = WaitForClaim(slot, cpu);
        if (!claim) break;
        if (pacingOnly_) {
            for (std::vector<BlockEntry>& list : buffers.lists) list.clear();
            buffers.mesh.Clear();
            Publish(slot, *claim, buffers.lists, buffers.mesh, quit);
            continue;
        }
        const std::array<int32_t, 4> neighbourIds = NeighbourChunkIds(chunkIds_, claim->cornerX, claim->cornerZ);
        // Asking giveUp first spares the read for a claim already cancelled. The narrow-height
        // setting is taken anew for each chunk.
        const bool loaded = !giveUp() && LoadChunkLayers(reader, lz4, claim->chunkId, neighbourIds, renderClasses_,
                                                         narrowRenderHeight_.load(), buffers, giveUp,
                                                         sealingClasses_ ? &*sealingClasses_ : nullptr);
        if (loaded && buffers.busy) {
            // Reported as any unreadable chunk (shown as missing meanwhile), but read again.
            if (RetryLater(slot, *claim) && !buffers.unreadable.empty()) ReportUnreadableChunk(buffers.unreadable);
            continue;
        }
        // An unreadable chunk is reported and still goes on to Publish; only a busy or abandoned
        // one leaves the loop body early.
        if (loaded && !buffers.unreadable.empty()) ReportUnreadableChunk(buffers.unreadable);
        if (!loaded) {
            DropClaim(slot, *claim);
            continue;
        }
        // After an earlier Publish this may hold the slot's previous mesh, which would be
        // published again if no finisher is set.
        buffers.mesh.Clear();
        if (meshFinisher_) meshFinisher_(buffers.lists, buffers.mesh);
        Publish(slot, *claim, buffers.lists, buffers.mesh, quit);
    }

    // Clearing running_ under the lock keeps StopLoaders from missing the change between testing
    // its condition and going to sleep.
    std::lock_guard guard(lock_);
    AddLoaderCpu(cpu);
    running_[static_cast<size_t>(slot)] = false;
    stopped_.notify_all();
}

void ChunkStreaming::JoinStoppedLoaders() {
    {
        std::lock_guard guard(lock_);
        for (int slot = 0; slot < kLoaderSlotCount; ++slot)
            if (threads_[static_cast<size_t>(slot)].joinable()) stop_[static_cast<size_t>(slot)] = true;
        WakeAllLocked();
    }
    // Joined with the lock released, because an ending loader needs it for its last block.
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

void ChunkStreaming::StartLoaders() {
    // The old threads must be gone before stop_ is cleared, or a late one would carry on, and
    // before threads_ is assigned, since replacing a joinable std::thread terminates the program.
    JoinStoppedLoaders();
    {
        std::lock_guard guard(lock_);
        unreadableChunks_ = 0;
        unreadableReported_ = false;
        everBusy_.clear();
        for (size_t slot = 0; slot < threads_.size(); ++slot) {
            stop_[slot] = false;
            // Set before the thread exists, so a StopLoaders that follows at once also waits for a
            // loader that has not begun to run.
            running_[slot] = true;
        }
    }
    for (int slot = 0; slot < kLoaderSlotCount; ++slot)
        threads_[static_cast<size_t>(slot)] = std::thread([this, slot] { LoaderWorker(slot); });
}

std::vector<int> ChunkStreaming::StopLoaders(std::chrono::milliseconds limit) {
    std::vector<int> stillRunning;
    {
        std::unique_lock guard(lock_);
        quit_ = true;
        WakeAllLocked();
        stopped_.wait_for(guard, limit,
                          [&] { return std::none_of(running_.begin(), running_.end(), std::identity{}); });
        for (int slot = 0; slot < kLoaderSlotCount; ++slot) {
            if (!running_[static_cast<size_t>(slot)]) continue;
            // It keeps its own stop request after quit_ is cleared below.
            stop_[static_cast<size_t>(slot)] = true;
            stillRunning.push_back(slot);
        }
        quit_ = false;
    }
    for (int slot = 0; slot < kLoaderSlotCount; ++slot) {
        std::thread& thread = threads_[static_cast<size_t>(slot)];
        // Late loaders stay joinable and are left for JoinStoppedLoaders; joining them here would
        // overrun the limit.
        if (thread.joinable() && std::find(stillRunning.begin(), stillRunning.end(), slot) == stillRunning.end())
            thread.join();
    }
    return stillRunning;
}

// Waits for every loader without a time limit, and leaves quit_ set: loaders started later end at
// once until it is cleared.
void ChunkStreaming::EndAllWorkers() {
    {
        std::lock_guard guard(lock_);
        quit_ = true;
        for (std::atomic<bool>& stop : stop_) stop = true;
        WakeAllLocked();
    }
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

}  // namespace voxmire::world
