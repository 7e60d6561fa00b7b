#pragma once
// Shared by the streaming tests: the render classes the bundled block
// definitions give, and the generated world the build writes for these tests.

#include <filesystem>
#include <string>

#include "world/chunk_addressing.h"
#include "world/chunk_payload.h"
#include "world/streaming_state.h"
#include "world/world_metadata.h"

namespace voxmire::world::testing {

// As demo.xml defines them: air (3) is never drawn, leaves (9) are cross-shaped,
// the torch (15) has its own mesh and a rotation; every other type, 0 included,
// is an opaque cube.
inline RenderClassTable DemoRenderClasses() {
    RenderClassTable classes{};
    classes[kEmptyBlockType] = kRenderNever;
    classes[9] = kRenderCross;
    classes[15] = kRenderRotatable;
    return classes;
}

// The generated world of this test folder (written by the build) and its chunk-id map.
inline std::filesystem::path StreamingWorldFolder() {
    return std::filesystem::path(VOXMIRE_STREAMING_SAVE_DIR) / VOXMIRE_STREAMING_WORLD_NAME;
}

inline void ReadStreamingWorld(ChunkIdMap& chunkIds, StartPosition& start) {
    ReadWorldMetadata(StreamingWorldFolder(), chunkIds, start);
}

}  // namespace voxmire::world::testing
