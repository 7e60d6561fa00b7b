#pragma once
// Shared by the streaming tests: the render classes the bundled block
// definitions give, a few block values and helpers, and the generated world
// the build writes for these tests.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "world/chunk_addressing.h"
#include "world/chunk_payload.h"
#include "world/block_entry.h"
#include "world/game_block_types.h"
#include "world/streaming_state.h"
#include "world/world_metadata.h"

namespace voxmire::world::testing {

// As demo.xml defines them: air (3) is never drawn, the game's plants are
// cross-shaped, its torches have their own mesh and a rotation; every other
// type is an opaque cube (type 0, stone, too: a missing neighbour reads as type 0).
inline RenderClassTable DemoRenderClasses() {
    RenderClassTable classes{};
    classes[kEmptyBlockType] = kRenderNever;
    for (std::size_t type = 0; type < kGameBlockTypes.size(); ++type) {
        if (kGameBlockTypes[type].kind == GameKind::Foliage) classes[type] = kRenderCross;
        if (kGameBlockTypes[type].kind == GameKind::Torch) classes[type] = kRenderRotatable;
    }
    return classes;
}

constexpr std::uint8_t kStone = 1;
constexpr std::uint8_t kAllSides = kFaceTop | kFaceBottom | kFaceMinusX | kFacePlusX | kFacePlusZ | kFaceMinusZ;

inline const std::function<bool()> kNeverQuit = [] { return false; };

// Every entry of the sixteen lists, band after band.
inline std::vector<BlockEntry> Flatten(const LayerLists& lists) {
    std::vector<BlockEntry> all;
    for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
    return all;
}

// The generated world of this test folder (written by the build) and its chunk-id map.
inline std::filesystem::path StreamingWorldFolder() {
    return std::filesystem::path(VOXMIRE_STREAMING_SAVE_DIR) / VOXMIRE_STREAMING_WORLD_NAME;
}

inline void ReadStreamingWorld(ChunkIdMap& chunkIds, StartPosition& start) {
    ReadWorldMetadata(StreamingWorldFolder(), chunkIds, start);
}

}  // namespace voxmire::world::testing
