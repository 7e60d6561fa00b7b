#include "render/dds_reader.h"

#include <vector>

#include "platform/file_read.h"

namespace voxmire::render {

namespace {

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

unsigned ReadU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<unsigned>(bytes[offset]) | static_cast<unsigned>(bytes[offset + 1]) << 8;
}

}  // namespace

std::uint8_t Expand5(unsigned v) {
    const unsigned t = v * 255 + 16;
    return static_cast<std::uint8_t>((t / 32 + t) / 32);
}

std::uint8_t Expand6(unsigned v) {
    const unsigned t = v * 255 + 32;
    return static_cast<std::uint8_t>((t / 64 + t) / 64);
}

std::array<std::uint8_t, 4> Dxt5FirstTexel(std::span<const std::uint8_t, kDxt5BlockSize> block) {
    const int a0 = block[0];
    const int a1 = block[1];
    const int i = static_cast<int>(ReadU16(block, 2) & 7);
    int alpha = 0;
    if (i == 0) alpha = a0;
    else if (i == 1) alpha = a1;
    else if (a0 > a1) alpha = ((8 - i) * a0 + (i - 1) * a1) / 7;
    else if (i == 6) alpha = 0;
    else if (i == 7) alpha = 255;
    else alpha = ((6 - i) * a0 + (i - 1) * a1) / 5;

    const unsigned c0 = ReadU16(block, 8);
    const unsigned c1 = ReadU16(block, 10);
    const int rgb0[3] = {Expand5(c0 >> 11), Expand6((c0 >> 5) & 63), Expand5(c0 & 31)};
    const int rgb1[3] = {Expand5(c1 >> 11), Expand6((c1 >> 5) & 63), Expand5(c1 & 31)};
    const unsigned j = ReadU32(block, 12) & 3;
    std::array<std::uint8_t, 4> out{};
    for (int ch = 0; ch < 3; ++ch) {
        int value = 0;
        switch (j) {
            case 0: value = rgb0[ch]; break;
            case 1: value = rgb1[ch]; break;
            case 2: value = (2 * rgb0[ch] + rgb1[ch]) / 3; break;
            default: value = (rgb0[ch] + 2 * rgb1[ch]) / 3; break;
        }
        out[static_cast<std::size_t>(ch)] = static_cast<std::uint8_t>(value);
    }
    out[3] = static_cast<std::uint8_t>(alpha);
    return out;
}

std::optional<std::size_t> DdsBytesNeeded(std::span<const std::uint8_t> header, const platform::Rgba8Image& target) {
    if (header.size() < 20) return std::nullopt;
    const std::uint32_t rows = ReadU32(header, 12) / 4;
    const std::uint32_t columns = ReadU32(header, 16) / 4;
    if (target.width < 0 || target.height < 0 || columns > static_cast<std::uint32_t>(target.width) ||
        rows > static_cast<std::uint32_t>(target.height))
        return std::nullopt;
    return kDdsHeaderSize + static_cast<std::size_t>(rows) * columns * kDxt5BlockSize;
}

DdsDrawResult DrawDdsQuarter(std::span<const std::uint8_t> file, platform::Rgba8Image& target,
                             const std::function<void()>& afterRow) {
    DdsDrawResult result;
    if (file.size() < 20) return result;
    const std::uint32_t rows = ReadU32(file, 12) / 4;
    const std::uint32_t columns = ReadU32(file, 16) / 4;
    if (target.width < 0 || target.height < 0 ||
        target.pixels.size() != static_cast<std::size_t>(target.width) * target.height * 4)
        return result;
    if (columns > static_cast<std::uint32_t>(target.width) || rows > static_cast<std::uint32_t>(target.height))
        return result;
    result.rows = static_cast<int>(rows);
    result.columns = static_cast<int>(columns);
    result.started = true;

    std::size_t offset = kDdsHeaderSize;
    for (int r = 0; r < result.rows; ++r) {
        for (int k = 0; k < result.columns; ++k) {
            // A partial block at the end counts as the end of the file.
            if (offset > file.size() || file.size() - offset < kDxt5BlockSize) return result;
            const auto texel = Dxt5FirstTexel(file.subspan(offset).first<kDxt5BlockSize>());
            offset += kDxt5BlockSize;
            std::uint8_t* pixel = target.at(k, r);
            for (std::size_t ch = 0; ch < 4; ++ch) pixel[ch] = texel[ch];
            ++result.blocksDrawn;
        }
        ++result.completeRows;
        if (afterRow) afterRow();
    }
    return result;
}

DdsDrawResult DrawDdsFile(const std::filesystem::path& file, platform::Rgba8Image& target,
                          const std::function<void()>& afterRow) {
    // The header first: it says how much of the file the picture needs, and no more is read.
    const platform::FileReadResult header = platform::ReadRegularFileStart(file, kDdsHeaderSize);
    if (!header.ok()) return {};
    const std::optional<std::size_t> needed = DdsBytesNeeded(header.bytes, target);
    if (!needed) return {};
    const platform::FileReadResult picture = platform::ReadRegularFileStart(file, *needed);
    if (!picture.ok()) return {};
    return DrawDdsQuarter(picture.bytes, target, afterRow);
}

}  // namespace voxmire::render
