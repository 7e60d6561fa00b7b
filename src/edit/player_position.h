#pragma once
// Moving the in-game player to a camera position. The world's metadata file is
// backed up first, like the chunks of any other change, so that restoring puts
// it back; the viewer's command and voxmire-tool both come here.

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace voxmire::edit {

struct PlayerPositionResult {
    std::filesystem::path backup;  // the backup of the metadata file; empty when nothing was changed
    std::string error;             // empty on success
};

// x, height, z: the camera (at eye height) in scene units. The player is stored
// so that opening the world puts the camera there again: storing the position
// the camera was started at stores the bytes it was started from.
PlayerPositionResult StorePlayerPosition(const std::filesystem::path& backupRoot,
                                         const std::filesystem::path& worldFolder, double x, double height, double z);

// The camera position (x, height, z) the stored player gives; none when the
// metadata file cannot be read or holds no position.
std::optional<std::array<double, 3>> StoredCameraPosition(const std::filesystem::path& worldFolder);

}  // namespace voxmire::edit
