#include "shell/placement_preview.h"

#include "render/scene.h"
#include "shell/custom_block_startup.h"

namespace voxmire::shell {

void RebuildPlacementPreview(AppState& app, Services& services) {
    render::Engine& engine = services.engine;
    app.PreviewDirty = false;
    if (app.PlacementPreview != 0) engine.FreeStaticGeometry(app.PlacementPreview);
    app.PlacementPreview = engine.CreateStaticGeometry(-1, kPreviewRegion, false);
    if (app.PlacementPreview == 0) return;

    // Its own material state: the chunk builder re-applies its materials anyway.
    render::ChunkGeometryState materials;
    // A custom block this installation does not have is drawn as the chunks draw it: a notice
    // with what the shared database (or its local cache) knows.
    const render::ChunkBuildContext context{engine, app.blockTypes, app.customBlocks, false, CustomBlockNoticeOf(app)};
    for (const edit::PreviewBlock& block : app.schematicPreview) {
        const world::BlockEntry entry{0, 0, 0, block.type, block.faces, block.extra};
        const render::Vector3f centre{app.PlacementOrigin.x + 0.5f * static_cast<float>(block.x),
                                      app.PlacementOrigin.y + 0.5f * static_cast<float>(block.height),
                                      app.PlacementOrigin.z + 0.5f * static_cast<float>(block.z)};
        render::AddBlockToGeometry(materials, context, app.PlacementPreview, entry, centre);
    }
    engine.BuildStaticGeometry(app.PlacementPreview);
}

void FreePlacementPreview(AppState& app, Services& services) {
    if (app.PlacementPreview == 0) return;
    render::ApplyShadows(services.engine, app.prefs.Shadows);
    services.engine.FreeStaticGeometry(app.PlacementPreview);
    app.PlacementPreview = 0;
}

}  // namespace voxmire::shell
