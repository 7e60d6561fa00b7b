#pragma once
// Where the game keeps its worlds when it runs under Steam's Windows
// compatibility layer (Proton) on Linux: inside the prefix of its app id in
// the Steam library folders that libraryfolders.vdf names.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace voxmire::shell {

inline constexpr std::string_view kGameAppId = "619500";

struct SteamLibrary {
    std::string path;
    bool holdsGame = false;  // its "apps" list names the game
};

// The libraries of a libraryfolders.vdf text (Steam's KeyValues format, the
// current form with "path" and "apps" and the older one with numbered paths).
// Text that is not that format gives what could be read before it.
std::vector<SteamLibrary> ParseLibraryFolders(std::string_view vdf);

// The game's folders as the preferences hold them, each ending in "/".
struct GameFolders {
    std::string saveDir;
    std::string instaLoadDir;
    std::string steamAppsDir;  // the library that holds the game; empty when none is known
};

// For every library of the Steam install at `steamRoot` (the install itself
// and those its libraryfolders.vdf names) whose game prefix has a world
// folder: the prefix's WorldData and WorldData_InstaLoad folders.
std::vector<GameFolders> ProtonGameFolders(const std::filesystem::path& steamRoot);

// A world folder named directly (a folder dialog, --world): its parent becomes
// SaveDir, its name LastWorld. Not usable when it holds no world metadata.
struct WorldFolderChoice {
    bool usable = false;
    std::string saveDir;  // ends in "/"
    std::string name;
};
WorldFolderChoice ChooseWorldFolder(const std::filesystem::path& folder);

// A folder preference as the program joins it with names: ending in a separator.
std::string WithTrailingSlash(std::string folder);

}  // namespace voxmire::shell
