// The quarter-size DDS reader: channel widening, the first-texel rules, sizes,
// truncation, and files written by an independent DXT5 encoder.

#include "render/dds_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace voxmire::render {
namespace {

using Block = std::array<std::uint8_t, kDxt5BlockSize>;

Block MakeBlock(std::uint8_t a0, std::uint8_t a1, unsigned alphaIndex, std::uint16_t c0, std::uint16_t c1,
                unsigned colourIndex) {
    Block b{};
    b[0] = a0;
    b[1] = a1;
    // Only the first texel's index counts; the others are set to show they are ignored.
    const std::uint64_t alphaBits = 0xFFFFFFFFFFF8ull | (alphaIndex & 7);
    for (int i = 0; i < 6; ++i) b[2 + i] = static_cast<std::uint8_t>(alphaBits >> (8 * i));
    b[8] = static_cast<std::uint8_t>(c0);
    b[9] = static_cast<std::uint8_t>(c0 >> 8);
    b[10] = static_cast<std::uint8_t>(c1);
    b[11] = static_cast<std::uint8_t>(c1 >> 8);
    const std::uint32_t colourBits = 0xFFFFFFFCu | (colourIndex & 3);
    for (int i = 0; i < 4; ++i) b[12 + i] = static_cast<std::uint8_t>(colourBits >> (8 * i));
    return b;
}

std::uint16_t Rgb565(unsigned r5, unsigned g6, unsigned b5) {
    return static_cast<std::uint16_t>(r5 << 11 | g6 << 5 | b5);
}

// A DDS file: header with height and width, then `blocks`.
std::vector<std::uint8_t> MakeDds(std::uint32_t width, std::uint32_t height, const std::vector<Block>& blocks) {
    std::vector<std::uint8_t> file(kDdsHeaderSize, 0);
    const char magic[] = "DDS ";
    std::copy(magic, magic + 4, file.begin());
    for (int i = 0; i < 4; ++i) {
        file[12 + i] = static_cast<std::uint8_t>(height >> (8 * i));
        file[16 + i] = static_cast<std::uint8_t>(width >> (8 * i));
    }
    for (const Block& b : blocks) file.insert(file.end(), b.begin(), b.end());
    return file;
}

// Block (k, r) gets a colour of its own so misplaced pixels show.
Block PatternBlock(int k, int r) {
    return MakeBlock(
        static_cast<std::uint8_t>(k * 7 + r), static_cast<std::uint8_t>(r), 0,
        Rgb565(static_cast<unsigned>(k) & 31, static_cast<unsigned>(r) & 63, static_cast<unsigned>(k + r) & 31), 0, 0);
}

std::vector<Block> PatternBlocks(int columns, int rows) {
    std::vector<Block> blocks;
    for (int r = 0; r < rows; ++r)
        for (int k = 0; k < columns; ++k) blocks.push_back(PatternBlock(k, r));
    return blocks;
}

std::array<std::uint8_t, 4> PixelOf(const platform::Rgba8Image& image, int x, int y) {
    const std::uint8_t* p = image.at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// A texture whose initial content is recognisable.
platform::Rgba8Image MarkedTexture(int width = kDdsTextureSize, int height = kDdsTextureSize) {
    platform::Rgba8Image image(width, height);
    std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{0xAB});
    return image;
}

constexpr std::array<std::uint8_t, 4> kUntouched{0xAB, 0xAB, 0xAB, 0xAB};

TEST(DdsChannels, WidenedChannelsSpanTheFullRange) {
    // v x 255 / 31 (or / 63) rounded, by the shift-and-add division, which
    // comes out one lower for 5-bit 20, 25, 29 and 6-bit 53.
    const std::pair<unsigned, int> five[] = {{0, 0},    {1, 8},    {16, 132}, {20, 164},
                                             {25, 205}, {29, 238}, {30, 247}, {31, 255}};
    for (const auto& [v, want] : five) EXPECT_EQ(Expand5(v), want) << "5-bit " << v;
    const std::pair<unsigned, int> six[] = {{0, 0}, {1, 4}, {32, 130}, {53, 214}, {62, 251}, {63, 255}};
    for (const auto& [v, want] : six) EXPECT_EQ(Expand6(v), want) << "6-bit " << v;
    for (unsigned v = 0; v < 32; ++v) {
        EXPECT_LT(std::abs(Expand5(v) - v * 255.0 / 31.0), 1.0) << "5-bit " << v;
        if (v > 0) {
            EXPECT_GT(Expand5(v), Expand5(v - 1));
        }
    }
    for (unsigned v = 0; v < 64; ++v) {
        EXPECT_LT(std::abs(Expand6(v) - v * 255.0 / 63.0), 1.0) << "6-bit " << v;
        if (v > 0) {
            EXPECT_GT(Expand6(v), Expand6(v - 1));
        }
    }
}

struct AlphaCase {
    std::uint8_t a0, a1;
    unsigned index;
    int expected;
};

TEST(DdsFirstTexel, AlphaFollowsBothInterpolationModes) {
    const AlphaCase cases[] = {
        {200, 100, 0, 200},
        {200, 100, 1, 100},
        {200, 100, 2, (6 * 200 + 1 * 100) / 7},
        {200, 100, 7, (1 * 200 + 6 * 100) / 7},
        {100, 200, 2, (4 * 100 + 1 * 200) / 5},
        {100, 200, 5, (1 * 100 + 4 * 200) / 5},
        {100, 200, 6, 0},
        {100, 200, 7, 255},
        {90, 90, 6, 0},  // equal endpoints use the six-value mode
        {90, 90, 7, 255},
    };
    for (const AlphaCase& c : cases) {
        const Block b = MakeBlock(c.a0, c.a1, c.index, 0, 0, 0);
        EXPECT_EQ(Dxt5FirstTexel(b)[3], c.expected)
            << "a0 " << int(c.a0) << " a1 " << int(c.a1) << " index " << c.index;
    }
}

TEST(DdsFirstTexel, ColourIndexPicksEndpointOrThirds) {
    const std::uint16_t red = Rgb565(31, 0, 0);
    const std::uint16_t blue = Rgb565(0, 0, 31);
    const std::array<std::array<std::uint8_t, 3>, 4> expected{{
        {255, 0, 0},
        {0, 0, 255},
        {170, 0, 85},
        {85, 0, 170},
    }};
    for (unsigned j = 0; j < 4; ++j) {
        const auto texel = Dxt5FirstTexel(MakeBlock(255, 0, 0, red, blue, j));
        EXPECT_EQ(texel[0], expected[j][0]) << "index " << j;
        EXPECT_EQ(texel[1], expected[j][1]) << "index " << j;
        EXPECT_EQ(texel[2], expected[j][2]) << "index " << j;
        EXPECT_EQ(texel[3], 255);
    }
    const auto green = Dxt5FirstTexel(MakeBlock(0, 0, 0, Rgb565(0, 63, 0), 0, 0));
    EXPECT_EQ(green[1], 255);
}

TEST(DdsReader, FullSizeFileFillsTheTextureWithTheFirstTexelColours) {
    const auto file = MakeDds(2048, 2048, PatternBlocks(512, 512));
    platform::Rgba8Image texture = MarkedTexture();
    int rowsReported = 0;
    const DdsDrawResult result = DrawDdsQuarter(file, texture, [&] { ++rowsReported; });
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.completeRows, 512);
    EXPECT_EQ(result.blocksDrawn, 512 * 512);
    EXPECT_EQ(rowsReported, 512);
    for (int r = 0; r < 512; ++r)
        for (int k = 0; k < 512; ++k) {
            const Block b = PatternBlock(k, r);
            const std::uint16_t c0 = static_cast<std::uint16_t>(b[8] | b[9] << 8);
            const std::array<std::uint8_t, 4> want{Expand5(c0 >> 11), Expand6((c0 >> 5) & 63), Expand5(c0 & 31), b[0]};
            ASSERT_EQ(PixelOf(texture, k, r), want) << k << "," << r;
        }
}

struct SizeCase {
    const char* what;
    std::uint32_t width, height;
    std::size_t blocksInFile;  // data after the header, in whole blocks
    std::size_t extraBytes;    // and a partial block after them
    bool started;
    int completeRows;
    int blocksDrawn;
};

TEST(DdsReader, SizesAndTruncation) {
    const SizeCase cases[] = {
        {"1024 x 512 fills 256 columns and 128 rows", 1024, 512, 256 * 128, 0, true, 128, 256 * 128},
        {"smaller than a block draws nothing", 3, 3, 0, 0, true, 0, 0},
        {"width not a multiple of 4 rounds down", 10, 8, 4, 0, true, 2, 4},
        {"one column too wide", 2052, 4, 513, 0, false, 0, 0},
        {"one row too high", 4, 2052, 513, 0, false, 0, 0},
        {"header words near 2^32", 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, false, 0, 0},
        {"header only", 64, 64, 0, 0, true, 0, 0},
        {"truncated mid-row keeps the rows and blocks before", 1024, 1024, 256 * 10 + 100, 0, true, 10, 256 * 10 + 100},
        {"partial last block is not drawn", 16, 16, 5, 15, true, 1, 5},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int columns = static_cast<int>(std::min<std::uint32_t>(c.width / 4, 600));
        std::vector<Block> blocks;
        for (std::size_t i = 0; i < c.blocksInFile; ++i)
            blocks.push_back(
                PatternBlock(static_cast<int>(i % std::max(columns, 1)), static_cast<int>(i / std::max(columns, 1))));
        auto file = MakeDds(c.width, c.height, blocks);
        file.insert(file.end(), c.extraBytes, std::uint8_t{0x55});

        platform::Rgba8Image texture = MarkedTexture();
        int rowsReported = 0;
        const DdsDrawResult result = DrawDdsQuarter(file, texture, [&] { ++rowsReported; });
        EXPECT_EQ(result.started, c.started);
        EXPECT_EQ(result.completeRows, c.completeRows);
        EXPECT_EQ(result.blocksDrawn, c.blocksDrawn);
        EXPECT_EQ(rowsReported, c.completeRows);

        // Exactly the drawn blocks changed, each to its own colour.
        int changed = 0;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x)
                if (PixelOf(texture, x, y) != kUntouched) ++changed;
        EXPECT_EQ(changed, c.blocksDrawn);
        if (c.blocksDrawn > 0) {
            const int last = c.blocksDrawn - 1;
            const int k = last % columns, r = last / columns;
            EXPECT_EQ(PixelOf(texture, k, r), Dxt5FirstTexel(PatternBlock(k, r)));
        }
    }
}

TEST(DdsReader, ShortOrMissingFilesDrawNothing) {
    platform::Rgba8Image texture = MarkedTexture(8, 8);
    const std::vector<std::uint8_t> empty;
    EXPECT_FALSE(DrawDdsQuarter(empty, texture).started);
    auto header = MakeDds(8, 8, {});
    header.resize(19);
    EXPECT_FALSE(DrawDdsQuarter(header, texture).started);
    EXPECT_FALSE(DrawDdsFile(std::filesystem::temp_directory_path() / "voxmire-no-such-file.dds", texture).started);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(PixelOf(texture, x, y), kUntouched);
}

// The header is read first: a huge file is never read whole, and a file that
// is no regular file draws nothing instead of hanging or aborting.
TEST(DdsReader, OnlyWhatTheHeaderAsksForIsReadFromDisk) {
    const auto folder = std::filesystem::temp_directory_path() / ("voxmire-dds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "folder.dds");
    const auto huge = folder / "huge.dds";
    {
        const auto file = MakeDds(8, 8, PatternBlocks(2, 2));
        std::ofstream(huge, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    std::filesystem::resize_file(huge, 3ull << 30);  // sparse: 3 GB that would not fit in memory
    platform::Rgba8Image texture = MarkedTexture(8, 8);
    const DdsDrawResult drawn = DrawDdsFile(huge, texture);
    EXPECT_TRUE(drawn.started);
    EXPECT_EQ(drawn.blocksDrawn, 4);
    for (const char* other : {"folder.dds", "/dev/zero"}) {
        const std::filesystem::path file = other[0] == '/' ? std::filesystem::path(other) : folder / other;
        EXPECT_FALSE(DrawDdsFile(file, texture).started) << other;
    }
    std::filesystem::remove_all(folder);
}

TEST(DdsReader, TextureSizeLimitsTheFile) {
    const auto file = MakeDds(64, 32, PatternBlocks(16, 8));
    platform::Rgba8Image exact = MarkedTexture(16, 8);
    EXPECT_EQ(DrawDdsQuarter(file, exact).blocksDrawn, 16 * 8);
    platform::Rgba8Image narrow = MarkedTexture(15, 8);
    EXPECT_FALSE(DrawDdsQuarter(file, narrow).started);
    platform::Rgba8Image low = MarkedTexture(16, 7);
    EXPECT_FALSE(DrawDdsQuarter(file, low).started);
    platform::Rgba8Image broken = MarkedTexture(16, 8);
    broken.pixels.resize(10);
    EXPECT_FALSE(DrawDdsQuarter(file, broken).started);
}

// Files from ImageMagick's DXT5 encoder: a picture of solid 4 x 4 blocks in
// colours that 5:6:5 holds exactly, some fully transparent.
class DdsFromEncoder : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() / ("voxmire-dds-" + std::to_string(std::random_device{}()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    static std::array<std::uint8_t, 4> BlockColour(int k, int r) {
        static const std::array<std::uint8_t, 4> palette[] = {
            {255, 0, 0, 255}, {0, 255, 0, 255},   {0, 0, 255, 255},   {255, 255, 255, 255},
            {0, 0, 0, 255},   {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 0},
        };
        return palette[(k * 3 + r * 5) % 8];
    }

    // Writes a PAM picture of width x height and converts it to DDS.
    std::filesystem::path Encode(int width, int height) {
        const auto pam = folder_ / "in.pam";
        {
            std::ofstream out(pam, std::ios::binary);
            out << "P7\nWIDTH " << width << "\nHEIGHT " << height
                << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const auto c = BlockColour(x / 4, y / 4);
                    out.write(reinterpret_cast<const char*>(c.data()), 4);
                }
        }
        const auto dds = folder_ / "out.dds";
        const std::string command = std::string("\"") + VOXMIRE_CONVERT + "\" \"" + pam.string() +
                                    "\" -define dds:compression=dxt5 -define dds:mipmaps=0 \"" + dds.string() + "\"";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return dds;
    }

    std::filesystem::path folder_;
};

TEST_F(DdsFromEncoder, SolidBlocksComeBackInTheirColours) {
    const auto dds = Encode(1024, 512);
    platform::Rgba8Image texture = MarkedTexture();
    const DdsDrawResult result = DrawDdsFile(dds, texture);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.completeRows, 128);
    EXPECT_EQ(result.blocksDrawn, 256 * 128);
    for (int r = 0; r < 128; ++r)
        for (int k = 0; k < 256; ++k) {
            const auto want = BlockColour(k, r);
            const auto got = PixelOf(texture, k, r);
            ASSERT_EQ(got[3], want[3]) << k << "," << r;
            if (want[3] == 255) {
                ASSERT_EQ(got, want) << k << "," << r;
            }
        }
    EXPECT_EQ(PixelOf(texture, 256, 0), kUntouched);
    EXPECT_EQ(PixelOf(texture, 0, 128), kUntouched);
}

TEST_F(DdsFromEncoder, TruncatedEncoderFileKeepsItsFirstRows) {
    const auto dds = Encode(64, 64);
    std::ifstream in(dds, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), kDdsHeaderSize + 16 * 16 * kDxt5BlockSize);
    bytes.resize(kDdsHeaderSize + (16 * 3 + 5) * kDxt5BlockSize);
    platform::Rgba8Image texture = MarkedTexture(16, 16);
    const DdsDrawResult result = DrawDdsQuarter(bytes, texture);
    EXPECT_EQ(result.completeRows, 3);
    EXPECT_EQ(result.blocksDrawn, 16 * 3 + 5);
    EXPECT_EQ(PixelOf(texture, 4, 3)[3], BlockColour(4, 3)[3]);
    EXPECT_EQ(PixelOf(texture, 5, 3), kUntouched);
}

}  // namespace
}  // namespace voxmire::render
