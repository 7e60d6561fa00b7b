#include "shell/world_commands.h"

#include <cctype>
#include <cmath>

#include "edit/chunk_deletion.h"
#include "edit/edit_limits.h"
#include "edit/player_position.h"
#include "render/scene.h"
#include "shell/edit_progress.h"
#include "shell/frame_loop.h"
#include "shell/schematic_commands.h"
#include "shell/startup.h"

namespace voxmire::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCountTitle = "AffectedChunk";
constexpr const char* kUnmarkedTitle = "Delete ALL UNmarked chunks";
constexpr const char* kMarkedTitle = "Delete ALL marked chunks";

// Up to the next multiple of 16; a position a rounding error above one (the
// camera direction's tiny sideways part, times 16) stays on it.
float ChunkCeiling(float v) { return std::ceil((v - 0.001f) / 16.0f) * 16.0f; }

// The first marker area that reaches outside the world, said in words; empty when none does.
std::string AreaOutsideTheWorld(const AppState& app) {
    for (const MarkerArea& area : app.markerAreas) {
        const std::string problem =
            edit::MarkedAreaProblem(area.centre.x, area.centre.z, area.sizeX, area.sizeZ,
                                    {"the area's x", "", "the area's z", "its size x", "", "its size z"});
        if (!problem.empty())
            return "A marker area does not lie inside the world: " + problem + ". Nothing was deleted.";
    }
    return {};
}

std::vector<edit::MarkedArea> Areas(const AppState& app) {
    std::vector<edit::MarkedArea> areas;
    for (const MarkerArea& area : app.markerAreas)
        areas.push_back({area.centre.x, area.centre.z, area.sizeX, area.sizeZ});
    return areas;
}

// Backs the chunks up and deletes them; their geometry goes from the view, while
// their entries in the loaded-chunk map stay so that they are not streamed in again.
void DeleteAndReport(AppState& app, Services& services, const std::map<int32_t, world::ChunkLocation>& chunks,
                     const std::string& change) {
    std::vector<int32_t> ids;
    for (const auto& [id, chunk] : chunks) ids.push_back(id);
    edit::DeletionResult result;
    {
        EditProgress progress(services.window, "Deleting chunks...", "Deleting chunks...");
        result = edit::DeleteChunks(CurrentWorldFolder(app.prefs), app.env.ProgramFolder / kSchematicBackupsFolder,
                                    change, ids, progress.BusyWait(BusyWaitLimit(app)));
    }
    const std::vector<std::string> report = edit::DeletionReport(result);
    if (!result.error.empty()) {
        services.dialogs.ShowMessage("Error", result.error);
        return;
    }
    for (const int32_t id : result.deleted) render::FreeChunkGeometry(app.geometry.registry, services.engine, id);
    services.dialogs.ShowMessage(kCountTitle, report[0]);
    std::string kept;
    for (size_t i = 1; i < report.size(); ++i) kept += (kept.empty() ? "" : "\n") + report[i];
    if (!kept.empty()) services.dialogs.ShowMessage("Error", kept);
}

}  // namespace

void StartMarkerArea(AppState& app, Services& services) {
    render::Engine& engine = services.engine;
    app.interactionMode = InteractionMode::MarkerAreaPlacement;
    RefreshStatusOverlay(app, services, static_cast<int>(app.interactionMode));
    render::HideMarkers(engine, false);
    render::ScaleMarkers(engine, {32.01f, 200.01f, 32.01f});
    const render::Vector3f camera = engine.CameraPosition(render::kCamera);
    engine.MoveNode(render::kMarkerNode, {ChunkCeiling(camera.x), std::ceil(camera.y) - 25, ChunkCeiling(camera.z)},
                    render::MoveMode::Absolute);
    const render::Vector3f direction = engine.CameraDirection(render::kCamera);
    engine.MoveNode(render::kMarkerNode, {16 * direction.x, 0, 16 * direction.z}, render::MoveMode::Relative);
    const render::Vector3f node = engine.NodePosition(render::kMarkerNode);
    engine.MoveNode(render::kMarkerNode,
                    {ChunkCeiling(node.x) - 0.26f, std::ceil(node.y), ChunkCeiling(node.z) - 0.26f},
                    render::MoveMode::Absolute);
}

void RemoveAllMarkerAreas(AppState& app, Services& services) {
    for (const MarkerArea& area : app.markerAreas)
        if (services.engine.EntityExists(area.entity)) services.engine.FreeEntity(area.entity);
    app.markerAreas.clear();
    app.interactionMode = InteractionMode::FreeView;
    render::HideMarkers(services.engine, true);
}

void DeleteMarkedChunks(AppState& app, Services& services) {
    if (const std::string outside = AreaOutsideTheWorld(app); !outside.empty()) {
        services.dialogs.ShowMessage("Error", outside);
        return;
    }
    const auto chunks = edit::MarkedChunks(app.streaming.ChunkIds(), Areas(app));
    const std::string question = "This deletes " + std::to_string(chunks.size()) +
                                 " chunks inside the marked areas; the game will generate them afresh. Delete them?";
    if (!services.dialogs.AskYesNo(kMarkedTitle, question)) return;
    DeleteAndReport(app, services, chunks, "delete marked chunks");
}

void DeleteUnmarkedChunks(AppState& app, Services& services) {
    if (app.markerAreas.empty()) {
        services.dialogs.ShowMessage(kUnmarkedTitle, kMarkFirstText);
        return;
    }
    if (const std::string outside = AreaOutsideTheWorld(app); !outside.empty()) {
        services.dialogs.ShowMessage("Error", outside);
        return;
    }
    const auto chunks = edit::UnmarkedChunks(app.streaming.ChunkIds(), Areas(app));
    const std::string question = "This deletes " + std::to_string(chunks.size()) +
                                 " chunks outside the marked areas; the game will generate them afresh. Delete them?";
    if (!services.dialogs.AskYesNo(kUnmarkedTitle, question)) return;
    DeleteAndReport(app, services, chunks, "delete unmarked chunks");
}

void SetPlayerPosition(AppState& app, Services& services) {
    const render::Vector3f camera = services.engine.CameraPosition(render::kCamera);
    if (const std::string outside =
            edit::PositionProblem(camera.x, camera.y, camera.z, {"x", "height", "z", "", "", ""});
        !outside.empty()) {
        services.dialogs.ShowMessage(
            "Error", "The camera is not inside the world: " + outside + ". The player position was not changed.");
        return;
    }
    const std::string question =
        "This will update the in game player position to the current camera position. Please make sure you dont "
        "bake yourself in solid Rock.\n\rDo it?";
    if (!services.dialogs.AskYesNo("Info", question)) return;
    const edit::PlayerPositionResult stored = edit::StorePlayerPosition(
        app.env.ProgramFolder / kSchematicBackupsFolder, CurrentWorldFolder(app.prefs), camera.x, camera.y, camera.z);
    if (!stored.error.empty()) {
        std::string text = stored.error + ".";
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        services.dialogs.ShowMessage("Error", text);
        return;
    }
    services.dialogs.ShowMessage("Info", "OK, prepare yourself to wake up in foreign lands...");
}

}  // namespace voxmire::shell
