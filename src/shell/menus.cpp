/*
 * Builds the menu bar from the preferences and carries out what is chosen from it. Every command
 * arrives at HandleMenuCommand as an item number, which either changes a setting here or calls the
 * command of another module. A setting is changed in the preferences first, since the engine, the
 * streaming and the check marks are then brought in line with it, and geometry that depends on it
 * is thrown away to be built again. Worlds are changed through SwitchWorld, whether they come from
 * the list or from a folder dialog, and its steps depend on their order.
 */
#include "shell/menus.h"

#include "render/block_look.h"
#include "render/scene.h"
#include "shell/box_keys.h"
#include "shell/map_view.h"
#include "shell/messages.h"
#include "shell/block_statistics_command.h"
#include "shell/schematic_commands.h"
#include "shell/world_commands.h"
#include "shell/startup.h"

#include <algorithm>
#include <cstdio>

namespace voxmire::shell {

namespace {

namespace item = menu_item;

// Makes a group of check items behave like radio buttons: the one equal to `checked` gets the mark
// and the rest lose it.
void CheckOneOf(platform::MainWindow& window, std::initializer_list<int> items, int checked) {
    for (int i : items) window.SetItemChecked(i, i == checked);
}

// Frees every chunk's geometry so that the loaders build the chunks around the
// camera again with the current settings. Also lifts a pause set with P.
void DiscardAllChunkGeometry(AppState& app, Services& services) {
    // Claims still being read are cancelled with the rest.
    app.streaming.UnloadAll(
        [&](std::int32_t chunkId) { render::FreeChunkGeometry(app.geometry.registry, services.engine, chunkId); });
    // Comes after UnloadAll, whose callback is handed the registry for each chunk it gives up;
    // this sweep then clears all chunk geometry.
    render::FreeAllChunkGeometry(app.geometry, services.engine);
}

// Loading is paused while geometry is being freed, so that no new chunks are taken up in between.
// It is switched on again at the end even if it was paused before.
void ReloadGeometry(AppState& app, Services& services) {
    app.streaming.SetPaused(true);
    DiscardAllChunkGeometry(app, services);
    app.streaming.SetPaused(false);
}

// Reads the culling and shadow settings from the preferences, so a caller has to change those
// first.
void ApplyCullingToAllMaterials(AppState& app, Services& services) {
    render::ApplyCulling(services.engine, app.prefs.DrawBothNormals != 0, app.prefs.Shadows, app.blockTypes,
                         app.customBlocks);
}

// The preference and the engine's shadow mode are set before the reload, so the chunks that are
// built again already meet the new mode.
void SetShadows(AppState& app, Services& services, std::int64_t shadows) {
    app.prefs.Shadows = shadows;
    render::ApplyShadows(services.engine, shadows);
    ReloadGeometry(app, services);
    CheckOneOf(services.window, {item::ShadowsNone, item::ShadowsSimple, item::ShadowsAdvanced},
               CheckedShadowsItem(shadows));
}

// Needs no reload, unlike the shadows: the streaming is told the new distance and the geometry in
// place is left alone.
void SetViewDistance(AppState& app, Services& services, int viewDistance) {
    app.prefs.ViewDistance = viewDistance;
    app.streaming.SetViewDistance(viewDistance);
    CheckOneOf(services.window, {item::Far, item::Medium, item::Short}, CheckedDrawDistanceItem(viewDistance));
}

// Any value other than 0 counts as on, so a stored 5 becomes 0 and the next call makes it 1. The
// result is the new state, ready to be used for the check mark.
bool Toggle(std::int64_t& value) {
    value = value != 0 ? 0 : 1;
    return value != 0;
}

// Replaces the open world. The loader threads are stopped first, then the preferences, the
// streaming and the camera start are changed, the old geometry is freed, and only at the end is
// the new world opened. `saveDir` must end in a separator, because the name is appended to it
// directly.
void SwitchWorld(AppState& app, Services& services, const std::string& saveDir, const std::string& name) {
    // Choosing the world that is already open changes nothing, so its geometry and the camera stay
    // as they are.
    if (CurrentWorldFolder(app.prefs) == world::Utf8ToPath(saveDir + name + "/")) return;
    // This happens while the preferences still name the old world. After a failure they are left
    // unchanged and nothing of the new world is touched.
    if (!StopLoaderThreads(app, services)) {
        // The preferences could not be written: the program must end.
        app.streaming.RequestQuit();
        return;
    }
    app.prefs.SaveDir = saveDir;
    app.prefs.LastWorld = name;
    app.streaming.ForgetWorld();
    // Cleared before the new metadata is read, so that the old world's starting point cannot be
    // carried over into the new one.
    app.cameraStart = {};
    const std::filesystem::path folder = CurrentWorldFolder(app.prefs);
    // A result of 0 only brings up the message; the switch goes on all the same.
    if (ReadCurrentWorldMetadata(app) == 0.0)
        services.dialogs.ShowMessage(message::SmallWorldTitle, message::SmallWorldText);
    // The old chunks must be gone before OpenWorld, or they would stand among those of the new
    // world.
    DiscardAllChunkGeometry(app, services);
    // The order of the arguments differs between these two calls: x, z, height here and x, height,
    // z for OpenWorld.
    render::PlaceLightsAndCamera(services.engine, app.cameraStart.x, app.cameraStart.z, app.cameraStart.height);
    app.streaming.OpenWorld(folder, app.cameraStart.x, app.cameraStart.height, app.cameraStart.z);
}

void OpenHelpPage(const AppState& app, Services& services, const std::string& configured, std::string_view anchor) {
    services.dialogs.OpenWebPage(WebPageAddress(configured, app.env.ProgramFolder, anchor));
}

void ShowAbout(Services& services) {
    services.dialogs.ShowAbout(
        {message::AboutTitle, message::AboutHeading, message::AboutVersion, message::AboutCredits, message::AboutFont});
}

// Tries the folders in a fixed order and stops at the first that has worlds: the one in the
// preferences, the one under `localAppData`, then the Proton folders as given. The preferences are
// changed to match the folder that was found, so the worlds returned always belong to
// prefs.SaveDir. `localAppData` must end in a separator.
std::vector<std::string> ListWorldsOf(Preferences& prefs, const std::string& localAppData,
                                      const std::vector<GameFolders>& protonFolders) {
    std::vector<std::string> worlds;
    world::ListWorlds(worlds, world::Utf8ToPath(prefs.SaveDir));
    if (!worlds.empty()) return worlds;
    // Set before it is known whether worlds are there. When no Proton folder has any either, the
    // preferences stay on these two paths and the returned list is empty.
    prefs.SaveDir = localAppData + "cyubeVR/Saved/WorldData/";
    prefs.InstaLoadDir = localAppData + "cyubeVR/Saved/WorldData_InstaLoad/";
    world::ListWorlds(worlds, world::Utf8ToPath(prefs.SaveDir));
    for (const GameFolders& folders : protonFolders) {
        if (!worlds.empty()) break;
        world::ListWorlds(worlds, world::Utf8ToPath(folders.saveDir));
        if (worlds.empty()) continue;
        prefs.SaveDir = folders.saveDir;
        prefs.InstaLoadDir = folders.instaLoadDir;
        // A folder without a known Steam library leaves the earlier SteamAppsDir in place rather
        // than emptying it.
        if (!folders.steamAppsDir.empty()) prefs.SteamAppsDir = folders.steamAppsDir;
    }
    return worlds;
}

}  // namespace

// Values other than 1 and 2 are shown as "None", so the group has one check mark whatever number
// the preferences hold.
int CheckedShadowsItem(std::int64_t shadows) {
    if (shadows == 1) return item::ShadowsSimple;
    if (shadows == 2) return item::ShadowsAdvanced;
    return item::ShadowsNone;
}

// A distance that matches none of the three settings, such as one edited by hand, is shown as
// "Medium". The preference itself is not changed.
int CheckedDrawDistanceItem(std::int64_t viewDistance) {
    if (viewDistance == kFarViewDistance) return item::Far;
    if (viewDistance == kShortViewDistance) return item::Short;
    return item::Medium;
}

// Besides returning the list it may rewrite the save folders in `prefs`, so it has to run before
// anything that reads them, BuildMenus included.
std::vector<std::string> FindWorlds(Preferences& prefs, const std::string& localAppData,
                                    const std::vector<GameFolders>& protonFolders) {
    return ListWorldsOf(prefs, localAppData, protonFolders);
}

// True means that the folder is a world folder, not that a switch took place: it is also returned
// when that world was already open or when SwitchWorld had to ask for the end of the program.
bool OpenWorldFolder(AppState& app, Services& services, const std::filesystem::path& folder) {
    const WorldFolderChoice choice = ChooseWorldFolder(folder);
    if (!choice.usable) {
        services.dialogs.ShowMessage(message::NotAWorldTitle, message::NotAWorldText + world::PathToUtf8(folder));
        return false;
    }
    SwitchWorld(app, services, choice.saveDir, choice.name);
    return true;
}

// Needs the preferences and app.worlds to be filled in already, since the check marks and the list
// of worlds are taken from them once, here. Later changes reach the menu through HandleMenuCommand
// and FollowPlacementMenu.
void BuildMenus(AppState& app, Services& services) {
    auto& w = services.window;
    const Preferences& p = app.prefs;
    // Remembers the folder that the listed names belong to. Opening a world elsewhere changes
    // SaveDir but not the list, so a later choice from the list must be joined with this folder.
    app.worldsMenuDir = p.SaveDir;

    // A parent of -1 puts the menu on the bar itself; the number returned is the parent for its
    // entries.
    const int file = w.AddMenu(-1, "File");
    w.AddItem(file, item::LoadSchematic, "Load Schematic");
    w.AddItem(file, item::PlaceAt, "Place at\u2026");
    // Starts out disabled because no schematic is being placed yet; FollowPlacementMenu enables it
    // when that changes.
    w.SetItemEnabled(item::PlaceAt, false);
    w.AddItem(file, item::SaveSchematicCube, "Save Schematic Cube");
    w.AddItem(file, item::CountBlocksInBox, "Count blocks in the box");
    w.AddItem(file, item::RestoreLastChange, "Restore last change");
    const int deletion = w.AddMenu(file, "Chunk deletion");
    w.AddItem(deletion, item::AddMarkerArea, "Add a marker area");
    w.AddItem(deletion, item::RemoveAllMarkers, "Remove all markers");
    w.AddItem(deletion, item::DeleteUnmarkedChunks, "Delete ALL UNmarked chunks");
    w.AddItem(deletion, item::DeleteMarkedChunks, "Delete ALL marked chunks");
    w.AddItem(file, item::DoNotShareModsDirectory,
              "Do not share information about my mods directoy (Only sync workshop blocks).", true,
              p.DoNotShareModsBlocks != 0);
    w.AddItem(file, item::Quit, "Quit");

    const int worldMenu = w.AddMenu(-1, "World");
    const int active = w.AddMenu(worldMenu, "Active World");
    // A world's item number is FirstWorld plus its index, and HandleMenuCommand subtracts it
    // again. The order of app.worlds must therefore stay as it is while this menu exists.
    for (std::size_t i = 0; i < app.worlds.size(); ++i)
        w.AddItem(active, item::FirstWorld + static_cast<int>(i), app.worlds[i]);
    w.AddItem(worldMenu, item::OpenWorldFolder, "Open world folder\u2026");
    w.AddItem(worldMenu, item::SetPlayerposition, "Set Playerposition");
    w.AddItem(worldMenu, item::Map, "Map");

    const int visuals = w.AddMenu(-1, "Visuals");
    w.AddItem(visuals, item::VisibleChunkborders, "Visible Chunkborders", true, p.VisibleChunkBorders != 0);
    w.AddItem(visuals, item::NarrowRenderHeight, "Narrow Render Height", true, p.NarrowRenderHeight != 0);
    const int shadows = w.AddMenu(visuals, "Shadows");
    const int shadowsChecked = CheckedShadowsItem(p.Shadows);
    for (auto [number, text] : {std::pair{item::ShadowsNone, "None"}, std::pair{item::ShadowsSimple, "Simple"},
                                std::pair{item::ShadowsAdvanced, "Advanced"}})
        w.AddItem(shadows, number, text, true, number == shadowsChecked);
    w.AddItem(visuals, item::SurfaceVisibleFromInside, "Make world Surface visible from inside blocks", true,
              p.DrawBothNormals != 0);
    const int distance = w.AddMenu(visuals, "Draw distance");
    const int distanceChecked = CheckedDrawDistanceItem(p.ViewDistance);
    for (auto [number, text] :
         {std::pair{item::Far, "Far"}, std::pair{item::Medium, "Medium"}, std::pair{item::Short, "Short"}})
        w.AddItem(distance, number, text, true, number == distanceChecked);

    const int help = w.AddMenu(-1, "Help");
    w.AddItem(help, item::OpenQuickstart, "Open Quickstart (website)");
    w.AddItem(help, item::DownloadVersion, "Download most recent Version");
    w.AddItem(help, item::KnownCustomBlocks, "View all currently known custom blocks");
    w.AddItem(help, item::About, "About");
}

// Compares before it sets, so that repeated calls touch the window only when a placement begins or
// ends.
void FollowPlacementMenu(const AppState& app, Services& services) {
    const bool placing = app.interactionMode == InteractionMode::SchematicPlacement;
    if (services.window.isItemEnabled(item::PlaceAt) != placing) services.window.SetItemEnabled(item::PlaceAt, placing);
}

// Carries out one item number. The number is checked against the window first, so one that does
// not exist or is disabled at the moment is reported on stderr and has no other effect.
void HandleMenuCommand(AppState& app, Services& services, int chosen) {
    auto& w = services.window;
    if (!w.hasItem(chosen) || !w.isItemEnabled(chosen)) {
        std::fprintf(stderr, "voxmire: menu item %d cannot be chosen\n", chosen);
        return;
    }
    Preferences& p = app.prefs;
    switch (chosen) {
        case item::Quit: app.streaming.RequestQuit(); break;
        case item::LoadSchematic: StartSchematicPlacement(app, services); break;
        case item::PlaceAt: AskPlacementCorner(app, services); break;
        case item::SaveSchematicCube: StartSchematicSelection(app, services); break;
        case item::CountBlocksInBox: ShowBoxStatistics(app, services); break;
        case item::RestoreLastChange: RestoreLastChange(app, services); break;
        case item::AddMarkerArea: StartMarkerArea(app, services); break;
        case item::RemoveAllMarkers: RemoveAllMarkerAreas(app, services); break;
        case item::DeleteUnmarkedChunks: DeleteUnmarkedChunks(app, services); break;
        case item::DeleteMarkedChunks: DeleteMarkedChunks(app, services); break;
        case item::SetPlayerposition: SetPlayerPosition(app, services); break;
        case item::VisibleChunkborders:
            w.SetItemChecked(chosen, Toggle(p.VisibleChunkBorders));
            // The stored flag has to change before the reload, because the chunks are meshed again
            // with or without borders according to it.
            app.meshedChunkBorders->store(p.VisibleChunkBorders != 0);
            ReloadGeometry(app, services);
            break;
        // Only the streaming is told; no geometry is thrown away here.
        case item::NarrowRenderHeight:
            w.SetItemChecked(chosen, Toggle(p.NarrowRenderHeight));
            app.streaming.SetNarrowRenderHeight(p.NarrowRenderHeight != 0);
            break;
        case item::Far: SetViewDistance(app, services, kFarViewDistance); break;
        case item::Medium: SetViewDistance(app, services, kMediumViewDistance); break;
        case item::Short: SetViewDistance(app, services, kShortViewDistance); break;
        case item::SurfaceVisibleFromInside:
            // The preference is switched before the culling is applied, since
            // ApplyCullingToAllMaterials reads it from there. With shadows on, the chunk geometry
            // is built again as well.
            Toggle(p.DrawBothNormals);
            ApplyCullingToAllMaterials(app, services);
            w.SetItemChecked(chosen, p.DrawBothNormals != 0);
            if (p.Shadows != 0) ReloadGeometry(app, services);
            break;
        case item::ShadowsNone: SetShadows(app, services, 0); break;
        case item::ShadowsSimple: SetShadows(app, services, 1); break;
        case item::ShadowsAdvanced: SetShadows(app, services, 2); break;
        // Takes effect through the preference alone; nothing in the scene depends on it here.
        case item::DoNotShareModsDirectory: w.SetItemChecked(chosen, Toggle(p.DoNotShareModsBlocks)); break;
        case item::OpenQuickstart: OpenHelpPage(app, services, app.settings.QuickstartAddress, ""); break;
        case item::DownloadVersion: OpenHelpPage(app, services, app.settings.VersionAddress, "#Version"); break;
        case item::KnownCustomBlocks:
            OpenHelpPage(app, services, app.settings.CustomBlockListAddress, "#CustomBlocks");
            break;
        case item::About: ShowAbout(services); break;
        case item::Map: OpenWorldMap(app, services); break;
        case item::OpenWorldFolder:
            // A cancelled dialog gives no folder and changes nothing. A folder that is not a world
            // is reported by OpenWorldFolder itself, so its result is not needed here.
            if (const auto folder = services.dialogs.OpenFolder("Open world folder", world::Utf8ToPath(p.SaveDir)))
                OpenWorldFolder(app, services, *folder);
            break;
        default:
            // What is left over can only be a world. With three worlds, FirstWorld to FirstWorld +
            // 2 are accepted and give indexes 0 to 2; a number beyond that is ignored instead of
            // reading past the list.
            if (chosen >= item::FirstWorld && chosen - item::FirstWorld < static_cast<int>(app.worlds.size()))
                SwitchWorld(app, services, app.worldsMenuDir,
                            app.worlds[static_cast<std::size_t>(chosen - item::FirstWorld)]);
            break;
    }
}

}  // namespace voxmire::shell
