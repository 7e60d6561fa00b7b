#pragma once
// The program-wide state the shell owns and hands to the subsystems by
// reference, and the platform and engine services it runs on.

#include "platform/dialogs.h"
#include "platform/input.h"
#include "platform/main_window.h"
#include "render/engine.h"
#include "shell/preferences.h"
#include "world/chunk_addressing.h"
#include "world/world_metadata.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace voxmire::shell {

enum class InteractionMode { FreeView = 0, SchematicSelection = 1, SchematicPlacement = 2, MarkerAreaPlacement = 3 };

struct Environment {
    std::filesystem::path ProgramFolder;  // the current directory: every relative path resolves here
    std::string AppDataFolder;            // the local application-data folder + "Voxmire"
};

struct AppState {
    Environment env;
    Preferences prefs;
    PrefsFile prefsFile;
    InteractionMode interactionMode = InteractionMode::FreeView;
    // Its lock is the chunk-map lock: also taken around the loader-slot hand-over
    // and setting QuitRequested.
    world::ChunkIdMap chunkIds;
    world::StartPosition cameraStart;
    std::atomic<int> QuitRequested{0};
    std::atomic<int> ChunkLoadingPaused{0};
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
