/*
 * Builds the status panel in two steps: the facts of the current mode become text lines with a
 * position and colour, and those lines are then painted onto the sprite. CreateStatusOverlay has
 * to run first, because the border is drawn only there. Each DrawStatusOverlay call then repaints
 * the inside and takes its texts from OverlayLines, which adds the lines of BoxStatusLines at the
 * end. The line builders keep no state and never touch the sprite, so the same facts give the same
 * lines.
 */
#include "shell/status_overlay.h"

#include "platform/painter.h"

#include <cmath>
#include <cstdio>

namespace voxmire::shell {

namespace {

using platform::DrawMode;
using platform::Rgba;

const platform::FontSpec kOverlayFont{"", 9};
constexpr int kRadius = 10;

Rgba ToRgba(const std::array<std::uint8_t, 4>& c) { return {c[0], c[1], c[2], c[3]}; }

// Rounds to one decimal, so 12.37 becomes "12.4". A number too long for the buffer is cut short by
// snprintf, not written past its end.
std::string OneDecimal(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(v));
    return text;
}

// The block a scene position lies in, on one axis: blocks are half a unit, centred on the half-unit grid.
long BlockOf(float position) { return std::lround(2.0 * static_cast<double>(position)); }

constexpr std::array<std::uint8_t, 4> kBoxColour{120, 220, 255, 255};

// "turned 90°, then mirrored along x": the turn comes first, as the keys' transform applies it.
std::string TransformText(const edit::SchematicTransform& t) {
    if (t.identity()) return "T turns, M mirrors: as in the file";
    std::string text = "T turns, M mirrors: ";
    // The remainder drops full turns: 5 quarter turns read as 90 degrees, and 4 add nothing to the
    // text.
    if (t.quarterTurns % 4 != 0) text += "turned " + std::to_string(90 * (t.quarterTurns % 4)) + "\u00b0";
    if (t.mirror == edit::Mirror::None) return text;
    // The joining words appear only after a turn was written, so a mirror alone reads "mirrored
    // along x".
    if (t.quarterTurns % 4 != 0) text += ", then ";
    return text + "mirrored along " + (t.mirror == edit::Mirror::X ? "x" : "z");
}

}  // namespace

// Gives lines in modes 1 and 2 only. Mode 3 gets none even when the facts hold a box.
std::vector<OverlayLine> BoxStatusLines(const OverlayFacts& facts) {
    std::vector<OverlayLine> lines;
    const bool placing = facts.mode == 2;
    if (!facts.box || (!placing && facts.mode != 1)) return lines;
    if (placing)
        lines.push_back({100,
                         std::string("G: keep world blocks where schematic is air: ") +
                             (facts.keepWorldWhereAir ? "on" : "off (red: erased)"),
                         kBoxColour});
    const BoxFacts& b = *facts.box;
    // While placing, the air setting already takes the row at 100, so the box moves down to 120
    // and the transform follows at 140. While selecting, the box itself has the row at 100.
    lines.push_back({placing ? 120 : 100,
                     "Corner block " + std::to_string(b.corner.x) + " " + std::to_string(b.corner.height) + " " +
                         std::to_string(b.corner.z) + ", size " + std::to_string(b.size.x) + " " +
                         std::to_string(b.size.height) + " " + std::to_string(b.size.z) + " (x height z)",
                     kBoxColour});
    if (placing) lines.push_back({140, TransformText(facts.placementTransform), kBoxColour});
    return lines;
}

std::vector<OverlayLine> OverlayLines(const OverlayFacts& facts) {
    constexpr std::array<std::uint8_t, 4> white{255, 255, 255, 255}, grey{200, 200, 200, 255}, green{50, 200, 50, 255},
        orange{255, 150, 0, 255}, yellow{255, 255, 0, 255};
    std::vector<OverlayLine> lines;
    // Modes 0 to 3 start their own lines at 30, which leaves the row at 10 to this note.
    if (facts.paused) lines.push_back({10, "Chunkloading paused", yellow});
    switch (facts.mode) {
        case kStartupHintsMode:
            lines.push_back({10, "Click into world to rotate view.", white});
            lines.push_back({30, "WASD To move, hold Shift For fast move.", white});
            if (!facts.notice.empty()) lines.push_back({50, facts.notice, grey});
            break;
        // The camera's y is the height. Metres and block numbers differ by a factor of two: x =
        // 3.3 shows as "3.3m" and as block 7, since 6.6 rounds to 7.
        case 0:
            lines.push_back({30,
                             std::to_string(facts.chunksShown) + " Chunks displaying of '" + facts.worldName + "', " +
                                 std::to_string(facts.chunksLoaded) + " claimed",
                             grey});
            // In the order of every other place: x, height, z; and the block, as voxmire-tool counts blocks.
            lines.push_back(
                {50,
                 "Position: x=" + OneDecimal(facts.camera.x) + "m height=" + OneDecimal(facts.camera.y) +
                     "m z=" + OneDecimal(facts.camera.z) + "m, block " + std::to_string(BlockOf(facts.camera.x)) + " " +
                     std::to_string(BlockOf(facts.camera.y)) + " " + std::to_string(BlockOf(facts.camera.z)),
                 grey});
            lines.push_back({70, "Currently within Chunk ID " + std::to_string(facts.chunkId), grey});
            break;
        case 1:
            lines.push_back({30, "Drag the Block to move, Shift Drag to resize.", white});
            lines.push_back({50, "Press Enter to generate schematic file of selected block.", green});
            lines.push_back({70, "Press ESC to stop selecting a block to save.", orange});
            break;
        case 2:
            lines.push_back({30, "Press ESC to stop inserting schematic block", white});
            lines.push_back({50, "Press Enter to update position (nothing will be written to your world yet)", white});
            lines.push_back({70, "Press ctrl+S to write changes to the world.", white});
            break;
        case 3:
            lines.push_back({30, "Drag the Block to move, Shift Drag to resize.", white});
            lines.push_back({50, "Press ENTER to confirm selection and continue.", green});
            lines.push_back({70, "Press ESC to discard this selection.", orange});
            break;
        // A mode without a case adds no text of its own, so only the pause note can appear.
        default: break;
    }
    // The mode texts end at row 70 and the box lines begin at 100, so the two groups cannot
    // overlap.
    for (OverlayLine& line : BoxStatusLines(facts)) lines.push_back(std::move(line));
    return lines;
}

void CreateStatusOverlay(StatusOverlay& overlay) {
    platform::Painter painter(overlay.sprite);
    painter.FillBox(0, 0, kOverlayWidth, kOverlayHeight, {0, 0, 0, 0}, DrawMode::Replace);
    painter.OutlineRoundedBox(0, 0, kOverlayWidth, kOverlayHeight, kRadius, {0, 0, 0, 255});
}

void DrawStatusOverlay(StatusOverlay& overlay, const OverlayFacts& facts) {
    platform::Painter painter(overlay.sprite);
    // The old picture has to go before the translucent fill below, or earlier texts would show
    // through and the background would grow darker with each redraw. The inset of one pixel spares
    // the border that CreateStatusOverlay drew.
    painter.FillRoundedBox(1, 1, kOverlayWidth - 2, kOverlayHeight - 2, kRadius, {0, 0, 0, 0}, DrawMode::Replace);
    painter.FillRoundedBox(0, 0, kOverlayWidth, kOverlayHeight, kRadius, {0, 0, 0, 100}, DrawMode::Blend);
    // Texts come last so that the background fill does not dim them.
    for (const OverlayLine& line : OverlayLines(facts))
        painter.DrawText(10, line.y, line.text, kOverlayFont, ToRgba(line.colour));
}

}  // namespace voxmire::shell
