/*
 * Reads the box from where each mode keeps it. While selecting, the marker's entity scale and node
 * position are the source; while placing, the box comes from the program state, so a marker moved
 * ahead of the placement does not change it.
 */
#include "shell/box_status.h"

#include "shell/box_keys.h"

#include <cmath>

namespace voxmire::shell {

namespace {

edit::BoxSize SizeOf(const std::array<int, 3>& size) { return {size[0], size[1], size[2]}; }

}  // namespace

std::array<int, 3> SelectedSize(render::Engine& engine) {
    // Flooring removes the extra 0.01: a scale of 5.01 gives 5. Without that margin, a float
    // slightly under 5 would floor to 4.
    const auto scale = engine.EntityScale(render::kMarkerEntities[0]);
    return {static_cast<int>(std::floor(scale.x)), static_cast<int>(std::floor(scale.y)),
            static_cast<int>(std::floor(scale.z))};
}

std::optional<BoxFacts> ShownBox(const AppState& app, render::Engine& engine) {
    if (app.interactionMode == InteractionMode::SchematicSelection) {
        const edit::BoxSize size = SizeOf(SelectedSize(engine));
        const render::Vector3f centre = engine.NodePosition(render::kMarkerNode);
        return BoxFacts{edit::CornerOf(edit::MakeEditBox({centre.x, centre.y, centre.z}, size)), size};
    }
    if (app.interactionMode == InteractionMode::SchematicPlacement) {
        return BoxFacts{PlacementCorner(app), SizeOf(app.SchematicSize)};
    }
    return std::nullopt;
}

}  // namespace voxmire::shell
