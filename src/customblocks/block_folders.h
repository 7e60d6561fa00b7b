#pragma once
// Finding the custom blocks installed in a folder (the workshop folder or the
// game's mods folder): which sub-folders qualify, what their properties say,
// and which DDS file gives each face material. Names inside block folders are
// matched without regard to letter case, as on the players' Windows machines.
// No engine is involved; the import turns these records into textures.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "customblocks/block_properties.h"

namespace voxmire::customblocks {

inline constexpr int kFaceMaterialCount = 6;

// One texture file of a mode: the material it gives, and the material used
// instead when its texture cannot be made (-1: the folder is skipped).
struct FaceTextureFile {
    const char* fileName;  // inside the block's "textures" folder
    int material;          // m0-m5
    int fallback;          // material whose texture stands in; -1 for the required file
};

// The files of mode 1-4, the required one first; empty for any other mode.
std::span<const FaceTextureFile> FaceTextureFiles(int mode);

// A face texture as found on disk: the file, or nothing when the optional file is missing.
struct FoundTexture {
    FaceTextureFile face;
    std::optional<std::filesystem::path> file;
};

struct BlockFolder {
    std::filesystem::path folder;
    BlockProperties properties;
    std::vector<FoundTexture> textures;  // in the order of FaceTextureFiles
};

enum class FolderVerdict {
    Usable,
    NotABlockFolder,       // no non-empty properties file or no textures folder
    UnreadableProperties,  // too large or unreadable
    NoNameOrMode,          // name empty or mode not 1-4
    BadUniqueId,           // no UniqueID, or one that is not a whole number within 32 bits
    MissingRequiredTexture,
};

const char* VerdictText(FolderVerdict verdict);

struct FolderScan {
    FolderVerdict verdict = FolderVerdict::NotABlockFolder;
    BlockFolder block;
};

// The entry of `folder` whose name equals `name` ignoring letter case, if any, as the folder spells it
// (the exact spelling first).
std::optional<std::filesystem::path> FindIgnoringCase(const std::filesystem::path& folder, const std::string& name);

// Reads one block folder; afterLine runs after each properties line (the
// caller keeps its windows alive there).
FolderScan ScanBlockFolder(const std::filesystem::path& folder, const std::function<void()>& afterLine = {});

// The sub-folders of `folder`, sorted by name; empty when it cannot be listed.
std::vector<std::filesystem::path> ListSubFolders(const std::filesystem::path& folder);

}  // namespace voxmire::customblocks
