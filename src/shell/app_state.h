#pragma once
// The program-wide state the shell owns and hands to the subsystems by
// reference, and the platform and engine services it runs on.

#include "customblocks/database.h"
#include "platform/dialogs.h"
#include "platform/input.h"
#include "platform/main_window.h"
#include "render/block_types.h"
#include "render/chunk_geometry.h"
#include "render/engine.h"
#include "shell/deployment_settings.h"
#include "shell/preferences.h"
#include "shell/status_overlay.h"
#include "world/chunk_addressing.h"
#include "world/streaming_state.h"
#include "world/world_metadata.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace voxmire::shell {

enum class InteractionMode { FreeView = 0, SchematicSelection = 1, SchematicPlacement = 2, MarkerAreaPlacement = 3 };

struct Environment {
    std::filesystem::path ProgramFolder;  // the current directory: every relative path resolves here
    std::string AppDataFolder;            // the local application-data folder + "Voxmire"
};

// One confirmed chunk area, as chunk deletion reads it.
struct MarkerArea {
    render::Vector3f centre;      // the marker node position
    int sizeX = 0, height = 0, sizeZ = 0;  // blocks: the marker scale rounded
    int entity = 0;               // the engine entity that shows the area
};

// The editing commands the frame loop's mode keys call; empty until the
// editing subsystem provides them.
struct EditCommands {
    // Saves the cuboid at `centre` of `size` blocks (x, height, z); true when a file was written.
    std::function<bool(render::Vector3f centre, std::array<int, 3> size)> saveSchematic;
    // Writes the loaded schematic, centred at `centre`, into the world.
    std::function<void(render::Vector3f centre)> injectSchematic;
};

struct AppState {
    Environment env;
    DeploymentSettings settings;
    Preferences prefs;
    PrefsFile prefsFile;
    InteractionMode interactionMode = InteractionMode::FreeView;
    // Its lock is the chunk-map lock: also taken around the loader-slot hand-over
    // and setting QuitRequested.
    world::ChunkIdMap chunkIds;
    world::StartPosition cameraStart;
    render::BlockTypeTable blockTypes;
    // The world folder names of the "Active World" menu, listed once at start-up.
    std::vector<std::string> worlds;
    std::vector<MarkerArea> markerAreas;
    // The schematic being placed: the scene position of its block (0, 0, 0),
    // its size in blocks (x, height, z), and whether the preview must be rebuilt.
    render::Vector3f PlacementOrigin;
    std::array<int, 3> SchematicSize{};
    bool PreviewDirty = false;
    EditCommands edits;
    StatusOverlay overlay;
    // The chunks' static geometry and the builder's per-slot progress; the
    // custom blocks known on this machine (and notices for those that are not).
    render::ChunkGeometryState geometry;
    render::CustomBlockMap customBlocks;
    // The shared custom-block database; nothing when no connection was made.
    // Opened once at start-up, used on the main thread only.
    std::unique_ptr<customblocks::CustomBlockDatabase> customBlockDatabase;
    // The worker threads and what they share with the main thread (QuitRequested,
    // ChunkLoadingPaused, the loaded chunks, the slots). Declared after chunkIds:
    // its threads end before the map they read goes.
    world::StreamingState streaming;
};

// The services the main thread drives. Members are destroyed in reverse order:
// the engine first, then the windows it draws into.
struct Services {
    explicit Services(bool unattended) : dialogs(unattended), window(input) {}
    platform::InputState input;
    platform::DialogService dialogs;
    platform::MainWindow window;
    std::unique_ptr<platform::ToolWindow> progressWindow;
    render::Engine engine;
};

}  // namespace voxmire::shell
