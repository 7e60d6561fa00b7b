#pragma once
// World folders inside the worlds directory and the world's metadata file
// ("WorldMetadata" + N + ".important"): its chunk directory fills the chunk-id
// map, and it holds the in-game player position. Only the directory, the two
// counts and the 24 position bytes are read; only the position is written.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "world/chunk_addressing.h"

namespace voxmire::world {

// Camera start position in scene units.
struct StartPosition {
    float x = 0;
    float z = 0;
    float height = 0;
};

// One chunk directory entry: the chunk's game X and game Y in centimetres.
struct ChunkDirectoryEntry {
    int32_t x = 0;
    int32_t y = 0;
};

// What the metadata bytes hold, as far as they hold it.
struct WorldMetadataContent {
    // Whole entries that lie inside the bytes, in file order (index = chunk id).
    std::vector<ChunkDirectoryEntry> directory;
    // Offset of the 24 position bytes, when N and M are not negative and the
    // position lies inside the bytes.
    std::optional<size_t> positionOffset;
    // Game X, Y, Z in centimetres.
    std::array<double, 3> position{};
};

inline constexpr double kStartHeightLift = 2.0;  // metres above the stored player position

// Folder names and paths as UTF-8, whatever the system's path encoding.
std::string PathToUtf8(const std::filesystem::path& path);
std::filesystem::path Utf8ToPath(const std::string& text);

// Appends the name of every folder in `worldsDirectory` that holds at least one
// "*.important" file, in the order the game's folder listing on Windows gives
// (letters compared upper-cased), whatever the file system's order. Does not
// clear `worlds` first.
void ListWorlds(std::vector<std::string>& worlds, const std::filesystem::path& worldsDirectory);

// worldFolder/"WorldMetadata<N>.important" with N the numeric maximum over the
// folder's "*.important" files (0 when there are none).
std::filesystem::path FindWorldMetadataFile(const std::filesystem::path& worldFolder);

WorldMetadataContent ParseWorldMetadata(std::span<const uint8_t> bytes);

// Positions are game centimetres within the range of the chunk directory's
// int32 coordinates; anything else (not finite, farther out) is no position.
inline constexpr double kLargestCoordinateCm = 2147483647.0;
bool UsablePlayerPosition(const std::array<double, 3>& position);

// Adds the chunk directory to `chunkIds` (under its lock), sets `start` when
// the file holds a usable position, and returns 1.0 when the map then holds
// more than 10 entries, else 0.0. A missing or unreadable file changes nothing.
// A line for the user is added to `notes` (when given) for a file that exists
// but cannot be read and for a position that is not usable.
double ReadWorldMetadata(const std::filesystem::path& worldFolder, ChunkIdMap& chunkIds, StartPosition& start,
                         std::vector<std::string>* notes = nullptr);

// Stores the camera position (scene units) as the player position. Changes
// exactly the 24 position bytes, replacing the file as a whole; false, with
// the old file intact, when the file is missing, does not hold a position,
// cannot be written or the position is not usable. `writeError`, when given,
// receives why the file could not be written (e.g. another program holds it).
bool WritePlayerPosition(const std::filesystem::path& worldFolder, double x, double height, double z,
                         std::string* writeError = nullptr);

// The bytes of a metadata file: `leading` (8 bytes, not interpreted), the
// directory, M records of `records` (12·M bytes), 52 bytes of `beforePosition`,
// the position, then `trailing`. Used by the world generator and tests.
std::vector<uint8_t> BuildWorldMetadata(std::span<const uint8_t, 8> leading,
                                        const std::vector<ChunkDirectoryEntry>& directory,
                                        std::span<const uint8_t> records, std::span<const uint8_t, 52> beforePosition,
                                        const std::array<double, 3>& position, std::span<const uint8_t> trailing);

}  // namespace voxmire::world
