// The DDS reader: channel widening, the texel rules, sampling every size onto
// the texture, mipmaps, truncation, and files written by two DXT5 encoders
// (ImageMagick's and our resource tool's).

#include "render/dds_reader.h"
#include "platform/image_io.h"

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
    // The first texel's index; the others are set to show they are not read for it.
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

TEST(DdsTexel, AlphaFollowsBothInterpolationModes) {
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
        EXPECT_EQ(Dxt5Texel(b, 0)[3], c.expected) << "a0 " << int(c.a0) << " a1 " << int(c.a1) << " index " << c.index;
    }
}

TEST(DdsTexel, ColourIndexPicksEndpointOrThirds) {
    const std::uint16_t red = Rgb565(31, 0, 0);
    const std::uint16_t blue = Rgb565(0, 0, 31);
    const std::array<std::array<std::uint8_t, 3>, 4> expected{{
        {255, 0, 0},
        {0, 0, 255},
        {170, 0, 85},
        {85, 0, 170},
    }};
    for (unsigned j = 0; j < 4; ++j) {
        const auto texel = Dxt5Texel(MakeBlock(255, 0, 0, red, blue, j), 0);
        EXPECT_EQ(texel[0], expected[j][0]) << "index " << j;
        EXPECT_EQ(texel[1], expected[j][1]) << "index " << j;
        EXPECT_EQ(texel[2], expected[j][2]) << "index " << j;
        EXPECT_EQ(texel[3], 255);
    }
    const auto green = Dxt5Texel(MakeBlock(0, 0, 0, Rgb565(0, 63, 0), 0, 0), 0);
    EXPECT_EQ(green[1], 255);
}

// Texel t takes alpha index t % 8 and colour index t / 4: each reads its own bits.
TEST(DdsTexel, EveryTexelReadsItsOwnIndices) {
    Block b = MakeBlock(210, 70, 0, Rgb565(31, 0, 0), Rgb565(0, 0, 31), 0);
    std::uint64_t alphaBits = 0;
    std::uint32_t colourBits = 0;
    for (unsigned t = 0; t < 16; ++t) {
        alphaBits |= std::uint64_t{t % 8} << (3 * t);
        colourBits |= (t / 4) << (2 * t);
    }
    for (int i = 0; i < 6; ++i) b[2 + i] = static_cast<std::uint8_t>(alphaBits >> (8 * i));
    for (int i = 0; i < 4; ++i) b[12 + i] = static_cast<std::uint8_t>(colourBits >> (8 * i));
    const int reds[] = {255, 0, 170, 85};
    for (unsigned t = 0; t < 16; ++t) {
        const auto texel = Dxt5Texel(b, t);
        EXPECT_EQ(texel[0], reds[t / 4]) << "texel " << t;
        EXPECT_EQ(texel[3], Dxt5Texel(MakeBlock(210, 70, t % 8, 0, 0, 0), 0)[3]) << "texel " << t;
    }
}

// The texel a pixel of a target shows: nearest, the level's texels spread over the whole target.
std::array<std::uint8_t, 4> ExpectedPixel(const std::vector<std::uint8_t>& file, std::size_t levelOffset,
                                          std::uint32_t width, std::uint32_t height, int x, int y, int targetEdge) {
    const std::uint64_t tx = std::uint64_t(x) * width / targetEdge, ty = std::uint64_t(y) * height / targetEdge;
    const std::size_t at = levelOffset + ((ty / 4) * ((width + 3) / 4) + tx / 4) * kDxt5BlockSize;
    Block block;
    std::copy(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 16),
              block.begin());
    return Dxt5Texel(block, static_cast<unsigned>((ty % 4) * 4 + tx % 4));
}

// A 2048 x 2048 file into the 512 x 512 texture shows the first texel of each block, as ever.
TEST(DdsReader, FullSizeFileFillsTheTextureWithTheFirstTexelColours) {
    const auto file = MakeDds(2048, 2048, PatternBlocks(512, 512));
    platform::Rgba8Image texture = MarkedTexture();
    int rowsReported = 0;
    const DdsDrawResult result = DrawDds(file, texture, [&] { ++rowsReported; });
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.completeRows, 512);
    EXPECT_EQ(result.pixelsDrawn, 512 * 512);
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
    int pixelsDrawn;
    int blockRowsReported;  // afterRow calls: once per row of the file's blocks drawn
};

TEST(DdsReader, EverySizeFillsTheWholeTextureUpToTheFileEnd) {
    constexpr int kAll = 512 * 512;
    const SizeCase cases[] = {
        {"512 x 512, texel for texel", 512, 512, 128 * 128, 0, true, 512, kAll, 128},
        {"1024 x 512, every other column", 1024, 512, 256 * 128, 0, true, 512, kAll, 128},
        {"64 x 32, each texel spread", 64, 32, 16 * 8, 0, true, 512, kAll, 8},
        {"smaller than a block", 3, 3, 1, 0, true, 512, kAll, 1},
        {"width not a multiple of 4", 10, 8, 3 * 2, 0, true, 512, kAll, 2},
        {"4096 x 4096 without mipmaps, every eighth texel", 4096, 4096, 1024 * 1024, 0, true, 512, kAll, 512},
        {"larger than 4096 is not drawn", 4100, 4, 1026, 0, false, 0, 0, 0},
        {"no width", 0, 64, 0, 0, false, 0, 0, 0},
        {"header words near 2^32", 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, false, 0, 0, 0},
        {"header only", 64, 64, 0, 0, true, 0, 0, 0},
        // 1024 x 1024: target row y reads block row y / 2, target column x block column x / 2.
        {"truncated mid-row keeps the rows and pixels before", 1024, 1024, 256 * 10 + 100, 0, true, 20, 512 * 20 + 200,
         10},
        {"partial last block is not drawn", 16, 16, 5, 15, true, 128, 128 * 512 + 128, 1},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int columns =
            static_cast<int>(std::max<std::uint32_t>(1, (std::min<std::uint32_t>(c.width, 4096) + 3) / 4));
        std::vector<Block> blocks;
        for (std::size_t i = 0; i < c.blocksInFile; ++i)
            blocks.push_back(PatternBlock(static_cast<int>(i % columns), static_cast<int>(i / columns)));
        auto file = MakeDds(c.width, c.height, blocks);
        file.insert(file.end(), c.extraBytes, std::uint8_t{0x55});

        platform::Rgba8Image texture = MarkedTexture();
        int rowsReported = 0;
        const DdsDrawResult result = DrawDds(file, texture, [&] { ++rowsReported; });
        EXPECT_EQ(result.started, c.started);
        EXPECT_EQ(result.completeRows, c.completeRows);
        EXPECT_EQ(result.pixelsDrawn, c.pixelsDrawn);
        EXPECT_EQ(rowsReported, c.blockRowsReported);

        // Exactly the drawn pixels changed, row by row from the top, each to its texel.
        int changed = 0;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 512; ++x) {
                const bool drawn = y * 512 + x < c.pixelsDrawn;
                if (!drawn) {
                    ASSERT_EQ(PixelOf(texture, x, y), kUntouched) << x << "," << y;
                    continue;
                }
                ++changed;
                if ((x * 7 + y * 13) % 61 == 0) {
                    ASSERT_EQ(PixelOf(texture, x, y), ExpectedPixel(file, kDdsHeaderSize, c.width, c.height, x, y, 512))
                        << x << "," << y;
                }
            }
        EXPECT_EQ(changed, c.pixelsDrawn);
    }
}

// Adds a DDS header's mipmap count (and the flag that says it is there) to a file.
void SetMipmapCount(std::vector<std::uint8_t>& file, std::uint32_t levels) {
    file[10] |= 0x02;  // 0x20000 in the flags word at byte 8
    for (int i = 0; i < 4; ++i) file[28 + i] = static_cast<std::uint8_t>(levels >> (8 * i));
}

// A larger file is sampled from its smallest mipmap that is still four times the
// texture, and only as much of the file is read as that level needs.
TEST(DdsReader, MipmapsSpareReadingLargePictures) {
    auto file = MakeDds(4096, 4096, std::vector<Block>(1024 * 1024, PatternBlock(1, 2)));
    const std::size_t level1 = file.size();
    for (const Block& b : PatternBlocks(512, 512)) file.insert(file.end(), b.begin(), b.end());
    for (const Block& b : PatternBlocks(256, 256)) file.insert(file.end(), b.begin(), b.end());  // 1024 x 1024
    SetMipmapCount(file, 3);
    const auto level = ChooseDdsLevel(file, 512, 512);
    ASSERT_TRUE(level);
    EXPECT_EQ(level->offset, level1);
    EXPECT_EQ(level->width, 2048u);
    EXPECT_EQ(level->bytes, std::size_t{512} * 512 * kDxt5BlockSize);
    platform::Rgba8Image texture = MarkedTexture();
    ASSERT_EQ(DrawDds(file, texture).pixelsDrawn, 512 * 512);
    for (int y = 0; y < 512; y += 37)
        for (int x = 0; x < 512; x += 41) EXPECT_EQ(PixelOf(texture, x, y), Dxt5Texel(PatternBlock(x, y), 0));

    // Without the flag the count is not read; a 2048 file keeps its picture level; a small target
    // takes a smaller level.
    std::vector<std::uint8_t> unflagged = file;
    unflagged[10] &= static_cast<std::uint8_t>(~0x02);
    EXPECT_EQ(ChooseDdsLevel(unflagged, 512, 512)->offset, kDdsHeaderSize);
    EXPECT_EQ(ChooseDdsLevel(file, 256, 256)->width, 1024u);
    auto game = MakeDds(2048, 2048, {});
    SetMipmapCount(game, 12);
    EXPECT_EQ(ChooseDdsLevel(game, 512, 512)->width, 2048u);
}

// A "DX10" format code puts the picture 20 bytes later.
TEST(DdsReader, TheDx10HeaderIsSkipped) {
    auto file = MakeDds(8, 8, {});
    file[84] = 'D', file[85] = 'X', file[86] = '1', file[87] = '0';
    file.insert(file.end(), kDdsDx10HeaderSize, std::uint8_t{0x77});
    for (const Block& b : PatternBlocks(2, 2)) file.insert(file.end(), b.begin(), b.end());
    platform::Rgba8Image texture = MarkedTexture(2, 2);
    EXPECT_EQ(DrawDds(file, texture).pixelsDrawn, 4);
    EXPECT_EQ(PixelOf(texture, 1, 1), Dxt5Texel(PatternBlock(1, 1), 0));
}

TEST(DdsReader, ShortOrMissingFilesDrawNothing) {
    platform::Rgba8Image texture = MarkedTexture(8, 8);
    const std::vector<std::uint8_t> empty;
    EXPECT_FALSE(DrawDds(empty, texture).started);
    auto header = MakeDds(8, 8, {});
    header.resize(kDdsHeaderSize - 1);
    EXPECT_FALSE(DrawDds(header, texture).started);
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
    EXPECT_EQ(drawn.pixelsDrawn, 64);
    for (const char* other : {"folder.dds", "/dev/zero"}) {
        const std::filesystem::path file = other[0] == '/' ? std::filesystem::path(other) : folder / other;
        EXPECT_FALSE(DrawDdsFile(file, texture).started) << other;
    }
    std::filesystem::remove_all(folder);
}

TEST(DdsReader, AnyTargetIsFilledAndABrokenOneIsNotTouched) {
    const auto file = MakeDds(64, 32, PatternBlocks(16, 8));
    for (const auto& [width, height] : {std::pair{16, 8}, std::pair{15, 8}, std::pair{100, 7}}) {
        platform::Rgba8Image target = MarkedTexture(width, height);
        EXPECT_EQ(DrawDds(file, target).pixelsDrawn, width * height) << width << " x " << height;
    }
    platform::Rgba8Image broken = MarkedTexture(16, 8);
    broken.pixels.resize(10);
    EXPECT_FALSE(DrawDds(file, broken).started);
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

// 1024 x 512 over 512 x 512: every other column, every row.
TEST_F(DdsFromEncoder, SolidBlocksComeBackInTheirColours) {
    const auto dds = Encode(1024, 512);
    platform::Rgba8Image texture = MarkedTexture();
    const DdsDrawResult result = DrawDdsFile(dds, texture);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.completeRows, 512);
    EXPECT_EQ(result.pixelsDrawn, 512 * 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const auto want = BlockColour(x / 2, y / 4);
            const auto got = PixelOf(texture, x, y);
            ASSERT_EQ(got[3], want[3]) << x << "," << y;
            if (want[3] == 255) {
                ASSERT_EQ(got, want) << x << "," << y;
            }
        }
}

TEST_F(DdsFromEncoder, TruncatedEncoderFileKeepsItsFirstRows) {
    const auto dds = Encode(64, 64);
    std::ifstream in(dds, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), kDdsHeaderSize + 16 * 16 * kDxt5BlockSize);
    bytes.resize(kDdsHeaderSize + (16 * 3 + 5) * kDxt5BlockSize);
    platform::Rgba8Image texture = MarkedTexture(16, 16);
    const DdsDrawResult result = DrawDds(bytes, texture);
    EXPECT_EQ(result.completeRows, 3);
    EXPECT_EQ(result.pixelsDrawn, 16 * 3 + 5);
    EXPECT_EQ(PixelOf(texture, 4, 3)[3], BlockColour(4, 3)[3]);
    EXPECT_EQ(PixelOf(texture, 5, 3), kUntouched);
}

// The example block our resource tool makes, at the size modders use (512 x 512,
// with mipmaps), fills the whole face texture and looks like the picture it was
// encoded from: no part left blank or black.
TEST_F(DdsFromEncoder, TheExampleBlockTextureFillsTheFace) {
    const auto base = folder_ / "example";
    const std::string command =
        std::string("\"") + VOXMIRE_MAKE_RESOURCES + "\" --example-dds 512 \"" + base.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const auto picture = platform::LoadImageFile(base.string() + ".png");
    ASSERT_TRUE(picture);
    platform::Rgba8Image texture = MarkedTexture();
    ASSERT_EQ(DrawDdsFile(base.string() + ".dds", texture).pixelsDrawn, 512 * 512);
    double difference = 0;
    int dark = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const auto got = PixelOf(texture, x, y);
            for (int c = 0; c < 3; ++c) difference += std::abs(got[c] - picture->at(x, y)[c]);
            dark += got[0] + got[1] + got[2] < 90;
        }
    EXPECT_LT(difference / (512.0 * 512 * 3), 8.0) << "mean difference per channel";
    EXPECT_LT(dark, 512 * 512 / 20) << "the frame is the only dark part";
}

}  // namespace
}  // namespace voxmire::render
