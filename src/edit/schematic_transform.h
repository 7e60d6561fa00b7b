#pragma once
// Turning and mirroring a schematic before it is placed. One turn of 90°
// moves the cell (x, h, z) of an SX x SH x SZ schematic to (SZ - 1 - z, h, x)
// of the SZ x SH x SX result; a mirror along x moves (x, h, z) to
// (SX - 1 - x, h, z), along z to (x, h, SZ - 1 - z); the mirror comes after
// the turn. Custom-block ids travel with their cells. A turnable block's
// rotation turns with the grid; wall and ceiling mounts cannot be turned
// faithfully and keep theirs.

#include <cstdint>
#include <optional>
#include <string_view>

#include "edit/schematic_format.h"

namespace voxmire::edit {

enum class Mirror { None, X, Z };

struct SchematicTransform {
    int quarterTurns = 0;  // 0-3, each a turn of 90° as above
    Mirror mirror = Mirror::None;
    bool identity() const { return quarterTurns % 4 == 0 && mirror == Mirror::None; }
    bool operator==(const SchematicTransform&) const = default;
};

// The rotation values the renderer turns about the vertical axis: 0 none,
// 1 yaw 180°, 2 yaw 90°, 3 yaw -90°.
inline constexpr int32_t kLastTurnableRotation = 3;

// A rotation after the transform; values other than 0-3 are returned unchanged.
int32_t TransformRotation(int32_t rotation, const SchematicTransform& transform);

struct TransformedSchematic {
    Schematic schematic;
    int64_t rotationsKept = 0;  // rotations that are not turnable (wall and ceiling mounts)
};

TransformedSchematic TransformSchematic(const Schematic& schematic, const SchematicTransform& transform);

// The transform that does `first`, then `then`. A turn after a mirror equals
// the turn followed by the mirror along the other axis when the turn is odd;
// two mirrors along different axes make a half turn, along the same axis nothing.
SchematicTransform ComposeTransforms(const SchematicTransform& first, const SchematicTransform& then);

// The size after the transform (turns swap x and z).
SchematicSize TransformedSize(const SchematicSize& size, const SchematicTransform& transform);

// "--turn" and "--mirror" texts: 90, 180, 270 (0 too) and x, z; nothing for anything else.
std::optional<int> QuarterTurnsOf(std::string_view degrees);
std::optional<Mirror> MirrorOf(std::string_view axis);

}  // namespace voxmire::edit
