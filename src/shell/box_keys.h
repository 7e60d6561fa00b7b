#pragma once
// The keys and the "Place at…" item that move, turn and mirror the box being
// placed or selected. While placing, the box is where Left Ctrl + S writes the
// schematic (the preview's place), and the marker follows it.

#include "shell/app_state.h"

#include <array>

namespace voxmire::shell {

// The placed schematic's corner block, as the status line names it.
edit::BlockPosition PlacementCorner(const AppState& app);

// While placing: the key's transform joins app.placementTransform, the
// schematic and its preview are turned and mirrored from the file's blocks,
// and the box takes its new size about the same centre.
void TransformPlacement(AppState& app, Services& services, const edit::SchematicTransform& key);

// While placing: the box, marker and preview, to the corner block `corner`.
void MovePlacementTo(AppState& app, Services& services, edit::BlockPosition corner);

// While placing or selecting, one pass's released keys: T (Left Shift + T the
// other way) turns and M mirrors the placement; I/K, J/L and U/O move the box
// a block (a chunk with Left Shift); G switches whether a paste keeps the
// world's blocks where the schematic holds air.
void HandleBoxKeys(AppState& app, Services& services, const std::array<bool, 256>& released);

// "Place at…": asks for the corner block and moves the placement there; a
// typed corner that is not three numbers, or puts the box outside the world,
// is refused with a message and nothing moves.
void AskPlacementCorner(AppState& app, Services& services);

}  // namespace voxmire::shell
