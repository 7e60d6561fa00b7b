#pragma once
// "Count blocks in the box": what the box being selected or placed holds in
// the world, by block type and custom block id, as voxmire-tool stats counts it.

#include "shell/app_state.h"

namespace voxmire::shell {

inline constexpr const char* kBlockStatisticsTitle = "Blocks in the box";
inline constexpr const char* kNoBoxText =
    "There is no box to count: choose \"Save Schematic Cube\" and size the box, or place a schematic, first.";

void ShowBoxStatistics(AppState& app, Services& services);

}  // namespace voxmire::shell
