#pragma once
// The loaded schematic shown inside the marker while it is being placed: a
// static geometry without shadows at PlacementOrigin, built like chunk
// geometry, with the world's blocks the paste would replace with air tinted
// red. Shadows are off while it is shown and come back when it goes.

#include "shell/app_state.h"

namespace voxmire::shell {

inline constexpr render::Vector3f kPreviewRegion{10, 10, 10};

// Frees the previous preview and builds one from app.schematicPreview; clears PreviewDirty.
void RebuildPlacementPreview(AppState& app, Services& services);

// When a preview exists: shadows back to the `Shadows` setting, the preview freed.
void FreePlacementPreview(AppState& app, Services& services);

}  // namespace voxmire::shell
