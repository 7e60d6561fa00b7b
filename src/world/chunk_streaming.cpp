/*
 * Decides which chunk each loader slot decodes next and hands the finished geometry to the frame
 * loop. A claim enters the chunk in loaded_ before it is decoded; the loader then ends the claim
 * with Publish, RetryLater or DropClaim, and the consumer takes the result through ReadySlot and
 * ReleaseSlot. The claim number ties a loader's work to its entry, so work on a chunk that was
 * forgotten and claimed again is recognised as outdated. The shared bookkeeping is guarded by
 * lock_, which methods ending in Locked expect to be held already; a slot's state is also read
 * without it.
 */
#include "world/chunk_streaming.h"

#include <algorithm>
#include <tuple>

namespace voxmire::world {

namespace {

// Keys in claimable_ are built from offsets counted in chunks, those in loaded_ and retries_ from
// corner coordinates; the two must not be mixed.
uint64_t OffsetKey(int32_t x, int32_t z) { return PackedChunkKey(x, z); }

}  // namespace

ChunkStreaming::ChunkStreaming() {
    std::lock_guard guard(lock_);
    // Derived here because PublishCamera returns early for an unchanged position, so a world
    // opened exactly at the initial camera would otherwise never get its corners.
    cameraCornerX_ = CameraChunkCorner(camera_.x);
    cameraCornerZ_ = CameraChunkCorner(camera_.z);
    SetClaimablePositionsLocked();
}

// The workers use this object's members, so they must end before those are destroyed.
ChunkStreaming::~ChunkStreaming() { EndAllWorkers(); }

void ChunkStreaming::WakeAllLocked() {
    for (std::condition_variable& wait : work_) wait.notify_one();
}

// The positions a loader may claim: the camera chunk and the spiral offsets
// of the indices below ViewDistance - 8, the same set as the eight spiral
// searches of old reached; only their order follows the camera now.
void ChunkStreaming::SetClaimablePositionsLocked() {
    positions_.clear();
    claimable_.clear();
    // The set drops duplicate offsets, so positions_ holds each one once.
    auto add = [&](int32_t x, int32_t z) {
        if (claimable_.insert(OffsetKey(x, z)).second) positions_.push_back({x, z});
    };
    add(0, 0);
    // A view distance of 10 adds spiral indices 0 and 1; at 8 or less only the camera chunk
    // remains.
    for (int64_t i = 0; i + kLoaderSlotCount < viewDistance_.load(); ++i) add(SpiralOffsetX(i), SpiralOffsetZ(i));
    orderStale_ = true;
}

// Orders by squared distance from the camera to each chunk's corner; equal distances fall back to
// the offsets, which keeps the order deterministic.
void ChunkStreaming::SortPositionsLocked() {
    const double cx = camera_.x, cz = camera_.z;
    auto order = [&](const Offset& o) {
        const double dx = cameraCornerX_ + kChunkSpanMetres * o.x - cx;
        const double dz = cameraCornerZ_ + kChunkSpanMetres * o.z - cz;
        return std::make_tuple(dx * dx + dz * dz, o.x, o.z);
    };
    std::sort(positions_.begin(), positions_.end(),
              [&](const Offset& a, const Offset& b) { return order(a) < order(b); });
    orderStale_ = false;
}

bool ChunkStreaming::ClaimableLocked(int32_t cornerX, int32_t cornerZ) const {
    const int32_t dx = cornerX - cameraCornerX_, dz = cornerZ - cameraCornerZ_;
    // Corners off the current chunk grid are refused first, so the divisions below are exact for
    // negative differences too.
    if (dx % kChunkSpanMetres != 0 || dz % kChunkSpanMetres != 0) return false;
    return claimable_.contains(OffsetKey(dx / kChunkSpanMetres, dz / kChunkSpanMetres));
}

// Only raises a flag: the loader keeps running and its claim stays in inFlight_ until Publish or a
// drop ends it. The next claim on the slot clears the flag.
void ChunkStreaming::CancelClaimsLocked(const std::function<bool(const ChunkClaim&)>& cancel) {
    for (int slot = 0; slot < kLoaderSlotCount; ++slot) {
        const auto& claim = inFlight_[static_cast<size_t>(slot)];
        if (claim && cancel(*claim)) cancelled_[static_cast<size_t>(slot)] = true;
    }
}

void ChunkStreaming::EraseLoadedLocked(uint64_t key) {
    loaded_.erase(key);
    loadedCount_ = static_cast<int64_t>(loaded_.size());
}

// The new distance has to be stored before the positions are rebuilt from it, and the claims are
// then tested against the rebuilt set.
void ChunkStreaming::SetViewDistance(int64_t viewDistance) {
    std::lock_guard guard(lock_);
    viewDistance_ = viewDistance;
    SetClaimablePositionsLocked();
    unloadDue_ = true;
    CancelClaimsLocked([&](const ChunkClaim& c) { return !ClaimableLocked(c.cornerX, c.cornerZ); });
    WakeAllLocked();
}

// Pausing stops new claims only; a chunk already claimed can still be published.
void ChunkStreaming::SetPaused(bool paused) {
    std::lock_guard guard(lock_);
    paused_ = paused;
    WakeAllLocked();
}

void ChunkStreaming::PublishCamera(float x, float height, float z) {
    std::lock_guard guard(lock_);
    if (camera_.x == x && camera_.height == height && camera_.z == z) return;
    camera_ = {x, height, z};
    // Any movement changes the distances, but the claimable set moves only when the camera enters
    // another chunk, hence the second early return below.
    orderStale_ = true;
    unloadDue_ = true;
    const int32_t cornerX = CameraChunkCorner(x), cornerZ = CameraChunkCorner(z);
    if (cornerX == cameraCornerX_ && cornerZ == cameraCornerZ_) return;
    cameraCornerX_ = cornerX;
    cameraCornerZ_ = cornerZ;
    // What the camera left behind is neither decoded, published nor retried.
    CancelClaimsLocked([&](const ChunkClaim& c) { return !ClaimableLocked(c.cornerX, c.cornerZ); });
    // Unpacks the key: X in the upper 32 bits, Z in the lower. The casts to int32_t bring back
    // negative corners.
    std::erase_if(retries_, [&](const auto& retry) {
        const auto& [key, due] = retry;
        return !ClaimableLocked(static_cast<int32_t>(key >> 32), static_cast<int32_t>(key & 0xffffffffu));
    });
    WakeAllLocked();
}

CameraPosition ChunkStreaming::Camera() const {
    std::lock_guard guard(lock_);
    return camera_;
}

void ChunkStreaming::RequestQuit() {
    std::lock_guard guard(lock_);
    quit_ = true;
    WakeAllLocked();
}

void ChunkStreaming::OpenWorld(const std::filesystem::path& folder, float x, float height, float z) {
    // A loader that outlived its stop limit may still be about to read the folder.
    JoinStoppedLoaders();
    // Written without the lock, so it belongs between joining the old loaders and starting the new
    // ones.
    worldFolder_ = folder;
    PublishCamera(x, height, z);
    StartLoaders();
}

std::optional<ChunkClaim> ChunkStreaming::Claim(int slot) {
    std::lock_guard guard(lock_);
    return ClaimLocked(slot);
}

// Picks the nearest position that is neither loaded, being decoded nor waiting for a retry. A slot
// whose result has not been released gets nothing.
std::optional<ChunkClaim> ChunkStreaming::ClaimLocked(int slot) {
    if (SlotReady(slots_[static_cast<size_t>(slot)]) || paused_) return std::nullopt;
    // Chunks still being decoded count as well: with a view distance of 100, claiming stops at 200
    // entries until some are unloaded.
    if (static_cast<int64_t>(loaded_.size()) >= 2 * viewDistance_.load()) return std::nullopt;
    if (orderStale_) SortPositionsLocked();
    const Clock::time_point now = Clock::now();
    for (const Offset& offset : positions_) {
        const int32_t x = cameraCornerX_ + kChunkSpanMetres * offset.x;
        const int32_t z = cameraCornerZ_ + kChunkSpanMetres * offset.z;
        const uint64_t key = PackedChunkKey(x, z);
        if (loaded_.contains(key)) continue;
        if (const auto retry = retries_.find(key); retry != retries_.end()) {
            if (retry->second > now) continue;
            retries_.erase(retry);
        }
        const ChunkClaim claim{x, z, chunkIds_.IdOf(ChunkKeyText(x, z)), ++lastClaim_};
        // Entered before decoding starts, so that no other slot claims the same chunk meanwhile.
        loaded_[key] = {claim.cornerX, claim.cornerZ, claim.chunkId, claim.claim};
        loadedCount_ = static_cast<int64_t>(loaded_.size());
        inFlight_[static_cast<size_t>(slot)] = claim;
        cancelled_[static_cast<size_t>(slot)] = false;
        return claim;
    }
    return std::nullopt;
}

void ChunkStreaming::DropClaimLocked(int slot, const ChunkClaim& claim) {
    const uint64_t key = PackedChunkKey(claim.cornerX, claim.cornerZ);
    // The entry may belong to a newer claim on the same chunk, which an outdated loader must not
    // erase.
    if (const auto found = loaded_.find(key); found != loaded_.end() && found->second.claim == claim.claim)
        EraseLoadedLocked(key);
    auto& inFlight = inFlight_[static_cast<size_t>(slot)];
    if (inFlight && inFlight->claim == claim.claim) inFlight.reset();
    WakeAllLocked();
}

void ChunkStreaming::DropClaim(int slot, const ChunkClaim& claim) {
    std::lock_guard guard(lock_);
    DropClaimLocked(slot, claim);
}

// Gives the chunk back and bars it from being claimed until kBusyRetryDelay has passed. Returns
// true only the first time this chunk is busy since UnloadAll last cleared the record.
bool ChunkStreaming::RetryLater(int slot, const ChunkClaim& claim) {
    std::lock_guard guard(lock_);
    const uint64_t key = PackedChunkKey(claim.cornerX, claim.cornerZ);
    const auto found = loaded_.find(key);
    // Has to come before the drop, which erases the entry tested here. A cancelled or outdated
    // claim schedules no retry.
    if (found != loaded_.end() && found->second.claim == claim.claim && !cancelled_[static_cast<size_t>(slot)])
        retries_[key] = Clock::now() + kBusyRetryDelay;
    DropClaimLocked(slot, claim);
    return everBusy_.insert(key).second;
}

bool ChunkStreaming::Publish(int slot, const ChunkClaim& claim, LayerLists& lists, ChunkMesh& mesh,
                             const std::function<bool()>& quit) {
    std::lock_guard guard(lock_);
    // Runs with lock_ held, so the callback must not call methods that take the lock.
    if (quit && quit()) return false;
    const auto found = loaded_.find(PackedChunkKey(claim.cornerX, claim.cornerZ));
    LoaderSlot& target = slots_[static_cast<size_t>(slot)];
    if (found == loaded_.end() || found->second.claim != claim.claim || cancelled_[static_cast<size_t>(slot)] ||
        SlotReady(target)) {
        DropClaimLocked(slot, claim);
        return false;
    }
    target.cornerX = claim.cornerX;
    target.cornerZ = claim.cornerZ;
    target.chunkId = claim.chunkId;
    // Swapping hands the slot's previous buffers back to the loader instead of copying the
    // geometry.
    for (size_t h = 0; h < lists.size(); ++h) target.layers[h].swap(lists[h]);
    std::swap(target.mesh, mesh);
    // Stored last, since ReadySlot looks at the state without the lock and the fields must be
    // complete by then.
    target.state.store(1, std::memory_order_release);
    inFlight_[static_cast<size_t>(slot)].reset();
    return true;
}

// The slot stays the caller's until ReleaseSlot, as loaders neither claim for nor publish into a
// ready slot. UnloadAll empties slots regardless, so it must not run while the pointer is in use.
LoaderSlot* ChunkStreaming::ReadySlot(int slot) {
    LoaderSlot& result = slots_[static_cast<size_t>(slot)];
    return SlotReady(result) ? &result : nullptr;
}

void ChunkStreaming::ReleaseSlot(int slot) {
    std::lock_guard guard(lock_);
    slots_[static_cast<size_t>(slot)].state.store(0, std::memory_order_release);
    work_[static_cast<size_t>(slot)].notify_one();
}

bool ChunkStreaming::AnySlotReady() const {
    return std::any_of(slots_.begin(), slots_.end(), [](const LoaderSlot& slot) { return SlotReady(slot); });
}

// A result still waiting for the builder: dropping its chunk now would free
// the geometry before it exists, and the build that follows would never be freed.
bool ChunkStreaming::WaitingInSlotLocked(const LoadedChunk& chunk) const {
    return std::any_of(slots_.begin(), slots_.end(), [&](const LoaderSlot& slot) {
        return SlotReady(slot) && slot.cornerX == chunk.cornerX && slot.cornerZ == chunk.cornerZ;
    });
}

// Does nothing unless the camera or view distance changed, or an earlier pass had to leave a chunk
// waiting in a slot. Returns the number of entries removed, including those with negative ids,
// which are not passed to the callback.
int ChunkStreaming::UnloadFarChunks(const FreeChunkGeometryFn& freeChunkGeometry) {
    std::vector<int32_t> freed;
    int forgotten = 0;
    {
        std::lock_guard guard(lock_);
        if (!unloadDue_) return 0;
        unloadDue_ = false;
        const int64_t viewDistance = viewDistance_.load();
        for (auto entry = loaded_.begin(); entry != loaded_.end();) {
            const LoadedChunk& chunk = entry->second;
            if (!BeyondUnloadLimit(chunk.cornerX, chunk.cornerZ, camera_.x, camera_.z, viewDistance)) {
                ++entry;
            } else if (WaitingInSlotLocked(chunk)) {
                unloadDue_ = true;  // looked at again once the frame loop has taken it
                ++entry;
            } else {
                if (chunk.chunkId >= 0) freed.push_back(chunk.chunkId);
                entry = loaded_.erase(entry);
                ++forgotten;
            }
        }
        if (forgotten == 0) return 0;
        loadedCount_ = static_cast<int64_t>(loaded_.size());
        // A loader may still be decoding a chunk just removed; its claim no longer matches an
        // entry and is cancelled.
        CancelClaimsLocked([&](const ChunkClaim& c) {
            const auto found = loaded_.find(PackedChunkKey(c.cornerX, c.cornerZ));
            return found == loaded_.end() || found->second.claim != c.claim;
        });
        WakeAllLocked();
    }
    // Called after the lock is released, so the callback may use this object and does not hold up
    // the loaders.
    if (freeChunkGeometry)
        for (int32_t chunkId : freed) freeChunkGeometry(chunkId);
    return forgotten;
}

void ChunkStreaming::UnloadAll(const FreeChunkGeometryFn& freeChunkGeometry) {
    std::vector<int32_t> freed;
    {
        std::lock_guard guard(lock_);
        for (const auto& [key, chunk] : loaded_) freed.push_back(chunk.chunkId);
        loaded_.clear();
        loadedCount_ = 0;
        retries_.clear();
        everBusy_.clear();
        unloadDue_ = false;
        // inFlight_ is left alone: each loader finds its claim cancelled when it tries to publish
        // and drops it then.
        CancelClaimsLocked([](const ChunkClaim&) { return true; });
        // Loaders publish only under the lock, so the slots can be emptied under it too.
        for (LoaderSlot& slot : slots_) {
            slot.state.store(0, std::memory_order_release);
            // Released, not only emptied: nothing of the old chunks stays in memory.
            slot.layers = {};
            slot.mesh = {};
        }
        WakeAllLocked();
    }
    if (freeChunkGeometry)
        for (int32_t chunkId : freed) freeChunkGeometry(chunkId);
}

// A chunk that is not loaded is ignored without a callback. A forgotten one that is still in range
// can be claimed again at once, under a new claim number.
void ChunkStreaming::ForgetChunk(int32_t cornerX, int32_t cornerZ, const FreeChunkGeometryFn& freeChunkGeometry) {
    int32_t chunkId = -1;
    {
        std::lock_guard guard(lock_);
        const uint64_t key = PackedChunkKey(cornerX, cornerZ);
        const auto entry = loaded_.find(key);
        if (entry == loaded_.end()) return;
        chunkId = entry->second.chunkId;
        EraseLoadedLocked(key);
        CancelClaimsLocked([&](const ChunkClaim& c) { return PackedChunkKey(c.cornerX, c.cornerZ) == key; });
        WakeAllLocked();
    }
    freeChunkGeometry(chunkId);
}

// Returns a copy that also contains chunks claimed but not yet decoded.
std::vector<LoadedChunk> ChunkStreaming::LoadedChunksNow() const {
    std::lock_guard guard(lock_);
    std::vector<LoadedChunk> chunks;
    chunks.reserve(loaded_.size());
    for (const auto& [key, chunk] : loaded_) chunks.push_back(chunk);
    return chunks;
}

size_t ChunkStreaming::RetriesWaiting() const {
    std::lock_guard guard(lock_);
    return retries_.size();
}

std::vector<UserMessage> ChunkStreaming::TakeMessages() {
    std::lock_guard guard(lock_);
    // Leaves the queue empty, so each message is handed out once.
    return std::exchange(messages_, {});
}

// Each call is counted, but no further message is queued while unreadableReported_ is set. The
// problem text ends the sentence, so it should come without a full stop.
void ChunkStreaming::ReportUnreadableChunk(const std::string& problem) {
    ++unreadableChunks_;
    std::lock_guard guard(lock_);
    if (unreadableReported_) return;
    unreadableReported_ = true;
    messages_.push_back({kUnreadableChunksTitle, kUnreadableChunksText + problem + "."});
}

}  // namespace voxmire::world
