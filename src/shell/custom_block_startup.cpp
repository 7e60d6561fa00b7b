/*
 * Takes custom blocks from the deployment settings to the drawn notices. The connection is made
 * first and kept in the program state, the import borrows it, and StartNoticeLookups then moves it
 * into the look-ups. The import must therefore run before the look-ups start, as afterwards the
 * program state no longer holds the connection. From then on, requests leave through the builder's
 * notice callback, and the frame loop collects the answers.
 */
#include "shell/custom_block_startup.h"

#include "customblocks/block_cache.h"
#include "customblocks/import.h"
#include "platform/system_paths.h"
#include "shell/startup.h"

#include <cstdio>

namespace voxmire::shell {

namespace {

// Text rather than a number because it is used as a folder name.
constexpr const char* kGameAppId = "619500";

}  // namespace

customblocks::DatabaseSettings DatabaseSettingsOf(const DeploymentSettings& settings) {
    customblocks::DatabaseSettings database;
    database.host = settings.DatabaseHost;
    database.port = settings.DatabasePort;
    database.name = settings.DatabaseName;
    database.user = settings.DatabaseUser;
    database.password = settings.DatabasePassword;
    database.libraryName = settings.DatabaseLibrary;
    return database;
}

// The folder names are appended directly, so steamAppsDir must already end with a separator; the
// result ends with one too.
std::string WorkshopBlocksFolder(const std::string& steamAppsDir, char separator) {
    const std::string sep(1, separator);
    return steamAppsDir + "workshop" + sep + "content" + sep + kGameAppId + sep;
}

std::string ModsBlocksFolder(const std::string& steamAppsDir, char separator) {
    const std::string sep(1, separator);
    return steamAppsDir + "common" + sep + "cyubeVR" + sep + "cyubeVR" + sep + "Mods" + sep + "Blocks" + sep;
}

void ConnectCustomBlockDatabase(AppState& app, Services& services) {
    services.progressWindow->SetText(kProgressText, customblocks::kConnectingText);
    std::string error;
    // The callback handles window events during the wait, so the progress window can still be
    // redrawn.
    app.customBlockDatabase = customblocks::ConnectWhileWaiting(
        DatabaseSettingsOf(app.settings), [&services] { services.window.ProcessPendingEvents(); }, error);
    // The reason goes to the error stream for whoever deploys; it never holds the password.
    if (!app.customBlockDatabase) std::fprintf(stderr, "voxmire: custom-block database: %s\n", error.c_str());
}

void ImportInstalledCustomBlocks(AppState& app, Services& services) {
    // Not named "import": formatters take that for a module import.
    customblocks::ImportServices blockImport{
        services.engine, app.customBlocks, app.customBlockDatabase.get(), {}, {}, {}, {}, {}};
    blockImport.preview.folder = world::Utf8ToPath(app.env.AppDataFolder) / "cblock_prev";
    blockImport.preview.optimiser = world::Utf8ToPath(app.settings.PngOptimiser);
    blockImport.processEvents = [&services] { services.window.ProcessPendingEvents(); };
    blockImport.setProgressText = [&services](const std::string& text) {
        services.progressWindow->SetText(kProgressText, text);
    };
    // Without a server set, no connection is the normal case: the status panel says it once, no box.
    if (app.settings.DatabaseHost.empty()) {
        app.startupNotice = customblocks::kNoDatabaseNotice;
    } else {
        blockImport.showMessage = [&services](const std::string& title, const std::string& text) {
            services.dialogs.ShowMessage(title, text);
        };
    }
    const char sep = platform::kPathSeparator;
    // The order matters: the calls below take index 0 as the workshop folder and index 1 as the
    // mods folder, each with its own share flag.
    app.customBlockFolders = {world::Utf8ToPath(WorkshopBlocksFolder(app.prefs.SteamAppsDir, sep)),
                              world::Utf8ToPath(ModsBlocksFolder(app.prefs.SteamAppsDir, sep))};
    customblocks::ImportCustomBlocks(blockImport, app.customBlockFolders[0], 0);
    customblocks::ImportCustomBlocks(blockImport, app.customBlockFolders[1], app.prefs.DoNotShareModsBlocks);
}

std::filesystem::path CustomBlockCacheFile(const AppState& app) {
    return world::Utf8ToPath(app.env.AppDataFolder) / customblocks::kBlockCacheFile;
}

void StartNoticeLookups(AppState& app) {
    // The connection is moved, not shared, so the import and the look-ups never use it at the same
    // time.
    app.noticeLookups =
        std::make_unique<customblocks::NoticeLookups>(std::move(app.customBlockDatabase), CustomBlockCacheFile(app));
}

render::CustomBlockNotice CustomBlockNoticeOf(AppState& app) {
    render::CustomBlockNotice notice;
    // The callback holds a plain pointer, so it must not be called once app.noticeLookups has been
    // replaced or destroyed. If the look-ups have not been started, request stays an empty
    // function.
    if (customblocks::NoticeLookups* lookups = app.noticeLookups.get())
        notice.request = [lookups](std::int32_t id) { lookups->Request(id); };
    return notice;
}

void ApplyNoticeAnswers(AppState& app, Services& services) {
    if (!app.noticeLookups) return;
    // An answer without info is skipped and leaves its notice as it was.
    for (customblocks::NoticeAnswer& answer : app.noticeLookups->TakeAnswers())
        if (answer.info)
            render::UpdateCustomBlockNotice(services.engine, app.customBlocks, answer.id, std::move(*answer.info));
    // Only the text is replaced here; the status panel picks it up when its facts are next
    // gathered.
    if (std::optional<std::string> lost = app.noticeLookups->TakeLostConnectionNotice()) app.startupNotice = *lost;
}

}  // namespace voxmire::shell
