// A custom block's DDS texture drawn at a quarter of its size.
#include <cstddef>
#include <cstdint>

#include "render/dds_reader.h"

using namespace voxmire::render;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static voxmire::platform::Rgba8Image target(kDdsTextureSize, kDdsTextureSize);
    const DdsDrawResult drawn = DrawDdsQuarter(std::span<const uint8_t>(data, size), target);
    if (drawn.blocksDrawn > drawn.rows * drawn.columns) __builtin_trap();
    return 0;
}
