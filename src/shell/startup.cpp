#include "shell/startup.h"

#include "platform/system_paths.h"
#include "render/block_look.h"
#include "render/scene.h"
#include "world/loader_slots.h"
#include "world/unloader.h"
#include "shell/custom_block_startup.h"
#include "shell/frame_loop.h"
#include "shell/menus.h"
#include "shell/messages.h"
#include "shell/steam_discovery.h"

#include <cstdio>
#include <system_error>

namespace voxmire::shell {

namespace {

namespace fs = std::filesystem;

constexpr char kSep = platform::kPathSeparator;

// The program folders under the local application-data folder; a folder that
// cannot be made is left out silently, as the rest of the program copes.
void CreateProgramFolders(const std::string& localAppData) {
    const fs::path base = fs::path(localAppData) / "Voxmire";
    for (const fs::path& folder : {base, base / "cblock_prev", base / "block_prev", base / "save"}) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) fs::create_directory(folder, ec);
    }
}

}  // namespace

std::filesystem::path CurrentWorldFolder(const Preferences& prefs) {
    return world::Utf8ToPath(prefs.SaveDir + prefs.LastWorld + "/");
}

std::unique_ptr<platform::ToolWindow> ShowProgressWindow(platform::MainWindow& window) {
    auto progress = std::make_unique<platform::ToolWindow>(window, message::ProgressTitle, 500, 200);
    progress->AddProgressBar(kProgressBarMain, 10, 10, 480, 20);
    progress->AddProgressBar(kProgressBarSecond, 10, 50, 480, 20);
    progress->SetBarValue(kProgressBarSecond, -1);
    progress->AddText(kProgressText, 10, 100, 480, 90, message::ProgressText);
    progress->CentreOverOwner(0, 260);
    progress->Show();
    return progress;
}

std::optional<int> RunStartup(AppState& app, Services& services) {
    app.env.ProgramFolder = fs::current_path();
    app.settings = ReadDeploymentSettings(app.env.ProgramFolder / kDeploymentSettingsFile);
    app.streaming.QuitRequested = 0;
    app.streaming.ChunkLoadingPaused = 0;
    app.interactionMode = InteractionMode::FreeView;

    if (!services.engine.Start()) {
        services.dialogs.ShowMessage(message::EngineTitle, message::EngineText);
        return 1;
    }

    const std::string localAppData = platform::LocalAppDataPath();
    app.env.AppDataFolder = localAppData + "Voxmire";
    CreateProgramFolders(localAppData);

    const fs::path prefsPath = PrefsFilePath(app.env.ProgramFolder);
    CreatePrefsFileIfMissing(prefsPath);

    app.prefs.SteamAppsDir = DiscoverSteamAppsDir(platform::ReadRegistryString, kSep);

    const PreferenceDefaults defaults =
        MakePreferenceDefaults(localAppData, kSep, platform::DefaultSteamAppsDir());
    if (!LoadPreferences(app.prefsFile, prefsPath, defaults, app.prefs)) {
        services.dialogs.ShowMessage(message::PrefsTitle, message::PrefsText);
        return 1;
    }

    if (!services.engine.AddResourceFolder(app.env.ProgramFolder / "Textures")) {
        services.dialogs.ShowMessage(message::ResourcesTitle, message::ResourcesText);
        return 1;
    }

    if (world::ReadWorldMetadata(CurrentWorldFolder(app.prefs), app.chunkIds, app.cameraStart) == 0.0)
        services.dialogs.ShowMessage(message::NoWorldTitle, message::NoWorldText);

    services.window.Open("Voxmire", 500, 500);
    services.progressWindow = ShowProgressWindow(services.window);

    app.prefs.NarrowRenderHeight = 0;
    app.worlds = FindWorlds(app.prefs, localAppData);
    BuildMenus(app, services);

    if (!services.engine.OpenScreen(services.window.viewNativeId(), services.window.viewWidth(),
                                    services.window.viewHeight())) {
        services.dialogs.ShowMessage(message::EngineTitle, message::EngineText);
        return 1;
    }
    auto& engine = services.engine;
    render::SetUpSceneFirstStage(engine, app.prefs.Shadows);
    render::LoadBlockDefinitions(app.env.ProgramFolder / "demo.xml",
                                 render::EngineBlockLookOps(engine,
                                                            [&services](const std::string& title, const std::string& text) {
                                                                services.dialogs.ShowMessage(title, text);
                                                            }),
                                 app.blockTypes);

    // The loaders decide visibility by the kinds the definitions gave.
    app.streaming.renderClasses = app.blockTypes.classes;
    app.streaming.worldFolder = CurrentWorldFolder(app.prefs);
    app.streaming.ViewDistance = app.prefs.ViewDistance;
    app.streaming.NarrowRenderHeight = static_cast<int>(app.prefs.NarrowRenderHeight);
    // The loaders start around the player, where the camera will stand once
    // start-up is done, rather than around the preview pose it has meanwhile.
    world::PublishCamera(app.streaming.camera, app.cameraStart.x, app.cameraStart.height, app.cameraStart.z);
    world::StartUnloaderThread(app.streaming);
    world::StartLoaderThreads(app.streaming, app.chunkIds);

    CreateStatusOverlay(app.overlay);

    render::CreatePlaceholderTextures(engine);
    render::CreateMarkerMaterials(engine);
    render::BuildTemplates(engine, app.blockTypes);
    render::SetUpSceneSecondStage(engine, services.window.viewHeight());

    ConnectCustomBlockDatabase(app, services);
    ImportInstalledCustomBlocks(app, services);
    services.progressWindow->Hide();

    render::SetUpSceneThirdStage(engine, app.cameraStart.x, app.cameraStart.z, app.cameraStart.height);
    {
        std::lock_guard lock(app.streaming.loaded.lock);
        app.streaming.loaded.PendingUnloadChunk = -1;
    }
    services.input.discardMotion();
    services.window.CaptureMouse(false);
    RefreshStatusOverlay(app, services, kStartupHintsMode);
    render::ApplyCulling(engine, app.prefs.DrawBothNormals != 0, app.prefs.Shadows, app.blockTypes,
                         CustomBlockMaterials(app.customBlocks));
    return std::nullopt;
}

bool SavePreferencesOrReport(AppState& app, Services& services) {
    if (SavePreferences(app.prefsFile, PrefsFilePath(app.env.ProgramFolder), app.prefs)) return true;
    services.dialogs.ShowMessage(message::PrefsTitle, message::PrefsText);
    return false;
}

bool StopLoaderThreads(AppState& app, Services& services) {
    if (!SavePreferencesOrReport(app, services)) return false;
    const std::vector<int> stillRunning = world::StopLoaderThreads(app.streaming);
    // A loader past the limit keeps its own stop request and ends at its next check.
    for (int slot : stillRunning) std::fprintf(stderr, "voxmire: loader %d did not stop in time\n", slot);
    return true;
}

int RunShutdown(AppState& app, Services& services) {
    if (!SavePreferencesOrReport(app, services)) return 1;
    if (!StopLoaderThreads(app, services)) return 1;
    world::EndAllWorkers(app.streaming);
    services.engine.Shutdown();
    services.progressWindow.reset();
    services.window.Close();
    ClosePrefsFile(app.prefsFile);
    return 0;
}

}  // namespace voxmire::shell
