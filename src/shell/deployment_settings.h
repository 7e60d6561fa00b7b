#pragma once
// Settings fixed when the program is deployed, read from "voxmire.settings"
// beside it: "Key = Value" lines, "#" starts a comment line. A missing file or
// key keeps the compiled-in value. Values may be secret: nothing here logs them.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dynamic_library.h"
#include "platform/system_paths.h"

namespace voxmire::shell {

inline constexpr const char* kDeploymentSettingsFile = "voxmire.settings";

// Empty addresses: the Help menu opens the help page that ships beside the program.
struct DeploymentSettings {
    std::string QuickstartAddress;
    std::string VersionAddress;
    std::string CustomBlockListAddress;
    // The shared custom-block database; no host means no database.
    std::string DatabaseHost;
    int DatabasePort = 3306;
    std::string DatabaseName;
    std::string DatabaseUser;
    std::string DatabasePassword;
    // The MariaDB client library, loaded at run time.
    std::string DatabaseLibrary = platform::DefaultMariaDbLibraryName();
    // The PNG optimiser run on each custom-block preview (pngquant's arguments).
    std::string PngOptimiser = platform::DefaultPngOptimiser();
    // How long an edit waits, in seconds, for a world database another program (the game) holds.
    int WorldBusyWaitSeconds = 60;
};

inline constexpr const char* kBundledHelpPage = "help.html";

// The configured address, or the bundled help page in the program folder
// (as a file address) at the given anchor ("#Version").
std::string WebPageAddress(const std::string& configured, const std::filesystem::path& programFolder,
                           std::string_view anchor);

// The environment variable whose value, when set, replaces DatabasePassword.
inline constexpr const char* kDatabasePasswordVariable = "VOXMIRE_DB_PASSWORD";

// Unknown keys are skipped (later settings share the file); a line without
// "=" is skipped as well.
DeploymentSettings ParseDeploymentSettings(std::string_view text);

// The file's settings, or the compiled-in ones when it cannot be read; the
// password variable, when set, overrides the file's password.
DeploymentSettings ReadDeploymentSettings(const std::filesystem::path& file);

}  // namespace voxmire::shell
