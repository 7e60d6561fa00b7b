// Custom blocks end to end: a generated world whose custom ids are partly
// installed (block folders in the workshop and mods folders, made here with
// real DDS textures) and partly known only to the shared database (the
// throw-away server of scripts/with-test-database.sh). The real program must
// draw the installed ones with their textures, show the others as notices
// with their database names, and share the installed ones with previews.

#include "support/test_database.h"
#include "customblocks/block_cache.h"
#include "customblocks/database.h"
#include "platform/image_io.h"
#include "platform/png_codec.h"
#include "run_program.h"
#include "support/dds_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace voxmire::testing {
namespace {

namespace fs = std::filesystem;
using customblocks::CustomBlockDatabase;
using customblocks::DatabaseSettings;

const std::string kBom = "\xEF\xBB\xBF";

DatabaseSettings TestServer() { return voxmire::testing::TestDatabaseSettings(); }

// The text value of a "name": "text" entry of the statistics file.
std::string StatsText(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\": \"";
    const auto at = json.find(key);
    if (at == std::string::npos) return "<absent>";
    const auto start = at + key.size();
    return json.substr(start, json.find('"', start) - start);
}

double StatsNumber(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\": ";
    const auto at = json.find(key);
    return at == std::string::npos ? -1 : std::atof(json.c_str() + at + key.size());
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A block folder whose every face is magenta, a colour nothing else in the
// world has. 2048 x 2048 files fill the whole 512 x 512 face texture.
void InstallBlock(const fs::path& folder, const std::string& name, int mode, int id) {
    WriteFileString(folder / "properties.json", BlockPropertiesJson(name, mode, id, "Tester"));
    static const std::vector<std::uint8_t> magenta = SolidDds(2048, 2048, 255, 0, 255);
    const std::vector<const char*> files[] = {
        {}, {"all.dds"}, {"sides.dds", "updown.dds"}, {"sides.dds", "up.dds", "down.dds"}};
    for (const char* file : files[mode]) WriteFileBytes(folder / "Textures" / file, magenta);
}

std::vector<std::uint8_t> SmallPng() {
    platform::Rgba8Image picture(8, 8);
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
        picture.pixels[i] = 20, picture.pixels[i + 1] = 60, picture.pixels[i + 2] = 220, picture.pixels[i + 3] = 255;
    return platform::EncodePngWithTransparentColour(picture, 255, 255, 255);
}

TEST(CustomBlocksEndToEnd, InstalledBlocksAreTexturedSharedWithPreviewsAndOthersShowTheirDatabaseNames) {
    const DatabaseSettings server = TestServer();
    ASSERT_FALSE(server.host.empty()) << "no test database: run the tests through scripts/with-test-database.sh";
    std::string error;
    auto db = CustomBlockDatabase::Connect(server, error);
    ASSERT_TRUE(db) << error;
    // The generated world holds custom ids 100000-100007.
    const std::vector<std::uint8_t> png = SmallPng();
    ASSERT_TRUE(db->UploadBlock(100000, 1, "An older name", "Someone", &png));
    ASSERT_TRUE(db->UploadBlock(100003, 1, "Database Block Three", "Remote", &png));
    ASSERT_TRUE(db->UploadBlock(100004, 1, "Database Block Four", "Remote", nullptr));

    ProgramFolder f("customblocks");
    f.InstallResources();
    const fs::path bin = fs::path(VOXMIRE_BINARY).parent_path();
    fs::copy(bin / "demo-world", f.root / "worlds", fs::copy_options::recursive);
    const fs::path steam = f.root / "steamapps";
    InstallBlock(steam / "workshop" / "content" / "619500" / "2000001", "Workshop Block Zero", 1, 100000);
    InstallBlock(steam / "workshop" / "content" / "619500" / "2000002", "Workshop Block One", 2, 100001);
    InstallBlock(steam / "common" / "cyubeVR" / "cyubeVR" / "Mods" / "Blocks" / "Mod Block", "Mod Block Two", 3,
                 100002);
    WriteFileText(f.program / "prefs.ini", kBom + "\r\nSaveDir = " + (f.root / "worlds").string() +
                                               "/\r\nLastWorld = My Great World\r\nViewDistance = 25\r\n"
                                               "SteamAppsDir = " +
                                               steam.string() + "/\r\n");
    {
        std::ofstream settings(f.program / "voxmire.settings", std::ios::app);
        settings << "DatabaseHost = " << server.host << "\nDatabasePort = " << server.port
                 << "\nDatabaseName = " << server.name << "\nDatabaseUser = " << server.user
                 << "\nDatabasePassword = not-the-password\n";
    }
    // The environment's password wins over the file's.
    // Once the nearby chunks stand, the camera rises above the trees to see more of the ground.
    WriteFileText(f.program / "rise.script", "150 key-down LSHIFT\n150 key-down E\n165 key-up E\n165 key-up LSHIFT\n");
    const auto run =
        f.Run({"--script", "rise.script", "--frames", "300", "--screenshot", "world.png", "--stats", "stats.json"},
              {{"VOXMIRE_DB_PASSWORD", server.password}});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("dialog: "), std::string::npos) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find(server.password), std::string::npos);

    const std::string stats = ReadFileText(f.program / "stats.json");
    EXPECT_EQ(StatsNumber(stats, "custom_block_database"), 1);
    EXPECT_EQ(StatsText(stats, "custom_block_100000"), "Workshop Block Zero");
    EXPECT_EQ(StatsText(stats, "custom_block_100001"), "Workshop Block One");
    EXPECT_EQ(StatsText(stats, "custom_block_100002"), "Mod Block Two");
    EXPECT_EQ(StatsText(stats, "custom_block_100003"), "Database Block Three");
    EXPECT_EQ(StatsNumber(stats, "custom_block_100003_preview_width"), 8);
    EXPECT_EQ(StatsText(stats, "custom_block_100004"), "Database Block Four");
    EXPECT_EQ(StatsNumber(stats, "custom_block_100004_preview_width"), 0);
    for (const char* unknown : {"custom_block_100005", "custom_block_100006", "custom_block_100007"}) {
        const std::string name = StatsText(stats, unknown);
        EXPECT_TRUE(name == "the unknown custom Block" || name == "<absent>") << unknown << ": " << name;
    }

    // The installed blocks were shared, each with its preview picture.
    for (const auto& [id, name] : {std::pair{100000, "Workshop Block Zero"}, std::pair{100001, "Workshop Block One"},
                                   std::pair{100002, "Mod Block Two"}}) {
        const auto row = db->FetchBlock(id);
        ASSERT_TRUE(row) << id;
        EXPECT_EQ(row->name, name);
        EXPECT_EQ(row->author, "Tester");
        EXPECT_TRUE(db->HasBlockWithPreview(id, name)) << id;
        const auto preview = platform::DecodePng(row->preview);
        ASSERT_TRUE(preview) << id;
        EXPECT_EQ(preview->width, 512);
        const fs::path file = f.localAppData() / "Voxmire" / "cblock_prev" / (std::to_string(id) + ".png");
        ASSERT_TRUE(fs::exists(file)) << file;
        // The cube in the middle of the picture is magenta; the white around it is transparent.
        const std::uint8_t* centre = preview->at(256, 256);
        EXPECT_GT(centre[0], 100) << id;
        EXPECT_LT(centre[1], 60) << id;
        EXPECT_GT(centre[2], 100) << id;
        EXPECT_EQ(preview->at(5, 5)[3], 0) << id;
    }

    // Installed blocks drawn with their magenta textures, the others as white
    // notices; only the ground is counted, below the white clouds.
    const auto shot = platform::LoadImageFile(f.program / "world.png");
    ASSERT_TRUE(shot);
    int magenta = 0, notice = 0;
    for (int y = shot->height * 62 / 100; y < shot->height; y += 2)
        for (int x = 0; x < shot->width; x += 2) {
            const auto* p = shot->at(x, y);
            magenta += p[0] > 120 && p[2] > 120 && p[1] < 60;
            notice += p[0] > 235 && p[1] > 235 && p[2] > 235;
        }
    EXPECT_GT(magenta, 10) << "installed custom blocks";
    EXPECT_GT(notice, 10) << "notices of custom blocks that are not installed";
}

TEST(CustomBlocksEndToEnd, WithoutADatabaseHostNoBoxComesAndInstalledAndCachedBlocksAreShown) {
    ProgramFolder f("customblocks-offline");
    f.InstallResources();
    const fs::path bin = fs::path(VOXMIRE_BINARY).parent_path();
    fs::copy(bin / "demo-world", f.root / "worlds", fs::copy_options::recursive);
    const fs::path steam = f.root / "steamapps";
    InstallBlock(steam / "workshop" / "content" / "619500" / "2000001", "Offline Block", 1, 100000);
    WriteFileText(f.program / "prefs.ini", kBom + "\r\nSaveDir = " + (f.root / "worlds").string() +
                                               "/\r\nLastWorld = My Great World\r\nViewDistance = 25\r\n"
                                               "SteamAppsDir = " +
                                               steam.string() + "/\r\n");
    // A row fetched in an earlier run, kept in the local cache.
    customblocks::FetchedBlock cached;
    cached.id = 100003;
    cached.name = "Cached Block Three";
    cached.type = 1;
    fs::create_directories(f.localAppData() / "Voxmire");
    ASSERT_TRUE(customblocks::StoreCachedBlock(f.localAppData() / "Voxmire" / customblocks::kBlockCacheFile, cached));
    const auto run = f.Run({"--frames", "300", "--stats", "stats.json"}, {{"VOXMIRE_DB_PASSWORD", ""}});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    // No server set is no failure: the status panel says it, no box does.
    EXPECT_EQ(Count(run.errorOutput, kNoDatabaseDialogLine), 0u) << run.errorOutput;
    EXPECT_EQ(Count(run.errorOutput, "dialog: "), 0u) << run.errorOutput;
    const std::string stats = ReadFileText(f.program / "stats.json");
    EXPECT_EQ(StatsNumber(stats, "custom_block_database"), 0);
    EXPECT_EQ(StatsText(stats, "custom_block_100000"), "Offline Block");
    EXPECT_EQ(StatsText(stats, "custom_block_100003"), "Cached Block Three");
    EXPECT_TRUE(fs::exists(f.localAppData() / "Voxmire" / "cblock_prev" / "100000.png"));
    EXPECT_GT(StatsNumber(stats, "chunks_built"), 10);
}

}  // namespace
}  // namespace voxmire::testing
