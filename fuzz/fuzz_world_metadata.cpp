// A world's metadata file: chunk directory, counts and player position.
#include <cstddef>
#include <cstdint>

#include "world/world_metadata.h"

using namespace voxmire::world;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const WorldMetadataContent content = ParseWorldMetadata(std::span<const uint8_t>(data, size));
    // The 24 bytes starting at the reported offset must lie inside the input: an offset of 100
    // needs at least 124 bytes.
    if (content.positionOffset && *content.positionOffset + 24 > size) __builtin_trap();
    // Three directory entries need at least 12 + 24 = 36 bytes.
    if (!content.directory.empty() && 12 + 8 * content.directory.size() > size) __builtin_trap();
    UsablePlayerPosition(content.position);
    return 0;
}
