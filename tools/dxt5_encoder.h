#pragma once
// A plain DXT5 (BC3) encoder for the custom-block textures this project makes
// itself (the example block, test pictures): endpoints at the corners of each
// 4 x 4 block's colour and alpha ranges, every texel given its nearest step.

#include <cstdint>
#include <vector>

#include "platform/image.h"

namespace voxmire::tools {

// A DDS file of the picture in DXT5: the picture, then `levels` - 1 mipmaps,
// each half the last (a box filter), as the game's textures are stored.
std::vector<std::uint8_t> EncodeDxt5Dds(const platform::Rgba8Image& picture, int levels = 1);

}  // namespace voxmire::tools
