// The real program, started from its own folder under Xvfb, checked by the
// files it leaves, the pixels it shows and the messages it gives.

#include "platform/image_io.h"
#include "run_program.h"
#include "world/loader_slots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

namespace voxmire::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBom = "\xEF\xBB\xBF";

std::string FreshPrefsFile(const ProgramFolder& f) {
    const std::string appData = f.localAppData().string() + "/";
    return kBom + "\r\n" +
           "LastWorld = My Great World\r\n"
           "SaveDir = " + appData + "cyubeVR/Saved/WorldData/\r\n"
           "InstaLoadDir = " + appData + "cyubeVR/Saved/WorldData_InstaLoad/\r\n"
           "SteamAppsDir = " + f.home.string() + "/.steam/steam/steamapps/\r\n"
           "VisibleChunkBorders = 0\r\n"
           "NarrowRenderHeight = 0\r\n"
           "ViewDistance = 150\r\n"
           "DrawBothNormals = 1\r\n"
           "Shadows = 0\r\n"
           "Do not share custom Blocks in mods directory = 1\r\n";
}

TEST(StartupEndToEnd, FreshRunCreatesFoldersAndThePreferencesFileAndShowsTheEmptySky) {
    ProgramFolder f("fresh");
    const auto run = f.Run({"--frames", "5", "--screenshot", "shot.png", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    // No world is installed: the program says so and keeps running.
    EXPECT_NE(run.errorOutput.find("dialog: No current World: There ist no current world selected. Please select a "
                                   "world from the list. -> ok\n"),
              std::string::npos)
        << run.errorOutput;

    EXPECT_EQ(ReadFileText(f.program / "prefs.ini"), FreshPrefsFile(f));
    for (const char* sub : {"Voxmire", "Voxmire/cblock_prev", "Voxmire/block_prev", "Voxmire/save"})
        EXPECT_TRUE(fs::is_directory(f.localAppData() / sub)) << sub;

    const auto shot = platform::LoadImageFile(f.program / "shot.png");
    ASSERT_TRUE(shot);
    ASSERT_GT(shot->width, 100);
    ASSERT_GT(shot->height, 100);
    for (auto [x, y] : {std::pair{shot->width / 2, shot->height / 2}, std::pair{5, shot->height - 5}}) {
        // No sky image in this program folder: the world's background colour shows.
        const auto* px = shot->at(x, y);
        EXPECT_EQ(px[0], 100);
        EXPECT_EQ(px[1], 156);
        EXPECT_EQ(px[2], 251);
    }
    EXPECT_NE(ReadFileText(f.program / "stats.json").find("\"frames\": 5,"), std::string::npos);
}

TEST(StartupEndToEnd, PreferencesAreReadAtStartAndWrittenBackAtExit) {
    ProgramFolder f("prefs");
    fs::create_directories(f.home / ".steam" / "steam" / "steamapps");
    // No byte-order mark: read as ISO-8859-1 ("W\xF6rld" is "Wörld").
    WriteFileText(f.program / "prefs.ini",
                  "; my settings\r\n"
                  "viewdistance = 300\r\n"
                  "NarrowRenderHeight = 1\r\n"
                  "SteamAppsDir = /elsewhere/steamapps/\r\n"
                  "LastWorld = W\xF6rld  \t\r\n");
    const auto run = f.Run({"--frames", "2"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;

    const std::string steamApps = fs::canonical(f.home / ".steam" / "steam").string() + "/steamapps/";
    const std::string appData = f.localAppData().string() + "/";
    EXPECT_EQ(ReadFileText(f.program / "prefs.ini"),
              kBom + "\r\n"
                     "; my settings\r\n"
                     "ViewDistance = 300\r\n"
                     "NarrowRenderHeight = 0\r\n"
                     "SteamAppsDir = " + steamApps + "\r\n"
                     "LastWorld = W\xC3\xB6rld\r\n"
                     "SaveDir = " + appData + "cyubeVR/Saved/WorldData/\r\n"
                     "InstaLoadDir = " + appData + "cyubeVR/Saved/WorldData_InstaLoad/\r\n"
                     "VisibleChunkBorders = 0\r\n"
                     "DrawBothNormals = 1\r\n"
                     "Shadows = 0\r\n"
                     "Do not share custom Blocks in mods directory = 1\r\n");
}

struct StartupFailure {
    const char* name;
    void (*arrange)(const ProgramFolder&);
    std::map<std::string, std::string> env;
    const char* expectedLine;
};

void PrintTo(const StartupFailure& c, std::ostream* out) { *out << c.name; }

class StartupFailureEndToEnd : public ::testing::TestWithParam<StartupFailure> {};

TEST_P(StartupFailureEndToEnd, ShowsItsMessageAndEndsWithoutTouchingThePreferences) {
    const StartupFailure& c = GetParam();
    ProgramFolder f(c.name);
    c.arrange(f);
    const bool prefsExisted = fs::exists(f.program / "prefs.ini");
    const auto run = f.Run({"--frames", "2"}, c.env);
    EXPECT_EQ(run.exitCode, 1) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find(std::string("dialog: ") + c.expectedLine + " -> ok\n"), std::string::npos)
        << run.errorOutput;
    if (!prefsExisted && fs::is_regular_file(f.program / "prefs.ini"))
        EXPECT_EQ(fs::file_size(f.program / "prefs.ini"), 0u) << "nothing is written before the preferences are read";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailureEndToEnd,
    ::testing::Values(
        StartupFailure{"no_textures", [](const ProgramFolder& f) { fs::remove(f.program / "Textures"); }, {},
                       "Missing ressources: Meshes and textures could not be located!!"},
        StartupFailure{"prefs_unreadable",
                       [](const ProgramFolder& f) { fs::create_directory(f.program / "prefs.ini"); }, {},
                       "FileSystem Error: Could not create or read preferences file, please make sure the "
                       "current user has write permission to the application directory!"},
        StartupFailure{"no_display", [](const ProgramFolder&) {}, {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", "offscreen"}},
                       "Error: Could not initialize the 3D Engine. Aborting."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupEndToEnd, ScriptTakesScreenshotsAndQuits) {
    ProgramFolder f("script");
    WriteFileText(f.program / "run.script",
                  "# frame action\n"
                  "2 screenshot early shot.png\n"
                  "4 quit\n");
    const auto run = f.Run({"--script", "run.script", "--frames", "100", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_TRUE(fs::is_regular_file(f.program / "early shot.png"));
    EXPECT_NE(ReadFileText(f.program / "stats.json").find("\"frames\": 5,"), std::string::npos);
}

TEST(StartupEndToEnd, BadCommandLinesAndScriptsEndBeforeAnyWindow) {
    ProgramFolder f("badargs");
    WriteFileText(f.program / "bad.script", "1 key-down NOSUCHKEY\n");
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--frames", "zero"}, "--frames needs a whole number"},
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--script", "bad.script"}, "line 1: unknown key \"NOSUCHKEY\""},
        {{"--script", "missing.script"}, "cannot read the script"},
    };
    for (const auto& c : cases) {
        const auto run = f.Run(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_NE(run.errorOutput.find(c.message), std::string::npos) << run.errorOutput;
    }
    EXPECT_FALSE(fs::exists(f.program / "prefs.ini"));
}

double StatsValue(const std::string& json, const std::string& name) {
    const auto at = json.find("\"" + name + "\": ");
    return at == std::string::npos ? std::nan("") : std::stod(json.substr(at + name.size() + 4));
}

TEST(FrameLoopEndToEnd, KeysMoveTheCameraByFixedStepsPerFrameWithinTheHeightLimits) {
    // With no world the camera starts at the origin looking along +x: ahead is
    // +x, right is +z, up is height.
    const struct {
        const char* name;
        const char* script;
        double x, height, z;
    } cases[] = {
        {"walk", "3 key-down W\n13 key-up W\n", 1.5, 0, 0},
        {"run", "3 key-down LSHIFT\n3 key-down W\n13 key-up W\n", 10, 0, 0},
        {"back_and_left", "1 key-down S\n1 key-down A\n11 key-up S\n11 key-up A\n", -1.5, 0, -1.5},
        {"w_wins_over_s", "1 key-down S\n1 key-down W\n11 key-up S\n11 key-up W\n", 1.5, 0, 0},
        {"right_arrow_and_lift", "1 key-down RIGHT\n1 key-down R\n5 key-up RIGHT\n5 key-up R\n", 0, 0.6, 0.6},
        {"sink", "1 key-down F\n3 key-up F\n", 0, -0.3, 0},
        {"ceiling", "0 key-down LSHIFT\n0 key-down E\n", 0, 450, 0},
        {"floor", "0 key-down LSHIFT\n0 key-down DOWN\n", 0, -50, 0},
    };
    ProgramFolder f("camera");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileText(f.program / "move.script", c.script);
        const auto run = f.Run({"--script", "move.script", "--frames", "470", "--stats", "stats.json"});
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        const std::string json = ReadFileText(f.program / "stats.json");
        EXPECT_NEAR(StatsValue(json, "camera_x"), c.x, 2e-3);
        EXPECT_NEAR(StatsValue(json, "camera_height"), c.height, 2e-3);
        EXPECT_NEAR(StatsValue(json, "camera_z"), c.z, 2e-3);
    }
}

TEST(SceneEndToEnd, InstalledProgramShowsTheSkyAndTheStartupHintsWithoutAnyMessageButTheMissingWorld) {
    ProgramFolder f("scene");
    f.InstallResources();
    const auto run = f.Run({"--frames", "3", "--screenshot", "scene.png"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::string others = WithoutNoDatabaseDialog(run.errorOutput);
    std::size_t dialogs = 0;
    for (auto at = others.find("dialog: "); at != std::string::npos; at = others.find("dialog: ", at + 1)) ++dialogs;
    EXPECT_EQ(dialogs, 1u) << run.errorOutput;  // only "No current World" besides the missing database

    const auto shot = platform::LoadImageFile(f.program / "scene.png");
    ASSERT_TRUE(shot);
    // The sky dome all around: blue and white clouds, not the plain background colour.
    int sky = 0, background = 0, samples = 0;
    for (int y = 150; y < shot->height; y += 50)
        for (int x = 0; x < shot->width; x += 50, ++samples) {
            const auto* p = shot->at(x, y);
            sky += p[2] > 150 && p[2] >= p[0];
            background += p[0] == 100 && p[1] == 156 && p[2] == 251;
        }
    EXPECT_GT(sky, samples * 9 / 10);
    EXPECT_LT(background, samples / 10);
    // The status panel: white start-up hints on the dark panel at (10, 10), eight red slot boxes below.
    int white = 0;
    for (int y = 20; y < 60; ++y)
        for (int x = 20; x < 300; ++x) {
            const auto* p = shot->at(x, y);
            white += p[0] > 220 && p[1] > 220 && p[2] > 220;
        }
    EXPECT_GT(white, 100);
    for (int slot = 0; slot < 8; ++slot) {
        const auto* p = shot->at(10 + 10 + 30 * slot + 12, 10 + 95);
        EXPECT_EQ(p[0], 200) << slot;
        EXPECT_EQ(p[1], 0) << slot;
    }
}

TEST(WorldEndToEnd, TheViewerStreamsAndBuildsEveryPositionOfItsViewDistanceAndShowsTheTerrain) {
    ProgramFolder f("world");
    f.InstallResources();
    const fs::path bin = fs::path(VOXMIRE_BINARY).parent_path();
    fs::copy(bin / "demo-world", f.root / "worlds", fs::copy_options::recursive);
    WriteFileText(f.program / "prefs.ini", kBom + "\r\nSaveDir = " + (f.root / "worlds").string() +
                                               "/\r\nLastWorld = My Great World\r\nViewDistance = 25\r\n");
    const auto run = f.Run({"--frames", "300", "--screenshot", "world.png", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(WithoutNoDatabaseDialog(run.errorOutput).find("dialog: "), std::string::npos) << run.errorOutput;

    // A slot claims spiral index i only while i + 8 stays below the view
    // distance (it steps by 8 from its own number), and the camera's chunk.
    std::set<std::pair<int, int>> positions{{0, 0}};
    for (int i = 0; i + 8 < 25; ++i) positions.insert({world::SpiralOffsetX(i), world::SpiralOffsetZ(i)});
    const std::string stats = ReadFileText(f.program / "stats.json");
    EXPECT_EQ(StatsValue(stats, "chunks_loaded"), static_cast<double>(positions.size()));
    EXPECT_EQ(StatsValue(stats, "chunks_built"), static_cast<double>(positions.size()));
    EXPECT_GT(StatsValue(stats, "faces_added"), 10000);

    const auto shot = platform::LoadImageFile(f.program / "world.png");
    ASSERT_TRUE(shot);
    int grass = 0, soil = 0, notice = 0;
    for (int y = 120; y < shot->height; y += 4)
        for (int x = 0; x < shot->width; x += 4) {
            const auto* p = shot->at(x, y);
            grass += p[1] > p[0] + 30 && p[1] > p[2] + 30;
            soil += p[0] > p[2] + 30 && p[1] > p[2] && p[0] > 80;
            notice += p[0] > 235 && p[1] > 235 && p[2] > 235;
        }
    const int samples = (shot->height - 120) / 4 * (shot->width / 4);
    EXPECT_GT(grass, samples / 10) << "grass tops";
    EXPECT_GT(soil, samples / 20) << "dirt sides";
    EXPECT_GT(notice, 20) << "the notice face of a custom block that is not installed";
}

TEST(FrameLoopEndToEnd, PTogglesThePauseAndEscapeInFreeViewDoesNotStopIt) {
    ProgramFolder f("pause");
    const struct {
        const char* script;
        double paused;
    } cases[] = {
        {"2 key-tap P\n", 1},
        {"2 key-tap P\n5 key-tap P\n", 0},
        {"2 key-down ESCAPE\n2 key-down P\n4 key-up ESCAPE\n4 key-up P\n", 1},
        {"2 key-tap RETURN\n", 0},
    };
    for (const auto& c : cases) {
        WriteFileText(f.program / "pause.script", c.script);
        const auto run = f.Run({"--script", "pause.script", "--frames", "8", "--stats", "stats.json"});
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_EQ(StatsValue(ReadFileText(f.program / "stats.json"), "chunk_loading_paused"), c.paused) << c.script;
    }
}

}  // namespace
}  // namespace voxmire::testing
