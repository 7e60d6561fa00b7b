/*
 * Reads the preferences file into an ordered list of lines, looks up and changes keys in that
 * list, and writes it back as a whole. Comments, groups and entries this code does not know stay
 * in the list, so a save keeps them; blank lines are dropped. OpenPrefsFile fills the document,
 * the Write functions change it in memory and set its `changed` flag, and ClosePrefsFile puts it
 * on disk. SavePreferences leaves the file open, so its values reach the disk at the next
 * ClosePrefsFile, or at the next OpenPrefsFile, which closes first.
 */
#include "shell/preferences.h"

#include <fstream>
#include <limits>
#include <system_error>

#include "platform/atomic_file.h"
#include "platform/file_read.h"

namespace voxmire::shell {

namespace {

constexpr std::uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view SkipLeadingBlanks(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    return text.substr(start);
}

std::string_view CutTrailingBlanks(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

// Independent of the locale; bytes from 0x80 up pass unchanged, so letters beyond ASCII match only
// when their bytes are equal.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// Every ISO-8859-1 byte is the code point of the same number.
std::string Latin1ToUtf8(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        if (b < 0x80) {
            text.push_back(static_cast<char>(b));
        } else {
            // Two UTF-8 bytes hold the top two and the low six bits: 0xE9 becomes 0xC3 0xA9.
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return text;
}

bool StartsWithByteOrderMark(std::span<const std::uint8_t> bytes) {
    // The size test comes first because an empty or very short file has no bytes to index.
    return bytes.size() >= 3 && bytes[0] == kByteOrderMark[0] && bytes[1] == kByteOrderMark[1] &&
           bytes[2] == kByteOrderMark[2];
}

// `raw` must hold at least one character that is not blank, since front() on an empty view is
// undefined; ParsePrefsText skips blank lines before it calls this. The result owns copies of the
// text, so `raw` may go away afterwards.
PrefsLine ParseLine(std::string_view raw) {
    std::string_view line = SkipLeadingBlanks(raw);
    PrefsLine parsed;
    if (line.front() == ';') {
        // The writer puts "; " before a comment; taking that one space off
        // again keeps a comment the same however often the file is saved.
        std::string_view text = line.substr(1);
        if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        parsed.kind = PrefsLineKind::Comment;
        parsed.text = std::string(text);
        return parsed;
    }
    if (line.front() == '[') {
        parsed.kind = PrefsLineKind::Group;
        // The brackets stay in the text, which is why RenderPrefsText can write a group line
        // without adding them.
        parsed.text = std::string(CutTrailingBlanks(line));
        return parsed;
    }
    // The first '=' splits the line, so "a = b=c" gives key "a" and text "b=c". Without one,
    // substr takes the whole line as the key and the text stays empty.
    std::size_t equals = line.find('=');
    parsed.kind = PrefsLineKind::Entry;
    parsed.key = std::string(CutTrailingBlanks(line.substr(0, equals)));
    if (equals != std::string_view::npos) {
        parsed.text = std::string(CutTrailingBlanks(SkipLeadingBlanks(line.substr(equals + 1))));
    }
    return parsed;
}

// The first match wins, as in FindPrefsValue, so a written value is the one read back even when a
// key occurs twice. The pointer goes stale once a line is inserted.
PrefsLine* FindEntry(PrefsDocument& document, std::string_view key) {
    for (PrefsLine& line : document.lines) {
        if (line.kind == PrefsLineKind::Entry && SameKey(line.key, key)) return &line;
    }
    return nullptr;
}

bool HasNonAscii(const PrefsDocument& document) {
    for (const PrefsLine& line : document.lines) {
        for (char c : line.key + line.text) {
            // char may be signed, and without the cast such bytes would compare as negative
            // numbers.
            if (static_cast<unsigned char>(c) >= 0x80) return true;
        }
    }
    return false;
}

}  // namespace

PrefsDocument ParsePrefsText(std::span<const std::uint8_t> bytes) {
    PrefsDocument document;
    // Remembered for RenderPrefsText, which decides from it whether to write the byte order mark.
    document.read_as_empty = bytes.empty();
    std::string text;
    // With the mark the bytes are taken as UTF-8 already; without it each byte is converted from
    // ISO-8859-1.
    if (StartsWithByteOrderMark(bytes)) {
        text.assign(reinterpret_cast<const char*>(bytes.data()) + 3, bytes.size() - 3);
    } else {
        text = Latin1ToUtf8(bytes);
    }
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t newline = rest.find('\n');
        // When no line break is left, `newline` is npos and substr takes all that remains, so a
        // last line without an ending still counts.
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        // Removes the rest of a CRLF ending, so files with LF alone parse the same.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (SkipLeadingBlanks(line).empty()) continue;
        document.lines.push_back(ParseLine(line));
    }
    return document;
}

std::vector<std::uint8_t> RenderPrefsText(const PrefsDocument& document) {
    std::string text;
    // A file read as zero bytes goes out without the mark, unless it now holds
    // letters beyond ASCII: without the mark those would be read back as
    // ISO-8859-1 and come back garbled.
    if (!document.read_as_empty || HasNonAscii(document)) {
        text.append(reinterpret_cast<const char*>(kByteOrderMark), sizeof kByteOrderMark);
        // The mark gets a line of its own. When read back, that line is empty and skipped, so
        // repeated saves do not pile up lines.
        text.append(kLineEnd);
    }
    for (const PrefsLine& line : document.lines) {
        switch (line.kind) {
            case PrefsLineKind::Entry: text.append(line.key).append(" = ").append(line.text); break;
            case PrefsLineKind::Comment: text.append("; ").append(line.text); break;
            case PrefsLineKind::Group: text.append(line.text); break;
        }
        text.append(kLineEnd);
    }
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Group lines play no part in the lookup: a key is found whichever group it stands under.
std::optional<std::string> FindPrefsValue(const PrefsDocument& document, std::string_view key) {
    for (const PrefsLine& line : document.lines) {
        if (line.kind == PrefsLineKind::Entry && SameKey(line.key, key)) return line.text;
    }
    return std::nullopt;
}

// The default is for a missing key; a key with nothing after its '=' gives an empty string.
std::string ReadPrefsString(const PrefsDocument& document, std::string_view key, std::string_view default_value) {
    std::optional<std::string> value = FindPrefsValue(document, key);
    return value ? *value : std::string(default_value);
}

// The default is returned only when the key is missing. Reading stops at the first character that
// is not a digit, so "12px" gives 12 and a text without leading digits gives 0. Values too large
// for 64 bits are clamped to the nearest limit.
std::int64_t ReadPrefsInteger(const PrefsDocument& document, std::string_view key, std::int64_t default_value) {
    std::optional<std::string> value = FindPrefsValue(document, key);
    if (!value) return default_value;
    std::string_view digits = *value;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Accumulated towards the sign's side so that the lowest value fits too.
    std::int64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') break;
        int digit = c - '0';
        if (negative) {
            // Tested before the multiplication, because signed overflow is undefined. At
            // -922337203685477580 a digit 8 still fits and gives exactly kMin, while a 9 returns
            // kMin here.
            if (number < (kMin + digit) / 10) return kMin;
            number = number * 10 - digit;
        } else {
            if (number > (kMax - digit) / 10) return kMax;
            number = number * 10 + digit;
        }
    }
    return number;
}

void WritePrefsString(PrefsDocument& document, std::string_view key, std::string_view value) {
    // Set even when the value stays the same, so each write makes ClosePrefsFile rewrite the file.
    document.changed = true;
    // A line break inside a value (a folder name may hold one) would start a
    // line of its own and could pose as another entry when read back.
    std::string text(value);
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    if (PrefsLine* existing = FindEntry(document, key)) {
        // The line takes over the caller's spelling of the key, as the match ignores letter case.
        existing->key = std::string(key);
        existing->text = std::move(text);
        return;
    }
    PrefsLine entry{PrefsLineKind::Entry, std::string(key), std::move(text)};
    // A new entry goes right after the last existing one, so comments at the end of the file stay
    // at the end. With no entry yet it is appended.
    auto after_last_entry = document.lines.end();
    for (auto it = document.lines.begin(); it != document.lines.end(); ++it) {
        if (it->kind == PrefsLineKind::Entry) after_last_entry = std::next(it);
    }
    document.lines.insert(after_last_entry, std::move(entry));
}

void WritePrefsInteger(PrefsDocument& document, std::string_view key, std::int64_t value) {
    WritePrefsString(document, key, std::to_string(value));
}

// `local_app_data` must end in a separator, as none is added before the first folder. With "L/"
// and '/' the first path is "L/cyubeVR/Saved/WorldData/", and its final separator lets names be
// appended directly.
PreferenceDefaults MakePreferenceDefaults(const std::string& local_app_data, char separator,
                                          const std::string& steam_apps_default) {
    auto under_app_data = [&](std::string_view last_folder) {
        std::string path = local_app_data;
        for (std::string_view folder : {std::string_view("cyubeVR"), std::string_view("Saved"), last_folder}) {
            path.append(folder);
            path.push_back(separator);
        }
        return path;
    };
    return PreferenceDefaults{under_app_data("WorldData"), under_app_data("WorldData_InstaLoad"), steam_apps_default};
}

// `prefs.SteamAppsDir` is input as well as output, so a folder found earlier has to be in place
// before this call.
void ReadStartupPreferences(const PrefsDocument& document, const PreferenceDefaults& defaults, Preferences& prefs) {
    prefs.SaveDir = ReadPrefsString(document, prefs_key::SaveDir, defaults.SaveDir);
    prefs.InstaLoadDir = ReadPrefsString(document, prefs_key::InstaLoadDir, defaults.InstaLoadDir);
    // A folder found through the registry wins over the stored one.
    if (prefs.SteamAppsDir.empty()) {
        prefs.SteamAppsDir = ReadPrefsString(document, prefs_key::SteamAppsDir, defaults.SteamAppsDir);
    }
    prefs.LastWorld = ReadPrefsString(document, prefs_key::LastWorld, kDefaultLastWorld);
    prefs.VisibleChunkBorders = ReadPrefsInteger(document, prefs_key::VisibleChunkBorders, 0);
    prefs.ViewDistance = ReadPrefsInteger(document, prefs_key::ViewDistance, kDefaultViewDistance);
    // A fixed value, as with NarrowRenderHeight below: WritePreferences stores both, but what the
    // file says about them is not used at startup.
    prefs.DrawBothNormals = 1;
    prefs.Shadows = ReadPrefsInteger(document, prefs_key::Shadows, 0);
    prefs.DoNotShareModsBlocks =
        ReadPrefsInteger(document, prefs_key::DoNotShareModsBlocks, kDefaultDoNotShareModsBlocks);
    prefs.NarrowRenderHeight = 0;
}

// In a document without entries, the order of these calls becomes the order of the lines in the
// file.
void WritePreferences(PrefsDocument& document, const Preferences& prefs) {
    WritePrefsString(document, prefs_key::LastWorld, prefs.LastWorld);
    WritePrefsString(document, prefs_key::SaveDir, prefs.SaveDir);
    WritePrefsString(document, prefs_key::InstaLoadDir, prefs.InstaLoadDir);
    WritePrefsString(document, prefs_key::SteamAppsDir, prefs.SteamAppsDir);
    WritePrefsInteger(document, prefs_key::VisibleChunkBorders, prefs.VisibleChunkBorders);
    WritePrefsInteger(document, prefs_key::NarrowRenderHeight, prefs.NarrowRenderHeight);
    WritePrefsInteger(document, prefs_key::ViewDistance, prefs.ViewDistance);
    WritePrefsInteger(document, prefs_key::DrawBothNormals, prefs.DrawBothNormals);
    WritePrefsInteger(document, prefs_key::Shadows, prefs.Shadows);
    WritePrefsInteger(document, prefs_key::DoNotShareModsBlocks, prefs.DoNotShareModsBlocks);
}

std::filesystem::path PrefsFilePath(const std::filesystem::path& program_folder) {
    return program_folder / kPrefsFileName;
}

bool CreatePrefsFileIfMissing(const std::filesystem::path& path) {
    std::error_code ec;
    // The error_code overload reports a failure as false instead of throwing.
    if (std::filesystem::exists(path, ec)) return true;
    // Opening the stream is enough to create an empty file, which then reads as zero bytes and
    // yields the defaults.
    std::ofstream created(path, std::ios::binary);
    return created.is_open();
}

bool OpenPrefsFile(PrefsFile& file, const std::filesystem::path& path) {
    // Pending changes of the document held so far are written first; they would otherwise be lost
    // when it is replaced, and when the path is the same the read below must see them.
    ClosePrefsFile(file);
    const platform::FileReadResult read = platform::ReadRegularFile(path, kLargestPrefsFile);
    // On failure `file` stays closed, with an empty document if one was open before.
    if (!read.ok()) return false;
    file.path = path;
    file.document = ParsePrefsText(read.bytes);
    file.open = true;
    return true;
}

// Returns true when there was nothing to write as well: no open file, or a document without
// changes. `writeError` is set only when a write fails and is not cleared here.
bool ClosePrefsFile(PrefsFile& file) {
    if (!file.open) return true;
    bool written = true;
    if (file.document.changed) {
        // A new file beside the old one, renamed over it: a full disk leaves the old text whole.
        const platform::FileWriteResult result =
            platform::WriteFileAtomically(file.path, RenderPrefsText(file.document));
        written = result.ok;
        if (!written) file.writeError = result.error;
    }
    // Also reached after a failed write: the changes in memory are dropped, and another close
    // returns true without a new attempt.
    file.open = false;
    file.document = PrefsDocument{};
    return written;
}

bool LoadPreferences(PrefsFile& file, const std::filesystem::path& path, const PreferenceDefaults& defaults,
                     Preferences& prefs) {
    // The result can be ignored, since a file that could not be created makes OpenPrefsFile fail
    // next. In that case `prefs` is left untouched.
    CreatePrefsFileIfMissing(path);
    if (!OpenPrefsFile(file, path)) return false;
    ReadStartupPreferences(file.document, defaults, prefs);
    return true;
}

// Reads the file anew, so other lines edited on disk since the last read are kept. True means that
// the values are in the open document; whether they reached the disk is what ClosePrefsFile
// returns.
bool SavePreferences(PrefsFile& file, const std::filesystem::path& path, const Preferences& prefs) {
    if (!OpenPrefsFile(file, path)) return false;
    WritePreferences(file.document, prefs);
    return true;
}

}  // namespace voxmire::shell
