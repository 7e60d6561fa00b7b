#include "shell/placement_preview.h"

#include "edit/edit_limits.h"
#include "edit/schematic_capture.h"
#include "render/scene.h"
#include "shell/custom_block_startup.h"
#include "shell/startup.h"
#include "world/block_lookup.h"

namespace voxmire::shell {

namespace {

// Slightly larger than a block, so that the tint covers the block's faces.
constexpr render::Vector3f kErasedTintScale{1.02f, 1.02f, 1.02f};

render::Vector3f CellCentre(const AppState& app, int32_t x, int32_t height, int32_t z) {
    return {app.PlacementOrigin.x + 0.5f * static_cast<float>(x),
            app.PlacementOrigin.y + 0.5f * static_cast<float>(height),
            app.PlacementOrigin.z + 0.5f * static_cast<float>(z)};
}

// The world's blocks that the paste would replace with air, each tinted: the
// box is read from the world as a capture reads it. None while the paste keeps
// them, or while the box is not inside the world.
void AddErasedBlockTints(AppState& app, render::Engine& engine) {
    const edit::Schematic& placed = PlacedSchematic(app);
    const edit::SchematicSize& s = placed.size;
    if (app.keepWorldWhereAir || placed.grid.empty()) return;
    const edit::BoxSize size{s.x, s.height, s.z};
    const render::Vector3f& first = app.PlacementOrigin;
    const render::Vector3f centre{first.x + static_cast<float>(s.x - 1) / 4.0f,
                                  first.y + static_cast<float>(s.height - 1) / 4.0f,
                                  first.z + static_cast<float>(s.z - 1) / 4.0f};
    const edit::BoxRequest request{centre.x,
                                   centre.y,
                                   centre.z,
                                   static_cast<double>(s.x),
                                   static_cast<double>(s.height),
                                   static_cast<double>(s.z)};
    if (!edit::SchematicBoxProblem(request).empty()) return;
    // An unreadable chunk is reported by the streaming; here it only shows no tint.
    world::BlockLookup lookup(app.streaming.ChunkIds(), CurrentWorldFolder(app.prefs), app.streaming.RenderClasses(),
                              app.streaming.Lz4LibraryName(), [](const world::UserMessage&) {});
    const edit::Schematic world = edit::CaptureSchematic(
        lookup, app.streaming.ChunkIds(), app.streaming.RenderClasses(), {centre.x, centre.y, centre.z}, size, {});
    for (const edit::BoxCell& cell : edit::CellsErasedByPaste(placed, world))
        engine.AddStaticCopy(app.PlacementPreview, render::kErasedBlockEntity,
                             CellCentre(app, cell.x, cell.height, cell.z), kErasedTintScale);
}

}  // namespace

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
        render::AddBlockToGeometry(materials, context, app.PlacementPreview, entry,
                                   CellCentre(app, block.x, block.height, block.z));
    }
    AddErasedBlockTints(app, engine);
    engine.BuildStaticGeometry(app.PlacementPreview);
}

void FreePlacementPreview(AppState& app, Services& services) {
    if (app.PlacementPreview == 0) return;
    render::ApplyShadows(services.engine, app.prefs.Shadows);
    services.engine.FreeStaticGeometry(app.PlacementPreview);
    app.PlacementPreview = 0;
}

}  // namespace voxmire::shell
