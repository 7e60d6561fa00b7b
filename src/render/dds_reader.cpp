/*
 * Turns a DXT5 picture into RGBA pixels that fill a target of another size by nearest-texel
 * sampling. DrawDdsFile reads the header, lets ChooseDdsLevel pick a mip level, and reads the file
 * from its start to that level's end. DrawDds picks the level again from those bytes and walks the
 * target's rows, decoding a row of 4 x 4 blocks when the sampled texel row enters it. The result
 * counts what was written, so a file that ends early still reports its part.
 */
#include "render/dds_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/file_read.h"

namespace voxmire::render {

namespace {

// These offsets count from the start of the file, so they include the four bytes of the file's
// mark before the header proper.
constexpr std::size_t kHeightOffset = 12;
constexpr std::size_t kWidthOffset = 16;
constexpr std::size_t kMipMapCountOffset = 28;
constexpr std::size_t kFourCcOffset = 84;
constexpr std::uint32_t kMipMapCountFlag = 0x20000;

// Joins the bytes lowest first, which works at any alignment and host byte order. The offset is
// not checked here, so the caller must make sure that four bytes follow it.
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 | static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

unsigned ReadU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<unsigned>(bytes[offset]) | static_cast<unsigned>(bytes[offset + 1]) << 8;
}

// Edges are rounded up to whole blocks: a 6 x 5 level takes 2 * 2 * 16 = 64 bytes, and a 1 x 1
// level still takes 16.
std::size_t LevelBytes(std::uint32_t width, std::uint32_t height) {
    return std::size_t{(width + 3) / 4} * ((height + 3) / 4) * kDxt5BlockSize;
}

// The alpha of a DXT5 alpha index: the endpoints, then six or four steps between them.
int Dxt5Alpha(int a0, int a1, int i) {
    if (i == 0) return a0;
    if (i == 1) return a1;
    // The order of the endpoints selects the mode. With 200 and 60, index 2 gives (6 * 200 + 60) /
    // 7 = 180. With 60 and 200 it gives (4 * 60 + 200) / 5 = 88, and indices 6 and 7 become 0 and
    // 255. Equal endpoints take the second mode.
    if (a0 > a1) return ((8 - i) * a0 + (i - 1) * a1) / 7;
    if (i == 6) return 0;
    if (i == 7) return 255;
    return ((6 - i) * a0 + (i - 1) * a1) / 5;
}

// Decodes the blocks of one row that the file holds whole, starting at `at`, into
// four rows of texels; returns how many blocks that was.
std::size_t DecodeBlockRow(std::span<const std::uint8_t> file, std::size_t at, std::size_t blocks,
                           std::vector<std::array<std::uint8_t, 4>>& texels) {
    const std::size_t rowTexels = blocks * 4;
    for (std::size_t k = 0; k < blocks; ++k, at += kDxt5BlockSize) {
        // The first comparison keeps the subtraction from wrapping when the row starts beyond the
        // file's end.
        if (at > file.size() || file.size() - at < kDxt5BlockSize) return k;
        const Dxt5Texels block = DecodeDxt5Block(file.subspan(at).first<kDxt5BlockSize>());
        // The texel rows of neighbouring blocks are interleaved: texel 6 of block 2 lands in row
        // 1, column 10.
        for (std::size_t t = 0; t < 16; ++t) texels[(t / 4) * rowTexels + k * 4 + t % 4] = block[t];
    }
    return blocks;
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

Dxt5Texels DecodeDxt5Block(std::span<const std::uint8_t, kDxt5BlockSize> block) {
    // Sixteen 3-bit alpha indices in bytes 2-7, sixteen 2-bit colour indices in bytes 12-15.
    std::array<int, 8> alphas{};
    for (int i = 0; i < 8; ++i) alphas[static_cast<std::size_t>(i)] = Dxt5Alpha(block[0], block[1], i);
    const unsigned c0 = ReadU16(block, 8);
    const unsigned c1 = ReadU16(block, 10);
    const int rgb0[3] = {Expand5(c0 >> 11), Expand6((c0 >> 5) & 63), Expand5(c0 & 31)};
    const int rgb1[3] = {Expand5(c1 >> 11), Expand6((c1 >> 5) & 63), Expand5(c1 & 31)};
    // Colours 2 and 3 lie a third and two thirds of the way from the first endpoint to the second,
    // whichever is larger. DXT5 has no three-colour mode, so the endpoints are not compared.
    std::array<std::array<std::uint8_t, 3>, 4> colours{};
    for (std::size_t ch = 0; ch < 3; ++ch) {
        colours[0][ch] = static_cast<std::uint8_t>(rgb0[ch]);
        colours[1][ch] = static_cast<std::uint8_t>(rgb1[ch]);
        colours[2][ch] = static_cast<std::uint8_t>((2 * rgb0[ch] + rgb1[ch]) / 3);
        colours[3][ch] = static_cast<std::uint8_t>((rgb0[ch] + 2 * rgb1[ch]) / 3);
    }
    std::uint64_t alphaBits = 0;
    // Byte 7 goes in first and byte 2 last, which leaves texel 0's index in the lowest three bits.
    for (int b = 7; b >= 2; --b) alphaBits = alphaBits << 8 | block[static_cast<std::size_t>(b)];
    const std::uint32_t colourBits = ReadU32(block, 12);
    Dxt5Texels texels{};
    for (unsigned t = 0; t < 16; ++t) {
        const auto& colour = colours[colourBits >> (2 * t) & 3];
        texels[t] = {colour[0], colour[1], colour[2],
                     static_cast<std::uint8_t>(alphas[static_cast<std::size_t>(alphaBits >> (3 * t) & 7)])};
    }
    return texels;
}

// Decodes the whole block for one texel, so loops over many texels should use DecodeDxt5Block. An
// index above 15 would read past the array.
std::array<std::uint8_t, 4> Dxt5Texel(std::span<const std::uint8_t, kDxt5BlockSize> block, unsigned index) {
    return DecodeDxt5Block(block)[index];
}

std::optional<DdsLevel> ChooseDdsLevel(std::span<const std::uint8_t> header, int targetWidth, int targetHeight) {
    // This size check covers the fixed header reads below, whose last byte is at offset 87.
    if (header.size() < kDdsHeaderSize || targetWidth <= 0 || targetHeight <= 0) return std::nullopt;
    DdsLevel level;
    level.height = ReadU32(header, kHeightOffset);
    level.width = ReadU32(header, kWidthOffset);
    if (level.width == 0 || level.height == 0 || level.width > kDdsMaxEdge || level.height > kDdsMaxEdge)
        return std::nullopt;
    const bool dx10 = header[kFourCcOffset] == 'D' && header[kFourCcOffset + 1] == 'X' &&
                      header[kFourCcOffset + 2] == '1' && header[kFourCcOffset + 3] == '0';
    level.offset = kDdsHeaderSize + (dx10 ? kDdsDx10HeaderSize : 0);
    // Without the flag the count field is not used and the file counts as one level. A count of 0
    // also leaves the full picture chosen.
    const std::uint32_t levels = (ReadU32(header, 8) & kMipMapCountFlag) ? ReadU32(header, kMipMapCountOffset) : 1;
    const auto enough = [&](std::uint32_t edge, int target) { return edge >= 4 * static_cast<std::uint32_t>(target); };
    // A 2048 x 2048 file for a 128 x 128 target needs edges of at least 512, so it passes 1024,
    // stops at 512 and starts 4194304 + 1048576 bytes after the headers. A huge count ends early
    // because the halved edges soon fall short.
    for (std::uint32_t i = 1; i < levels; ++i) {
        const std::uint32_t width = std::max(1u, level.width / 2), height = std::max(1u, level.height / 2);
        if (!enough(width, targetWidth) || !enough(height, targetHeight)) break;
        // The offset must skip the current level before its width and height are replaced.
        level.offset += LevelBytes(level.width, level.height);
        level.width = width;
        level.height = height;
    }
    level.bytes = LevelBytes(level.width, level.height);
    return level;
}

DdsDrawResult DrawDds(std::span<const std::uint8_t> file, platform::Rgba8Image& target,
                      const std::function<void()>& afterRow) {
    DdsDrawResult result;
    if (target.width <= 0 || target.height <= 0 ||
        target.pixels.size() != static_cast<std::size_t>(target.width) * target.height * 4)
        return result;
    const std::optional<DdsLevel> level = ChooseDdsLevel(file, target.width, target.height);
    if (!level) return result;
    result.rows = target.height;
    result.columns = target.width;
    // Set before a texel is decoded, so a file cut off right after its header reports a started
    // drawing with no pixels.
    result.started = true;

    // Each row of blocks is decoded once, into the texels of its four rows, for every target row it serves.
    const std::size_t blocksPerRow = (level->width + 3) / 4;
    const std::size_t rowTexels = blocksPerRow * 4;
    std::vector<std::array<std::uint8_t, 4>> decoded(rowTexels * 4);
    std::uint32_t decodedBlockRow = UINT32_MAX;
    std::size_t blocksDecoded = 0;  // fewer than a row's where the file ends
    for (int y = 0; y < target.height; ++y) {
        // The product is taken in 64 bits and stays below the level's height because y is below
        // the target's. From 2048 to 512 rows, y = 3 samples row 12, in block row 3.
        const std::uint32_t ty = static_cast<std::uint32_t>(std::uint64_t{static_cast<std::uint32_t>(y)} *
                                                            level->height / static_cast<std::uint32_t>(target.height));
        if (ty / 4 != decodedBlockRow) {
            decodedBlockRow = ty / 4;
            blocksDecoded = DecodeBlockRow(file, level->offset + decodedBlockRow * blocksPerRow * kDxt5BlockSize,
                                           blocksPerRow, decoded);
        }
        for (int x = 0; x < target.width; ++x) {
            const std::uint32_t tx = static_cast<std::uint32_t>(
                std::uint64_t{static_cast<std::uint32_t>(x)} * level->width / static_cast<std::uint32_t>(target.width));
            // A partial block at the end counts as the end of the file.
            if (tx / 4 >= blocksDecoded) return result;
            const auto& texel = decoded[(ty % 4) * rowTexels + tx];
            std::copy(texel.begin(), texel.end(), target.at(x, y));
            ++result.pixelsDrawn;
        }
        ++result.completeRows;
        // Once for each row of the picture's blocks, however many target rows it spans.
        const bool blockRowEnds =
            y + 1 == target.height || (std::uint64_t{static_cast<std::uint32_t>(y) + 1} * level->height /
                                       static_cast<std::uint32_t>(target.height)) /
                                              4 !=
                                          ty / 4;
        if (afterRow && blockRowEnds) afterRow();
    }
    return result;
}

DdsDrawResult DrawDdsFile(const std::filesystem::path& file, platform::Rgba8Image& target,
                          const std::function<void()>& afterRow) {
    // The header first: it says how much of the file the picture needs, and no more is read.
    const platform::FileReadResult header = platform::ReadRegularFileStart(file, kDdsHeaderSize + kDdsDx10HeaderSize);
    if (!header.ok()) return {};
    const std::optional<DdsLevel> level = ChooseDdsLevel(header.bytes, target.width, target.height);
    if (!level) return {};
    // Reads from the start again, so the level's offset still holds. The same header and target
    // size make DrawDds choose this same level.
    const platform::FileReadResult picture = platform::ReadRegularFileStart(file, level->offset + level->bytes);
    if (!picture.ok()) return {};
    return DrawDds(picture.bytes, target, afterRow);
}

}  // namespace voxmire::render
