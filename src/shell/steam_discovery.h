#pragma once
// Finding the Steam library folder from Steam's registry keys.

#include <functional>
#include <string>
#include <string_view>

#include "platform/system_paths.h"

namespace voxmire::shell {

inline constexpr std::string_view kSteamKey = "SOFTWARE\\Valve\\Steam";
inline constexpr std::string_view kSteamWow64Key = "SOFTWARE\\Wow6432Node\\Valve\\Steam";
inline constexpr std::string_view kSteamInstallPathValue = "InstallPath";
// Steam's own record of where it runs from, under HKEY_CURRENT_USER, written with
// forward slashes ("c:/program files (x86)/steam").
inline constexpr std::string_view kSteamUserKey = "Software\\Valve\\Steam";
inline constexpr std::string_view kSteamPathValue = "SteamPath";

// Reads a registry string value, or returns one of the two error texts;
// platform::ReadRegistryString in the program, a table in tests.
using RegistryReader =
    std::function<std::string(platform::RegistryRoot root, const std::string& subkey, const std::string& value_name)>;

bool IsRegistryError(std::string_view text);

// Steam's InstallPath under kSteamKey, else under kSteamWow64Key, else the
// user's SteamPath under kSteamUserKey (its slashes made `separator`), followed
// by separator + "steamapps" + separator; empty when all three give an error text.
// An empty result lets the preferences supply the folder.
std::string DiscoverSteamAppsDir(const RegistryReader& read_registry, char separator);

}  // namespace voxmire::shell
