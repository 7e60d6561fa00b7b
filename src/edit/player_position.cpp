/*
 * Translates between the camera position and the player position kept in the world's metadata
 * file, in both directions. Storing subtracts kStartHeightLift from the height and reading adds it
 * back, so both functions must keep using the same lift or a position would shift on each round
 * trip. StorePlayerPosition makes its backup before it writes, and its result carries either a
 * backup folder or an error, not both.
 */
#include "edit/player_position.h"

#include "edit/chunk_backup.h"
#include "platform/file_read.h"
#include "world/world_metadata.h"

namespace voxmire::edit {

namespace fs = std::filesystem;

namespace {

// Far more than any world's metadata file.
constexpr std::uint64_t kLargestMetadataFile = 256ull << 20;

}  // namespace

PlayerPositionResult StorePlayerPosition(const fs::path& backupRoot, const fs::path& worldFolder, double x,
                                         double height, double z) {
    PlayerPositionResult result;
    const BackupWritten backup = BackUpMetadata(backupRoot, worldFolder, "set player position");
    if (!backup.error.empty()) {
        result.error = "the player position was not changed: no backup could be made: " + backup.error;
        return result;
    }
    // The world is opened with the camera kStartHeightLift above the stored player.
    std::string writeError;
    if (!world::WritePlayerPosition(worldFolder, x, height - world::kStartHeightLift, z, &writeError)) {
        // The failed write reports no backup folder to the caller, so the one just made is dropped
        // here rather than left behind unmentioned.
        DiscardBackup(backup.folder);
        result.error = writeError.empty() ? "the player position could not be stored: the world's metadata file is "
                                            "missing, holds no position or cannot be written"
                                          : "the player position could not be stored: " + writeError;
        return result;
    }
    result.backup = backup.folder;
    return result;
}

std::optional<std::array<double, 3>> StoredCameraPosition(const fs::path& worldFolder) {
    const platform::FileReadResult bytes =
        platform::ReadRegularFile(world::FindWorldMetadataFile(worldFolder), kLargestMetadataFile);
    if (!bytes.ok()) return std::nullopt;
    const world::WorldMetadataContent content = world::ParseWorldMetadata(bytes.bytes);
    // A stored (250, 400, 1000) comes back as x 2.5, height 10 plus the lift, and z 4: the last
    // two components change places.
    if (!content.positionOffset) return std::nullopt;
    // Stored in centimetres as game X, Y (across) and Z (up).
    return std::array<double, 3>{content.position[0] / 100, content.position[2] / 100 + world::kStartHeightLift,
                                 content.position[1] / 100};
}

}  // namespace voxmire::edit
