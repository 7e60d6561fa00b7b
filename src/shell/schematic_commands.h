#pragma once
// The editing commands of the menus and mode keys: cutting a box of the world
// into a schematic file, placing a schematic and writing it into the world,
// and undoing the last change from its backup.

#include <array>
#include <chrono>

#include "shell/app_state.h"

namespace voxmire::shell {

inline constexpr const char* kSchematicBackupsFolder = "backups";

// How long an edit waits for a world database another program holds (a deployment setting).
std::chrono::seconds BusyWaitLimit(const AppState& app);

// "Save Schematic Cube": the marker as a 3-block cube in front of the camera, in SchematicSelection.
void StartSchematicSelection(AppState& app, Services& services);

// "Load Schematic": asks for a file, places a marker of its size in front of
// the camera and loads its preview, in SchematicPlacement.
void StartSchematicPlacement(AppState& app, Services& services);

// Enter in SchematicSelection: asks for a file name and saves the box of
// `size` blocks (x, height, z) around `centre`. True when a file was written.
bool SaveSchematic(AppState& app, Services& services, render::Vector3f centre, std::array<int, 3> size);

// Ctrl+S in SchematicPlacement: writes the loaded schematic around `centre`
// into the world (after backing up every chunk it touches) and makes the
// changed chunks stream in again.
void InjectSchematicAt(AppState& app, Services& services, render::Vector3f centre);

// "Restore last change": asks, then puts back the chunks of the newest backup of the open world.
void RestoreLastChange(AppState& app, Services& services);

// ".cySch" is added unless the name already ends in exactly that (the comparison is case-sensitive).
std::filesystem::path WithSchematicExtension(const std::filesystem::path& chosen);

}  // namespace voxmire::shell
