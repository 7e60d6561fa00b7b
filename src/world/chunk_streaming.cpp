#include "world/chunk_streaming.h"

#include <algorithm>
#include <mutex>

namespace voxmire::world {

ChunkStreaming::~ChunkStreaming() { world::EndAllWorkers(state_); }

void ChunkStreaming::RequestQuit() {
    chunkIds_.WithIds([this](const auto&) { state_.QuitRequested = 1; });
}

void ChunkStreaming::OpenWorld(const std::filesystem::path& folder, float x, float height, float z) {
    // A loader that outlived its stop limit may still be about to read the folder.
    JoinStoppedLoaders(state_);
    state_.worldFolder = folder;
    PublishCamera(x, height, z);
    StartLoaders();
}

bool ChunkStreaming::Publish(int slot, const ChunkClaim& claim, LayerLists& lists, ChunkMesh& mesh,
                             const std::function<bool()>& quit) {
    return PublishChunk(state_, chunkIds_, slot, claim, lists, mesh, quit);
}

bool ChunkStreaming::AnySlotReady() const {
    return std::any_of(state_.slots.begin(), state_.slots.end(),
                       [](const LoaderSlot& slot) { return SlotReady(slot); });
}

LoaderSlot* ChunkStreaming::ReadySlot(int slot) {
    LoaderSlot& result = state_.slots[static_cast<size_t>(slot)];
    return SlotReady(result) ? &result : nullptr;
}

void ChunkStreaming::DropPendingUnload() {
    std::lock_guard guard(state_.loaded.lock);
    state_.loaded.PendingUnloadChunk = -1;
}

std::vector<LoadedChunk> ChunkStreaming::LoadedChunksNow() {
    std::lock_guard guard(state_.loaded.lock);
    std::vector<LoadedChunk> chunks;
    chunks.reserve(state_.loaded.chunks.size());
    for (const auto& [key, chunk] : state_.loaded.chunks) chunks.push_back(chunk);
    return chunks;
}

int32_t ChunkStreaming::PendingUnload() {
    std::lock_guard guard(state_.loaded.lock);
    return state_.loaded.PendingUnloadChunk;
}

}  // namespace voxmire::world
