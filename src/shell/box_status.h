#pragma once
// The box the user is selecting or placing, in whole blocks as voxmire-tool
// takes it, for the status panel: a box read off the screen can be typed into
// the tool, and a tool's box found on the screen.

#include "shell/app_state.h"

#include <array>
#include <optional>

namespace voxmire::shell {

// The selection marker's size in blocks (x, height, z): its scale is the size + 0.01.
std::array<int, 3> SelectedSize(render::Engine& engine);

// While selecting: the marker's box. While placing: where Left Ctrl + S writes
// the schematic (the preview's place). Nothing in the other modes.
std::optional<BoxFacts> ShownBox(const AppState& app, render::Engine& engine);

}  // namespace voxmire::shell
