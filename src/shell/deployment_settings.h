#pragma once
// Settings fixed when the program is deployed, read from "voxmire.settings"
// beside it: "Key = Value" lines, "#" starts a comment line. A missing file or
// key keeps the compiled-in value. Values may be secret: nothing here logs them.

#include <filesystem>
#include <string>
#include <string_view>

namespace voxmire::shell {

inline constexpr const char* kDeploymentSettingsFile = "voxmire.settings";

// Empty addresses: the Help menu opens the help page that ships beside the program.
struct DeploymentSettings {
    std::string QuickstartAddress;
    std::string VersionAddress;
    std::string CustomBlockListAddress;
};

inline constexpr const char* kBundledHelpPage = "help.html";

// The configured address, or the bundled help page in the program folder
// (as a file address) at the given anchor ("#Version").
std::string WebPageAddress(const std::string& configured, const std::filesystem::path& programFolder,
                           std::string_view anchor);

// Unknown keys are skipped (later settings share the file); a line without
// "=" is skipped as well.
DeploymentSettings ParseDeploymentSettings(std::string_view text);

// The file's settings, or the compiled-in ones when it cannot be read.
DeploymentSettings ReadDeploymentSettings(const std::filesystem::path& file);

}  // namespace voxmire::shell
