#include "shell/startup.h"

#include "platform/system_paths.h"
#include "render/block_look.h"
#include "render/chunk_mesh_builder.h"
#include "render/scene.h"
#include "shell/chunk_meshing.h"
#include "shell/custom_block_startup.h"
#include "shell/frame_loop.h"
#include "shell/menus.h"
#include "shell/game_folders.h"
#include "shell/messages.h"
#include "shell/steam_discovery.h"

#include <cstdio>
#include <system_error>

namespace voxmire::shell {

namespace {

namespace fs = std::filesystem;

constexpr char kSep = platform::kPathSeparator;
constexpr int kMaxAnisotropy = 4;

// The program folders under the local application-data folder; a folder that
// cannot be made is left out silently, as the rest of the program copes.
void CreateProgramFolders(const std::string& localAppData) {
    const fs::path base = world::Utf8ToPath(localAppData) / "Voxmire";
    for (const fs::path& folder : {base, base / "cblock_prev", base / "block_prev", base / "save"}) {
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) fs::create_directory(folder, ec);
    }
}

// ViewDistance values past what the streaming can hold are clamped, with a line saying so.
void ClampViewDistance(Preferences& prefs) {
    const std::int64_t working = world::WorkingViewDistance(prefs.ViewDistance);
    if (working == prefs.ViewDistance) return;
    std::fprintf(stderr, "voxmire: ViewDistance %lld is more than chunk streaming can hold; using %lld\n",
                 static_cast<long long>(prefs.ViewDistance), static_cast<long long>(working));
    prefs.ViewDistance = working;
}

void ReportPrefsWriteError(AppState& app, Services& services) {
    if (app.prefsFile.writeError.empty()) return;
    std::fprintf(stderr, "voxmire: the preferences could not be saved: %s\n", app.prefsFile.writeError.c_str());
    services.dialogs.ShowMessage(message::PrefsTitle, message::PrefsNotSavedText + app.prefsFile.writeError);
    app.prefsFile.writeError.clear();
    app.prefsWriteFailed = true;
}

// A first start (no current world, or one that is gone) with a single world
// found opens it: there is nothing to choose from the list.
void OpenTheOnlyWorldOnAFirstStart(AppState& app) {
    std::error_code ec;
    if (app.worlds.size() != 1 || (!app.prefs.LastWorld.empty() && fs::is_directory(CurrentWorldFolder(app.prefs), ec)))
        return;
    app.prefs.LastWorld = app.worlds.front();
}

}  // namespace

double ReadCurrentWorldMetadata(AppState& app) {
    std::vector<std::string> notes;
    const double worthLoading =
        world::ReadWorldMetadata(CurrentWorldFolder(app.prefs), app.streaming.ChunkIds(), app.cameraStart, &notes);
    for (const std::string& note : notes) std::fprintf(stderr, "voxmire: %s\n", note.c_str());
    return worthLoading;
}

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

// The Steam install's libraries with a Proton prefix of the game that holds worlds.
std::vector<GameFolders> FindProtonGameFolders() {
    const std::string steamRoot = platform::ReadRegistryString(
        platform::RegistryRoot::LocalMachine, std::string(kSteamKey), std::string(kSteamInstallPathValue));
    if (IsRegistryError(steamRoot)) return {};
    return ProtonGameFolders(world::Utf8ToPath(steamRoot));
}

// A prefs.ini this start made and that is still empty goes again when the
// program cannot start, so that a start from the wrong folder leaves nothing behind.
void RemoveEmptyPrefsFile(const fs::path& prefsPath, bool createdHere) {
    std::error_code ec;
    if (createdHere && fs::is_regular_file(prefsPath, ec) && fs::file_size(prefsPath, ec) == 0)
        fs::remove(prefsPath, ec);
}

// The world named on the command line becomes the current world; a folder
// without one is named as the world menu names it.
bool TakeWorldFolder(AppState& app, Services& services, const fs::path& folder) {
    const WorldFolderChoice choice = ChooseWorldFolder(folder);
    if (!choice.usable) {
        services.dialogs.ShowMessage(message::NotAWorldTitle, message::NotAWorldText + world::PathToUtf8(folder));
        return false;
    }
    app.prefs.SaveDir = choice.saveDir;
    app.prefs.LastWorld = choice.name;
    return true;
}

std::optional<int> RunStartup(AppState& app, Services& services, const std::optional<fs::path>& worldFolder) {
    app.env.ProgramFolder = fs::current_path();
    app.settings = ReadDeploymentSettings(app.env.ProgramFolder / kDeploymentSettingsFile);
    app.streaming.ClearQuit();
    app.streaming.SetPaused(false);
    app.interactionMode = InteractionMode::FreeView;

    if (!services.engine.Start()) {
        services.dialogs.ShowMessage(message::EngineTitle, message::EngineText);
        return 1;
    }

    const std::string localAppData = platform::LocalAppDataPath();
    app.env.AppDataFolder = localAppData + "Voxmire";
    CreateProgramFolders(localAppData);

    const fs::path prefsPath = PrefsFilePath(app.env.ProgramFolder);
    std::error_code ec;
    const bool prefsCreatedHere = !fs::exists(prefsPath, ec);
    CreatePrefsFileIfMissing(prefsPath);

    app.prefs.SteamAppsDir = DiscoverSteamAppsDir(platform::ReadRegistryString, kSep);

    const PreferenceDefaults defaults = MakePreferenceDefaults(localAppData, kSep, platform::DefaultSteamAppsDir());
    if (!LoadPreferences(app.prefsFile, prefsPath, defaults, app.prefs)) {
        services.dialogs.ShowMessage(message::PrefsTitle, message::PrefsText);
        return 1;
    }
    ClampViewDistance(app.prefs);

    // Folders joined with names need their separator, whoever wrote the file.
    app.prefs.SaveDir = WithTrailingSlash(app.prefs.SaveDir);
    app.prefs.InstaLoadDir = WithTrailingSlash(app.prefs.InstaLoadDir);
    if (worldFolder && !TakeWorldFolder(app, services, *worldFolder)) {
        app.prefsFile = {};  // a mistyped path must not cost the user their worlds folder
        RemoveEmptyPrefsFile(prefsPath, prefsCreatedHere);
        return 1;
    }

    const fs::path textures = app.env.ProgramFolder / "Textures";
    if (!services.engine.AddResourceFolder(textures)) {
        app.prefsFile = {};  // the program did not run: nothing of its settings is written
        RemoveEmptyPrefsFile(prefsPath, prefsCreatedHere);
        services.dialogs.ShowMessage(message::ResourcesTitle, std::string(message::ResourcesText) +
                                                                  message::ResourcesWhere +
                                                                  world::PathToUtf8(textures) + message::ResourcesHint);
        return 1;
    }

    // The worlds folder is settled before the current world is read: when SaveDir
    // holds no world, the game's own folders (also under Proton) give it.
    app.worlds = FindWorlds(app.prefs, localAppData, FindProtonGameFolders());
    OpenTheOnlyWorldOnAFirstStart(app);

    if (ReadCurrentWorldMetadata(app) == 0.0) services.dialogs.ShowMessage(message::NoWorldTitle, message::NoWorldText);

    // Before the window opens: no multisampling, and every block material
    // filtered anisotropically (at most 4) with mipmaps.
    services.engine.SetAntiAliasing(0);
    services.engine.SetAnisotropicFiltering(kMaxAnisotropy);
    services.window.Open("Voxmire", 500, 500);
    services.progressWindow = ShowProgressWindow(services.window);

    app.prefs.NarrowRenderHeight = 0;
    BuildMenus(app, services);

    if (!services.engine.OpenScreen(services.window.viewNativeId(), services.window.viewWidth(),
                                    services.window.viewHeight())) {
        app.prefsFile = {};
        RemoveEmptyPrefsFile(prefsPath, prefsCreatedHere);
        services.dialogs.ShowMessage(message::EngineTitle, std::string(message::EngineText) + message::NoOpenGlHint);
        return 1;
    }
    auto& engine = services.engine;
    render::SetUpSceneFirstStage(engine, app.prefs.Shadows);
    render::LoadBlockDefinitions(
        app.env.ProgramFolder / "demo.xml",
        render::EngineBlockLookOps(engine,
                                   [&services](const std::string& title, const std::string& text) {
                                       services.dialogs.ShowMessage(title, text);
                                   }),
        app.blockTypes);

    // The loaders decide visibility by the kinds the definitions gave.
    app.streaming.SetRenderClasses(app.blockTypes.classes);
    app.streaming.SetSealingClasses(render::SealingClasses(app.blockTypes, engine));
    app.meshedChunkBorders->store(app.prefs.VisibleChunkBorders != 0);
    app.streaming.SetMeshFinisher(ChunkMeshFinisher(app.blockTypes.classes, app.meshedChunkBorders));
    app.streaming.SetViewDistance(app.prefs.ViewDistance);
    app.streaming.SetNarrowRenderHeight(app.prefs.NarrowRenderHeight != 0);
    // The loaders start around the player, where the camera will stand once
    // start-up is done, rather than around the preview pose it has meanwhile.
    app.streaming.OpenWorld(CurrentWorldFolder(app.prefs), app.cameraStart.x, app.cameraStart.height,
                            app.cameraStart.z);

    CreateStatusOverlay(app.overlay);

    render::CreatePlaceholderTextures(engine);
    render::CreateMarkerMaterials(engine);
    render::BuildTemplates(engine, app.blockTypes);
    render::SetUpSceneSecondStage(engine, services.window.viewHeight());

    ConnectCustomBlockDatabase(app, services);
    ImportInstalledCustomBlocks(app, services);
    StartNoticeLookups(app);
    services.progressWindow->Hide();

    render::SetUpSceneThirdStage(engine, app.cameraStart.x, app.cameraStart.z, app.cameraStart.height);
    services.input.discardMotion();
    services.window.CaptureMouse(false);
    RefreshStatusOverlay(app, services, kStartupHintsMode);
    render::ApplyCulling(engine, app.prefs.DrawBothNormals != 0, app.prefs.Shadows, app.blockTypes, app.customBlocks);
    return std::nullopt;
}

bool SavePreferencesOrReport(AppState& app, Services& services) {
    if (app.prefsUnavailable) return false;
    const bool opened = SavePreferences(app.prefsFile, PrefsFilePath(app.env.ProgramFolder), app.prefs);
    ReportPrefsWriteError(app, services);
    if (opened) return true;
    app.prefsUnavailable = true;
    services.dialogs.ShowMessage(message::PrefsTitle, message::PrefsText);
    return false;
}

bool StopLoaderThreads(AppState& app, Services& services) {
    if (!SavePreferencesOrReport(app, services)) return false;
    const std::vector<int> stillRunning = app.streaming.StopLoaders();
    // A loader past the limit keeps its own stop request and ends at its next check.
    for (int slot : stillRunning) std::fprintf(stderr, "voxmire: loader %d did not stop in time\n", slot);
    return true;
}

int RunShutdown(AppState& app, Services& services) {
    if (!SavePreferencesOrReport(app, services)) return 1;
    if (!StopLoaderThreads(app, services)) return 1;
    app.streaming.EndAllWorkers();
    app.mapBuild.reset();
    services.engine.Shutdown();
    services.progressWindow.reset();
    services.mapWindow.reset();
    services.window.Close();
    ClosePrefsFile(app.prefsFile);
    ReportPrefsWriteError(app, services);
    return app.prefsWriteFailed ? 1 : 0;
}

}  // namespace voxmire::shell
