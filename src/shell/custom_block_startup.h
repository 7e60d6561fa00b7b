#pragma once
// The start-up steps of the custom blocks: connecting to the shared database
// while the progress window stays alive, importing the blocks of the
// workshop and mods folders, and the look-up the chunk geometry builder uses
// for custom blocks that are not installed.

#include "customblocks/database.h"
#include "render/chunk_geometry.h"
#include "shell/app_state.h"

#include <string>
#include <vector>

namespace voxmire::shell {

// The connection facts of the deployment settings.
customblocks::DatabaseSettings DatabaseSettingsOf(const DeploymentSettings& settings);

// SteamAppsDir + "workshop/content/619500/" and + "common/cyubeVR/cyubeVR/Mods/Blocks/".
std::string WorkshopBlocksFolder(const std::string& steamAppsDir, char separator);
std::string ModsBlocksFolder(const std::string& steamAppsDir, char separator);

// Connects on its own thread, the progress window saying so meanwhile, and
// keeps the connection in the program state (nothing when none was made).
void ConnectCustomBlockDatabase(AppState& app, Services& services);

// Imports the workshop folder (share flag 0), then the mods folder (share
// flag from the preferences).
void ImportInstalledCustomBlocks(AppState& app, Services& services);

// The local copy of the rows fetched from the database, under the program's data folder.
std::filesystem::path CustomBlockCacheFile(const AppState& app);

// Starts the look-ups of ids that are not installed, handing them the
// database connection (the start-up import is done with it by then).
void StartNoticeLookups(AppState& app);

// The builder's look-up for ids that are not installed: a request to the
// notice look-ups, answered later through ApplyNoticeAnswers.
render::CustomBlockNotice CustomBlockNoticeOf(AppState& app);

// Draws the answers that arrived into their notices, and puts the
// lost-connection notice in the status panel the one time it comes.
void ApplyNoticeAnswers(AppState& app, Services& services);

}  // namespace voxmire::shell
