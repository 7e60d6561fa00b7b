// A custom block's properties.json, read line by line as the game writes it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "customblocks/block_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const voxmire::customblocks::BlockProperties properties = voxmire::customblocks::ParseBlockProperties(text);
    voxmire::customblocks::IsUsable(properties);
    return 0;
}
