// Storing the player position: backed up first, put back by restore, and the
// same camera position always stores the same bytes.

#include "edit/chunk_backup.h"
#include "edit/player_position.h"

#include "edit_test_world.h"

#include <fstream>

namespace voxmire::edit {
namespace {

namespace fs = std::filesystem;
using testing::EditTestWorld;

class PlayerPosition : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld();
        // The file can be looked up only once OpenWorld has put a world in the folder.
        metadata = world::FindWorldMetadataFile(worldFolder);
    }
    // Reads the file from disk at each call, so values taken before and after a store can be
    // compared.
    std::vector<uint8_t> Metadata() const { return world::testing::ReadBytes(metadata); }
    fs::path metadata;
};

TEST_F(PlayerPosition, TheCameraPositionTheWorldOpensWithStoresTheBytesItOpenedFrom) {
    // The viewer's camera position is in floats.
    const struct {
        // The cases mix fractions that binary cannot hold exactly, such as 0.1, with values just
        // under 2^23, where neighbouring floats are 0.5 apart. The comparisons below are exact, so
        // a conversion that loses one float step fails.
        float x, height, z;
    } cases[] = {{1.5f, 70.25f, -3.0f},
                 {-1234.5f, 2.0f, 98765.25f},
                 {0.1f, 399.5f, -0.3f},
                 {12.0f, 0.0f, 12.0f},
                 {-8388600.0f, 123.45f, 8388599.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        ASSERT_EQ(StorePlayerPosition(backupRoot, worldFolder, c.x, c.height, c.z).error, "");
        const std::vector<uint8_t> first = Metadata();
        world::ChunkIdMap ids;
        world::StartPosition start;
        world::ReadWorldMetadata(worldFolder, ids, start);
        // The world opens with the camera where it was stored from.
        EXPECT_EQ(start.x, c.x);
        EXPECT_EQ(start.height, c.height);
        EXPECT_EQ(start.z, c.z);
        // Stores what was just read over the file that already holds it. Equal bytes show that
        // opening and storing again does not make the position drift.
        ASSERT_EQ(StorePlayerPosition(backupRoot, worldFolder, start.x, start.height, start.z).error, "");
        EXPECT_EQ(Metadata(), first);
    }
}

TEST_F(PlayerPosition, RestoreAfterStoringPutsTheMetadataFileBackByteForByte) {
    const std::vector<uint8_t> original = Metadata();
    const PlayerPositionResult stored = StorePlayerPosition(backupRoot, worldFolder, 40.5, 90.0, -20.0);
    ASSERT_EQ(stored.error, "");
    // Without a real change here, the byte comparison after the restore would pass even if the
    // restore did nothing.
    ASSERT_NE(Metadata(), original);
    const std::optional<fs::path> latest = LatestBackup(backupRoot, worldFolder);
    ASSERT_TRUE(latest);
    EXPECT_EQ(*latest, stored.backup);
    const BackupRead read = ReadBackup(*latest);
    ASSERT_TRUE(read.backup) << read.error;
    // A position backup carries the metadata file alone and no chunk records.
    EXPECT_TRUE(read.backup->records.empty());
    ASSERT_TRUE(read.backup->metadata);
    EXPECT_EQ(read.backup->metadata->name, metadata.filename().string());

    const RestoreResult restored = RestoreBackup(*latest, worldFolder, {});
    ASSERT_EQ(restored.error, "");
    EXPECT_TRUE(restored.metadataRestored);
    EXPECT_EQ(Metadata(), original);
    // A restored backup no longer counts as the latest, so a second restore would not find it.
    EXPECT_FALSE(LatestBackup(backupRoot, worldFolder));
}

TEST_F(PlayerPosition, AWorldWithoutAPositionKeepsNoBackup) {
    // Cuts the file to five bytes, too few to hold a position. The store has to fail with an
    // error, leave those bytes alone and leave no backup behind that a later restore could pick
    // up.
    std::ofstream(metadata, std::ios::binary | std::ios::trunc) << "short";
    const PlayerPositionResult stored = StorePlayerPosition(backupRoot, worldFolder, 1, 2, 3);
    EXPECT_NE(stored.error, "");
    EXPECT_TRUE(stored.backup.empty());
    EXPECT_FALSE(LatestBackup(backupRoot, worldFolder));
    EXPECT_EQ(Metadata(), (std::vector<uint8_t>{'s', 'h', 'o', 'r', 't'}));
}

TEST_F(PlayerPosition, AManifestNamingAFileOutsideTheWorldFolderIsRefused) {
    ASSERT_EQ(StorePlayerPosition(backupRoot, worldFolder, 1, 2, 3).error, "");
    const fs::path backup = *LatestBackup(backupRoot, worldFolder);
    const std::string name = metadata.filename().string();
    // The names cover a step to the parent folder, an absolute path, the parent folder itself and
    // a backslash as separator.
    for (const std::string& wrong : std::vector<std::string>{"../" + name, "/tmp/" + name, "..", "sub\\" + name}) {
        SCOPED_TRACE(wrong);
        std::ifstream in(backup / kBackupManifestName, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The same file is opened for writing below, so the reader is closed first.
        in.close();
        // Searches from the end for the name as the last word of a line. Keeping at + 1 characters
        // keeps the space before it, so only the name differs and the line stays well formed.
        const size_t at = text.rfind(" " + name + "\n");
        ASSERT_NE(at, std::string::npos);
        std::ofstream(backup / kBackupManifestName, std::ios::binary | std::ios::trunc)
            << text.substr(0, at + 1) << wrong << "\n";
        EXPECT_FALSE(ReadBackup(backup).backup);
        // Puts the intact manifest back for the next name. That it then reads again shows the
        // refusal came from the name alone.
        std::ofstream(backup / kBackupManifestName, std::ios::binary | std::ios::trunc) << text;
        EXPECT_TRUE(ReadBackup(backup).backup);
    }
}

}  // namespace
}  // namespace voxmire::edit
