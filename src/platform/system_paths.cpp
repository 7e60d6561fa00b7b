/*
 * Finds the folders and settings the program needs from its system: home, data and program
 * folders, the Steam location, the PNG optimiser, the arguments and whether a display is there.
 * Most functions exist twice, chosen by _WIN32: one set asks the Windows shell and registry, the
 * other the environment, the user database and the file system. There the registry reader answers
 * only for Steam's key, from the folders it finds on disk. Failed folder lookups come back empty,
 * while the registry reader returns one of two fixed error texts.
 */
#include "platform/system_paths.h"
#include "platform/path_text.h"

#include <array>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include "platform/windows_text.h"

#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>
#else
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>
#endif

namespace voxmire::platform {

namespace {

// Strips spaces only, not tabs or line breaks: in "  a b " the first and last other characters are
// at 2 and 4, so three characters remain.
std::string TrimSpaces(const std::string& text) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {};
    std::size_t end = text.find_last_not_of(' ');
    return text.substr(start, end - start + 1);
}

std::string WithTrailingSeparator(std::string path) {
    // An empty path stays empty; adding a separator would turn a failed lookup into the root
    // folder.
    if (!path.empty() && path.back() != kPathSeparator) path.push_back(kPathSeparator);
    return path;
}

#ifndef _WIN32
// Registry key names do not depend on letter case.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds only A to Z, so the result does not depend on the locale.
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}
#endif

#ifdef _WIN32
HKEY RootKey(RegistryRoot root) { return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }
#endif

}  // namespace

#ifdef _WIN32

namespace {

// A known folder's path as UTF-8; empty when the system cannot give it.
std::string KnownFolder(REFKNOWNFOLDERID id, DWORD flags) {
    wchar_t* folder = nullptr;
    const HRESULT found = SHGetKnownFolderPath(id, flags, nullptr, &folder);
    std::string path = SUCCEEDED(found) && folder ? ToUtf8(folder) : std::string();
    // The shell requires this whether or not the lookup succeeded, and a null pointer is accepted.
    CoTaskMemFree(folder);
    return path;
}

}  // namespace

std::string LocalAppDataPath() {
    // The flag has Windows create the folder if it does not exist yet.
    const std::string folder = TrimSpaces(KnownFolder(FOLDERID_LocalAppData, KF_FLAG_CREATE));
    if (folder.empty()) return {};
    return WithTrailingSeparator(folder);
}

std::string ReadRegistryString(RegistryRoot root, const std::string& subkey, const std::string& value_name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(RootKey(root), ToWide(subkey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return std::string(kRegistryErrorOpeningKey);
    }
    std::array<wchar_t, 255> buffer{};
    // Offers 254 of the 255 slots, 508 bytes. A longer value makes the query fail and ends as a
    // reading error, not as a cut text.
    DWORD size = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    DWORD type = 0;
    LONG status = RegQueryValueExW(key, ToWide(value_name).c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    // An expandable string is returned as stored, with its %NAME% parts not filled in.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return std::string(kRegistryErrorReadingKey);
    }
    // The stored string need not end in a zero; the last buffer slot stays one.
    return ToUtf8(std::wstring(buffer.data()));
}

std::string DefaultSteamAppsDir() { return "C:\\Program Files (x86)\\Steam\\steamapps\\"; }

std::string HomeFolder() { return KnownFolder(FOLDERID_Profile, 0); }

std::string DefaultPngOptimiser() {
    const std::filesystem::path folder = ProgramFolder();
    // An unknown program folder gives an empty text; otherwise the result would be a bare file
    // name, relative to the current folder.
    return folder.empty() ? std::string() : PathUtf8(folder / "pngquant.exe");
}

std::vector<std::string> CommandLineArguments(int, char**) {
    // The C runtime's argv holds the arguments in the machine's code page, which cannot
    // hold every name; the system keeps them in UTF-16.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Starts at 1 to leave out the program's name. If the split failed, wide is null and the list
    // stays empty.
    for (int i = 1; wide && i < count; ++i) arguments.push_back(ToUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

std::filesystem::path ProgramFolder() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        // A name that does not fit is cut and the returned length equals the buffer size, so only
        // a smaller length is a whole name. The buffer doubles until then: 260, 520, 1040.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);
    }
}

#else

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset and falls through to the user database.
    if (home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        // pw_dir points into buffer, so it is copied into the returned string before the buffer
        // goes.
        return found->pw_dir;
    }
    return {};
}

std::string LocalAppDataPath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string folder = TrimSpaces(xdg ? xdg : "");
    // A relative XDG_DATA_HOME is invalid and is to be ignored.
    if (folder.empty() || folder.front() != '/') {
        const std::string home = TrimSpaces(HomeFolder());
        if (home.empty()) return {};
        folder = home + "/.local/share";
    }
    std::error_code ec;
    // The error is not looked at, because the directory test below decides whether the folder can
    // be used.
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) return {};
    return WithTrailingSeparator(folder);
}

// Stands in for the registry with Steam's install path. Either spelling of the key under
// LocalMachine is answered from the first candidate folder that holds steamapps; other keys count
// as not found.
std::string ReadRegistryString(RegistryRoot root, const std::string& subkey, const std::string& value_name) {
    const bool steam_key =
        root == RegistryRoot::LocalMachine && (SameIgnoringCase(subkey, "SOFTWARE\\Valve\\Steam") ||
                                               SameIgnoringCase(subkey, "SOFTWARE\\Wow6432Node\\Valve\\Steam"));
    if (!steam_key) return std::string(kRegistryErrorOpeningKey);
    std::string home = HomeFolder();
    if (home.empty()) return std::string(kRegistryErrorOpeningKey);
    // Native packages, the Debian/Ubuntu launcher's links and the Flatpak.
    const std::array<const char*, 4> candidates = {".steam/steam", ".steam/root", ".local/share/Steam",
                                                   ".var/app/com.valvesoftware.Steam/.local/share/Steam"};
    for (const char* candidate : candidates) {
        const std::filesystem::path folder = std::filesystem::path(home) / candidate;
        std::error_code ec;
        if (!std::filesystem::is_directory(folder / "steamapps", ec)) continue;
        // Resolves the links, so the caller gets the real folder whichever candidate matched.
        const std::filesystem::path resolved = std::filesystem::canonical(folder, ec);
        if (ec) continue;
        // Tested only once an installation is found, so without Steam the answer is a missing key,
        // whatever the value name.
        if (!SameIgnoringCase(value_name, "InstallPath")) return std::string(kRegistryErrorReadingKey);
        return resolved.string();
    }
    return std::string(kRegistryErrorOpeningKey);
}

std::string DefaultSteamAppsDir() { return HomeFolder() + "/.steam/steam/steamapps/"; }

std::string DefaultPngOptimiser() { return "/usr/bin/pngquant"; }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    // Leaves out the program's name, as the Windows version does. The test also covers an argc of
    // 0, where argv + 1 would lie past the end.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

std::filesystem::path ProgramFolder() {
    std::error_code ec;
    // The link names the running executable itself, so the result does not depend on the current
    // folder or on argv.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return program.parent_path();
}

#endif

// Returns an empty text when a display is there or none is needed, otherwise a message for the
// user.
std::string MissingDisplayReason() {
#if defined(_WIN32) || defined(__APPLE__)
    return {};
#else
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        // A variable set to an empty text counts as not set.
        return value != nullptr && *value != '\0';
    };
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string chosen = platform ? platform : "";
    // These Qt platforms draw without a display. Only the start is compared, so options after the
    // name, as in "offscreen:...", still match.
    if (chosen.rfind("offscreen", 0) == 0 || chosen.rfind("minimal", 0) == 0) return {};
    if (set("DISPLAY") || set("WAYLAND_DISPLAY")) return {};
    return "no display found: neither DISPLAY nor WAYLAND_DISPLAY is set";
#endif
}

}  // namespace voxmire::platform
