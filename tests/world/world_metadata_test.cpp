/*
 * Checks how a world's metadata file is found, read and rewritten, using files built byte by byte
 * in the fixture's folder. The tests follow the life of such a file: pick the marker file with the
 * highest number, parse its chunk directory and player position, fill the id map, then write a new
 * position over the old one. Damaged input must leave the caller's start position and the file as
 * they were. The file holds a position as x, z, height, a hundred times the values the functions
 * take and give.
 */
#include "world/world_metadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "test_folder.h"
#include "world_metadata_fixture.h"
#include "world/byte_io.h"

namespace voxmire::world {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

// One world folder to build and the path the search must give. The name is also the folder's name,
// so it must be unique and valid in a path, or the files of two cases would mix.
struct MetadataFileCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::string expected;
};

// The number is what follows the first 13 characters, the length of "WorldMetadata", and the
// expected path is rebuilt from it. So "ABCDEFGHIJKLM42.important" gives
// "WorldMetadata42.important", a file that is not in the folder. With no number to find, the
// answer is 0. In the case with a two-byte letter, a cut after 13 bytes would leave "a7" and read
// as 0.
TEST_F(WorldFolders, FindWorldMetadataFileTakesTheNumericMaximum) {
    const MetadataFileCase cases[] = {
        {"numeric, not text order",
         {"WorldMetadata3.important", "WorldMetadata12.important"},
         {},
         "WorldMetadata12.important"},
        {"no marker files", {"notes.txt"}, {}, "WorldMetadata0.important"},
        {"a folder does not count",
         {"WorldMetadata2.important"},
         {"WorldMetadata9.important"},
         "WorldMetadata2.important"},
        {"any prefix of 13 characters", {"ABCDEFGHIJKLM42.important"}, {}, "WorldMetadata42.important"},
        {"short names parse as 0", {"x.important"}, {}, "WorldMetadata0.important"},
        {"negative numbers lose to 0", {"WorldMetadata-4.important"}, {}, "WorldMetadata0.important"},
        {"leading digits only",
         {"WorldMetadata7abc.important", "WorldMetadata5.important"},
         {},
         "WorldMetadata7.important"},
        {"a number too large is skipped",
         {"WorldMetadata99999999999999999999999.important", "WorldMetadata4.important"},
         {},
         "WorldMetadata4.important"},
        {"the prefix is cut in characters", {"W\xc3\xb6rldMetadata7.important"}, {}, "WorldMetadata7.important"},
    };
    for (const MetadataFileCase& c : cases) {
        const fs::path world = folder() / c.name;
        fs::create_directories(world);
        for (const std::string& file : c.files) Touch(world / Utf8ToPath(file));
        for (const std::string& sub : c.folders) fs::create_directories(world / Utf8ToPath(sub));
        EXPECT_EQ(FindWorldMetadataFile(world), world / Utf8ToPath(c.expected)) << c.name;
    }
}

TEST_F(WorldFolders, ListWorldsKeepsFoldersWithAMarkerFile) {
    fs::create_directories(folder() / "Alpha");
    Touch(folder() / "Alpha" / "WorldMetadata1.important");
    fs::create_directories(folder() / "No marker");
    Touch(folder() / "No marker" / "chunkdata.sqlite");
    fs::create_directories(folder() / "Marker folder" / "x.important");
    const std::string unicodeName = "W\xC3\xB6rld \xE2\x9C\x93";
    fs::create_directories(folder() / Utf8ToPath(unicodeName));
    Touch(folder() / Utf8ToPath(unicodeName) / "a.important");
    Touch(folder() / "loose.important");

    // The entry already there shows that results are appended. The sort leaves it out and makes
    // the comparison independent of the order in which the file system lists folders.
    std::vector<std::string> worlds = {"already listed"};
    ListWorlds(worlds, folder());
    std::sort(worlds.begin() + 1, worlds.end());
    EXPECT_EQ(worlds, (std::vector<std::string>{"already listed", "Alpha", unicodeName}));
}

TEST_F(WorldFolders, ListWorldsOfAMissingFolderAddsNothing) {
    std::vector<std::string> worlds;
    ListWorlds(worlds, folder() / "missing");
    EXPECT_TRUE(worlds.empty());
}

// Directory coordinates become keys by integer division by 100, and the value is the entry's
// index: {-850, 1650} and {-850, 1699} both give "-8,16", so index 3 replaces index 0 and four
// entries leave three keys. The position {150, -25, 400} is x, z, height, so the height reads as
// 400 / 100 + 2 = 6.
TEST_F(WorldFolders, ReadWorldMetadataFillsTheChunkIdMap) {
    WriteBytes(folder() / "WorldMetadata1.important",
               Metadata({{-850, 1650}, {800, -2400}, {-799, 99}, {-850, 1699}}, 2, {150, -25, 400}));
    ChunkIdMap map;
    StartPosition start;
    EXPECT_EQ(ReadWorldMetadata(folder(), map, start), 0.0);
    EXPECT_EQ(map.ids.size(), 3u);
    EXPECT_EQ(map.ids.at("-8,16"), 3) << "a later entry with the same key wins";
    EXPECT_EQ(map.ids.at("8,-24"), 1);
    EXPECT_EQ(map.ids.at("-7,0"), 2) << "division truncates toward zero";
    EXPECT_FLOAT_EQ(start.x, 1.5f);
    EXPECT_FLOAT_EQ(start.z, -0.25f);
    EXPECT_FLOAT_EQ(start.height, 6.0f) << "2 m lift on reading";
}

// Steps of 1600 give every entry its own key, "0,0", "16,0" and so on, so the map's size equals
// the count and the result turns from 0.0 to 1.0 between 10 and 11.
TEST_F(WorldFolders, WorthLoadingNeedsMoreThanTenChunks) {
    for (int count : {10, 11}) {
        std::vector<ChunkDirectoryEntry> directory;
        for (int i = 0; i < count; ++i) directory.push_back({1600 * i, 0});
        WriteBytes(folder() / "WorldMetadata1.important", Metadata(directory, 0, {0, 0, 0}));
        ChunkIdMap map;
        StartPosition start;
        EXPECT_EQ(ReadWorldMetadata(folder(), map, start), count > 10 ? 1.0 : 0.0) << count;
    }
}

TEST_F(WorldFolders, MissingMetadataChangesNothing) {
    ChunkIdMap map;
    for (int i = 0; i < 11; ++i) map.ids[std::to_string(i)] = i;
    StartPosition start{1, 2, 3};
    EXPECT_EQ(ReadWorldMetadata(folder(), map, start), 1.0) << "the flag of the map as it is";
    EXPECT_EQ(map.ids.size(), 11u);
    EXPECT_EQ(start.x, 1);
    EXPECT_EQ(start.height, 3);
    EXPECT_FALSE(WritePlayerPosition(folder(), 1, 2, 3));
    EXPECT_FALSE(fs::exists(folder() / "WorldMetadata0.important")) << "a missing file is not created";
}

TEST_F(WorldFolders, PlayerPositionRoundTripChangesOnlyTwentyFourBytes) {
    const std::vector<uint8_t> before = Metadata({{100, 200}, {300, 400}}, 3, {1, 2, 3});
    WriteBytes(folder() / "WorldMetadata1.important", before);
    // The arguments go x, height, z while the file keeps x, z, height. The 2 m lift is applied on
    // reading only: 4.0 is stored as 400 and comes back as 6.
    ASSERT_TRUE(WritePlayerPosition(folder(), 1.5, 4.0, -0.25));

    const std::vector<uint8_t> after = ReadBytes(folder() / "WorldMetadata1.important");
    ASSERT_EQ(after.size(), before.size());
    // 68 fixed bytes, 8 for each of two directory entries and 12 for each of three records: the
    // position starts at 68 + 16 + 36 = 120.
    const size_t at = 68 + 8 * 2 + 12 * 3;
    EXPECT_EQ(ReadLittleEndian<double>(after, at), 150.0);
    EXPECT_EQ(ReadLittleEndian<double>(after, at + 8), -25.0);
    EXPECT_EQ(ReadLittleEndian<double>(after, at + 16), 400.0);
    for (size_t i = 0; i < after.size(); ++i)
        if (i < at || i >= at + 24) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }

    ChunkIdMap map;
    StartPosition start;
    ReadWorldMetadata(folder(), map, start);
    EXPECT_FLOAT_EQ(start.x, 1.5f);
    EXPECT_FLOAT_EQ(start.z, -0.25f);
    EXPECT_FLOAT_EQ(start.height, 6.0f);
}

TEST_F(WorldFolders, WritesTheFileWithTheHighestNumber) {
    WriteBytes(folder() / "WorldMetadata3.important", Metadata({}, 0, {1, 2, 3}));
    WriteBytes(folder() / "WorldMetadata12.important", Metadata({}, 0, {1, 2, 3}));
    ASSERT_TRUE(WritePlayerPosition(folder(), 1, 1, 1));
    EXPECT_EQ(ReadLittleEndian<double>(ReadBytes(folder() / "WorldMetadata12.important"), 68), 100.0);
    EXPECT_EQ(ReadLittleEndian<double>(ReadBytes(folder() / "WorldMetadata3.important"), 68), 1.0);
}

TEST(ParseWorldMetadata, EmptyDirectoryPutsThePositionAtSixtyEight) {
    const std::vector<uint8_t> bytes = Metadata({}, 0, {7, 8, 9}, 0);
    // 92 is 68 plus three doubles, so the position ends exactly at the end of the file and must
    // still be accepted.
    EXPECT_EQ(bytes.size(), 92u);
    const WorldMetadataContent content = ParseWorldMetadata(bytes);
    ASSERT_TRUE(content.positionOffset);
    EXPECT_EQ(*content.positionOffset, 68u);
    EXPECT_EQ(content.position, (std::array<double, 3>{7, 8, 9}));
}

struct BadMetadataCase {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t directoryEntries;  // whole entries inside the file
};

std::vector<uint8_t> WithInt(std::vector<uint8_t> bytes, size_t offset, int32_t value) {
    WriteLittleEndian<int32_t>(bytes, offset, value);
    return bytes;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

TEST_F(WorldFolders, MetadataShorterThanItsCountsYieldsNoPositionAndWritesNothing) {
    const std::vector<uint8_t> good = Metadata({{100, 200}, {300, 400}}, 1, {1, 2, 3}, 0);  // 120 bytes
    // The directory count stands at byte 8, the entries from 12, the record count after them. A
    // count of 1,000,000 is met with what fits: (120 - 12) / 8 gives 13 whole entries, read partly
    // from bytes that belong to the records and the position.
    const BadMetadataCase cases[] = {
        {"empty", {}, 0},
        {"no directory count", Cut(good, 11), 0},
        {"directory cut in an entry", Cut(good, 12 + 8 + 5), 1},
        {"no record count", Cut(good, 12 + 16 + 3), 2},
        {"records cut", Cut(good, 12 + 16 + 4 + 6), 2},
        {"position cut", Cut(good, good.size() - 1), 2},
        {"negative directory count", WithInt(good, 8, -1), 0},
        {"negative record count", WithInt(good, 12 + 16, -3), 2},
        {"directory count past the end", WithInt(good, 8, 1'000'000), 13},
        {"record count past the end", WithInt(good, 12 + 16, 0x7fffffff), 2},
    };
    for (const BadMetadataCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ParseWorldMetadata(c.bytes).positionOffset);
        EXPECT_EQ(ParseWorldMetadata(c.bytes).directory.size(), c.directoryEntries);

        const fs::path file = folder() / "WorldMetadata1.important";
        WriteBytes(file, c.bytes);
        EXPECT_FALSE(WritePlayerPosition(folder(), 5, 6, 7));
        EXPECT_EQ(ReadBytes(file), c.bytes) << "nothing written";
        ChunkIdMap map;
        StartPosition start{9, 9, 9};
        ReadWorldMetadata(folder(), map, start);
        EXPECT_EQ(start.x, 9);
        EXPECT_EQ(start.height, 9);
    }
}

// Whatever stands at the metadata file's name, reading it ends with "no world", never a crash or a hang.
TEST_F(WorldFolders, AMetadataFileThatCannotBeReadIsReportedAndChangesNothing) {
    const fs::path asFolder = folder() / "folder";
    // Number 0 is the name the search falls back to when no file matches, so the reader is led to
    // this folder although folders are not counted.
    fs::create_directories(asFolder / "WorldMetadata0.important");
    ExpectUnreadableMetadataChangesNothing(asFolder);
}

// Coordinates must be finite and within the range of the directory's 32-bit integers. The writer
// must refuse the same values, given in its own units and its order x, height, z.
TEST_F(WorldFolders, APositionOutsideTheWorldIsNoPosition) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::array<double, 3> position;
        bool usable;
    } cases[] = {
        {"ordinary", {150, -25, 400}, true},
        {"at the edge of the directory's range", {2147483647.0, -2147483647.0, 0}, true},
        {"not a number", {kNaN, 0, 0}, false},
        {"infinite height", {0, 0, kInfinity}, false},
        {"minus infinity", {0, -kInfinity, 0}, false},
        {"beyond the range", {1e12, 0, 0}, false},
        {"just beyond the range", {0, -2147483648.5, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(folder() / "WorldMetadata1.important", Metadata({}, 0, c.position));
        ChunkIdMap map;
        StartPosition start{9, 9, 9};
        std::vector<std::string> notes;
        ReadWorldMetadata(folder(), map, start, &notes);
        EXPECT_EQ(UsablePlayerPosition(c.position), c.usable);
        // An unusable position leaves x at 9 and adds a note; a usable one changes x and adds
        // none.
        EXPECT_EQ(start.x != 9, c.usable);
        EXPECT_EQ(notes.empty(), c.usable);
        EXPECT_EQ(WritePlayerPosition(folder(), c.position[0] / 100, c.position[2] / 100, c.position[1] / 100),
                  c.usable);
    }
}

}  // namespace
}  // namespace voxmire::world
