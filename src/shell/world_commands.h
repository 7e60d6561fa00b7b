#pragma once
// The commands that mark chunk areas, delete chunks and move the in-game
// player: menu items 20-23 and 11.

#include "shell/app_state.h"
#include "shell/marker_drag.h"

#include <array>
#include <cstddef>

namespace voxmire::shell {

inline constexpr const char* kMarkFirstText = "Mark the areas to keep first.";

// Item 20: the marker as one chunk column ahead of the camera, in MarkerAreaPlacement.
void StartMarkerArea(AppState& app, Services& services);
// The marker that item 20 places over a chunk, grown in chunk steps as a
// drag grows it, until it covers the chunks of blocks x0..x1 and z0..z1
// (whole blocks, x0 <= x1, z0 <= z1); its height as item 20 gives it for a
// camera at this height.
MarkerBox MarkerOverBlocks(int x0, int z0, int x1, int z1, float cameraHeight);
// Adds the marker area that covers the box and shows it, as Enter confirms the marker.
void AddMarkerArea(AppState& app, Services& services, const MarkerBox& box);
// The area's first block and size in whole blocks across (x, z, size x, size z), as deletion reads it.
std::array<int, 4> MarkerAreaBlocks(const MarkerArea& area);
// Frees the entity of marker area `index` and forgets the area.
void RemoveMarkerArea(AppState& app, Services& services, std::size_t index);
// Item 21: frees every marker area's entity and forgets the areas.
void RemoveAllMarkerAreas(AppState& app, Services& services);
// Item 23: deletes every chunk a marker area touches (after backing them up) and says how many.
void DeleteMarkedChunks(AppState& app, Services& services);
// Item 22: after a Yes, deletes every chunk no marker area touches (after backing them up).
void DeleteUnmarkedChunks(AppState& app, Services& services);
// Item 11: after a Yes, stores the camera position as the in-game player position.
void SetPlayerPosition(AppState& app, Services& services);

}  // namespace voxmire::shell
