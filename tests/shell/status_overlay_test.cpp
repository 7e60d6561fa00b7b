/*
 * Checks both the text and the pixels of the status overlay. The text tests fill an OverlayFacts,
 * pass it to OverlayLines or BoxStatusLines and compare the returned lines, without drawing
 * anything. The sprite test creates one overlay, redraws it with different facts and reads single
 * pixels back. Expected strings are written out in full, so a change of wording, spacing or
 * rounding has to be made here too.
 */
#include "shell/status_overlay.h"

#include "support/qt_application.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace voxmire::shell {
namespace {

TEST(StatusOverlayLines, EachModeShowsItsLinesInItsColours) {
    OverlayFacts facts;
    facts.worldName = "My Great World";
    // The values pin the rounding: 100.06 prints as 100.1, and at two blocks a metre 12.345 gives
    // 24.69, shown as block 25, while 100.06 gives 200.12, shown as 200. Neither rounding down nor
    // rounding up would pass both.
    facts.camera = {12.345f, 100.06f, -3.0f};
    facts.chunkId = 42;

    facts.mode = 0;
    auto lines = OverlayLines(facts);
    // ASSERT stops the test here on a wrong count; with EXPECT the indexing below could read past
    // the end.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].y, 30);
    EXPECT_EQ(lines[0].text, "0 Chunks displaying of 'My Great World', 0 claimed");
    // x, height, z as everywhere, and the block the camera is in (half a metre a block).
    EXPECT_EQ(lines[1].text, "Position: x=12.3m height=100.1m z=-3.0m, block 25 200 -6");
    EXPECT_EQ(lines[2].text, "Currently within Chunk ID 42");
    EXPECT_EQ(lines[2].colour, (std::array<std::uint8_t, 4>{200, 200, 200, 255}));

    // The facts carry over from the first half. Pausing puts a yellow line at y 10 in front, so
    // the world line moves from index 0 to index 1.
    facts.paused = true;
    facts.chunksLoaded = 17;
    facts.chunksShown = 12;
    lines = OverlayLines(facts);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].y, 10);
    EXPECT_EQ(lines[0].text, "Chunkloading paused");
    EXPECT_EQ(lines[0].colour, (std::array<std::uint8_t, 4>{255, 255, 0, 255}));
    // Built chunks, and the positions the loaders claimed (some of them still loading or holding only air).
    EXPECT_EQ(lines[1].text, "12 Chunks displaying of 'My Great World', 17 claimed");

    const struct {
        int mode;
        std::vector<std::pair<int, std::string>> lines;
        // Compared with the last line only; the row without lines leaves it unused.
        std::array<std::uint8_t, 4> lastColour;
    } cases[] = {
        {-1,
         {{10, "Click into world to rotate view."}, {30, "WASD To move, hold Shift For fast move."}},
         {255, 255, 255, 255}},
        {1,
         {{30, "Drag the Block to move, Shift Drag to resize."},
          {50, "Press Enter to generate schematic file of selected block."},
          {70, "Press ESC to stop selecting a block to save."}},
         {255, 150, 0, 255}},
        {2,
         {{30, "Press ESC to stop inserting schematic block"},
          {50, "Press Enter to update position (nothing will be written to your world yet)"},
          {70, "Press ctrl+S to write changes to the world."}},
         {255, 255, 255, 255}},
        {3,
         {{30, "Drag the Block to move, Shift Drag to resize."},
          {50, "Press ENTER to confirm selection and continue."},
          {70, "Press ESC to discard this selection."}},
         {255, 150, 0, 255}},
        {7, {}, {}},
    };
    // Undoes the pause from above, so the table sees each mode's own lines without the pause line.
    facts.paused = false;
    for (const auto& c : cases) {
        facts.mode = c.mode;
        lines = OverlayLines(facts);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.mode;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].y, c.lines[i].first);
            EXPECT_EQ(lines[i].text, c.lines[i].second);
        }
        // Mode 7 has no lines, and back() on an empty vector is undefined.
        if (!lines.empty()) {
            EXPECT_EQ(lines.back().colour, c.lastColour) << c.mode;
        }
    }
}

// While selecting or placing, the box as voxmire-tool takes it: corner block and size, x height z;
// while placing also whether the paste keeps the world's blocks where the schematic holds air,
// and the turn and mirror of the keys (the turn first).
TEST(StatusOverlayLines, SelectingAndPlacingShowTheBoxTheAirSettingAndTheTurn) {
    OverlayFacts facts;
    // Set once for the whole table: modes 0 and 3 must give no box lines even though a box is
    // present.
    facts.box = BoxFacts{{-5, 136, -12}, {20, 30, 12}};
    const std::string box = "Corner block -5 136 -12, size 20 30 12 (x height z)";
    const std::string off = "G: keep world blocks where schematic is air: off (red: erased)";
    using edit::Mirror;
    // The transform's first number counts quarter turns, so 1 reads as 90 and 3 as 270 degrees.
    // The second row shows that selecting ignores it. The box line stands at y 100 when selecting,
    // but at 120 when placing, where the air setting comes first.
    const struct {
        int mode;
        bool keep;
        edit::SchematicTransform transform;
        std::vector<std::pair<int, std::string>> lines;
    } cases[] = {
        {1, false, {}, {{100, box}}},
        {1, false, {1, Mirror::X}, {{100, box}}},
        {2, false, {}, {{100, off}, {120, box}, {140, "T turns, M mirrors: as in the file"}}},
        {2,
         true,
         {},
         {{100, "G: keep world blocks where schematic is air: on"},
          {120, box},
          {140, "T turns, M mirrors: as in the file"}}},
        {2, false, {3, Mirror::None}, {{100, off}, {120, box}, {140, "T turns, M mirrors: turned 270\u00b0"}}},
        {2, false, {0, Mirror::Z}, {{100, off}, {120, box}, {140, "T turns, M mirrors: mirrored along z"}}},
        {2,
         false,
         {1, Mirror::X},
         {{100, off}, {120, box}, {140, "T turns, M mirrors: turned 90\u00b0, then mirrored along x"}}},
        {0, false, {}, {}},
        {3, false, {}, {}},
    };
    EXPECT_TRUE(BoxStatusLines({.mode = 2}).empty()) << "no box, no box lines";
    for (const auto& c : cases) {
        facts.mode = c.mode;
        facts.keepWorldWhereAir = c.keep;
        facts.placementTransform = c.transform;
        const std::vector<OverlayLine> lines = BoxStatusLines(facts);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.mode;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].y, c.lines[i].first);
            EXPECT_EQ(lines[i].text, c.lines[i].second);
        }
        const std::vector<OverlayLine> all = OverlayLines(facts);
        // Also keeps the unsigned subtraction below from wrapping. With three hints and three box
        // lines, indexes 3 to 5 of the panel are compared.
        ASSERT_GE(all.size(), lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(all[all.size() - lines.size() + i].text, lines[i].text) << "the panel ends with them";
    }
}

// A start-up notice (no custom-block database set) is said once, under the hints, and goes with them.
TEST(StatusOverlayLines, TheStartUpNoticeStandsUnderTheHintsOnly) {
    OverlayFacts facts;
    facts.worldName = "My Great World";
    facts.notice = "No custom-block database is set: your blocks are not shared.";
    // Modes 0 and 1 give three lines without a notice as well, so the count shows that nothing was
    // added; at start-up the third line is the notice itself.
    const struct {
        int mode;
        std::size_t lines;
        bool noticeShown;
    } cases[] = {{kStartupHintsMode, 3, true}, {0, 3, false}, {1, 3, false}};
    for (const auto& c : cases) {
        facts.mode = c.mode;
        const auto lines = OverlayLines(facts);
        ASSERT_EQ(lines.size(), c.lines) << c.mode;
        const bool shown =
            std::any_of(lines.begin(), lines.end(), [&](const OverlayLine& l) { return l.text == facts.notice; });
        EXPECT_EQ(shown, c.noticeShown) << c.mode;
        if (c.noticeShown) {
            EXPECT_EQ(lines.back().y, 50);
            EXPECT_EQ(lines.back().text, facts.notice);
        }
    }
}

// Widens the bytes to int, in the order red, green, blue, alpha, so that a failed comparison
// prints plain numbers.
std::array<int, 4> Pixel(const platform::Rgba8Image& image, int x, int y) {
    const auto* p = image.at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

TEST(StatusOverlaySprite, BorderTranslucentPanelAndTextsWithoutSlotBoxes) {
    // Qt needs an application object before it can work with fonts, so this comes before any
    // drawing.
    voxmire::testing::EnsureApplication();
    StatusOverlay overlay;
    CreateStatusOverlay(overlay);
    EXPECT_EQ(Pixel(overlay.sprite, 200, 50)[3], 0);                               // transparent inside
    EXPECT_EQ(Pixel(overlay.sprite, 200, 0), (std::array<int, 4>{0, 0, 0, 255}));  // the border
    EXPECT_EQ(Pixel(overlay.sprite, 0, 0)[3], 0);                                  // outside the rounded corner

    OverlayFacts facts;
    facts.mode = kStartupHintsMode;
    DrawStatusOverlay(overlay, facts);
    EXPECT_EQ(Pixel(overlay.sprite, 440, 50), (std::array<int, 4>{0, 0, 0, 100}));  // the dark panel
    EXPECT_EQ(Pixel(overlay.sprite, 200, 0), (std::array<int, 4>{0, 0, 0, 255}));
    // Counts bright pixels rather than comparing glyphs, so the check doesn't depend on the exact
    // font; the hints are white, and the panel behind them is black.
    int white = 0;
    for (int y = 10; y < 50; ++y)
        for (int x = 10; x < 300; ++x) white += Pixel(overlay.sprite, x, y)[0] > 200;
    EXPECT_GT(white, 100);

    // Where the eight loader-slot boxes were painted, in every mode, only the dark panel shows.
    for (const int mode : {kStartupHintsMode, 0, 1, 2, 3}) {
        // The same sprite is drawn again without being recreated. An alpha of exactly 100
        // therefore also shows that the translucent panel doesn't build up: painted over itself
        // once, it would reach about 161.
        facts.mode = mode;
        DrawStatusOverlay(overlay, facts);
        // Samples x 22, 52 and so on up to 232, one point for each former box.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Pixel(overlay.sprite, 22 + 30 * i, 95), (std::array<int, 4>{0, 0, 0, 100})) << mode;
    }
}

}  // namespace
}  // namespace voxmire::shell
