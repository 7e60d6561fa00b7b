#include "shell/status_overlay.h"

#include "platform/painter.h"

#include <cstdio>

namespace voxmire::shell {

namespace {

using platform::DrawMode;
using platform::Rgba;

const platform::FontSpec kOverlayFont{"", 9};
constexpr int kRadius = 10;

Rgba ToRgba(const std::array<std::uint8_t, 4>& c) { return {c[0], c[1], c[2], c[3]}; }

std::string OneDecimal(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(v));
    return text;
}

}  // namespace

std::vector<OverlayLine> OverlayLines(const OverlayFacts& facts) {
    constexpr std::array<std::uint8_t, 4> white{255, 255, 255, 255}, grey{200, 200, 200, 255}, green{50, 200, 50, 255},
        orange{255, 150, 0, 255}, yellow{255, 255, 0, 255};
    std::vector<OverlayLine> lines;
    if (facts.paused) lines.push_back({10, "Chunkloading paused", yellow});
    switch (facts.mode) {
        case kStartupHintsMode:
            lines.push_back({10, "Click into world to rotate view.", white});
            lines.push_back({30, "WASD To move, hold Shift For fast move.", white});
            break;
        case 0:
            lines.push_back({30,
                             std::to_string(facts.chunksShown) + " Chunks displaying of '" + facts.worldName + "', " +
                                 std::to_string(facts.chunksLoaded) + " claimed",
                             grey});
            // The game's names: Y runs along the scene's z, Z is the height.
            lines.push_back({50,
                             "Position: X=" + OneDecimal(facts.camera.x) + "m Y=" + OneDecimal(facts.camera.z) +
                                 "m z=" + OneDecimal(facts.camera.y) + "m ",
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
        default: break;
    }
    return lines;
}

void CreateStatusOverlay(StatusOverlay& overlay) {
    platform::Painter painter(overlay.sprite);
    painter.FillBox(0, 0, kOverlayWidth, kOverlayHeight, {0, 0, 0, 0}, DrawMode::Replace);
    painter.OutlineRoundedBox(0, 0, kOverlayWidth, kOverlayHeight, kRadius, {0, 0, 0, 255});
}

void DrawStatusOverlay(StatusOverlay& overlay, const OverlayFacts& facts) {
    platform::Painter painter(overlay.sprite);
    painter.FillRoundedBox(1, 1, kOverlayWidth - 2, kOverlayHeight - 2, kRadius, {0, 0, 0, 0}, DrawMode::Replace);
    painter.FillRoundedBox(0, 0, kOverlayWidth, kOverlayHeight, kRadius, {0, 0, 0, 100}, DrawMode::Blend);
    for (const OverlayLine& line : OverlayLines(facts))
        painter.DrawText(10, line.y, line.text, kOverlayFont, ToRgba(line.colour));
}

}  // namespace voxmire::shell
