#pragma once
// Custom-block face textures come as DXT5 DDS files of any size (modders
// commonly use 512 x 512, the game's own blocks 2048 x 2048). Without a
// DDS-capable image loader we sample them onto the face texture: each pixel
// of the target shows the nearest texel of the picture, so every size fills
// the whole face.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "platform/image.h"

namespace voxmire::render {

// Edge of the texture a custom-block face is drawn into.
inline constexpr int kDdsTextureSize = 512;
inline constexpr std::size_t kDdsHeaderSize = 128;
// A header whose format code is "DX10" is followed by 20 more bytes.
inline constexpr std::size_t kDdsDx10HeaderSize = 20;
inline constexpr std::size_t kDxt5BlockSize = 16;
// Pictures larger than this on either edge are not drawn (a 4096 x 4096 level is 16 MiB).
inline constexpr std::uint32_t kDdsMaxEdge = 4096;

struct DdsDrawResult {
    int rows = 0;          // target rows the picture covers (the target's height)
    int columns = 0;       // target columns the picture covers (the target's width)
    int completeRows = 0;  // rows drawn in full
    int pixelsDrawn = 0;   // pixels written, row by row
    bool started = false;  // false: header unusable or picture too large, nothing drawn
};

// Where the level a target is sampled from lies in the file, and its size in texels.
struct DdsLevel {
    std::size_t offset = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t bytes = 0;
};

// 5- and 6-bit channels widened to 8 bits, rounded.
std::uint8_t Expand5(unsigned v);
std::uint8_t Expand6(unsigned v);

// The RGBA texels of one DXT5 block, rows of four from the top left.
using Dxt5Texels = std::array<std::array<std::uint8_t, 4>, 16>;
Dxt5Texels DecodeDxt5Block(std::span<const std::uint8_t, kDxt5BlockSize> block);

// RGBA of texel `index` (0-15) of one DXT5 block.
std::array<std::uint8_t, 4> Dxt5Texel(std::span<const std::uint8_t, kDxt5BlockSize> block, unsigned index);

// The level a target of this size is sampled from: the picture itself, or the
// smallest mipmap still at least four times the target on both edges (so a
// 2048 x 2048 file into 512 x 512 samples its full picture, every fourth
// texel). None when the header is too short, the picture empty or larger than
// kDdsMaxEdge, or the target empty.
std::optional<DdsLevel> ChooseDdsLevel(std::span<const std::uint8_t> header, int targetWidth, int targetHeight);

// Draws the picture over the whole target, row by row from the top: pixel (x, y)
// shows texel (x * width / targetWidth, y * height / targetHeight) of the chosen
// level. Calls afterRow after the last target row of each row of the level's
// blocks (the caller keeps its window alive there). A truncated file keeps what
// was drawn before its end.
DdsDrawResult DrawDds(std::span<const std::uint8_t> file, platform::Rgba8Image& target,
                      const std::function<void()>& afterRow = {});

// The same for a file on disk, reading the header before the rest and no more
// than the chosen level needs; a missing file or anything but a regular file draws nothing.
DdsDrawResult DrawDdsFile(const std::filesystem::path& file, platform::Rgba8Image& target,
                          const std::function<void()>& afterRow = {});

}  // namespace voxmire::render
