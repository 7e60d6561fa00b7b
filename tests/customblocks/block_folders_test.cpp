// Block folders as the game's players leave them: every mode, missing
// required and optional textures, broken properties files, names in any
// letter case; and voxmire-tool's listing of one folder.

#include "customblocks/block_folders.h"
#include "support/dds_fixture.h"
#include "tools/tool_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <sstream>

namespace voxmire::customblocks {
namespace {

namespace fs = std::filesystem;
using voxmire::testing::BlockPropertiesJson;
using voxmire::testing::BlockPropertiesJsonWithId;
using voxmire::testing::SolidDds;
using voxmire::testing::WriteFileBytes;
using voxmire::testing::WriteFileString;

// Gives each test an empty root folder under the system's temporary directory and removes it
// afterwards, so folders made by one test are not listed or counted by another.
class BlockFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock value could repeat for two tests in one process; the counter, shared by all
        // instances of the fixture, still keeps their folders apart.
        static std::atomic<int> counter{0};
        root_ = fs::temp_directory_path() /
                ("voxmire-blocks-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                 std::to_string(counter++));
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // A block folder with its properties and the named texture files (a
    // texture name ending in "!" is written empty).
    fs::path Block(const std::string& folder, const std::string& properties, std::vector<std::string> textures,
                   const std::string& texturesFolder = "Textures",
                   const std::string& propertiesName = "properties.json") {
        const fs::path dir = root_ / folder;
        fs::create_directories(dir / texturesFolder);
        WriteFileString(dir / propertiesName, properties);
        for (std::string name : textures) {
            // The mark is stripped before writing, so "all.dds!" becomes a zero-byte all.dds.
            // Texture names must not be empty, since back() needs a character.
            const bool empty = name.back() == '!';
            if (empty) name.pop_back();
            WriteFileBytes(dir / texturesFolder / name,
                           empty ? std::vector<std::uint8_t>{} : SolidDds(8, 8, 200, 20, 20));
        }
        return dir;
    }

    fs::path root_;
};

// "m<material>=<file or missing>" for each texture of a usable scan.
std::string Materials(const FolderScan& scan) {
    std::string text;
    // Keeps the scan's own order, so the expected records check that too: mode 2 gives m2 for the
    // sides before m0 for the top and bottom. The leading space separates each item from the
    // creator name or the item before it.
    for (const FoundTexture& t : scan.block.textures)
        text += " m" + std::to_string(t.face.material) + "=" +
                (t.file ? t.file->filename().string() : "missing:" + std::string(t.face.fileName));
    return text;
}

// One folder for each outcome, all scanned from the same root. The expected map is keyed by folder
// name, so a new folder here needs a row there as well.
TEST_F(BlockFoldersTest, FixturesGiveExactlyTheExpectedRecords) {
    Block("a-mode1", BlockPropertiesJson("All Stone", 1, 100001, "Ann"), {"all.dds"});
    Block("b-mode2", BlockPropertiesJson("Pillar", 2, 100002, "Bo"), {"sides.dds", "updown.dds"});
    // A missing updown.dds leaves the block usable and its material is reported as missing. Folder
    // h is the reverse case: without sides.dds the same mode is refused.
    Block("c-mode2-no-updown", BlockPropertiesJson("Bare Pillar", 2, 100003, "Bo"), {"sides.dds"});
    Block("d-mode3", BlockPropertiesJson("Crate", 3, 100004, "Cy"), {"sides.dds", "up.dds"});
    Block("e-mode4", BlockPropertiesJson("Dice", 4, 100005, "Di"),
          {"up.dds", "down.dds", "left.dds", "right.dds", "front.dds", "back.dds"});
    Block("f-mode4-only-up", BlockPropertiesJson("Lid", 4, 100006, "Di"), {"up.dds"});
    // Folder, properties and texture names all differ in case from the usual ones. The record must
    // show ALL.DDS, the name as it is on disk.
    Block("g-upper-case", BlockPropertiesJson("Shouting", 1, 100007, "Ed"), {"ALL.DDS"}, "TEXTURES", "Properties.JSON");
    Block("h-no-required", BlockPropertiesJson("Hollow", 2, 100008, "Fi"), {"updown.dds"});
    // A required texture of zero bytes must give the same verdict as an absent one.
    Block("i-empty-required", BlockPropertiesJson("Empty", 1, 100009, "Fi"), {"all.dds!"});
    Block("j-mode-five", BlockPropertiesJson("Five", 5, 100010, "Gu"), {"all.dds"});
    Block("k-no-name", BlockPropertiesJson("", 1, 100011, "Gu"), {"all.dds"});
    Block("l-empty-properties", "", {"all.dds"});
    // The explicit length of 11 keeps the two zero bytes and the last byte; without it the string
    // would end after 8. Content without any key gives NoNameOrMode, whereas the empty file of
    // folder l gives NotABlockFolder.
    Block("m-binary", std::string("\x89PNG\r\n\x1a\n\0\0\xff", 11), {"all.dds"});
    Block("o-id-23-digits", BlockPropertiesJsonWithId("Long", 1, "12345678901234567890123", "Ia"), {"all.dds"});
    // One more than the largest 32-bit signed value, so the smallest positive id that must be
    // refused.
    Block("p-id-2-to-31", BlockPropertiesJsonWithId("Wide", 1, "2147483648", "Ia"), {"all.dds"});
    Block("q-id-hex", BlockPropertiesJsonWithId("Hex", 1, "0x10", "Ia"), {"all.dds"});
    // An absent id must give the same verdict as a malformed one, although name, mode and texture
    // are all in order.
    Block("r-no-id", "\"Name\": \"Nameless id\",\n\"Mode\": 1\n", {"all.dds"});
    // Made by hand, because Block would create the textures folder that this case has to lack.
    fs::create_directories(root_ / "n-no-textures");
    WriteFileString(root_ / "n-no-textures" / "properties.json", BlockPropertiesJson("Bare", 1, 100012, "Ha"));
    // A plain file beside the folders; the size check below fails if ListSubFolders returns it.
    WriteFileString(root_ / "loose-file.txt", "not a folder");

    const std::map<std::string, std::pair<FolderVerdict, std::string>> expected = {
        {"a-mode1", {FolderVerdict::Usable, "100001 1 All Stone Ann m0=all.dds"}},
        {"b-mode2", {FolderVerdict::Usable, "100002 2 Pillar Bo m2=sides.dds m0=updown.dds"}},
        {"c-mode2-no-updown", {FolderVerdict::Usable, "100003 2 Bare Pillar Bo m2=sides.dds m0=missing:updown.dds"}},
        {"d-mode3", {FolderVerdict::Usable, "100004 3 Crate Cy m2=sides.dds m0=up.dds m1=missing:down.dds"}},
        {"e-mode4",
         {FolderVerdict::Usable,
          "100005 4 Dice Di m0=up.dds m1=down.dds m2=left.dds m3=right.dds m4=front.dds m5=back.dds"}},
        {"f-mode4-only-up",
         {FolderVerdict::Usable,
          "100006 4 Lid Di m0=up.dds m1=missing:down.dds m2=missing:left.dds m3=missing:right.dds "
          "m4=missing:front.dds m5=missing:back.dds"}},
        {"g-upper-case", {FolderVerdict::Usable, "100007 1 Shouting Ed m0=ALL.DDS"}},
        {"h-no-required", {FolderVerdict::MissingRequiredTexture, ""}},
        {"i-empty-required", {FolderVerdict::MissingRequiredTexture, ""}},
        {"j-mode-five", {FolderVerdict::NoNameOrMode, ""}},
        {"k-no-name", {FolderVerdict::NoNameOrMode, ""}},
        {"l-empty-properties", {FolderVerdict::NotABlockFolder, ""}},
        {"m-binary", {FolderVerdict::NoNameOrMode, ""}},
        {"n-no-textures", {FolderVerdict::NotABlockFolder, ""}},
        {"o-id-23-digits", {FolderVerdict::BadUniqueId, ""}},
        {"p-id-2-to-31", {FolderVerdict::BadUniqueId, ""}},
        {"q-id-hex", {FolderVerdict::BadUniqueId, ""}},
        {"r-no-id", {FolderVerdict::BadUniqueId, ""}},
    };
    const std::vector<fs::path> folders = ListSubFolders(root_);
    ASSERT_EQ(folders.size(), expected.size());
    for (const fs::path& folder : folders) {
        // at() throws for a folder name without a row. Together with the equal sizes above this
        // means that each row is checked exactly once.
        const auto& [verdict, record] = expected.at(folder.filename().string());
        const FolderScan scan = ScanBlockFolder(folder);
        EXPECT_EQ(scan.verdict, verdict) << folder;
        // Refused folders have an empty record in the table, so only the verdict is compared for
        // them.
        if (verdict != FolderVerdict::Usable) continue;
        const BlockProperties& p = scan.block.properties;
        EXPECT_EQ(std::to_string(p.uniqueId) + " " + std::to_string(p.mode) + " " + p.name + " " + p.creatorName +
                      Materials(scan),
                  record);
    }
}

TEST_F(BlockFoldersTest, HugePropertiesFilesAndUnlistableFoldersYieldNothing) {
    // One byte over the limit, and nothing but line ends: parsed, it would merely lack a name, so
    // UnreadableProperties shows that the size was what decided.
    Block("huge", std::string(kMaxPropertiesFileSize + 1, '\n'), {"all.dds"});
    EXPECT_EQ(ScanBlockFolder(root_ / "huge").verdict, FolderVerdict::UnreadableProperties);
    // A folder that does not exist gives an empty list and a plain verdict, not an exception.
    EXPECT_TRUE(ListSubFolders(root_ / "absent").empty());
    EXPECT_EQ(ScanBlockFolder(root_ / "absent").verdict, FolderVerdict::NotABlockFolder);
}

// Covers one usable block and two refused ones. The usable name holds a backslash, which must come
// out doubled, and its creator a tab, which must come out as \x09.
TEST_F(BlockFoldersTest, TheToolPrintsOneLinePerFolderWithTheTextureOfEachMaterial) {
    Block("a", BlockPropertiesJson("Back\\slash", 3, 42, "A\tB"), {"sides.dds", "down.dds"});
    Block("b", BlockPropertiesJson("Broken", 9, 43, "Bo"), {"all.dds"});
    Block("c", BlockPropertiesJsonWithId("Hex", 1, "0x10", "Cy"), {"all.dds"});
    std::ostringstream out, err;
    // Skipped folders do not make the run fail: the status is 0, and the closing count covers only
    // the one usable block.
    ASSERT_EQ(tools::RunTool({"custom-blocks", root_.string()}, out, err), 0) << err.str();
    EXPECT_EQ(out.str(),
              "block: id=42 mode=3 name=\"Back\\\\slash\" creator=\"A\\x09B\" folder=\"a\" m2=\"Textures/sides.dds\" "
              "m0=missing:up.dds m1=\"Textures/down.dds\"\n"
              "skipped: folder=\"b\" reason=\"no name or no mode 1-4\"\n"
              "skipped: folder=\"c\" reason=\"no UniqueID, or one that is not a whole number from -2147483648 to "
              "2147483647\"\n"
              "blocks: 1\n");

    // Status 1 stands for a path that is not a folder, 2 for a missing argument. Fresh streams
    // keep the first run's text out of the search.
    std::ostringstream out2, err2;
    EXPECT_EQ(tools::RunTool({"custom-blocks", (root_ / "absent").string()}, out2, err2), 1);
    EXPECT_NE(err2.str().find("not a folder"), std::string::npos);
    EXPECT_EQ(tools::RunTool({"custom-blocks"}, out2, err2), 2);
}

}  // namespace
}  // namespace voxmire::customblocks
