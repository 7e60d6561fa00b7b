#pragma once
// The program-wide state the shell owns and hands to the subsystems by
// reference, and the platform and engine services it runs on.

#include "customblocks/database.h"
#include "customblocks/notice_lookups.h"
#include "edit/schematic_preview.h"
#include "edit/schematic_transform.h"
#include "platform/dialogs.h"
#include "platform/input.h"
#include "platform/main_window.h"
#include "platform/map_window.h"
#include "render/block_types.h"
#include "render/chunk_geometry.h"
#include "render/engine.h"
#include "render/map_cache.h"
#include "shell/deployment_settings.h"
#include "shell/preferences.h"
#include "shell/status_overlay.h"
#include "world/chunk_streaming.h"
#include "world/world_metadata.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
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
    render::Vector3f centre;               // the marker node position
    int sizeX = 0, height = 0, sizeZ = 0;  // blocks: the marker scale rounded
    int entity = 0;                        // the engine entity that shows the area
};

struct AppState {
    Environment env;
    DeploymentSettings settings;
    Preferences prefs;
    PrefsFile prefsFile;
    bool prefsUnavailable = false;  // the file could not be opened: reported once, the program ends
    bool prefsWriteFailed = false;  // a write-out failed (reported): the run ends with exit code 1
    InteractionMode interactionMode = InteractionMode::FreeView;
    world::StartPosition cameraStart;
    render::BlockTypeTable blockTypes;
    // The world folder names of the "Active World" menu, listed once at start-up.
    std::vector<std::string> worlds;
    std::string worldsMenuDir;  // the SaveDir those names are in
    std::string startupNotice;  // the status panel's line under the start-up hints
    std::vector<MarkerArea> markerAreas;
    // The schematic being placed: its file, its blocks as read, the turn and
    // mirror of the keys pressed so far, its blocks after them (empty while
    // they leave it as read: see PlacedSchematic), the scene position of its
    // block (0, 0, 0), its size in blocks (x, height, z) after them, the blocks
    // its preview shows, whether the preview must be rebuilt, and the
    // preview's static geometry (0 while there is none).
    std::filesystem::path schematicPath;
    edit::Schematic loadedSchematic;
    edit::SchematicTransform placementTransform;
    edit::Schematic turnedSchematic;
    render::Vector3f PlacementOrigin;
    std::array<int, 3> SchematicSize{};
    std::vector<edit::PreviewBlock> schematicPreview;
    bool PreviewDirty = false;
    int PlacementPreview = 0;
    // A paste keeps the world's blocks where the schematic holds air (G while
    // placing); otherwise the preview tints the blocks it would erase.
    bool keepWorldWhereAir = false;
    StatusOverlay overlay;
    // The chunks' static geometry and the builder's per-slot progress; the
    // custom blocks known on this machine (and notices for those that are not).
    render::ChunkGeometryState geometry;
    render::CustomBlockMap customBlocks;
    // The folders the start-up import read, in its order (workshop, then mods): the map's custom colours.
    std::vector<std::filesystem::path> customBlockFolders;
    // The chunk-border view as the loaders' mesher reads it (the preference, shared with the loader threads).
    std::shared_ptr<std::atomic<bool>> meshedChunkBorders = std::make_shared<std::atomic<bool>>(false);
    // The shared custom-block database; nothing when no connection was made.
    // Opened once at start-up for the import, then handed to the notice look-ups.
    std::unique_ptr<customblocks::CustomBlockDatabase> customBlockDatabase;
    // Look-ups of custom ids that are not installed, on a worker of their own.
    std::unique_ptr<customblocks::NoticeLookups> noticeLookups;
    // The world map (World > Map): its build while the workers draw it, then the
    // map itself, kept so that the chunks an edit changes are drawn again; the
    // block colours it is drawn with, made once; the world folder it shows; the
    // key its cache file is written with, and whether it came from that file.
    std::unique_ptr<render::WorldMapBuild> mapBuild;
    std::optional<render::WorldMapResult> worldMap;
    std::optional<render::BlockColours> mapColours;
    std::filesystem::path mapWorld;
    render::MapCacheKey mapCacheKey;
    bool mapFromCache = false;
    // The chunk-id map, the worker threads and what they share with the main
    // thread (the quit request, the pause, the loaded chunks, the slots).
    world::ChunkStreaming streaming;
};

// The blocks the placement preview shows: a schematic as read is not copied.
inline const edit::Schematic& PlacedSchematic(const AppState& app) {
    return app.placementTransform.identity() ? app.loadedSchematic : app.turnedSchematic;
}

// The services the main thread drives. Members are destroyed in reverse order:
// the engine first, then the windows it draws into.
struct Services {
    explicit Services(bool unattended) : dialogs(unattended), window(input) {}
    platform::InputState input;
    platform::DialogService dialogs;
    platform::MainWindow window;
    std::unique_ptr<platform::ToolWindow> progressWindow;
    std::unique_ptr<platform::MapWindow> mapWindow;
    render::Engine engine;
};

}  // namespace voxmire::shell
