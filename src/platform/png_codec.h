#pragma once
// PNG in memory through libpng: the preview pictures of custom blocks are
// encoded here and, when they come back from the shared database, decoded
// here; so are the block textures the world map averages, and the map itself.
// Decoding treats its input as untrusted. Needs no window system (library
// voxmire_platform_png), so voxmire-tool uses it too.

#include "platform/image.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace voxmire::platform {

// Pictures wider or taller than this are refused before any pixel memory is taken,
// unless the caller asks for less.
inline constexpr int kMaxDecodedPngEdge = 4096;

// An RGB PNG of the picture (its alpha is dropped) with `transparent` declared
// as the transparent colour; empty when the picture has no area or encoding fails.
std::vector<std::uint8_t> EncodePngWithTransparentColour(const Rgba8Image& picture, std::uint8_t red,
                                                         std::uint8_t green, std::uint8_t blue);

// An RGB PNG of the picture (its alpha is dropped); empty as above.
std::vector<std::uint8_t> EncodePng(const Rgba8Image& picture);

// The picture as RGBA (a declared transparent colour becomes alpha 0); nothing
// for bytes that are not a whole PNG or whose picture is larger than maxEdge
// on either side (a few bytes may declare a picture of gigabytes).
std::optional<Rgba8Image> DecodePng(std::span<const std::uint8_t> bytes, int maxEdge = kMaxDecodedPngEdge);

}  // namespace voxmire::platform
