#pragma once
// The status panel in the top-left corner of the 3D view: what the program is
// doing in each mode (in free view with the streaming's counts, while selecting
// or placing with the box as voxmire-tool takes it) and the pause note.
// Drawn into a 450 x 160 picture that the engine shows at (10, 10).

#include "edit/edit_box.h"
#include "edit/schematic_transform.h"
#include "platform/image.h"
#include "render/mesh_geometry.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace voxmire::shell {

inline constexpr int kOverlayWidth = 450;
inline constexpr int kOverlayHeight = 160;
inline constexpr int kOverlayX = 10;
inline constexpr int kOverlayY = 10;
inline constexpr int kStartupHintsMode = -1;

struct StatusOverlay {
    platform::Rgba8Image sprite{kOverlayWidth, kOverlayHeight};
};

// The box being selected or placed: its corner block and its size, in blocks.
struct BoxFacts {
    edit::BlockPosition corner;
    edit::BoxSize size;
};

// What the panel reports.
struct OverlayFacts {
    int mode = kStartupHintsMode;  // an InteractionMode value, or -1 for the start-up hints
    std::int32_t chunkId = 0;      // the chunk the camera is in (mode 0)
    bool paused = false;
    std::size_t chunksLoaded = 0;  // positions the loaders have claimed
    std::size_t chunksShown = 0;   // chunks whose geometry is built
    std::string worldName;
    render::Vector3f camera;
    std::string notice;              // said below the start-up hints, such as the missing custom-block database
    std::optional<BoxFacts> box;     // while selecting or placing
    bool keepWorldWhereAir = false;  // while placing: a paste keeps the world's blocks where the schematic is air
    edit::SchematicTransform placementTransform;  // while placing: the turn and mirror of the keys
};

// The panel's text lines for the facts: y, text and colour of each.
struct OverlayLine {
    int y;
    std::string text;
    std::array<std::uint8_t, 4> colour;
};
std::vector<OverlayLine> OverlayLines(const OverlayFacts& facts);

// The lines that follow the box while selecting or placing: the air setting
// (placing only) and the box, "Corner block 12 80 -7, size 3 3 3 (x height z)";
// none without a box.
std::vector<OverlayLine> BoxStatusLines(const OverlayFacts& facts);

// Clears the sprite and draws its opaque rounded border.
void CreateStatusOverlay(StatusOverlay& overlay);
// Redraws the panel and its texts.
void DrawStatusOverlay(StatusOverlay& overlay, const OverlayFacts& facts);

}  // namespace voxmire::shell
