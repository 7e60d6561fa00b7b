#pragma once
// The World menu's map: the current world seen from above in a window of its
// own, built by the map's workers while the frame loop runs on. A click on it
// flies the camera there, a drag adds a marker area over the chunks it spans,
// a right click on a marker area removes it; the chunks an edit changes are
// drawn again.

#include <string>
#include <vector>

#include "shell/app_state.h"

namespace voxmire::shell {

// Shows the map window and, unless the map of the current world is there or
// being built, starts building it.
void OpenWorldMap(AppState& app, Services& services);

// Once a pass while the window exists: the build's progress or its finished
// picture, the camera, the marker areas, and what the user did on the map.
void UpdateWorldMap(AppState& app, Services& services);

// Waits for a running build and shows its picture; false when the map is not open.
bool FinishWorldMap(AppState& app, Services& services);

// After an edit: the map's tiles of these chunks are drawn again.
void RedrawWorldMapChunks(AppState& app, Services& services, const std::vector<world::ChunkLocation>& chunks);

// The line under the map for the block under the pointer: the chunk's id and corner.
std::string MapPointerText(const world::ChunkIdMap& chunkIds, int blockX, int blockZ);

}  // namespace voxmire::shell
