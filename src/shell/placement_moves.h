#pragma once
// The keys and the typed corner that move the box being placed or selected,
// as pure rules over the camera's view: which way a nudge goes, which axis M
// mirrors, where a turned box's corner goes, and what "Place at…" accepts.

#include "edit/edit_box.h"
#include "edit/schematic_transform.h"
#include "render/mesh_geometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace voxmire::shell {

// Left Shift with a nudge key moves the box by a chunk.
inline constexpr int kChunkNudgeBlocks = 32;

enum class Nudge { Forward, Back, Left, Right, Down, Up };

// The box's move in blocks (x, height, z): forward and back along x or z,
// whichever is nearer the camera's view direction; left and right across it.
edit::BlockPosition NudgeStep(render::Vector3f view, Nudge nudge, int blocks);

// M mirrors along the camera's left-right axis: z while the camera looks mostly along x, else x.
edit::Mirror MirrorAcrossView(render::Vector3f view);

// The corner block of a box of size `after` centred where the box at `corner` of
// size `before` is, snapped to whole blocks; turning back returns to `corner`.
edit::BlockPosition KeepCentre(edit::BlockPosition corner, edit::BoxSize before, edit::BoxSize after);

// The corner typed into "Place at…" for a box of `size`: three whole numbers
// (x, height, z; spaces or commas between) that keep the box inside the world.
// Otherwise no corner and the sentence that says why.
struct TypedCorner {
    std::optional<edit::BlockPosition> corner;
    std::string problem;
};
TypedCorner ParseTypedCorner(std::string_view text, edit::BoxSize size);

}  // namespace voxmire::shell
