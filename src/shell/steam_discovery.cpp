/*
 * Searches three registry places in turn for Steam's folder and builds the steamapps path from the
 * first that can be read. The reader is passed in and reports failure as text, so each result goes
 * through IsRegistryError before it is used.
 */
#include "shell/steam_discovery.h"

namespace voxmire::shell {

bool IsRegistryError(std::string_view text) {
    return text == platform::kRegistryErrorOpeningKey || text == platform::kRegistryErrorReadingKey;
}

std::string DiscoverSteamAppsDir(const RegistryReader& read_registry, char separator) {
    const std::string value_name(kSteamInstallPathValue);
    std::string install_path = read_registry(platform::RegistryRoot::LocalMachine, std::string(kSteamKey), value_name);
    if (IsRegistryError(install_path)) {
        install_path = read_registry(platform::RegistryRoot::LocalMachine, std::string(kSteamWow64Key), value_name);
    }
    if (IsRegistryError(install_path)) {
        install_path = read_registry(platform::RegistryRoot::CurrentUser, std::string(kSteamUserKey),
                                     std::string(kSteamPathValue));
        // Leaving here keeps an error text from being joined into a path.
        if (IsRegistryError(install_path)) return {};
        for (char& c : install_path)
            if (c == '/' || c == '\\') c = separator;
    }
    return install_path + separator + "steamapps" + separator;
}

}  // namespace voxmire::shell
