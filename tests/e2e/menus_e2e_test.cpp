// The menu bar driven by the script of an unattended run: switching worlds,
// and visual settings that make the loaders rebuild the chunks.

#include "platform/image_io.h"
#include "run_program.h"
#include "world/loader_slots.h"
#include "world/world_metadata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

namespace voxmire::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBom = "\xEF\xBB\xBF";
constexpr int kFirstWorldItem = 100;
constexpr int kViewDistance = 12;
const char* const kDemoWorld = "My Great World";
const char* const kSmallWorld = "Small World";

double StatsValue(const std::string& json, const std::string& name) {
    const auto at = json.find("\"" + name + "\": ");
    return at == std::string::npos ? std::nan("") : std::stod(json.substr(at + name.size() + 4));
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A program folder whose worlds directory holds the demo world and a world of
// four chunks; the preferences open `lastWorld`.
struct MenusFolder : ProgramFolder {
    MenusFolder(const std::string& name, const std::string& lastWorld, const std::string& extraPrefs = "")
        : ProgramFolder(name) {
        InstallResources();
        const fs::path bin = fs::path(VOXMIRE_BINARY).parent_path();
        fs::create_directories(worlds());
        fs::copy(bin / "demo-world" / kDemoWorld, worlds() / kDemoWorld, fs::copy_options::recursive);
        fs::copy(fs::path(VOXMIRE_MENUS_WORLDS) / kSmallWorld, worlds() / kSmallWorld, fs::copy_options::recursive);
        WriteFileText(program / "prefs.ini",
                      kBom + "\r\nSaveDir = " + worlds().string() + "/\r\nLastWorld = " + lastWorld +
                          "\r\nViewDistance = " + std::to_string(kViewDistance) + "\r\n" + extraPrefs);
    }
    fs::path worlds() const { return root / "worlds"; }

    // The item of a world: 100 + its place in the list the program makes.
    int ItemOf(const std::string& name) const {
        std::vector<std::string> list;
        world::ListWorlds(list, worlds());
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] == name) return kFirstWorldItem + static_cast<int>(i);
        ADD_FAILURE() << name << " is not listed";
        return -1;
    }

    world::StartPosition StartOf(const std::string& name) const {
        world::ChunkIdMap ids;
        world::StartPosition start;
        world::ReadWorldMetadata(worlds() / name / "", ids, start);
        return start;
    }
};

// The chunk positions the loaders claim around the camera at kViewDistance.
std::size_t PositionsInView() {
    std::set<std::pair<int, int>> positions{{0, 0}};
    for (int i = 0; i + 8 < kViewDistance; ++i) positions.insert({world::SpiralOffsetX(i), world::SpiralOffsetZ(i)});
    return positions.size();
}

int GrassSamples(const fs::path& file) {
    const auto shot = platform::LoadImageFile(file);
    if (!shot) return -1;
    int grass = 0;
    for (int y = 120; y < shot->height; y += 4)
        for (int x = 0; x < shot->width; x += 4) {
            const auto* p = shot->at(x, y);
            grass += p[1] > p[0] + 30 && p[1] > p[2] + 30;
        }
    return grass;
}

TEST(MenusEndToEnd, SwitchingWorldsFromTheMenuShowsTheOtherWorldsTerrain) {
    MenusFolder f("switch", kSmallWorld);
    WriteFileText(f.program / "switch.script", "2 menu " + std::to_string(f.ItemOf(kDemoWorld)) + "\n");
    const auto run =
        f.Run({"--script", "switch.script", "--frames", "150", "--screenshot", "world.png", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    // The small world is not worth loading at start; the demo world is.
    EXPECT_EQ(Count(run.errorOutput, "dialog: No current World"), 1u) << run.errorOutput;
    EXPECT_EQ(Count(run.errorOutput, "dialog: Something is wrong"), 0u) << run.errorOutput;

    const std::string stats = ReadFileText(f.program / "stats.json");
    EXPECT_NE(stats.find("\"last_world\": \"My Great World\""), std::string::npos) << stats;
    EXPECT_EQ(StatsValue(stats, "chunks_loaded"), static_cast<double>(PositionsInView()));
    const auto start = f.StartOf(kDemoWorld);
    EXPECT_NEAR(StatsValue(stats, "camera_x"), start.x, 2e-3);
    EXPECT_NEAR(StatsValue(stats, "camera_z"), start.z, 2e-3);
    EXPECT_NE(ReadFileText(f.program / "prefs.ini").find("LastWorld = My Great World\r\n"), std::string::npos);
    EXPECT_GT(GrassSamples(f.program / "world.png"), 500) << "the demo world's grass";
}

TEST(MenusEndToEnd, ASmallWorldGivesItsMessageAndIsOpenedAnywayWhileTheOpenWorldIsNotOpenedAgain) {
    MenusFolder f("small", kDemoWorld);
    const std::string small = std::to_string(f.ItemOf(kSmallWorld));
    WriteFileText(f.program / "small.script", "2 menu " + small + "\n4 menu " + small + "\n");
    const auto run = f.Run({"--script", "small.script", "--frames", "6", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(Count(run.errorOutput,
                    "dialog: Something is wrong: This world doesn't seem to have enough chunks to be "
                    "worth loading... (<10) -> ok\n"),
              1u)
        << run.errorOutput;

    const std::string stats = ReadFileText(f.program / "stats.json");
    EXPECT_NE(stats.find("\"last_world\": \"Small World\""), std::string::npos) << stats;
    const auto start = f.StartOf(kSmallWorld);
    EXPECT_NEAR(StatsValue(stats, "camera_x"), start.x, 2e-3);
    EXPECT_NEAR(StatsValue(stats, "camera_z"), start.z, 2e-3);
    EXPECT_NE(ReadFileText(f.program / "prefs.ini").find("LastWorld = Small World\r\n"), std::string::npos);
}

TEST(MenusEndToEnd, ShadowsSurfaceAndBordersRebuildTheChunksAndTheDrawDistanceReachesThePreferences) {
    MenusFolder f("visuals", kDemoWorld, "Shadows = 5\r\n");
    // Simple shadows; surface seen from inside off (a rebuild, as shadows are
    // on); chunk borders on; then the short draw distance in the last pass.
    // A rebuild is done within three frames, also beside three busy processes:
    // twenty-five a phase leave room on a loaded machine.
    WriteFileText(f.program / "visuals.script", "25 menu 18\n50 menu 16\n75 menu 10\n99 menu 15\n");
    const auto run = f.Run(
        {"--script", "visuals.script", "--frames", "100", "--screenshot", "shadows.png", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("dialog: "), std::string::npos) << run.errorOutput;

    const std::string stats = ReadFileText(f.program / "stats.json");
    // Built at the start and after each of the three rebuilds. The draw
    // distance is chosen in the last pass: the loaders may claim more chunks,
    // but none is built any more.
    EXPECT_EQ(StatsValue(stats, "chunks_built"), 4.0 * static_cast<double>(PositionsInView()));
    EXPECT_EQ(StatsValue(stats, "shadows"), 1);
    EXPECT_EQ(StatsValue(stats, "view_distance"), 150);
    const std::string prefs = ReadFileText(f.program / "prefs.ini");
    EXPECT_NE(prefs.find("Shadows = 1\r\n"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("ViewDistance = 150\r\n"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("DrawBothNormals = 0\r\n"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("VisibleChunkBorders = 1\r\n"), std::string::npos) << prefs;
    EXPECT_GT(GrassSamples(f.program / "shadows.png"), 500) << "the rebuilt terrain";
}

}  // namespace
}  // namespace voxmire::testing
