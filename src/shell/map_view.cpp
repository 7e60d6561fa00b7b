/*
 * Carries the world map from build to window and the user's actions on it back into the scene.
 * StartBuild either takes a stored picture from the cache or starts a background build, which
 * UpdateWorldMap polls once a pass and ShowFinishedMap turns into the shown map. A running build
 * sits in mapBuild and the result in worldMap; mapWorld and mapCacheKey say which folder and which
 * state of it they belong to, so both must be set before the cache is used. Comparing mapWorld
 * with the current world's folder is how a switch of worlds is noticed. The map counts in blocks,
 * two to a scene unit, so coordinates are halved or doubled on the way.
 */
#include "shell/map_view.h"

#include <cmath>

#include "customblocks/map_colours.h"
#include "render/block_colours.h"
#include "render/block_definitions.h"
#include "render/engine_numbers.h"
#include "shell/startup.h"
#include "shell/world_commands.h"

namespace voxmire::shell {

namespace {

constexpr const char* kMapTitle = "Map";

// The table is made at the first call and kept in `app`, so the definition file and the textures
// are not read again for each build or redraw. The returned reference points into `app.mapColours`
// and lasts only as long as that value does.
const render::BlockColours& MapColours(AppState& app) {
    if (!app.mapColours) {
        // The definitions and textures the view is drawn with; a file that cannot
        // be read was reported at start-up, and its types get fixed colours here.
        const render::BlockDefinitionsRead read =
            render::ReadBlockDefinitionFile(app.env.ProgramFolder / render::kBlockDefinitionFile);
        app.mapColours = render::MakeBlockColours(read.definitions, app.env.ProgramFolder / "Textures");
        app.mapColours->custom = customblocks::InstalledBlockColours(app.customBlockFolders);
    }
    return *app.mapColours;
}

// The file depends on mapWorld, not on the preferences, so a map finished after a switch of worlds
// is still stored under the world it shows.
std::filesystem::path CacheFile(const AppState& app) {
    return render::MapCacheFile(world::Utf8ToPath(app.env.AppDataFolder), app.mapWorld);
}

// Needs app.worldMap to be set. The area's x and z go along with the picture to tell the window
// where in the world it begins.
void ShowMap(AppState& app, Services& services) {
    services.mapWindow->SetPicture(app.worldMap->picture, app.worldMap->area.x, app.worldMap->area.z);
    services.mapWindow->SetNotice(render::MapProblemsText(*app.worldMap));
}

// Ends in one of three ways: a notice when there is nothing to map, a finished map from the cache,
// or a running build in app.mapBuild. The old map is dropped first, so no later step can take it
// for the new world's.
void StartBuild(AppState& app, Services& services) {
    app.worldMap.reset();
    app.mapFromCache = false;
    app.mapWorld = CurrentWorldFolder(app.prefs);
    std::vector<world::ChunkLocation> chunks = app.streaming.ChunkIds().Locations();
    const std::optional<render::MapArea> area = render::WholeWorldArea(chunks);
    // Neither a map nor a build is left here, so UpdateWorldMap does not try again each pass.
    // Choosing the menu item again does.
    if (!area) {
        app.mapBuild.reset();
        services.mapWindow->SetNotice("This world has no chunks to map (or too many for one picture).");
        return;
    }
    // The key is taken before the chunks are read: a world changed meanwhile is mapped again next time.
    app.mapCacheKey = render::MakeMapCacheKey(app.mapWorld, MapColours(app), *area);
    if (auto cached = render::LoadMapCache(CacheFile(app), app.mapCacheKey)) {
        app.mapBuild.reset();
        app.worldMap = std::move(*cached);
        app.mapFromCache = true;
        ShowMap(app, services);
        return;
    }
    render::WorldMapInput input;
    input.worldFolder = app.mapWorld;
    // The list is moved away, so it must not be used below; the area was worked out from it
    // earlier.
    input.chunks = std::move(chunks);
    input.area = *area;
    input.colours = MapColours(app);
    input.lz4Library = app.streaming.Lz4LibraryName();
    services.mapWindow->SetNotice("");
    services.mapWindow->SetProgress(0);
    app.mapBuild = std::make_unique<render::WorldMapBuild>(std::move(input));
}

// Called once the build reports its end, or from FinishWorldMap while it may still be running, in
// which case Finish waits. mapWorld and mapCacheKey are still those StartBuild set for this build.
void ShowFinishedMap(AppState& app, Services& services) {
    app.worldMap = app.mapBuild->Finish();
    app.mapBuild.reset();
    // The failed map stays in app.worldMap, which keeps the same world from being built again at
    // each pass. RedrawWorldMapChunks checks for the error and leaves such a map alone.
    if (!app.worldMap->error.empty()) {
        services.mapWindow->SetNotice(app.worldMap->error);
        return;
    }
    ShowMap(app, services);
    // Chunks that could not be read now may be read next time: such a map is not kept.
    if (app.worldMap->notRead() == 0) render::SaveMapCache(CacheFile(app), app.mapCacheKey, *app.worldMap);
}

std::vector<platform::MapRectangle> MarkerRectangles(const AppState& app) {
    std::vector<platform::MapRectangle> rectangles;
    for (const MarkerArea& area : app.markerAreas) {
        const std::array<int, 4> blocks = MarkerAreaBlocks(area);
        rectangles.push_back({static_cast<double>(blocks[0]), static_cast<double>(blocks[1]),
                              static_cast<double>(blocks[2]), static_cast<double>(blocks[3])});
    }
    return rectangles;
}

// The last marker area drawn over the block, which a right click removes.
std::optional<std::size_t> MarkerAreaAt(const AppState& app, int x, int z) {
    // Counts down from the end without letting the unsigned index fall below zero: three areas are
    // tested as 2, 1, 0, and an empty list ends the loop at once.
    for (std::size_t i = app.markerAreas.size(); i-- > 0;) {
        const std::array<int, 4> b = MarkerAreaBlocks(app.markerAreas[i]);
        // The far edges are exclusive: an area that starts at block 32 and is 32 wide covers 32 to
        // 63, so neighbouring areas do not share a block.
        if (x >= b[0] && x < b[0] + b[2] && z >= b[1] && z < b[1] + b[3]) return i;
    }
    return std::nullopt;
}

void HandleMapEvent(AppState& app, Services& services, const platform::MapWindowEvent& event) {
    render::Engine& engine = services.engine;
    const render::Vector3f camera = engine.CameraPosition(render::kCamera);
    switch (event.kind) {
        case platform::MapWindowEvent::Kind::Click:
            // The camera keeps its height and direction over the clicked column's centre.
            engine.MoveCamera(render::kCamera,
                              {static_cast<float>(event.x0) / 2.0f, camera.y, static_cast<float>(event.z0) / 2.0f},
                              render::MoveMode::Absolute);
            break;
        case platform::MapWindowEvent::Kind::Drag:
            // A drag is accepted only while the marker is free or already used for marker areas; a
            // schematic being selected or placed must not be disturbed by it.
            if (app.interactionMode != InteractionMode::FreeView &&
                app.interactionMode != InteractionMode::MarkerAreaPlacement) {
                services.mapWindow->SetNotice("Finish the selection or placement first, then mark areas.");
                break;
            }
            AddMarkerArea(app, services, MarkerOverBlocks(event.x0, event.z0, event.x1, event.z1, camera.y));
            break;
        case platform::MapWindowEvent::Kind::RemoveAt:
            if (const auto index = MarkerAreaAt(app, event.x0, event.z0)) RemoveMarkerArea(app, services, *index);
            break;
    }
}

}  // namespace

void OpenWorldMap(AppState& app, Services& services) {
    if (!services.mapWindow) {
        services.mapWindow = std::make_unique<platform::MapWindow>(services.window, kMapTitle);
        services.mapWindow->SetDescriber(
            [&app](int x, int z) { return MapPointerText(app.streaming.ChunkIds(), x, z); });
    }
    services.mapWindow->Show();
    // A running build is left to finish, even for another world; UpdateWorldMap then sees that the
    // folder differs and starts the right one.
    if (!app.mapBuild && (!app.worldMap || app.mapWorld != CurrentWorldFolder(app.prefs))) StartBuild(app, services);
}

void UpdateWorldMap(AppState& app, Services& services) {
    if (!services.mapWindow) return;
    // A hidden window does not rebuild after a switch of worlds; OpenWorldMap makes up for it when
    // the map is shown again.
    if (services.mapWindow->isVisible() && !app.mapBuild && app.worldMap &&
        app.mapWorld != CurrentWorldFolder(app.prefs))
        StartBuild(app, services);
    if (app.mapBuild) {
        if (app.mapBuild->finished()) ShowFinishedMap(app, services);
        else if (app.mapBuild->chunkCount() > 0)
            services.mapWindow->SetProgress(app.mapBuild->chunksDone() * 100 / app.mapBuild->chunkCount());
    }
    // Rounding to blocks, with numbers: x 5.2 gives floor(10.9) = 10 and x 5.25 gives floor(11.0)
    // = 11, so block 10 reaches from 4.75 up to 5.25.
    const render::Vector3f camera = services.engine.CameraPosition(render::kCamera);
    const render::Vector3f direction = services.engine.CameraDirection(render::kCamera);
    // In blocks: the block whose centre lies at half the number in scene units.
    services.mapWindow->SetCamera(
        {std::floor(2.0 * camera.x + 0.5), std::floor(2.0 * camera.z + 0.5), direction.x, direction.z});
    // Sent before the events are handled, so an area added or removed below appears on the map at
    // the next pass.
    services.mapWindow->SetMarkerAreas(MarkerRectangles(app));
    while (const auto event = services.mapWindow->TakeEvent()) HandleMapEvent(app, services, *event);
}

// True says only that the map window exists. It is also returned when no build was running or when
// the build ended with an error.
bool FinishWorldMap(AppState& app, Services& services) {
    if (!services.mapWindow) return false;
    if (app.mapBuild) ShowFinishedMap(app, services);
    return true;
}

void RedrawWorldMapChunks(AppState& app, Services& services, const std::vector<world::ChunkLocation>& chunks) {
    if (!app.worldMap || !app.worldMap->error.empty() || app.mapWorld != CurrentWorldFolder(app.prefs)) return;
    render::RedrawChunks(*app.worldMap, app.mapWorld, chunks, MapColours(app), app.streaming.Lz4LibraryName());
    // The world as the edit left it: the cache holds the redrawn map under the world's new key.
    app.mapCacheKey = render::MakeMapCacheKey(app.mapWorld, MapColours(app), app.worldMap->area);
    if (app.worldMap->notRead() == 0) render::SaveMapCache(CacheFile(app), app.mapCacheKey, *app.worldMap);
    if (services.mapWindow) ShowMap(app, services);
}

std::string MapPointerText(const world::ChunkIdMap& chunkIds, int blockX, int blockZ) {
    const std::string block = std::to_string(blockX) + "," + std::to_string(blockZ);
    const world::ChunkLocation chunk =
        world::LocateChunk(chunkIds, static_cast<float>(blockX) / 2.0f, static_cast<float>(blockZ) / 2.0f);
    if (chunk.chunkId < 0) return "Block " + block + ": no chunk";
    // Corners are in scene units and a chunk is 32 blocks wide: a corner at x 16 gives blocks 32
    // to 63.
    return "Block " + block + ": chunk " + std::to_string(chunk.chunkId) + ", corner " +
           world::ChunkKeyText(chunk.cornerX, chunk.cornerZ) + " (blocks " + std::to_string(2 * chunk.cornerX) + "," +
           std::to_string(2 * chunk.cornerZ) + " to " + std::to_string(2 * chunk.cornerX + 31) + "," +
           std::to_string(2 * chunk.cornerZ + 31) + ")";
}

}  // namespace voxmire::shell
