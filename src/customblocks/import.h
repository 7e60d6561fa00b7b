#pragma once
// The start-up import of the custom blocks installed in one folder: their
// face textures and materials for the chunk geometry builder, a preview
// picture of each, and their name, author, mode and picture shared through the
// custom-block database. Also the look-up the builder uses for custom blocks
// that are not installed. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>

#include "customblocks/block_folders.h"
#include "customblocks/database.h"
#include "customblocks/preview.h"
#include "render/chunk_geometry.h"
#include "render/custom_block_map.h"
#include "render/engine.h"

namespace voxmire::customblocks {

inline constexpr const char* kNoConnectionTitle = "";
inline constexpr const char* kNoConnectionText =
    "Connection to Database failed, custom block database could not be updated with your blocks!";
// Said in the status panel instead of the box when no server is set: the default, not a failure.
inline constexpr const char* kNoDatabaseNotice = "No custom-block database is set: your blocks are not shared.";
inline constexpr const char* kConnectingText = "Trying to connect to custom block database,\n\rplease stand by...";

// A fetched name longer than this many characters is cut for the notice face.
inline constexpr std::size_t kMaxShownNameCharacters = 64;

struct ImportServices {
    render::Engine& engine;
    render::CustomBlockMap& blocks;
    CustomBlockDatabase* database = nullptr;  // nothing: no connection
    PreviewOptions preview;
    std::function<void()> processEvents;
    std::function<void(const std::string& text)> setProgressText;
    std::function<void(const std::string& title, const std::string& text)> showMessage;
    // The folders of blocks whose textures are left for the first chunk that shows them.
    std::shared_ptr<std::map<std::int32_t, BlockFolder>> deferredFolders;
};

// "Last Added '<name>' from <creator>\n\rFound <count> custom blocks so far."
std::string ImportProgressText(const std::string& name, const std::string& creator, std::size_t count);

// Textures and materials of a scanned block folder, stored into the record of
// its id (made when missing; materials the mode does not name keep theirs).
// False when the required texture cannot be made: the map is then unchanged.
bool LoadBlockMaterials(render::Engine& engine, const BlockFolder& block, render::CustomBlockMap& blocks,
                        const std::function<void()>& afterRow);

// Imports every qualifying sub-folder of `folder`, in name order. With
// shareFlag 0 and no database the "no connection" message is shown first.
void ImportCustomBlocks(ImportServices& services, const std::filesystem::path& folder, std::int64_t shareFlag);

// A fetched name made safe to draw: at most kMaxShownNameCharacters
// characters, control and format characters (such as bidirectional
// overrides) removed, invalid UTF-8 replaced by U+FFFD.
std::string ShownName(const std::string& fetched);

// What is known about a custom id that is not installed: its name and, when
// its preview is a readable PNG, the picture. Asks the database when there is
// one and keeps a copy of the row in the cache file; without a database, or
// when it has no row, the cache answers (an empty cache path: no cache).
std::optional<render::CustomBlockInfo> LookUpNotInstalledBlock(CustomBlockDatabase* database,
                                                               const std::filesystem::path& cacheFile, std::int32_t id);

}  // namespace voxmire::customblocks
