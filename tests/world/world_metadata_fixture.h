#pragma once
// World folders under a fresh temporary folder, and metadata files with recognisable filler.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "test_folder.h"
#include "world/world_metadata.h"

namespace voxmire::world {

// Metadata bytes with recognisable filler, so that unchanged bytes are checked.
inline std::vector<uint8_t> Metadata(const std::vector<ChunkDirectoryEntry>& directory, int records,
                                     std::array<double, 3> position, size_t trailing = 17) {
    uint8_t leading[8], before[52];
    std::vector<uint8_t> recordBytes(12 * static_cast<size_t>(records)), after(trailing);
    uint8_t next = 1;
    for (uint8_t& b : leading) b = next++;
    for (uint8_t& b : recordBytes) b = next++;
    for (uint8_t& b : before) b = next++;
    for (uint8_t& b : after) b = next++;
    return BuildWorldMetadata(leading, directory, recordBytes, before, position, after);
}

inline void Touch(const std::filesystem::path& file) { testing::WriteBytes(file, {1}); }

class WorldFolders : public testing::TestFolder {};

// Whatever stands at the metadata file's name of `world` (WorldMetadata0.important),
// reading it ends with "no world" and a note naming it, and the position is not written.
inline void ExpectUnreadableMetadataChangesNothing(const std::filesystem::path& world) {
    ChunkIdMap map;
    StartPosition start{9, 9, 9};
    std::vector<std::string> notes;
    EXPECT_EQ(ReadWorldMetadata(world, map, start, &notes), 0.0);
    EXPECT_EQ(start.x, 9);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("WorldMetadata0.important"), std::string::npos) << notes[0];
    EXPECT_FALSE(WritePlayerPosition(world, 1, 2, 3));
}

}  // namespace voxmire::world
