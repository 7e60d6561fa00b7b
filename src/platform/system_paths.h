#pragma once
// Where this machine keeps things: the per-user application-data folder, the
// program's own folder, and the registry values the program reads (Steam's
// install folder). On Linux the Steam registry keys are answered from Steam's
// usual install folders.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace voxmire::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

enum class RegistryRoot { LocalMachine, CurrentUser };

// The two texts ReadRegistryString returns instead of a value.
inline constexpr std::string_view kRegistryErrorOpeningKey = "Error Opening Key";
inline constexpr std::string_view kRegistryErrorReadingKey = "Error Reading Key";

// The user's local application-data folder, created if absent, trimmed of
// surrounding spaces and ending in kPathSeparator; empty when it cannot be
// obtained. Linux: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share.
std::string LocalAppDataPath();

// A string value under root\subkey, or one of the two error texts. Windows
// reads the registry into a 255-character buffer. Linux knows only the Steam
// keys ("SOFTWARE\Valve\Steam" and its Wow6432Node twin): their "InstallPath"
// is the first of Steam's usual install folders that holds a "steamapps"
// folder, with symbolic links resolved.
std::string ReadRegistryString(RegistryRoot root, const std::string& subkey, const std::string& value_name);

// The Steam library folder to assume when neither the registry nor the
// preferences name one; ends in kPathSeparator.
std::string DefaultSteamAppsDir();

// The PNG optimiser to run when the installation names none: pngquant where this
// system installs it (Windows: beside the program).
std::string DefaultPngOptimiser();

// The user's home folder; empty when it cannot be obtained.
std::string HomeFolder();

// The program's arguments after its name, as UTF-8 whatever the system's code page.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The folder of the running program file; empty when it cannot be obtained.
std::filesystem::path ProgramFolder();

// Why no window can be opened, for a message before the window system would
// abort the process: empty when there is a display (or a window-system
// platform that needs none, such as "offscreen", is chosen).
std::string MissingDisplayReason();

}  // namespace voxmire::platform
