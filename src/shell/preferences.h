#pragma once
// The program's settings file "prefs.ini": the text format as pure functions
// over bytes, the preferences record, and reading and writing it on disk.
// Strings are UTF-8 here; the file is UTF-8 with a byte-order mark, and a file
// without the mark is read as ISO-8859-1.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voxmire::shell {

// ---- The text format -------------------------------------------------------

enum class PrefsLineKind { Entry, Comment, Group };

// One kept line of the file. Blank lines are not kept: the writer emits only
// entries, comments and group lines.
struct PrefsLine {
    PrefsLineKind kind = PrefsLineKind::Entry;
    std::string key;   // Entry: the key as last read or written (its letter case is kept)
    std::string text;  // Entry: the value; Comment: what follows ";"; Group: the whole "[...]" line
};

// A preferences file in memory, as the program holds it between opening and
// closing it.
struct PrefsDocument {
    std::vector<PrefsLine> lines;
    // A file read as zero bytes is written back without the byte-order mark
    // and the empty line that follows it, as long as its text is plain ASCII.
    bool read_as_empty = false;
    // Something was set since the file was read; only then is it written out.
    bool changed = false;
};

// Reads the whole file text: byte-order mark or ISO-8859-1, CR LF or LF lines,
// ";" comments, "[...]" groups and "key = value" entries. Never fails.
PrefsDocument ParsePrefsText(std::span<const std::uint8_t> bytes);

// The whole file text as it is written out: mark and empty line (unless read
// as zero bytes), then one line per entry, comment and group, each ending CR LF.
std::vector<std::uint8_t> RenderPrefsText(const PrefsDocument& document);

// The value of the first entry whose key matches without regard to letter
// case; nullopt when there is none.
std::optional<std::string> FindPrefsValue(const PrefsDocument& document, std::string_view key);

std::string ReadPrefsString(const PrefsDocument& document, std::string_view key, std::string_view default_value);

// Optional sign and decimal digits; an absent key gives the default, a value
// that does not start as a number gives 0. Values beyond the 64-bit range
// are held at its ends.
std::int64_t ReadPrefsInteger(const PrefsDocument& document, std::string_view key, std::int64_t default_value);

// Replaces the value and the key's letter case of an existing entry, or appends
// a new entry after the last entry. Marks the document changed. Line breaks
// in the value are written as spaces: the file holds one entry per line.
void WritePrefsString(PrefsDocument& document, std::string_view key, std::string_view value);
void WritePrefsInteger(PrefsDocument& document, std::string_view key, std::int64_t value);

// ---- The preferences record ------------------------------------------------

inline constexpr std::string_view kPrefsFileName = "prefs.ini";
inline constexpr std::string_view kDefaultLastWorld = "My Great World";
inline constexpr std::int64_t kDefaultViewDistance = 150;
inline constexpr std::int64_t kDefaultDoNotShareModsBlocks = 1;

namespace prefs_key {
inline constexpr std::string_view SaveDir = "SaveDir";
inline constexpr std::string_view InstaLoadDir = "InstaLoadDir";
inline constexpr std::string_view SteamAppsDir = "SteamAppsDir";
inline constexpr std::string_view LastWorld = "LastWorld";
inline constexpr std::string_view VisibleChunkBorders = "VisibleChunkBorders";
inline constexpr std::string_view NarrowRenderHeight = "NarrowRenderHeight";
inline constexpr std::string_view ViewDistance = "ViewDistance";
inline constexpr std::string_view DrawBothNormals = "DrawBothNormals";
inline constexpr std::string_view Shadows = "Shadows";
inline constexpr std::string_view DoNotShareModsBlocks = "Do not share custom Blocks in mods directory";
}  // namespace prefs_key

// One field per key of the file; the other subsystems read the fields directly.
struct Preferences {
    std::string SaveDir;
    std::string InstaLoadDir;
    std::string SteamAppsDir;  // filled by Steam discovery before the file is read
    std::string LastWorld;
    std::int64_t VisibleChunkBorders = 0;
    std::int64_t NarrowRenderHeight = 0;
    std::int64_t ViewDistance = kDefaultViewDistance;
    std::int64_t DrawBothNormals = 1;
    std::int64_t Shadows = 0;
    std::int64_t DoNotShareModsBlocks = kDefaultDoNotShareModsBlocks;
};

// The defaults that depend on where this machine keeps things.
struct PreferenceDefaults {
    std::string SaveDir;
    std::string InstaLoadDir;
    std::string SteamAppsDir;
};

// SaveDir and InstaLoadDir under the local application-data folder (which ends
// in `separator`), written with `separator` between the folder names.
PreferenceDefaults MakePreferenceDefaults(const std::string& local_app_data, char separator,
                                          const std::string& steam_apps_default);

// The start-up read, in its order: SaveDir, InstaLoadDir, SteamAppsDir (only
// while prefs.SteamAppsDir is still empty), LastWorld, VisibleChunkBorders,
// ViewDistance, then DrawBothNormals = 1 without reading it, Shadows and the
// mods-sharing flag. NarrowRenderHeight starts at 0 whatever the file holds.
void ReadStartupPreferences(const PrefsDocument& document, const PreferenceDefaults& defaults, Preferences& prefs);

// Sets the ten keys in the order they are saved: the four strings, then the
// six integers.
void WritePreferences(PrefsDocument& document, const Preferences& prefs);

// ---- The preferences file on disk -------------------------------------------

// Far larger than any preferences file; a larger one is not read.
inline constexpr std::uint64_t kLargestPrefsFile = 16u << 20;

// The current preferences file: which file it is and its text in memory.
struct PrefsFile {
    std::filesystem::path path;
    PrefsDocument document;
    bool open = false;
    // Why the last write-out failed, until the caller has reported it; empty otherwise.
    std::string writeError;
};

// The file in the program folder.
std::filesystem::path PrefsFilePath(const std::filesystem::path& program_folder);

// Creates the file empty when it does not exist; false when it cannot be made.
bool CreatePrefsFileIfMissing(const std::filesystem::path& path);

// Closes the current file (writing it out if changed), then reads `path`.
// False when the file cannot be read (missing, not a regular file, larger than
// kLargestPrefsFile, a read error); `file` is then closed.
bool OpenPrefsFile(PrefsFile& file, const std::filesystem::path& path);

// Writes the text out if anything was set since it was opened, as a new file
// renamed over the old one. The file is closed afterwards. False, with the
// reason in `writeError` and the old file untouched, when it could not be written.
bool ClosePrefsFile(PrefsFile& file);

// Start-up step: creates the file when missing, opens it and reads the record.
// False when it cannot be opened: the caller shows the "FileSystem Error"
// message and ends the program.
bool LoadPreferences(PrefsFile& file, const std::filesystem::path& path, const PreferenceDefaults& defaults,
                     Preferences& prefs);

// Opens the file anew (which writes out the current one if changed) and sets
// the ten keys; the text reaches the disk at the next close. False when the
// file cannot be opened: the caller shows the "FileSystem Error" message.
bool SavePreferences(PrefsFile& file, const std::filesystem::path& path, const Preferences& prefs);

}  // namespace voxmire::shell
