#include "world/loader_slots.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>

namespace voxmire::world {

namespace {

constexpr int32_t kLayerStride = kChunkWidthBlocks * kChunkWidthBlocks;  // 1024: one height index
constexpr int32_t kTopHeight = kChunkHeightBlocks - 1;

struct SpiralOffset {
    int32_t x = 0;
    int32_t z = 0;
};

SpiralOffset Spiral(int64_t n) {
    // k = ceil((sqrt(n) - 1) / 2), in integers: the smallest ring whose square (2k + 1)² reaches n.
    int64_t k = 0;
    while ((2 * k + 1) * (2 * k + 1) < n) ++k;
    int64_t m = (2 * k + 1) * (2 * k + 1);
    const int64_t t = 2 * k;
    if (n >= m - t) return {static_cast<int32_t>(k - (m - n)), static_cast<int32_t>(-k)};
    m -= t;
    if (n >= m - t) return {static_cast<int32_t>(-k), static_cast<int32_t>(-k + (m - n))};
    m -= t;
    if (n >= m - t) return {static_cast<int32_t>(-k + (m - n)), static_cast<int32_t>(k)};
    return {static_cast<int32_t>(k), static_cast<int32_t>(k - (m - n - t))};
}

BlockValues ValuesByIndex(auto const& entries, auto value) {
    BlockValues values;
    for (const auto& entry : entries) {
        // Entries outside the chunk name no block (their index would alias another one).
        if (entry.x < 0 || entry.x >= kChunkWidthBlocks || entry.y < 0 || entry.y >= kChunkWidthBlocks ||
            entry.z < 0 || entry.z >= kChunkHeightBlocks)
            continue;
        values[LinearBlockIndex(entry.x, entry.y, entry.z)] = value(entry);
    }
    return values;
}

int32_t ValueAt(const BlockValues* values, int32_t index) {
    if (values == nullptr) return 0;
    const auto found = values->find(index);
    return found == values->end() ? 0 : found->second;
}

// Waits for `lock` by trying it without sleeping, as long as `quit` stays false.
bool TakeUnlessQuit(std::unique_lock<std::mutex>& lock, const std::function<bool()>& quit) {
    while (!lock.try_lock()) {
        if (quit()) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

int32_t SpiralOffsetX(int64_t n) { return Spiral(n).x; }
int32_t SpiralOffsetZ(int64_t n) { return Spiral(n).z; }

int32_t CameraChunkCorner(float position) {
    return 16 * static_cast<int32_t>(std::ceil(static_cast<double>(position) / 16.0)) - 8;
}

void PublishCamera(PublishedCamera& camera, float x, float height, float z) {
    std::lock_guard guard(camera.lock);
    camera.position = {x, height, z};
}

CameraPosition CameraNow(const PublishedCamera& camera) {
    std::lock_guard guard(camera.lock);
    return camera.position;
}

HeightBand DefaultHeightBand(bool narrowRenderHeight) {
    return narrowRenderHeight ? HeightBand{100, 249} : HeightBand{0, kTopHeight};
}

HeightBand BandOfHeightRange(uint16_t lowest, uint16_t highest) {
    // A highest beyond the chunk would send the scan past the block-type array.
    return {lowest == 0 ? 0 : lowest - 1, std::min<int32_t>(highest, kTopHeight)};
}

BlockValues RotationsByIndex(const std::vector<RotationEntry>& entries) {
    return ValuesByIndex(entries, [](const RotationEntry& entry) { return entry.rotation; });
}

BlockValues CustomBlocksByIndex(const std::vector<CustomBlockEntry>& entries) {
    return ValuesByIndex(entries, [](const CustomBlockEntry& entry) { return entry.customBlockId; });
}

std::optional<LayerLists> ScanChunk(const ScanInput& input, const std::function<bool()>& quit) {
    LayerLists lists;
    const RenderClassTable& classes = *input.classes;
    const uint8_t* types = input.types.data();
    const int32_t low = std::max(input.band.low, 0);
    const int32_t high = std::min(input.band.high, kTopHeight);
    auto opaque = [&](uint8_t type) { return classes[type] == kRenderOpaque; };
    const uint8_t* minusX = input.neighbours[kMinusX].data();
    const uint8_t* plusX = input.neighbours[kPlusX].data();
    const uint8_t* plusZ = input.neighbours[kPlusZ].data();
    const uint8_t* minusZ = input.neighbours[kMinusZ].data();

    // Height outermost so that each layer is read in memory order; the sort
    // below restores the scan order x, y, height among equal keys.
    for (int32_t z = low; z <= high; ++z) {
        if (quit()) return std::nullopt;
        std::vector<BlockEntry>& list = lists[static_cast<size_t>(z / kLayerHeight)];
        for (int32_t y = 0; y < kChunkWidthBlocks; ++y) {
            for (int32_t x = 0; x < kChunkWidthBlocks; ++x) {
                const int32_t i = LinearBlockIndex(x, y, z);
                const uint8_t type = types[i];
                const uint8_t renderClass = classes[type];
                if (renderClass == kRenderNever) continue;
                uint8_t faces = 0;
                if (renderClass == kRenderOpaque) {
                    // z < high here implies z < 799, and z > low implies z > 0.
                    if (z >= high || !opaque(types[i + kLayerStride])) faces |= kFaceTop;
                    if (z <= low || !opaque(types[i - kLayerStride])) faces |= kFaceBottom;
                    if (!opaque(x == 0 ? minusX[i + 31] : types[i - 1])) faces |= kFaceMinusX;
                    if (!opaque(x == 31 ? plusX[i - 31] : types[i + 1])) faces |= kFacePlusX;
                    if (!opaque(y == 31 ? plusZ[i - 31 * 32] : types[i + 32])) faces |= kFacePlusZ;
                    if (!opaque(y == 0 ? minusZ[i + 31 * 32] : types[i - 32])) faces |= kFaceMinusZ;
                    if (faces == 0) continue;
                } else if (renderClass == kRenderCross) {
                    faces = kFaceCross;
                }
                int32_t extra = 0;
                if (type == kCustomBlockType)
                    extra = ValueAt(input.customBlocks, i);
                else if (renderClass == kRenderRotatable)
                    extra = ValueAt(input.rotations, i);
                list.push_back({x, y, z, type, faces, extra});
            }
        }
    }

    // Grouping by extra, then type, lets the builder change materials rarely.
    for (std::vector<BlockEntry>& list : lists)
        std::sort(list.begin(), list.end(), [](const BlockEntry& a, const BlockEntry& b) {
            return std::tie(a.extra, a.type, a.x, a.y, a.z) < std::tie(b.extra, b.type, b.x, b.y, b.z);
        });
    return lists;
}

std::array<int32_t, 4> NeighbourChunkIds(ChunkIdMap& chunkIds, int32_t cornerX, int32_t cornerZ) {
    std::array<std::pair<int32_t, int32_t>, 4> corners;
    corners[kMinusX] = {cornerX - kChunkSpanMetres, cornerZ};
    corners[kPlusX] = {cornerX + kChunkSpanMetres, cornerZ};
    corners[kPlusZ] = {cornerX, cornerZ + kChunkSpanMetres};
    corners[kMinusZ] = {cornerX, cornerZ - kChunkSpanMetres};
    std::array<int32_t, 4> ids{};
    std::lock_guard guard(chunkIds.lock);
    for (size_t n = 0; n < ids.size(); ++n) {
        const auto found = chunkIds.ids.find(ChunkKeyText(corners[n].first, corners[n].second));
        ids[n] = found == chunkIds.ids.end() ? -1 : found->second;
    }
    return ids;
}

std::optional<ChunkClaim> ClaimNextChunk(StreamingState& state, ChunkIdMap& chunkIds, int slot,
                                         const std::function<bool()>& stopping) {
    if (state.slots[static_cast<size_t>(slot)].state.load(std::memory_order_acquire) != 0 ||
        state.ChunkLoadingPaused.load() != 0)
        return std::nullopt;

    LoadedChunks& loaded = state.loaded;
    std::lock_guard loadedGuard(loaded.lock);
    // Again under the lock: once a full unload has run, a pause or stop set before it holds.
    if (state.ChunkLoadingPaused.load() != 0 || (stopping && stopping())) return std::nullopt;
    const int64_t viewDistance = state.ViewDistance.load();
    if (static_cast<int64_t>(loaded.chunks.size()) >= 2 * viewDistance) return std::nullopt;

    const CameraPosition camera = CameraNow(state.camera);
    const int32_t cx = CameraChunkCorner(camera.x);
    const int32_t cz = CameraChunkCorner(camera.z);

    std::lock_guard idGuard(chunkIds.lock);
    auto idOf = [&](const std::string& key) {
        const auto found = chunkIds.ids.find(key);
        return found == chunkIds.ids.end() ? -1 : found->second;
    };
    // The chunk whose unload the frame loop has not taken yet counts as loaded:
    // built again now, its new geometry would be the one freed.
    auto taken = [&](const std::string& key) {
        return loaded.chunks.contains(key) ||
               (loaded.PendingUnloadChunk >= 0 && idOf(key) == loaded.PendingUnloadChunk);
    };
    int32_t x = cx, z = cz;
    int64_t i = slot;
    std::string key = ChunkKeyText(x, z);
    while (taken(key) && i < viewDistance) {
        x = cx + kChunkSpanMetres * SpiralOffsetX(i);
        z = cz + kChunkSpanMetres * SpiralOffsetZ(i);
        key = ChunkKeyText(x, z);
        i += kLoaderSlotCount;
    }
    if (i >= viewDistance) return std::nullopt;

    ChunkClaim claim{x, z, idOf(key), ++loaded.lastClaim};
    loaded.chunks[key] = {claim.cornerX, claim.cornerZ, claim.chunkId, claim.claim};
    loaded.count = static_cast<int64_t>(loaded.chunks.size());
    return claim;
}

std::optional<LayerLists> LoadChunkLayers(ChunkReader& reader, const Lz4Library& lz4, int32_t chunkId,
                                          const std::array<int32_t, 4>& neighbourIds,
                                          const RenderClassTable& classes, bool narrowRenderHeight,
                                          const std::function<bool()>& quit) {
    std::vector<uint8_t> payload = MakeEmptyPayload(kBlockTypeArrayEnd);
    // Unread, the chunk is all empty blocks: nothing to list while those are never drawn
    // (positions beyond the world's edge are many at long view distances).
    if (!ReadChunkRecord(reader, lz4, chunkId, payload, CapacityRule::StoredLength).read() &&
        classes[kEmptyBlockType] == kRenderNever)
        return LayerLists{};
    // A record shorter than the block-type array: the rest stays empty, as pre-filled.
    if (payload.size() < kBlockTypeArrayEnd) payload.resize(kBlockTypeArrayEnd, kEmptyBlockType);

    HeightBand band = DefaultHeightBand(narrowRenderHeight);
    const PayloadTables tables = LocatePayloadTables(payload);
    if (tables.hasHeightRange) band = BandOfHeightRange(tables.lowest, tables.highest);
    const BlockValues rotations = RotationsByIndex(tables.rotations);
    const BlockValues customBlocks = CustomBlocksByIndex(tables.customBlocks);

    // Neighbours are consulted only at the band's heights: decode no further than its top layer.
    const size_t neighbourBytes =
        band.high < band.low ? 0 : static_cast<size_t>(LinearBlockIndex(0, 0, band.high + 1));
    std::array<std::vector<uint8_t>, 4> neighbours;
    for (size_t n = 0; n < neighbours.size(); ++n) {
        neighbours[n].assign(kBlockTypeArrayOffset + neighbourBytes, 0);
        if (neighbourBytes > 0)
            ReadChunkRecord(reader, lz4, neighbourIds[n], neighbours[n], CapacityRule::FixedCapacity);
        if (quit()) return std::nullopt;
    }

    ScanInput input;
    input.types = std::span<const uint8_t>(payload).subspan(kBlockTypeArrayOffset, kBlocksPerChunk);
    for (size_t n = 0; n < neighbours.size(); ++n)
        input.neighbours[n] = std::span<const uint8_t>(neighbours[n]).subspan(kBlockTypeArrayOffset);
    input.band = band;
    input.classes = &classes;
    input.rotations = &rotations;
    input.customBlocks = &customBlocks;
    return ScanChunk(input, quit);
}

bool PublishChunk(StreamingState& state, ChunkIdMap& chunkIds, int slot, const ChunkClaim& claim, LayerLists lists,
                  const std::function<bool()>& quit) {
    std::unique_lock loadedGuard(state.loaded.lock, std::defer_lock);
    if (!TakeUnlessQuit(loadedGuard, quit)) return false;
    std::unique_lock idGuard(chunkIds.lock, std::defer_lock);
    if (!TakeUnlessQuit(idGuard, quit) || quit()) return false;

    const auto found = state.loaded.chunks.find(ChunkKeyText(claim.cornerX, claim.cornerZ));
    if (found == state.loaded.chunks.end() || found->second.claim != claim.claim) return false;

    LoaderSlot& target = state.slots[static_cast<size_t>(slot)];
    target.cornerX = claim.cornerX;
    target.cornerZ = claim.cornerZ;
    target.chunkId = claim.chunkId;
    for (size_t h = 0; h < lists.size(); ++h) {
        target.layers[h].entries = std::move(lists[h]);
        target.layers[h].Rewind();
    }
    target.state.store(1, std::memory_order_release);
    return true;
}

void LoaderSlotWorker(StreamingState& state, ChunkIdMap& chunkIds, int slot, WorkerControl& control) {
    const std::function<bool()> quit = [&] { return state.QuitRequested.load() != 0 || control.stop.load(); };
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * (slot + 1)));

    const Lz4Library lz4 = LoadLz4(state.lz4LibraryName);
    if (!lz4.loaded()) {
        std::lock_guard guard(state.messages.lock);
        state.messages.pending.push_back({kLz4ErrorTitle, kLz4ErrorText});
        return;
    }
    ChunkReader reader;
    reader.worldFolder = state.worldFolder;
    reader.database = OpenChunkDatabase(state.worldFolder);

    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::optional<ChunkClaim> claim = ClaimNextChunk(state, chunkIds, slot, quit);
        if (!claim) continue;
        const std::array<int32_t, 4> neighbourIds = NeighbourChunkIds(chunkIds, claim->cornerX, claim->cornerZ);
        std::optional<LayerLists> lists = LoadChunkLayers(reader, lz4, claim->chunkId, neighbourIds,
                                                          state.renderClasses, state.NarrowRenderHeight.load() != 0,
                                                          quit);
        if (lists) PublishChunk(state, chunkIds, slot, *claim, std::move(*lists), quit);
    } while (!quit());

    ReleaseSlot(state.slots[static_cast<size_t>(slot)]);
}

void StartLoaderThreads(StreamingState& state, ChunkIdMap& chunkIds) {
    for (int slot = 0; slot < kLoaderSlotCount; ++slot) {
        WorkerThread& entry = state.threads[static_cast<size_t>(slot) + 1];
        if (entry.thread.joinable()) {
            entry.control->stop = true;
            entry.thread.join();
        }
        auto control = std::make_shared<WorkerControl>();
        control->running = true;
        entry.control = control;
        entry.thread = std::thread([&state, &chunkIds, slot, control] {
            LoaderSlotWorker(state, chunkIds, slot, *control);
            control->running = false;
        });
    }
}

std::vector<int> StopLoaderThreads(StreamingState& state, std::chrono::milliseconds limit) {
    state.QuitRequested = 1;
    const auto start = std::chrono::steady_clock::now();
    auto anyRunning = [&] {
        for (int slot = 0; slot < kLoaderSlotCount; ++slot) {
            const WorkerThread& entry = state.threads[static_cast<size_t>(slot) + 1];
            if (entry.control && entry.control->running) return true;
        }
        return false;
    };
    while (anyRunning() && std::chrono::steady_clock::now() - start < limit) std::this_thread::sleep_for(kStopPoll);

    std::vector<int> stillRunning;
    for (int slot = 0; slot < kLoaderSlotCount; ++slot) {
        WorkerThread& entry = state.threads[static_cast<size_t>(slot) + 1];
        if (!entry.thread.joinable()) continue;
        if (entry.control->running) {
            // It keeps its own stop request after QuitRequested is cleared below.
            entry.control->stop = true;
            stillRunning.push_back(slot);
        } else {
            entry.thread.join();
        }
    }
    state.QuitRequested = 0;
    return stillRunning;
}

void EndAllWorkers(StreamingState& state) {
    state.QuitRequested = 1;
    for (WorkerThread& entry : state.threads)
        if (entry.thread.joinable()) entry.control->stop = true;
    for (WorkerThread& entry : state.threads)
        if (entry.thread.joinable()) entry.thread.join();
}

std::vector<UserMessage> TakeWorkerMessages(StreamingState& state) {
    std::lock_guard guard(state.messages.lock);
    return std::exchange(state.messages.pending, {});
}

}  // namespace voxmire::world
