// A custom block's DDS texture sampled onto a face texture.
#include <cstddef>
#include <cstdint>

#include "render/dds_reader.h"

using namespace voxmire::render;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static voxmire::platform::Rgba8Image target(kDdsTextureSize, kDdsTextureSize);
    const DdsDrawResult drawn = DrawDds(std::span<const uint8_t>(data, size), target);
    if (drawn.pixelsDrawn > drawn.rows * drawn.columns) __builtin_trap();
    return 0;
}
