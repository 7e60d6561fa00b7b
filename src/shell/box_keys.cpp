/*
 * Turns released keys and a typed corner into moves, turns and mirrors of the box. While placing,
 * each change of position goes through MovePlacementTo, which keeps the origin, the marker and the
 * preview flag in step; while selecting, a nudge shifts only the marker node. Positions are
 * handled as whole blocks and converted to scene units, two blocks to the unit, when stored.
 */
#include "shell/box_keys.h"

#include "render/scene.h"
#include "shell/placement_moves.h"

#include <cmath>

namespace voxmire::shell {

namespace {

namespace key = platform::key;

constexpr const char* kPlaceAtTitle = "Place at\u2026";

edit::BoxSize PlacedSize(const AppState& app) {
    return {app.SchematicSize[0], app.SchematicSize[1], app.SchematicSize[2]};
}

// Scene units of a block: half a unit.
float SceneOf(int32_t blocks) { return 0.5f * static_cast<float>(blocks); }

void NudgeBox(AppState& app, Services& services, edit::BlockPosition step) {
    if (app.interactionMode == InteractionMode::SchematicPlacement) {
        const edit::BlockPosition corner = PlacementCorner(app);
        MovePlacementTo(app, services, {corner.x + step.x, corner.height + step.height, corner.z + step.z});
    } else {
        services.engine.MoveNode(render::kMarkerNode, {SceneOf(step.x), SceneOf(step.height), SceneOf(step.z)},
                                 render::MoveMode::Relative);
    }
}

// The nudge of the first released nudge key, if any.
std::optional<Nudge> NudgeReleased(const std::array<bool, 256>& released) {
    constexpr std::pair<int, Nudge> kKeys[] = {{key::I, Nudge::Forward}, {key::K, Nudge::Back}, {key::J, Nudge::Left},
                                               {key::L, Nudge::Right},   {key::U, Nudge::Down}, {key::O, Nudge::Up}};
    for (const auto& [code, nudge] : kKeys)
        if (released[code]) return nudge;
    return std::nullopt;
}

}  // namespace

edit::BlockPosition PlacementCorner(const AppState& app) {
    // Undoes SceneOf: 3.5 scene units give block 7. Rounding instead of truncating keeps a
    // slightly inexact float, such as 3.4999, on the same block.
    const auto block = [](float position) { return static_cast<int32_t>(std::lround(2.0 * position)); };
    return {block(app.PlacementOrigin.x), block(app.PlacementOrigin.y), block(app.PlacementOrigin.z)};
}

void MovePlacementTo(AppState& app, Services& services, edit::BlockPosition corner) {
    const auto& s = app.SchematicSize;
    app.PlacementOrigin = {SceneOf(corner.x), SceneOf(corner.height), SceneOf(corner.z)};
    // The origin is the centre of block (0, 0, 0), not the box's outer corner. A box 4 blocks wide
    // has block centres at 0, 0.5, 1 and 1.5 from it, so its middle lies at (4 - 1) / 4 = 0.75.
    const render::Vector3f centre{app.PlacementOrigin.x + static_cast<float>(s[0] - 1) / 4.0f,
                                  app.PlacementOrigin.y + static_cast<float>(s[1] - 1) / 4.0f,
                                  app.PlacementOrigin.z + static_cast<float>(s[2] - 1) / 4.0f};
    services.engine.MoveNode(render::kMarkerNode, centre, render::MoveMode::Absolute);
    render::ScaleMarkers(services.engine, {static_cast<float>(s[0]) + 0.01f, static_cast<float>(s[1]) + 0.01f,
                                           static_cast<float>(s[2]) + 0.01f});
    app.PreviewDirty = true;
}

void TransformPlacement(AppState& app, Services& services, const edit::SchematicTransform& key) {
    // Corner and size are taken before anything changes, because KeepCentre needs the old box to
    // work out the new corner.
    const edit::BlockPosition corner = PlacementCorner(app);
    const edit::BoxSize before = PlacedSize(app);
    app.placementTransform = edit::ComposeTransforms(app.placementTransform, key);
    // The blocks are made from the loaded schematic with the whole composed transform, not from
    // the last turned copy. At identity the copy is emptied, since PlacedSchematic then returns
    // the loaded one.
    app.turnedSchematic = app.placementTransform.identity()
                              ? edit::Schematic{}
                              : edit::TransformSchematic(app.loadedSchematic, app.placementTransform).schematic;
    const edit::SchematicSize& turned = PlacedSchematic(app).size;
    app.SchematicSize = {turned.x, turned.height, turned.z};
    app.schematicPreview = edit::SchematicPreviewList(PlacedSchematic(app), app.streaming.RenderClasses());
    // Must come after SchematicSize is updated, as the marker's centre and scale are computed from
    // it.
    MovePlacementTo(app, services, KeepCentre(corner, before, PlacedSize(app)));
}

void HandleBoxKeys(AppState& app, Services& services, const std::array<bool, 256>& released) {
    const bool placing = app.interactionMode == InteractionMode::SchematicPlacement;
    if (!placing && app.interactionMode != InteractionMode::SchematicSelection) return;
    const bool shift = services.input.held(key::LeftShift);
    const render::Vector3f view = services.engine.CameraDirection(render::kCamera);
    if (const std::optional<Nudge> nudge = NudgeReleased(released))
        NudgeBox(app, services, NudgeStep(view, *nudge, shift ? kChunkNudgeBlocks : 1));
    if (!placing) return;
    // Shift passes 3 turns instead of 1; with quarter turns that equals one turn the opposite way.
    if (released[key::T]) TransformPlacement(app, services, {shift ? 3 : 1, edit::Mirror::None});
    if (released[key::M]) TransformPlacement(app, services, {0, MirrorAcrossView(view)});
    if (released[key::G]) {
        // Changes neither the box nor its blocks, so marking the preview for a rebuild is enough.
        app.keepWorldWhereAir = !app.keepWorldWhereAir;
        app.PreviewDirty = true;
    }
}

void AskPlacementCorner(AppState& app, Services& services) {
    if (app.interactionMode != InteractionMode::SchematicPlacement) return;
    const std::optional<std::string> typed =
        services.dialogs.AskText(kPlaceAtTitle, "Corner block x height z (as the status line shows it):");
    // A dialog closed without an answer leaves the placement as it was, with no message.
    if (!typed) return;
    // Parsed against the size after turns and mirrors, which is the box that would actually be
    // moved.
    const TypedCorner corner = ParseTypedCorner(*typed, PlacedSize(app));
    if (!corner.corner) {
        services.dialogs.ShowMessage(kPlaceAtTitle, "Nothing was moved: " + corner.problem + ".");
        return;
    }
    MovePlacementTo(app, services, *corner.corner);
}

}  // namespace voxmire::shell
