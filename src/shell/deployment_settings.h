#pragma once
// Settings fixed when the program is deployed, read from "voxmire.settings"
// beside it: "Key = Value" lines, "#" starts a comment line. A missing file or
// key keeps the compiled-in value. Values may be secret: nothing here logs them.

#include <filesystem>
#include <string>
#include <string_view>

namespace voxmire::shell {

inline constexpr const char* kDeploymentSettingsFile = "voxmire.settings";

struct DeploymentSettings {
    std::string QuickstartAddress = "https://voxmire.example.org/quickstart";
    std::string VersionAddress = "https://voxmire.example.org/quickstart#Version";
    std::string CustomBlockListAddress = "https://voxmire.example.org/customblocks";
};

// Unknown keys are skipped (later settings share the file); a line without
// "=" is skipped as well.
DeploymentSettings ParseDeploymentSettings(std::string_view text);

// The file's settings, or the compiled-in ones when it cannot be read.
DeploymentSettings ReadDeploymentSettings(const std::filesystem::path& file);

}  // namespace voxmire::shell
