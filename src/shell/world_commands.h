#pragma once
// The commands that mark chunk areas, delete chunks and move the in-game
// player: menu items 20-23 and 11.

#include "shell/app_state.h"

namespace voxmire::shell {

inline constexpr const char* kMarkFirstText = "Mark the areas to keep first.";

// Item 20: the marker as one chunk column ahead of the camera, in MarkerAreaPlacement.
void StartMarkerArea(AppState& app, Services& services);
// Item 21: frees every marker area's entity and forgets the areas.
void RemoveAllMarkerAreas(AppState& app, Services& services);
// Item 23: deletes every chunk a marker area touches (after backing them up) and says how many.
void DeleteMarkedChunks(AppState& app, Services& services);
// Item 22: after a Yes, deletes every chunk no marker area touches (after backing them up).
void DeleteUnmarkedChunks(AppState& app, Services& services);
// Item 11: after a Yes, stores the camera position as the in-game player position.
void SetPlayerPosition(AppState& app, Services& services);

}  // namespace voxmire::shell
