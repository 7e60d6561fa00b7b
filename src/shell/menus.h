#pragma once
// The menu bar and the commands its items start.

#include "shell/app_state.h"
#include "shell/game_folders.h"

#include <string>
#include <vector>

namespace voxmire::shell {

namespace menu_item {
inline constexpr int LoadSchematic = 0;
inline constexpr int SaveSchematicCube = 1;
inline constexpr int Quit = 2;
inline constexpr int VisibleChunkborders = 10;
inline constexpr int SetPlayerposition = 11;
inline constexpr int NarrowRenderHeight = 12;
inline constexpr int Far = 13;
inline constexpr int Medium = 14;
inline constexpr int Short = 15;
inline constexpr int SurfaceVisibleFromInside = 16;
inline constexpr int ShadowsNone = 17;
inline constexpr int ShadowsSimple = 18;
inline constexpr int ShadowsAdvanced = 19;
inline constexpr int AddMarkerArea = 20;
inline constexpr int RemoveAllMarkers = 21;
inline constexpr int DeleteUnmarkedChunks = 22;
inline constexpr int DeleteMarkedChunks = 23;
inline constexpr int DoNotShareModsDirectory = 24;
inline constexpr int RestoreLastChange = 25;
inline constexpr int OpenWorldFolder = 26;
inline constexpr int PlaceAt = 27;
inline constexpr int Map = 28;
inline constexpr int CountBlocksInBox = 30;
inline constexpr int OpenQuickstart = 90;
inline constexpr int DownloadVersion = 91;
inline constexpr int KnownCustomBlocks = 92;
inline constexpr int About = 93;
inline constexpr int FirstWorld = 100;  // world i of the list is FirstWorld + i
}  // namespace menu_item

inline constexpr int kFarViewDistance = 600;
inline constexpr int kMediumViewDistance = 300;
inline constexpr int kShortViewDistance = 150;

// The one checked item of the "Shadows" and "Draw distance" sub-menus for a value.
int CheckedShadowsItem(std::int64_t shadows);
int CheckedDrawDistanceItem(std::int64_t viewDistance);

// The world folders in prefs.SaveDir; when there are none, SaveDir and
// InstaLoadDir move to the game's folders under `localAppData` (which ends in
// a separator) and those are listed instead.
// When those hold none either, the first of `protonFolders` that holds worlds
// gives SaveDir, InstaLoadDir and (when known) SteamAppsDir.
// The names are sorted as the game lists them on Windows: letter case ignored.
std::vector<std::string> FindWorlds(Preferences& prefs, const std::string& localAppData,
                                    const std::vector<GameFolders>& protonFolders = {});

// Opens the world in `folder` (the folder dialog's or --world's choice): its
// parent becomes SaveDir. False, with a message shown, when it holds no world.
bool OpenWorldFolder(AppState& app, Services& services, const std::filesystem::path& folder);

// Builds the menu bar once, with app.worlds as the "Active World" items.
// Items whose command this program does not have yet are disabled.
void BuildMenus(AppState& app, Services& services);

// "Place at…" can be chosen only while a schematic is being placed.
void FollowPlacementMenu(const AppState& app, Services& services);

// Runs the command of a chosen item and returns when it is done. An item that
// is disabled or unknown (a script can name any number) is reported on
// standard error and does nothing.
void HandleMenuCommand(AppState& app, Services& services, int item);

}  // namespace voxmire::shell
