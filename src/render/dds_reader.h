#pragma once
// Custom-block face textures come as DXT5 DDS files. Without a DDS-capable
// image loader we draw a quarter-size picture of them: one pixel per 4 x 4
// block, the colour of its top-left texel.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "platform/image.h"

namespace voxmire::render {

// Edge of the texture a custom-block face is drawn into: a 2048 x 2048 file fills it.
inline constexpr int kDdsTextureSize = 512;
inline constexpr std::size_t kDdsHeaderSize = 128;
inline constexpr std::size_t kDxt5BlockSize = 16;

struct DdsDrawResult {
    int rows = 0;          // block rows the header asks for (height / 4)
    int columns = 0;       // block columns the header asks for (width / 4)
    int completeRows = 0;  // rows drawn in full
    int blocksDrawn = 0;   // pixels written, row by row
    bool started = false;  // false: header unusable or too large, nothing drawn
};

// 5- and 6-bit channels widened to 8 bits, rounded.
std::uint8_t Expand5(unsigned v);
std::uint8_t Expand6(unsigned v);

// RGBA of the top-left texel of one DXT5 block.
std::array<std::uint8_t, 4> Dxt5FirstTexel(std::span<const std::uint8_t, kDxt5BlockSize> block);

// Draws block (k, r) of the file at pixel (k, r) of the target, row by row;
// calls afterRow after each complete row (the caller keeps its window alive
// there). A file too short for the header, or whose picture is larger than the
// target, draws nothing; a truncated file keeps what was drawn before its end.
DdsDrawResult DrawDdsQuarter(std::span<const std::uint8_t> file, platform::Rgba8Image& target,
                             const std::function<void()>& afterRow = {});

// How many bytes of the file a picture with this header needs (header
// included); none when the header is too short or the picture larger than the target.
std::optional<std::size_t> DdsBytesNeeded(std::span<const std::uint8_t> header, const platform::Rgba8Image& target);

// The same for a file on disk, reading the header before the rest and no more
// than the picture needs; a missing file or anything but a regular file draws nothing.
DdsDrawResult DrawDdsFile(const std::filesystem::path& file, platform::Rgba8Image& target,
                          const std::function<void()>& afterRow = {});

}  // namespace voxmire::render
