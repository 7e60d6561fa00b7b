/*
 * Turns an RGBA picture into the bytes of a DDS file: a 128-byte header, then each mipmap level as
 * rows of 4 x 4 blocks. A block takes 16 bytes, 8 for alpha and 8 for colour, and each half stores
 * two endpoints followed by an index for each texel. Every smaller level is made from the
 * unencoded level before it, so compression errors do not add up.
 */
#include "tools/dxt5_encoder.h"

#include <algorithm>
#include <array>
#include <climits>

namespace voxmire::tools {

namespace {

using Rgb = std::array<int, 3>;

// Lowest byte first on any machine, as DDS requires. The four bytes must already exist.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::vector<std::uint8_t> Header(int width, int height, int levels) {
    std::vector<std::uint8_t> bytes(128, 0);
    bytes[0] = 'D', bytes[1] = 'D', bytes[2] = 'S', bytes[3] = ' ';
    PutU32(bytes, 4, 124);
    // caps, height, width, pixel format, linear size, and the mipmap count when there are mipmaps
    PutU32(bytes, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000 | (levels > 1 ? 0x20000u : 0u));
    PutU32(bytes, 12, static_cast<std::uint32_t>(height));
    PutU32(bytes, 16, static_cast<std::uint32_t>(width));
    // Size of the largest level alone, with sides rounded up to whole blocks: 5 x 4 texels take 2
    // x 1 blocks, 32 bytes.
    PutU32(bytes, 20, static_cast<std::uint32_t>(((width + 3) / 4) * ((height + 3) / 4) * 16));
    PutU32(bytes, 28, static_cast<std::uint32_t>(levels));
    PutU32(bytes, 76, 32);
    PutU32(bytes, 80, 0x4);  // the format is named by its four-character code
    bytes[84] = 'D', bytes[85] = 'X', bytes[86] = 'T', bytes[87] = '5';
    PutU32(bytes, 108, 0x1000 | (levels > 1 ? 0x400008u : 0u));
    return bytes;
}

// Adding 127 rounds to the nearest step: 128 becomes (128 * 31 + 127) / 255 = 16 in a five-bit
// channel. From565 turns 16 into 131, so the trip does not give back the same value.
unsigned To565(const Rgb& c) {
    return static_cast<unsigned>((c[0] * 31 + 127) / 255) << 11 | static_cast<unsigned>((c[1] * 63 + 127) / 255) << 5 |
           static_cast<unsigned>((c[2] * 31 + 127) / 255);
}

Rgb From565(unsigned v) {
    return {static_cast<int>((v >> 11) * 255 / 31), static_cast<int>(((v >> 5) & 63) * 255 / 63),
            static_cast<int>((v & 31) * 255 / 31)};
}

int Distance(const Rgb& a, const Rgb& b) {
    int sum = 0;
    for (int i = 0; i < 3; ++i)
        sum += (a[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)]) *
               (a[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)]);
    return sum;
}

// The texel at (x, y), the picture's edge repeated beyond it.
const std::uint8_t* Texel(const platform::Rgba8Image& picture, int x, int y) {
    return picture.at(std::min(x, picture.width - 1), std::min(y, picture.height - 1));
}

void EncodeAlpha(const std::array<const std::uint8_t*, 16>& texels, std::uint8_t* out) {
    int low = 255, high = 0;
    for (const std::uint8_t* t : texels) low = std::min(low, int{t[3]}), high = std::max(high, int{t[3]});
    // The larger endpoint must come first, which selects the mode with six steps between the two.
    // For 255 and 0 the steps go on with 218 and end with 36.
    out[0] = static_cast<std::uint8_t>(high);
    out[1] = static_cast<std::uint8_t>(low);
    std::array<int, 8> steps{high, low};
    for (int i = 2; i < 8; ++i) steps[static_cast<std::size_t>(i)] = ((8 - i) * high + (i - 1) * low) / 7;
    std::uint64_t bits = 0;
    // From the last texel to the first, so that texel 0 ends in the lowest three bits; the 16
    // indices fill 48 bits.
    for (int t = 15; t >= 0; --t) {
        int best = 0;
        for (int i = 1; i < 8; ++i)
            if (std::abs(steps[static_cast<std::size_t>(i)] - texels[static_cast<std::size_t>(t)][3]) <
                std::abs(steps[static_cast<std::size_t>(best)] - texels[static_cast<std::size_t>(t)][3]))
                best = i;
        // A block of one alpha value uses index 0 throughout; with equal endpoints the format
        // reads 6 and 7 as 0 and 255.
        bits = bits << 3 | static_cast<std::uint64_t>(high == low ? 0 : best);
    }
    for (int b = 0; b < 6; ++b) out[2 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
}

void EncodeColour(const std::array<const std::uint8_t*, 16>& texels, std::uint8_t* out) {
    Rgb low{255, 255, 255}, high{0, 0, 0};
    for (const std::uint8_t* t : texels)
        for (std::size_t c = 0; c < 3; ++c)
            low[c] = std::min(low[c], int{t[c]}), high[c] = std::max(high[c], int{t[c]});
    const unsigned c0 = To565(high), c1 = To565(low);
    // The palette starts from the endpoints as a decoder will see them after 5-6-5 rounding, so
    // each texel is compared with colours that can really be shown.
    const Rgb e0 = From565(c0), e1 = From565(c1);
    std::array<Rgb, 4> palette{e0, e1};
    for (std::size_t c = 0; c < 3; ++c) {
        palette[2][c] = (2 * e0[c] + e1[c]) / 3;
        palette[3][c] = (e0[c] + 2 * e1[c]) / 3;
    }
    std::uint32_t bits = 0;
    for (int t = 15; t >= 0; --t) {
        const Rgb texel{texels[static_cast<std::size_t>(t)][0], texels[static_cast<std::size_t>(t)][1],
                        texels[static_cast<std::size_t>(t)][2]};
        int best = 0, bestDistance = INT_MAX;
        for (int i = 0; i < 4; ++i)
            if (const int d = Distance(texel, palette[static_cast<std::size_t>(i)]); d < bestDistance)
                best = i, bestDistance = d;
        bits = bits << 2 | static_cast<std::uint32_t>(best);
    }
    out[0] = static_cast<std::uint8_t>(c0), out[1] = static_cast<std::uint8_t>(c0 >> 8);
    out[2] = static_cast<std::uint8_t>(c1), out[3] = static_cast<std::uint8_t>(c1 >> 8);
    for (int b = 0; b < 4; ++b) out[4 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
}

void AppendLevel(const platform::Rgba8Image& picture, std::vector<std::uint8_t>& out) {
    for (int by = 0; by < picture.height; by += 4)
        for (int bx = 0; bx < picture.width; bx += 4) {
            std::array<const std::uint8_t*, 16> texels{};
            // Where a side is no multiple of 4, Texel repeats the last column or row to fill the
            // block; a 1 x 1 level still takes a whole block.
            for (int t = 0; t < 16; ++t) texels[static_cast<std::size_t>(t)] = Texel(picture, bx + t % 4, by + t / 4);
            std::uint8_t block[16];
            EncodeAlpha(texels, block);
            EncodeColour(texels, block + 8);
            out.insert(out.end(), block, block + 16);
        }
}

// An odd side above 1 drops its last texel, 5 becoming 2, while a side of 1 stays 1 and is
// averaged with itself. Adding 2 before the division rounds the mean.
platform::Rgba8Image HalfSize(const platform::Rgba8Image& picture) {
    platform::Rgba8Image half(std::max(1, picture.width / 2), std::max(1, picture.height / 2));
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int i = 0; i < 4; ++i) sum += Texel(picture, 2 * x + i % 2, 2 * y + i / 2)[c];
                half.at(x, y)[c] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
    return half;
}

}  // namespace

std::vector<std::uint8_t> EncodeDxt5Dds(const platform::Rgba8Image& picture, int levels) {
    // A count below 1 still gives the picture itself.
    levels = std::max(levels, 1);
    std::vector<std::uint8_t> file = Header(picture.width, picture.height, levels);
    platform::Rgba8Image level = picture;
    for (int i = 0; i < levels; ++i) {
        AppendLevel(level, file);
        if (i + 1 < levels) level = HalfSize(level);
    }
    return file;
}

}  // namespace voxmire::tools
