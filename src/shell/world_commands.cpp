/*
 * Marks areas of chunks, deletes chunks inside or outside them, and stores the camera position as
 * the player's. StartMarkerArea places the marker in the scene and MarkerOverBlocks works out the
 * same box by calculation; AddMarkerArea turns a box into an entry of app.markerAreas with its own
 * entity. Both deletions read those entries, check them, ask, and then share DeleteAndReport.
 * Positions are in metres while marker sizes count half-metre blocks, so a size of 32 spans 16 in
 * position.
 */
#include "shell/world_commands.h"

#include <cctype>
#include <cmath>

#include "edit/chunk_deletion.h"
#include "edit/edit_limits.h"
#include "edit/player_position.h"
#include "render/scene.h"
#include "shell/edit_progress.h"
#include "shell/frame_loop.h"
#include "shell/map_view.h"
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

// Only the centre's x and z and the two horizontal sizes go to the edit code; the height of a
// marker has no influence on which chunks are deleted.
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
        // The inner block ends the progress object's life before any result dialog is shown.
        EditProgress progress(services.window, "Deleting chunks...", "Deleting chunks...");
        result = edit::DeleteChunks(CurrentWorldFolder(app.prefs), app.env.ProgramFolder / kSchematicBackupsFolder,
                                    change, ids, progress.BusyWait(BusyWaitLimit(app)));
    }
    const std::vector<std::string> report = edit::DeletionReport(result);
    // An error ends the command here, before geometry is freed or the map redrawn.
    if (!result.error.empty()) {
        services.dialogs.ShowMessage("Error", result.error);
        return;
    }
    std::vector<world::ChunkLocation> deleted;
    // Works through the ids reported as deleted, not the ones asked for, so a chunk that was kept
    // also keeps its geometry. The lookup in `chunks` turns an id back into the location that the
    // map redraw needs.
    for (const int32_t id : result.deleted) {
        render::FreeChunkGeometry(app.geometry.registry, services.engine, id);
        if (const auto chunk = chunks.find(id); chunk != chunks.end()) deleted.push_back(chunk->second);
    }
    RedrawWorldMapChunks(app, services, deleted);
    services.dialogs.ShowMessage(kCountTitle, report[0]);
    std::string kept;
    // The first report line has had its own message; the rest are joined with line breaks into a
    // single error dialog, which is left out when there are none.
    for (size_t i = 1; i < report.size(); ++i) kept += (kept.empty() ? "" : "\n") + report[i];
    if (!kept.empty()) services.dialogs.ShowMessage("Error", kept);
}

}  // namespace

void StartMarkerArea(AppState& app, Services& services) {
    render::Engine& engine = services.engine;
    // The mode has to be set before the overlay is refreshed, because the refresh is given the
    // mode's number.
    app.interactionMode = InteractionMode::MarkerAreaPlacement;
    RefreshStatusOverlay(app, services, static_cast<int>(app.interactionMode));
    render::HideMarkers(engine, false);
    render::ScaleMarkers(engine, {32.01f, 200.01f, 32.01f});
    const render::Vector3f camera = engine.CameraPosition(render::kCamera);
    // Snaps to the chunk grid, steps up to 16 m along the view, then snaps again. With the camera
    // at x = 20 and a direction x of 0.6, the node goes to 32, then 41.6, then 48, and ends at
    // 47.74. The first snap makes the step start from a grid position wherever the camera stands
    // within its chunk.
    engine.MoveNode(render::kMarkerNode, {ChunkCeiling(camera.x), std::ceil(camera.y) - 25, ChunkCeiling(camera.z)},
                    render::MoveMode::Absolute);
    const render::Vector3f direction = engine.CameraDirection(render::kCamera);
    engine.MoveNode(render::kMarkerNode, {16 * direction.x, 0, 16 * direction.z}, render::MoveMode::Relative);
    const render::Vector3f node = engine.NodePosition(render::kMarkerNode);
    engine.MoveNode(render::kMarkerNode,
                    {ChunkCeiling(node.x) - 0.26f, std::ceil(node.y), ChunkCeiling(node.z) - 0.26f},
                    render::MoveMode::Absolute);
}

MarkerBox MarkerOverBlocks(int x0, int z0, int x1, int z1, float cameraHeight) {
    // Block numbers are halved to get metres, the unit ChunkCornerOf takes. The corners are
    // subtracted and divided by the chunk span, plus one because both end chunks count: corners
    // two spans apart give 3 chunks. This needs x0 <= x1 and z0 <= z1; otherwise the count can
    // fall below 1 and the growth loops do nothing.
    const std::int32_t firstX = world::ChunkCornerOf(static_cast<float>(x0) / 2.0f);
    const std::int32_t firstZ = world::ChunkCornerOf(static_cast<float>(z0) / 2.0f);
    const int chunksX = (world::ChunkCornerOf(static_cast<float>(x1) / 2.0f) - firstX) / world::kChunkSpanMetres + 1;
    const int chunksZ = (world::ChunkCornerOf(static_cast<float>(z1) / 2.0f) - firstZ) / world::kChunkSpanMetres + 1;
    // For a firstX of 8, ChunkCeiling(16) stays 16 and the centre becomes 15.74, the same offset
    // that StartMarkerArea leaves. The two must agree, or areas made from block numbers would
    // differ from those placed by hand.
    MarkerBox box{{ChunkCeiling(static_cast<float>(firstX + 8)) - 0.26f, std::ceil(std::ceil(cameraHeight) - 25),
                   ChunkCeiling(static_cast<float>(firstZ + 8)) - 0.26f},
                  {32.01f, 200.01f, 32.01f}};
    // Each chunk step of a drag grows the box by a chunk and moves its centre by half a chunk.
    for (int i = 1; i < chunksX; ++i) {
        // The size grows by 32 blocks, which is 16 m, so the centre moves by half of that, 8 m,
        // and the low edge stays where it was. Three chunks from 15.74 give a size of 96.01 and a
        // centre of 31.74.
        box.scale.x += 32;
        box.position.x += 0.25f * 32;
    }
    for (int i = 1; i < chunksZ; ++i) {
        box.scale.z += 32;
        box.position.z += 0.25f * 32;
    }
    return box;
}

void AddMarkerArea(AppState& app, Services& services, const MarkerBox& box) {
    render::Engine& engine = services.engine;
    // Rounding drops the extra 0.01 of the marker's scale, so 32.01 becomes 32 blocks. The whole
    // number matters because MarkerAreaBlocks and the deletion calculate with it.
    MarkerArea area{box.position, static_cast<int>(std::lround(box.scale.x)),
                    static_cast<int>(std::lround(box.scale.y)), static_cast<int>(std::lround(box.scale.z)), 0};
    area.entity = engine.CreateEntity(-1, engine.MeshHandle(render::kMarkerCubeMesh),
                                      engine.MaterialHandle(render::kMarkerAreaMaterial));
    // The visible box is 800 blocks tall around height 200 whatever the height of the marker was,
    // while area.centre keeps the marker's own height.
    engine.PositionEntity(area.entity, {area.centre.x, 200, area.centre.z});
    engine.ScaleEntity(area.entity, {static_cast<float>(area.sizeX), 800, static_cast<float>(area.sizeZ)});
    app.markerAreas.push_back(area);
}

std::array<int, 4> MarkerAreaBlocks(const MarkerArea& area) {
    // The block centres deletion counts, in half units: from round(2x - (sx - 1) / 2), halves to even.
    const auto first = [](float centre, int size) {
        // A centre of 15.74 with size 32 gives 31.48 - 15.5 = 15.98, so the first block is 16 and
        // the area covers blocks 16 to 47. With size 96 and centre 31.74 the first block is 16
        // again.
        return static_cast<int>(std::nearbyint(2.0 * centre - (size - 1) / 2.0));
    };
    return {first(area.centre.x, area.sizeX), first(area.centre.z, area.sizeZ), area.sizeX, area.sizeZ};
}

void RemoveMarkerArea(AppState& app, Services& services, std::size_t index) {
    // An index past the end is ignored. Erasing moves later areas down by one, so indices held by
    // a caller are out of date after this call.
    if (index >= app.markerAreas.size()) return;
    if (services.engine.EntityExists(app.markerAreas[index].entity))
        services.engine.FreeEntity(app.markerAreas[index].entity);
    app.markerAreas.erase(app.markerAreas.begin() + static_cast<std::ptrdiff_t>(index));
}

void RemoveAllMarkerAreas(AppState& app, Services& services) {
    // The entities are freed before the list is cleared, since the list holds their handles. An
    // entity that no longer exists is skipped.
    for (const MarkerArea& area : app.markerAreas)
        if (services.engine.EntityExists(area.entity)) services.engine.FreeEntity(area.entity);
    app.markerAreas.clear();
    app.interactionMode = InteractionMode::FreeView;
    render::HideMarkers(services.engine, true);
}

void DeleteMarkedChunks(AppState& app, Services& services) {
    // One area outside the world stops the whole command before the question, so nothing is
    // deleted for the other areas either.
    if (const std::string outside = AreaOutsideTheWorld(app); !outside.empty()) {
        services.dialogs.ShowMessage("Error", outside);
        return;
    }
    // The chunks are gathered before asking, and the same map is passed on, so the number in the
    // question is the number requested for deletion.
    const auto chunks = edit::MarkedChunks(app.streaming.ChunkIds(), Areas(app));
    const std::string question = "This deletes " + std::to_string(chunks.size()) +
                                 " chunks inside the marked areas; the game will generate them afresh. Delete them?";
    if (!services.dialogs.AskYesNo(kMarkedTitle, question)) return;
    DeleteAndReport(app, services, chunks, "delete marked chunks");
}

void DeleteUnmarkedChunks(AppState& app, Services& services) {
    // Without this check an empty list would make every chunk count as unmarked, and a Yes would
    // delete them all.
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
    // Read once, so the position that is checked is also the one stored after the question has
    // been answered.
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
        // The error text starts in lower case for use inside a sentence, so its first letter is
        // raised here. The cast to unsigned char is needed because toupper is undefined for
        // negative values other than EOF.
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        services.dialogs.ShowMessage("Error", text);
        return;
    }
    services.dialogs.ShowMessage("Info", "OK, prepare yourself to wake up in foreign lands...");
}

}  // namespace voxmire::shell
