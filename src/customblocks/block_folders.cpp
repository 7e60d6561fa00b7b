/*
 * Checks whether a folder holds an installed custom block and pairs the faces of its mode with
 * files on disk. ScanBlockFolder looks up each name through FindIgnoringCase, parses the
 * properties, then walks the texture table that the mode selects. Its checks run in a fixed order
 * and the first that fails decides the verdict, so later ones can rely on earlier results. The
 * directory walks take error codes, so a folder that cannot be listed looks like an empty one.
 */
#include "customblocks/block_folders.h"
#include "platform/path_text.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace voxmire::customblocks {

namespace fs = std::filesystem;

namespace {

constexpr FaceTextureFile kMode1[] = {{"all.dds", 0, -1}};
// In mode 2, sides.dds is required and gives material 2; if updown.dds cannot be used, material 0
// takes the texture of material 2.
constexpr FaceTextureFile kMode2[] = {{"sides.dds", 2, -1}, {"updown.dds", 0, 2}};
constexpr FaceTextureFile kMode3[] = {{"sides.dds", 2, -1}, {"up.dds", 0, 2}, {"down.dds", 1, 2}};
constexpr FaceTextureFile kMode4[] = {{"up.dds", 0, -1},   {"down.dds", 1, 0},  {"left.dds", 2, 0},
                                      {"right.dds", 3, 0}, {"front.dds", 4, 0}, {"back.dds", 5, 0}};

// Compares byte by byte. The casts are needed because tolower is undefined for negative values,
// which bytes of UTF-8 names can be where char is signed.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// On failure file_size returns the largest possible number, which would pass as non-empty; the
// final test of ec rules that out.
bool IsNonEmptyFile(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0 && !ec;
}

}  // namespace

// The spans point at constants that live as long as the program, so callers may keep them.
std::span<const FaceTextureFile> FaceTextureFiles(int mode) {
    switch (mode) {
        case 1: return kMode1;
        case 2: return kMode2;
        case 3: return kMode3;
        case 4: return kMode4;
        default: return {};
    }
}

const char* VerdictText(FolderVerdict verdict) {
    switch (verdict) {
        case FolderVerdict::Usable: return "usable";
        case FolderVerdict::NotABlockFolder: return "no properties.json or no textures folder";
        case FolderVerdict::UnreadableProperties: return "properties.json unreadable or too large";
        case FolderVerdict::NoNameOrMode: return "no name or no mode 1-4";
        case FolderVerdict::BadUniqueId:
            return "no UniqueID, or one that is not a whole number from -2147483648 to 2147483647";
        case FolderVerdict::MissingRequiredTexture: return "required texture missing or empty";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

// The entry as the folder spells it: the exact name first, else the first that differs only in letter case.
// (A file system that ignores letter case would open any spelling, but the folder's own is the one to report.)
std::optional<fs::path> FindIgnoringCase(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    std::optional<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = platform::PathUtf8(it->path().filename());
        if (entry == name) return it->path();
        // The search goes on after a near match, since the exact name may still follow: with
        // "Textures" listed before "textures", a search for "textures" gives the second.
        if (!found && EqualIgnoringCase(entry, name)) found = it->path();
    }
    return found;
}

FolderScan ScanBlockFolder(const fs::path& folder, const std::function<void()>& afterLine) {
    FolderScan scan;
    scan.block.folder = folder;
    const auto propertiesFile = FindIgnoringCase(folder, "properties.json");
    const auto texturesFolder = FindIgnoringCase(folder, "textures");
    std::error_code ec;
    // No verdict is set here because a new FolderScan already starts as NotABlockFolder.
    if (!propertiesFile || !IsNonEmptyFile(*propertiesFile) || !texturesFolder ||
        !fs::is_directory(*texturesFolder, ec))
        return scan;
    const std::optional<std::string> text = ReadPropertiesText(*propertiesFile);
    if (!text) {
        scan.verdict = FolderVerdict::UnreadableProperties;
        return scan;
    }
    scan.block.properties = ParseBlockProperties(*text, afterLine);
    if (!IsUsable(scan.block.properties)) {
        scan.verdict = FolderVerdict::NoNameOrMode;
        return scan;
    }
    if (!scan.block.properties.uniqueIdValid) {
        scan.verdict = FolderVerdict::BadUniqueId;
        return scan;
    }
    for (const FaceTextureFile& face : FaceTextureFiles(scan.block.properties.mode)) {
        std::optional<fs::path> file = FindIgnoringCase(*texturesFolder, face.fileName);
        // Only the required file, marked by a negative fallback, can reject the folder. An
        // optional one is recorded either way, with no path when it is missing.
        if (face.fallback < 0 && (!file || !IsNonEmptyFile(*file))) {
            scan.verdict = FolderVerdict::MissingRequiredTexture;
            return scan;
        }
        scan.block.textures.push_back({face, std::move(file)});
    }
    scan.verdict = FolderVerdict::Usable;
    return scan;
}

// Sorting makes the result independent of the order in which the file system lists entries. An
// entry whose type cannot be read is left out, and the next increment overwrites its error, so the
// walk continues.
std::vector<fs::path> ListSubFolders(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) folders.push_back(it->path());
    std::sort(folders.begin(), folders.end());
    return folders;
}

}  // namespace voxmire::customblocks
