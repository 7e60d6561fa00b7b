// Preview pictures: PNG with white declared transparent and back, untrusted
// PNG bytes from the database, the optimiser's time limit, and names from the
// database made safe to draw.

#include "customblocks/import.h"
#include "customblocks/preview.h"
#include "platform/png_codec.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <zlib.h>

namespace voxmire::customblocks {
namespace {

namespace fs = std::filesystem;

// Exercises the PNG codec, the saving and optimising of preview files, the import window's texts
// and the cleaning of fetched names. Pictures are built in memory, encoded, checked by their
// header bytes and decoded again. The file tests each work in a new temporary folder and remove it
// as their last step, so a fatal assertion leaves the folder behind. Tables of named cases cover
// the refused PNGs and the names, and the case's name is printed on failure.
platform::Rgba8Image TwoColourPicture() {
    platform::Rgba8Image picture(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = picture.at(x, y);
            // Columns 0 to 7 are white and 8 to 15 are green, all with alpha 255, so transparency
            // seen after decoding comes from the encoding.
            const bool white = x < 8;
            p[0] = white ? 255 : 30, p[1] = white ? 255 : 140, p[2] = white ? 255 : 60, p[3] = 255;
        }
    return picture;
}

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

fs::path FreshFolder(const std::string& name) {
    // The clock's tick count in the name keeps repeated runs from meeting each other's files.
    const fs::path folder =
        fs::temp_directory_path() /
        ("voxmire-preview-" + name + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(folder);
    return folder;
}

// A PNG signature and an IHDR chunk claiming the given size, with a correct CRC, and nothing after.
std::vector<std::uint8_t> PngHeaderClaiming(std::uint32_t width, std::uint32_t height) {
    // Eight signature bytes, the chunk's data length 13 in four bytes, then its type.
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // PNG stores numbers with the highest byte first: 1000000 is 0x000F4240 and becomes 00 0F 42
    // 40.
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    // Bit depth 8 and colour type 6 (RGBA), then the compression, filter and interlace methods,
    // all 0.
    for (std::uint8_t b : {8, 6, 0, 0, 0}) bytes.push_back(b);
    // The CRC covers the chunk's type and data but not its length: it starts at byte 12 and spans
    // 4 + 13 = 17 bytes. Being correct, it cannot be the reason for a refusal.
    const uLong crc = crc32(0, bytes.data() + 12, 17);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
    return bytes;
}

TEST(PreviewPng, WhiteIsDeclaredTransparentAndEveryOtherColourKept) {
    const std::vector<std::uint8_t> png = platform::EncodePngWithTransparentColour(TwoColourPicture(), 255, 255, 255);
    ASSERT_GT(png.size(), 8u);
    // An RGB picture (colour type 2) with a tRNS chunk.
    EXPECT_EQ(png[25], 2);
    // The literal's closing NUL is left out by the - 1, so just the four letters are searched for.
    EXPECT_NE(std::search(png.begin(), png.end(), std::begin("tRNS"), std::end("tRNS") - 1), png.end());
    const auto decoded = platform::DecodePng(png);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width, 16);
    ASSERT_EQ(decoded->height, 8);
    EXPECT_EQ(decoded->at(2, 3)[3], 0) << "white becomes transparent";
    const std::uint8_t* green = decoded->at(12, 5);
    EXPECT_EQ((std::array<int, 4>{green[0], green[1], green[2], green[3]}), (std::array<int, 4>{30, 140, 60, 255}));
    EXPECT_TRUE(platform::EncodePngWithTransparentColour(platform::Rgba8Image(), 255, 255, 255).empty());
}

TEST(PreviewPng, BytesThatAreNotAWholeReasonablePngAreRefused) {
    const std::vector<std::uint8_t> good = platform::EncodePngWithTransparentColour(TwoColourPicture(), 255, 255, 255);
    // The wide case goes one past the edge limit with a height of 1, so its area stays small and
    // the edge alone is excessive.
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"signature only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
        {"huge claimed size", PngHeaderClaiming(1000000, 1000000)},
        {"wide claimed size", PngHeaderClaiming(platform::kMaxDecodedPngEdge + 1, 1)},
        {"zero size", PngHeaderClaiming(0, 0)},
    };
    for (const auto& c : cases) EXPECT_FALSE(platform::DecodePng(c.bytes)) << c.what;
    // The uncut bytes decode, so the signature-only and truncated cases fail because of the cut.
    EXPECT_TRUE(platform::DecodePng(good));
}

TEST(PreviewFile, IsSavedUnderTheIdAndOptimisedInPlaceByTheRealOptimiser) {
    const fs::path folder = FreshFolder("real");
    const fs::path file = PreviewFile(folder, 4711);
    EXPECT_EQ(file.filename(), "4711.png");
    platform::Rgba8Image picture(kPreviewSize, kPreviewSize);
    for (int y = 0; y < kPreviewSize; ++y)
        for (int x = 0; x < kPreviewSize; ++x) {
            std::uint8_t* p = picture.at(x, y);
            // Red follows the column and green the row, which gives the optimiser a gradient of
            // many colours to reduce to a palette.
            p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 255, p[3] = 255;
        }
    ASSERT_TRUE(SavePreviewPicture(picture, file));
    // Byte 25 is the colour type: 8 signature bytes, 8 of length and type, 8 of width and height,
    // and 1 of bit depth come before it.
    ASSERT_EQ(ReadAll(file)[25], 2) << "saved as RGB";
    EXPECT_EQ(OptimisePreview(VOXMIRE_PNGQUANT, folder, "4711.png", kOptimiserWaitMilliseconds),
              OptimiserOutcome::Finished);
    const std::vector<std::uint8_t> optimised = ReadAll(file);
    ASSERT_GT(optimised.size(), 25u);
    EXPECT_EQ(optimised[25], 3) << "rewritten in place with a palette";
    const auto decoded = platform::DecodePng(optimised);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, kPreviewSize);
    fs::remove_all(folder);
}

TEST(PreviewFile, AHangingOptimiserIsKilledAndAFailingOrMissingOneLeavesTheFile) {
    const fs::path folder = FreshFolder("optimisers");
    const fs::path file = PreviewFile(folder, 7);
    ASSERT_TRUE(SavePreviewPicture(TwoColourPicture(), file));
    const std::vector<std::uint8_t> saved = ReadAll(file);
    const fs::path hanging = folder / "hanging.sh";
    const fs::path failing = folder / "failing.sh";
    // With exec the shell becomes the sleep, so killing the started process leaves no sleeping
    // child. The temporary stream closes at the end of the statement, before the script is run.
    std::ofstream(hanging) << "#!/bin/sh\nexec sleep 30\n";
    std::ofstream(failing) << "#!/bin/sh\necho broken >&2\nexit 3\n";
    for (const fs::path& script : {hanging, failing})
        fs::permissions(script, fs::perms::owner_all, fs::perm_options::replace);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OptimisePreview(hanging, folder, "7.png", kOptimiserWaitMilliseconds), OptimiserOutcome::Killed);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows the full limit was granted; the upper one stays under the script's 30
    // seconds, so a natural end cannot pass for a kill.
    EXPECT_GE(waited, std::chrono::milliseconds(kOptimiserWaitMilliseconds));
    EXPECT_LT(waited, std::chrono::seconds(25)) << "killed, not waited for";

    // Finished means that the process ended by itself, whatever its exit code: this script exits
    // with 3.
    EXPECT_EQ(OptimisePreview(failing, folder, "7.png", kOptimiserWaitMilliseconds), OptimiserOutcome::Finished);
    EXPECT_EQ(OptimisePreview(folder / "absent", folder, "7.png", kOptimiserWaitMilliseconds),
              OptimiserOutcome::NotStarted);
    EXPECT_EQ(OptimisePreview("", folder, "7.png", kOptimiserWaitMilliseconds), OptimiserOutcome::NotStarted);
    // One comparison covers all four runs: killed, failing, absent and empty path.
    EXPECT_EQ(ReadAll(file), saved);
    fs::remove_all(folder);
}

TEST(ImportTexts, TheProgressWindowNamesTheLastBlockAndTheCount) {
    // The line break is \n\r, in that order, and the texts are compared exactly.
    EXPECT_EQ(ImportProgressText("Crate", "Ann", 3), "Last Added 'Crate' from Ann\n\rFound 3 custom blocks so far.");
    EXPECT_EQ(ImportProgressText("", "", 0), "Last Added '' from \n\rFound 0 custom blocks so far.");
    EXPECT_STREQ(kNoConnectionText,
                 "Connection to Database failed, custom block database could not be updated with your blocks!");
    EXPECT_STREQ(kConnectingText, "Trying to connect to custom block database,\n\rplease stand by...");
}

TEST(FetchedNames, AreCutAndCleanedBeforeTheyAreDrawn) {
    // U+FFFD in UTF-8, the character shown in place of a malformed byte.
    const std::string replacement = "\xEF\xBF\xBD";
    // Each byte of a malformed sequence gets its own replacement, so F4 90 80 80 gives four, while
    // well-formed controls and invisible characters vanish without one. Some literals are split
    // because a hex escape would swallow a following letter such as the b of "byte". The NUL case
    // passes its length, 3 + 1 + 6 = 10, as the text would otherwise end at the NUL.
    const struct {
        const char* what;
        std::string fetched, shown;
    } cases[] = {
        {"plain", "Stone Brick", "Stone Brick"},
        {"quotes", "O'Brien's \"Block\"", "O'Brien's \"Block\""},
        {"two-byte letter", "Gr\xc3\xbcn", "Gr\xc3\xbcn"},
        {"four-byte character", "Gem \xF0\x9F\x92\x8E", "Gem \xF0\x9F\x92\x8E"},
        {"bytes that start nothing",
         "bad\xff\xfe"
         "byte",
         "bad" + replacement + replacement + "byte"},
        {"cut sequence", "cut \xc3", "cut " + replacement},
        {"overlong NUL", "over\xC0\x80long", "over" + replacement + replacement + "long"},
        {"encoded surrogate", "sur\xED\xA0\x80", "sur" + replacement + replacement + replacement},
        {"past U+10FFFF", "big\xF4\x90\x80\x80", "big" + replacement + replacement + replacement + replacement},
        {"controls", "line\nbreak\ttab\x7F", "linebreaktab"},
        {"C1 control", "c1\xC2\x85", "c1"},
        {"NUL", std::string("nul\0inside", 10), "nulinside"},
        // U+202E turns "evil" into "live" on screen; U+2066-2069 isolate, U+200B and U+FEFF are invisible.
        {"right-to-left override",
         "\xE2\x80\xAE"
         "evil",
         "evil"},
        {"isolates and invisibles",
         "a\xE2\x81\xA6"
         "b\xE2\x80\x8B"
         "c\xEF\xBB\xBF",
         "abc"},
        {"tag characters", "t\xF3\xA0\x80\x81", "t"},
        {"long", std::string(5000, 'x'), std::string(kMaxShownNameCharacters, 'x')},
        {"empty", "", ""},
    };
    // The long case expects a plain cut at kMaxShownNameCharacters, with no mark added for the
    // missing rest.
    for (const auto& c : cases) EXPECT_EQ(ShownName(c.fetched), c.shown) << c.what;
}

}  // namespace
}  // namespace voxmire::customblocks
