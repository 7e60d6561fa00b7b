// The real program, started from its own folder under Xvfb, checked by the
// files it leaves, the pixels it shows and the messages it gives.

#include "platform/image_io.h"
#include "run_program.h"
#include "world/byte_io.h"
#include "world/loader_slots.h"
#include "world/unloader.h"
#include "world/world_metadata.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

namespace voxmire::testing {
namespace {

namespace fs = std::filesystem;

// The UTF-8 byte-order mark. The program puts it at the head of the prefs.ini it writes, so
// expected contents start with it, and a file the tests write with it is marked as UTF-8 for the
// program.
const std::string kBom = "\xEF\xBB\xBF";

// The exact bytes a first run has to leave in prefs.ini: the mark, an empty line, then the keys in
// this order with CRLF line ends. The folder paths are built from the test's own home, as they
// differ from run to run. The test compares the whole text, so a new preference, another default
// or another order in the program has to be matched here.
std::string FreshPrefsFile(const ProgramFolder& f) {
    const std::string appData = f.localAppData().string() + "/";
    return kBom + "\r\n" +
           "LastWorld = My Great World\r\n"
           "SaveDir = " +
           appData +
           "cyubeVR/Saved/WorldData/\r\n"
           "InstaLoadDir = " +
           appData +
           "cyubeVR/Saved/WorldData_InstaLoad/\r\n"
           "SteamAppsDir = " +
           f.home.string() +
           "/.steam/steam/steamapps/\r\n"
           "VisibleChunkBorders = 0\r\n"
           "NarrowRenderHeight = 0\r\n"
           "ViewDistance = 150\r\n"
           "DrawBothNormals = 1\r\n"
           "Shadows = 0\r\n"
           "Do not share custom Blocks in mods directory = 1\r\n";
}

// Runs in a bare program folder, without InstallResources and without a prefs.ini, so each value
// in the written file comes from the program's defaults.
TEST(StartupEndToEnd, FreshRunCreatesFoldersAndThePreferencesFileAndShowsTheEmptySky) {
    ProgramFolder f("fresh");
    const auto run = f.Run({"--frames", "5", "--screenshot", "shot.png", "--stats", "stats.json"});
    // ASSERT instead of EXPECT, because the checks below read files that a failed run may not have
    // left behind.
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
    // Two spots far apart, the centre and near the bottom-left corner, so a picture filled in just
    // one part does not pass. The size checks above keep both inside the image.
    for (auto [x, y] : {std::pair{shot->width / 2, shot->height / 2}, std::pair{5, shot->height - 5}}) {
        // No sky image in this program folder: the world's background colour shows.
        const auto* px = shot->at(x, y);
        EXPECT_EQ(px[0], 100);
        EXPECT_EQ(px[1], 156);
        EXPECT_EQ(px[2], 251);
    }
    EXPECT_NE(ReadFileText(f.program / "stats.json").find("\"frames\": 5,"), std::string::npos);
}

// Feeds a hand-written file with an odd key case, a comment, stray blanks and missing keys, then
// compares the whole file after the run. Both the reading and the writing back have to be right
// for the bytes to match.
TEST(StartupEndToEnd, PreferencesAreReadAtStartAndWrittenBackAtExit) {
    ProgramFolder f("prefs");
    // This folder has to exist before the run, because the program replaces the preset
    // SteamAppsDir with the one it finds. It is also needed by fs::canonical below, which throws
    // for a path that is not there.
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

    // The expected path has its symbolic links resolved up to "steam", with "steamapps/" added as
    // plain text.
    const std::string steamApps = fs::canonical(f.home / ".steam" / "steam").string() + "/steamapps/";
    const std::string appData = f.localAppData().string() + "/";
    // What is kept and what changes: the comment and the order of the lines stay, "viewdistance"
    // gets its usual spelling, NarrowRenderHeight goes back from 1 to 0, and the blanks after the
    // world name go. The name is now UTF-8, so the one byte F6 becomes C3 B6. Keys the file did
    // not have are added after the old ones in the order of a fresh file.
    EXPECT_EQ(ReadFileText(f.program / "prefs.ini"), kBom +
                                                         "\r\n"
                                                         "; my settings\r\n"
                                                         "ViewDistance = 300\r\n"
                                                         "NarrowRenderHeight = 0\r\n"
                                                         "SteamAppsDir = " +
                                                         steamApps +
                                                         "\r\n"
                                                         "LastWorld = W\xC3\xB6rld\r\n"
                                                         "SaveDir = " +
                                                         appData +
                                                         "cyubeVR/Saved/WorldData/\r\n"
                                                         "InstaLoadDir = " +
                                                         appData +
                                                         "cyubeVR/Saved/WorldData_InstaLoad/\r\n"
                                                         "VisibleChunkBorders = 0\r\n"
                                                         "DrawBothNormals = 1\r\n"
                                                         "Shadows = 0\r\n"
                                                         "Do not share custom Blocks in mods directory = 1\r\n");
}

// One way a start can fail. The test builds the folder, lets arrange spoil it, then runs the
// program with env.
struct StartupFailure {
    // Serves as the program folder's name and as the test's name suffix, so it has to be unique
    // and hold just letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // A plain function pointer: the lambdas given here cannot capture anything and work on the
    // folder they are passed.
    void (*arrange)(const ProgramFolder&);
    std::map<std::string, std::string> env;
    // The start of the dialog's text as it appears on the error output. Line breaks inside a
    // dialog are printed there as a backslash and an n, hence the doubled backslashes in the first
    // case.
    const char* expectedLine;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const StartupFailure& c, std::ostream* out) { *out << c.name; }

class StartupFailureEndToEnd : public ::testing::TestWithParam<StartupFailure> {};

TEST_P(StartupFailureEndToEnd, ShowsItsMessageAndEndsWithoutTouchingThePreferences) {
    const StartupFailure& c = GetParam();
    ProgramFolder f(c.name);
    c.arrange(f);
    // Taken after arrange and before the run: the "prefs_unreadable" case puts a folder at this
    // path, and there the check for a missing prefs.ini would make no sense.
    const bool prefsExisted = fs::exists(f.program / "prefs.ini");
    const auto run = f.Run({"--frames", "2"}, c.env);
    EXPECT_EQ(run.exitCode, 1) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find(std::string("dialog: ") + c.expectedLine), std::string::npos) << run.errorOutput;
    // The dialog has to be answered as well as shown; the text between its start and this ending,
    // such as the folder looked for, is left open.
    EXPECT_NE(run.errorOutput.find(" -> ok\n"), std::string::npos) << run.errorOutput;
    if (!prefsExisted) {
        EXPECT_FALSE(fs::exists(f.program / "prefs.ini")) << "a start that failed leaves no prefs.ini";
    }
}

// The cases stop the start at different points: no texture folder, a folder in the place of
// prefs.ini, and a platform without a display on which the 3D engine cannot start. The last lambda
// turns each case's name into the test's name, so a failure can be run again by name.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailureEndToEnd,
    ::testing::Values(
        StartupFailure{"no_textures",
                       [](const ProgramFolder& f) { fs::remove(f.program / "Textures"); },
                       {},
                       "Missing ressources: Meshes and textures could not be located!!\\n\\nLooked for the folder: "},
        StartupFailure{"prefs_unreadable",
                       [](const ProgramFolder& f) { fs::create_directory(f.program / "prefs.ini"); },
                       {},
                       "FileSystem Error: Could not create or read preferences file, please make sure the "
                       "current user has write permission to the application directory!"},
        StartupFailure{"no_display",
                       [](const ProgramFolder&) {},
                       {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", "offscreen"}},
                       "Error: Could not initialize the 3D Engine. Aborting."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartupEndToEnd, ScriptTakesScreenshotsAndQuits) {
    ProgramFolder f("script");
    // Each line is a frame number, an action and its argument. The file name with a space shows
    // that the argument runs to the end of the line.
    WriteFileText(f.program / "run.script",
                  "# frame action\n"
                  "2 screenshot early shot.png\n"
                  "4 quit\n");
    const auto run = f.Run({"--script", "run.script", "--frames", "100", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_TRUE(fs::is_regular_file(f.program / "early shot.png"));
    // Frames count from 0 and the one that quits is counted too: quitting in frame 4 gives frames
    // 0 to 4, which is 5. The limit of 100 frames just ends the run should the script not do so.
    EXPECT_NE(ReadFileText(f.program / "stats.json").find("\"frames\": 5,"), std::string::npos);
}

// Usage errors end with exit code 2, while a start that fails later on ends with 1.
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
    // Checked once after the loop, as the runs share one folder: a prefs.ini written by any of the
    // four would still be there.
    EXPECT_FALSE(fs::exists(f.program / "prefs.ini"));
}

// Reads a number from the statistics by text search. The 4 skips the two quotes, the colon and the
// space, so for "camera_x" the number starts 12 characters after the opening quote, and std::stod
// stops at the first character that does not belong to it. A missing name gives NaN, which fails
// each comparison made with it, even one that expects 0, so a renamed statistic cannot pass
// unseen.
double StatsValue(const std::string& json, const std::string& name) {
    const auto at = json.find("\"" + name + "\": ");
    return at == std::string::npos ? std::nan("") : std::stod(json.substr(at + name.size() + 4));
}

// Without --real-time a frame is one movement step, so distances are exact. A key down in frame 3
// and up in frame 13 acts for 10 frames: at 0.15 a step that is 1.5, and with LSHIFT at 1 a step
// it is 10. RIGHT and R held for 4 frames give 0.6 each, and F held for 2 gives -0.3.
TEST(FrameLoopEndToEnd, KeysMoveTheCameraByFixedStepsPerFrameWithinTheHeightLimits) {
    // With no world the camera starts at the origin looking along +x: ahead is
    // +x, right is +z, up is height.
    const struct {
        const char* name;
        const char* script;
        // Where the camera has to end up, in camera units and not in blocks.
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
        // The 470 frames are needed by the "ceiling" case: at 1 unit a frame the camera takes 450
        // frames to reach its upper limit, and the rest show that it stays there. A higher limit
        // or a slower run speed needs more frames.
        const auto run = f.Run({"--script", "move.script", "--frames", "470", "--stats", "stats.json"});
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        const std::string json = ReadFileText(f.program / "stats.json");
        EXPECT_NEAR(StatsValue(json, "camera_x"), c.x, 2e-3);
        EXPECT_NEAR(StatsValue(json, "camera_height"), c.height, 2e-3);
        EXPECT_NEAR(StatsValue(json, "camera_z"), c.z, 2e-3);
    }
}

// Unlike the fresh run, this one has its resources installed, so the sky image is there to be
// drawn, but still no world.
TEST(SceneEndToEnd, InstalledProgramShowsTheSkyAndTheStartupHintsWithoutAnyMessageButTheMissingWorld) {
    ProgramFolder f("scene");
    f.InstallResources();
    const auto run = f.Run({"--frames", "3", "--screenshot", "scene.png"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    std::size_t dialogs = 0;
    for (auto at = run.errorOutput.find("dialog: "); at != std::string::npos;
         at = run.errorOutput.find("dialog: ", at + 1))
        ++dialogs;
    EXPECT_EQ(dialogs, 1u) << run.errorOutput;  // only "No current World": no box for the database that is not set

    const auto shot = platform::LoadImageFile(f.program / "scene.png");
    ASSERT_TRUE(shot);
    // The sky dome all around: blue and white clouds, not the plain background colour.
    int sky = 0, background = 0, samples = 0;
    // Starts at row 150 to stay below the status panel, whose colours would spoil the count. One
    // pixel in 50 each way is enough for a share.
    for (int y = 150; y < shot->height; y += 50)
        for (int x = 0; x < shot->width; x += 50, ++samples) {
            const auto* p = shot->at(x, y);
            // Each condition adds 1 when it holds. White cloud passes too, since its blue is not
            // below its red. The plain background (100, 156, 251) would also pass as sky, which is
            // why it is counted apart and given a limit of its own.
            sky += p[2] > 150 && p[2] >= p[0];
            background += p[0] == 100 && p[1] == 156 && p[2] == 251;
        }
    EXPECT_GT(sky, samples * 9 / 10);
    EXPECT_LT(background, samples / 10);
    // No hard vertical edge in the sky: no column differs from its neighbour in most rows.
    int worstColumn = 0;
    // For each pair of neighbouring columns, counts the rows where the three colour differences
    // add up to more than 40. A seam in the sky image would show as one pair with a high count,
    // while cloud edges spread over many pairs. The loop ends one column early because it reads x
    // + 1.
    for (int x = 0; x + 1 < shot->width; ++x) {
        int edge = 0;
        for (int y = 150; y < shot->height; ++y) {
            const auto *p = shot->at(x, y), *q = shot->at(x + 1, y);
            edge += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 40;
        }
        worstColumn = std::max(worstColumn, edge);
    }
    // A quarter of the rows looked at is the limit: in a picture 950 rows high, 800 are compared
    // and 200 jumps in one column pair fail the test.
    EXPECT_LT(worstColumn, (shot->height - 150) / 4);
    // The status panel: white start-up hints on the dark panel at (10, 10), and no loader-slot boxes (all red
    // while nothing loads, they read as an error) where they were painted below.
    int white = 0;
    // The area holds 40 rows of 280 pixels, 11200 in all. More than 100 near-white ones mean text
    // is drawn there, without tying the test to a font.
    for (int y = 20; y < 60; ++y)
        for (int x = 20; x < 300; ++x) {
            const auto* p = shot->at(x, y);
            white += p[0] > 220 && p[1] > 220 && p[2] > 220;
        }
    EXPECT_GT(white, 100);
    for (int slot = 0; slot < 8; ++slot) {
        // One point inside each place where a box would be: x is 32 for slot 0, then 30 further
        // for each slot up to 242 for slot 7, all in row 105.
        const auto* p = shot->at(10 + 10 + 30 * slot + 12, 10 + 95);
        EXPECT_FALSE(p[0] > 150 && p[1] < 60 && p[2] < 60) << slot;
    }
}

// Compares the program's counters with the positions worked out from the same spiral functions the
// loader uses, then checks by colour that the terrain reached the screen.
TEST(WorldEndToEnd, TheViewerStreamsAndBuildsEveryPositionOfItsViewDistanceAndShowsTheTerrain) {
    ProgramFolder f("world");
    f.InstallResources();
    const fs::path bin = fs::path(VOXMIRE_BINARY).parent_path();
    // Copies what is inside demo-world, so the world ends up at worlds/My Great World, where
    // SaveDir and LastWorld together point.
    fs::copy(bin / "demo-world", f.root / "worlds", fs::copy_options::recursive);
    WriteFileText(f.program / "prefs.ini", kBom + "\r\nSaveDir = " + (f.root / "worlds").string() +
                                               "/\r\nLastWorld = My Great World\r\nViewDistance = 25\r\n");
    const auto run = f.Run({"--frames", "300", "--screenshot", "world.png", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("dialog: "), std::string::npos) << run.errorOutput;

    // A slot claims spiral index i only while i + 8 stays below the view
    // distance (it steps by 8 from its own number), and the camera's chunk.
    std::set<std::pair<int, int>> positions{{0, 0}};
    // With a view distance of 25, i runs from 0 to 16. The set counts a position once even if the
    // spiral names it again, the camera's own chunk included.
    for (int i = 0; i + 8 < 25; ++i) positions.insert({world::SpiralOffsetX(i), world::SpiralOffsetZ(i)});
    const std::string stats = ReadFileText(f.program / "stats.json");
    // Equality works in both directions: a smaller count means 300 frames were not enough or a
    // position was left out, a larger one that a chunk was loaded twice.
    EXPECT_EQ(StatsValue(stats, "chunks_loaded"), static_cast<double>(positions.size()));
    EXPECT_EQ(StatsValue(stats, "chunks_built"), static_cast<double>(positions.size()));
    EXPECT_GT(StatsValue(stats, "faces_added"), 10000);

    const auto shot = platform::LoadImageFile(f.program / "world.png");
    ASSERT_TRUE(shot);
    int grass = 0, soil = 0, notice = 0;
    for (int y = 120; y < shot->height; y += 4)
        for (int x = 0; x < shot->width; x += 4) {
            const auto* p = shot->at(x, y);
            // Colours are told apart by which channel leads, not by exact values, so light and
            // filtering may shift them. A pixel of (90, 140, 60) is grass: its green is more than
            // 30 above both others.
            grass += p[1] > p[0] + 30 && p[1] > p[2] + 30;
            soil += p[0] > p[2] + 30 && p[1] > p[2] && p[0] > 80;
            notice += p[0] > 235 && p[1] > 235 && p[2] > 235;
        }
    // The number of pixels looked at, rounded down, since the loops take each fourth one both
    // ways. It scales the limits to the size of the window.
    const int samples = (shot->height - 120) / 4 * (shot->width / 4);
    EXPECT_GT(grass, samples / 10) << "grass tops";
    EXPECT_GT(soil, samples / 20) << "dirt sides";
    EXPECT_GT(notice, 20) << "the notice face of a custom block that is not installed";
}

// ---- Hostile worlds and machines -------------------------------------------

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Sets up everything for a run that opens the demo world: resources, the worlds folder and a
// prefs.ini. Lines in extraPrefs go at the end and need their own CRLF. A test that wants other
// values for the keys set here has to write prefs.ini again after this call.
void InstallDemoWorld(const ProgramFolder& f, const std::string& extraPrefs = "") {
    f.InstallResources();
    fs::copy(fs::path(VOXMIRE_BINARY).parent_path() / "demo-world", f.root / "worlds", fs::copy_options::recursive);
    WriteFileText(f.program / "prefs.ini", kBom + "\r\nSaveDir = " + (f.root / "worlds").string() +
                                               "/\r\nLastWorld = My Great World\r\nViewDistance = 25\r\n" + extraPrefs);
}

TEST(HostileEndToEnd, WithoutADisplayTheProgramSaysSoAndEnds) {
    ProgramFolder f("no_display_at_all");
    // QT_QPA_PLATFORM is emptied as well: with "offscreen", as in the "no_display" case above, the
    // start gets further and ends with another message.
    const auto run = f.Run({"--frames", "2"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}});
    EXPECT_EQ(run.exitCode, 1) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("voxmire: no display found: neither DISPLAY nor WAYLAND_DISPLAY is set"),
              std::string::npos)
        << run.errorOutput;
}

// A display that is named but cannot be opened: the program says which and
// ends with 1, where the window system would abort it.
TEST(HostileEndToEnd, ADisplayThatCannotBeOpenedIsNamedAndTheProgramEnds) {
    const struct {
        const char* name;
        // XDG_SESSION_TYPE is emptied in both cases so that the desktop session the tests run in
        // has no say in which window system is tried.
        std::map<std::string, std::string> env;
        const char* named;
    } cases[] = {
        {"unreachable_x_display",
         {{"DISPLAY", ":4242"}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"XDG_SESSION_TYPE", ""}},
         "the X display \":4242\" (DISPLAY) cannot be reached"},
        {"bogus_wayland_display",
         {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "bogus"}, {"QT_QPA_PLATFORM", ""}, {"XDG_SESSION_TYPE", ""}},
         "the Wayland display \"bogus\" (WAYLAND_DISPLAY)"},
    };
    for (const auto& c : cases) {
        ProgramFolder f(c.name);
        const auto run = f.Run({"--frames", "2"}, c.env);
        EXPECT_EQ(run.exitCode, 1) << c.name << "\n" << run.errorOutput;
        EXPECT_NE(run.errorOutput.find("voxmire: cannot open the display: "), std::string::npos) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(c.named), std::string::npos) << run.errorOutput;
    }
}

// The game holds a write lock on the database while it saves: the chunks are
// shown as missing with one message, never as the stale chunk files beside them.
TEST(HostileEndToEnd, ALockedDatabaseShowsMissingChunksWithOneMessage) {
    ProgramFolder f("locked_database");
    InstallDemoWorld(f);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open((f.root / "worlds" / "My Great World" / "chunkdata.sqlite").c_str(), &holder), SQLITE_OK);
    // EXCLUSIVE takes the lock at once, not at the first write, so it is already held when the
    // program starts.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto run = f.Run({"--frames", "200", "--stats", "stats.json"});
    // The lock is held for the whole run and given up before the first check on it: a failing
    // ASSERT returns from the test and would otherwise leave the connection open.
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(Count(run.errorOutput, "dialog: Unreadable chunks: "), 1u) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("database is locked"), std::string::npos) << run.errorOutput;
    const std::string stats = ReadFileText(f.program / "stats.json");
    EXPECT_GT(StatsValue(stats, "chunks_unreadable"), 0) << stats;
    // Exactly 0, because a single face would mean chunks were taken from the files next to the
    // database.
    EXPECT_EQ(StatsValue(stats, "faces_added"), 0) << "nothing drawn from the chunk files";
}

// A stored position that is not a place in the world, a view distance past
// what streaming can hold, a world name that is not UTF-8: each gives a line,
// the run goes on, and the statistics stay valid JSON.
TEST(HostileEndToEnd, ImpossibleSettingsAndPositionsAreNamedAndReplaced) {
    ProgramFolder f("impossible_settings");
    InstallDemoWorld(f);
    const fs::path metadata = f.root / "worlds" / "My Great World" / "WorldMetadata1.important";
    std::string bytes = ReadFileText(metadata);
    std::vector<uint8_t> raw(bytes.begin(), bytes.end());
    // Parsing the file gives the place of the stored position, so the test does not fix an offset.
    // The demo world's metadata has to hold a position, as the optional is read without a check.
    const size_t at = *world::ParseWorldMetadata(raw).positionOffset;
    // Writes over the first number of the position alone and leaves the length of the file as it
    // was, so the rest of the metadata still parses.
    world::WriteLittleEndian<double>(raw, at, std::nan(""));
    WriteFileText(metadata, std::string(raw.begin(), raw.end()));
    // Has to come after InstallDemoWorld, which writes a view distance of 25. The number used here
    // does not fit in 32 bits, so the message also shows that it was read without being cut short.
    WriteFileText(f.program / "prefs.ini", kBom + "\r\nSaveDir = " + (f.root / "worlds").string() +
                                               "/\r\nLastWorld = My Great World\r\nViewDistance = 9000000000\r\n");
    const auto run = f.Run({"--frames", "20", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("is not a position in the world"), std::string::npos) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("ViewDistance 9000000000 is more than chunk streaming can hold; using " +
                                   std::to_string(world::kLargestViewDistance)),
              std::string::npos)
        << run.errorOutput;
    const std::string stats = ReadFileText(f.program / "stats.json");
    EXPECT_EQ(StatsValue(stats, "view_distance"), static_cast<double>(world::kLargestViewDistance));
    // A NaN taken over from the file would fail this comparison; the camera has to be back near
    // the origin.
    EXPECT_NEAR(StatsValue(stats, "camera_x"), 0.0, 1.0);

    ProgramFolder latin1("non_utf8_world_name");
    // Marked as UTF-8, but holding a byte that is not: the name is kept as it is.
    WriteFileText(latin1.program / "prefs.ini", kBom + "\r\nLastWorld = Caf\xe9\r\n");
    latin1.InstallResources();
    const auto named = latin1.Run({"--frames", "2", "--stats", "stats.json"});
    EXPECT_EQ(named.exitCode, 0) << named.errorOutput;
    EXPECT_NE(ReadFileText(latin1.program / "stats.json").find("\"last_world\": \"Caf\\u00e9\""), std::string::npos);
}

TEST(FrameLoopEndToEnd, PTogglesThePauseAndEscapeInFreeViewDoesNotStopIt) {
    ProgramFolder f("pause");
    const struct {
        const char* script;
        // The statistic is a number, 1 for paused and 0 for running, read through StatsValue and
        // therefore a double.
        double paused;
    } cases[] = {
        {"2 key-tap P\n", 1},
        {"2 key-tap P\n5 key-tap P\n", 0},
        {"2 key-down ESCAPE\n2 key-down P\n4 key-up ESCAPE\n4 key-up P\n", 1},
        {"2 key-tap RETURN\n", 0},
    };
    for (const auto& c : cases) {
        WriteFileText(f.program / "pause.script", c.script);
        // With 8 frames there are some left after the last action, in frame 5, for the pause to
        // take effect and be recorded.
        const auto run = f.Run({"--script", "pause.script", "--frames", "8", "--stats", "stats.json"});
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_EQ(StatsValue(ReadFileText(f.program / "stats.json"), "chunk_loading_paused"), c.paused) << c.script;
    }
}

// Copies just the one world into saveDir and leaves resources and preferences to the caller. The
// type of the second argument picks the overload: an fs::path comes here, while a std::string goes
// to the one above and would be added to prefs.ini as text. A string literal fits both equally and
// does not compile.
void InstallDemoWorld(const ProgramFolder&, const fs::path& saveDir) {
    fs::create_directories(saveDir);
    fs::copy(fs::path(VOXMIRE_BINARY).parent_path() / "demo-world" / "My Great World", saveDir / "My Great World",
             fs::copy_options::recursive);
}

TEST(StartupEndToEnd, AMissingResourceFolderNamesWhereItWasLookedFor) {
    ProgramFolder f("no_resources_message");
    // fs::remove takes away a link, a file or an empty folder and throws for a folder with
    // contents, so what a link points to stays untouched.
    fs::remove(f.program / "Textures");
    const auto run = f.Run({"--frames", "2"});
    EXPECT_EQ(run.exitCode, 1);
    // The message has to hold the full path, so that a user can see which folder was searched.
    EXPECT_NE(run.errorOutput.find((f.program / "Textures").string()), std::string::npos) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("runs from its own folder"), std::string::npos) << run.errorOutput;
    EXPECT_FALSE(fs::exists(f.program / "prefs.ini"));
}

TEST(WorldEndToEnd, TheGamesBlockTypesShowTheirOwnLookFilteredWithNoPlaceholderAnywhere) {
    ProgramFolder f("game_types");
    f.InstallResources();
    InstallDemoWorld(f, f.root / "worlds");
    // SaveDir without its trailing slash works as well.
    WriteFileText(f.program / "prefs.ini", kBom + "\r\nSaveDir = " + (f.root / "worlds").string() +
                                               "\r\nLastWorld = My Great World\r\nViewDistance = 17\r\n");
    const auto run = f.Run({"--frames", "200", "--screenshot", "world.png", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("dialog: "), std::string::npos) << run.errorOutput;
    const std::string stats = ReadFileText(f.program / "stats.json");
    EXPECT_EQ(StatsValue(stats, "block_texture_anisotropy"), 4) << "anisotropic filtering with mipmaps, at most 4";
    EXPECT_GE(StatsValue(stats, "chunks_built"), 3);

    const auto shot = platform::LoadImageFile(f.program / "world.png");
    ASSERT_TRUE(shot);
    // A numbered placeholder is red digits on black: neither colour belongs to a block of the demo world.
    int placeholder = 0, black = 0, grass = 0;
    for (int y = 120; y < shot->height; ++y)
        for (int x = 0; x < shot->width; ++x) {
            const auto* p = shot->at(x, y);
            placeholder += p[0] > 200 && p[1] < 40 && p[2] < 40;
            black += p[0] < 8 && p[1] < 8 && p[2] < 8;
            grass += p[1] > p[0] + 30 && p[1] > p[2] + 30;
        }
    EXPECT_EQ(placeholder, 0);
    EXPECT_LT(black, shot->width * shot->height / 1000);
    EXPECT_GT(grass, shot->width * shot->height / 10);
}

// The flight between two marks of a run on the clock: how far the camera went,
// the movement steps the program gave it meanwhile and the time that passed.
struct Flight {
    double blocks = 0;
    double steps = 0;
    double seconds = 0;
    double BlocksAStep() const { return blocks / steps; }
    double StepsASecond() const { return steps / seconds; }
    // The marks are set 60 frames apart by the script, so 60 over the time between them is the
    // frame rate. Moving the marks means changing this number.
    double PassesASecond() const { return 60 / seconds; }
};

Flight MeasuredFlight(const ProgramFolder& f, int viewDistance) {
    WriteFileText(f.program / "prefs.ini",
                  kBom + "\r\nSaveDir = " + (f.root / "worlds").string() +
                      "/\r\nLastWorld = My Great World\r\nViewDistance = " + std::to_string(viewDistance) + "\r\n");
    // Fly up and ahead while the chunks around stream in; measure over 60 frames.
    WriteFileText(f.program / "speed.script", "1 key-down W\n30 mark from\n90 mark to\n91 key-up W\n92 quit\n");
    const auto run = f.Run({"--script", "speed.script", "--real-time", "--frames", "200", "--stats", "stats.json"});
    // EXPECT, because GoogleTest's ASSERT macros return without a value and cannot be used in a
    // function that returns one. After a failed run the values may be NaN, which fails the
    // caller's checks too.
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::string stats = ReadFileText(f.program / "stats.json");
    const double dx = StatsValue(stats, "mark_to_x") - StatsValue(stats, "mark_from_x");
    const double dz = StatsValue(stats, "mark_to_z") - StatsValue(stats, "mark_from_z");
    // A block is 0.5 camera units, so the distance is divided by 0.5: 60 steps of 0.15 are 9
    // units, or 18 blocks. Height is left out, as W moves the camera along the ground.
    return {std::sqrt(dx * dx + dz * dz) / 0.5,
            StatsValue(stats, "mark_to_steps") - StatsValue(stats, "mark_from_steps"),
            StatsValue(stats, "mark_to_seconds") - StatsValue(stats, "mark_from_seconds")};
}

// Speed is measured over the movement steps, the program's own clock: a pass
// that takes the machine over a second (a loaded machine at a far view) is
// given at most a second's steps, so the distance over the wall time would
// depend on the machine. The steps follow the clock wherever passes are short.
TEST(FrameLoopEndToEnd, CameraSpeedInBlocksASecondDoesNotDependOnTheFrameRate) {
    ProgramFolder f("speed");
    f.InstallResources();
    InstallDemoWorld(f, f.root / "worlds");
    // The same flight with next to nothing to stream and with a very far view. The two differ in
    // frame rate, which is what the speed must not depend on.
    const Flight tiny = MeasuredFlight(f, 1);
    const Flight large = MeasuredFlight(f, 600);
    // 0.15 units (0.3 blocks) a step, 60 steps a second.
    EXPECT_NEAR(tiny.BlocksAStep(), 0.3, 0.3 * 0.01);
    EXPECT_NEAR(large.BlocksAStep(), 0.3, 0.3 * 0.01) << large.PassesASecond() << " frames a second";
    // The rate of 60 steps a second is asked of the tiny view alone; the large one may have passes
    // so long that steps are dropped.
    EXPECT_NEAR(tiny.StepsASecond(), 60, 60 * 0.1) << tiny.PassesASecond() << " frames a second";
    // The extra step allows for a mark falling between two steps of the clock.
    for (const Flight& flight : {tiny, large})
        EXPECT_LE(flight.steps, flight.seconds * 60 + 1) << "never ahead of the clock";
    EXPECT_GE(large.steps, 60) << "a step at least for every pass";
    // The limit is 60 with a tenth added for timing noise over a flight of about a second.
    EXPECT_LE(tiny.PassesASecond(), 66) << "presented at most once a 1/60 s";
}

TEST(WorldEndToEnd, WorldsUnderAProtonPrefixOfASecondSteamLibraryAreListedAndOpen) {
    ProgramFolder f("proton");
    f.InstallResources();
    // Two Steam libraries: the first is the Steam folder itself, the second lies elsewhere and is
    // known just through libraryfolders.vdf.
    const fs::path steam = f.home / ".local/share/Steam", library = f.root / "SteamLibrary";
    fs::create_directories(steam / "steamapps");
    // The app is listed under the second library alone, so the program has to read the list and go
    // there instead of taking the first entry.
    WriteFileText(steam / "steamapps/libraryfolders.vdf",
                  "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string() +
                      "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + library.string() +
                      "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"619500\"\t\t\"1\"\n\t\t}\n\t}\n}\n");
    const fs::path saved =
        library / "steamapps/compatdata/619500/pfx/drive_c/users/steamuser/AppData/Local/cyubeVR/Saved";
    // No prefs.ini is written, so the world opens through the folders the program finds and the
    // default world name.
    InstallDemoWorld(f, saved / "WorldData");
    const auto run = f.Run({"--frames", "60", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("dialog: "), std::string::npos) << run.errorOutput;
    const std::string prefs = ReadFileText(f.program / "prefs.ini");
    // The found folders have to be stored too, SaveDir and InstaLoadDir inside the prefix and
    // SteamAppsDir in the second library.
    EXPECT_NE(prefs.find("SaveDir = " + (saved / "WorldData").string() + "/\r\n"), std::string::npos) << prefs;
    EXPECT_NE(prefs.find("InstaLoadDir = " + (saved / "WorldData_InstaLoad").string() + "/\r\n"), std::string::npos);
    EXPECT_NE(prefs.find("SteamAppsDir = " + library.string() + "/steamapps/\r\n"), std::string::npos) << prefs;
    EXPECT_GT(StatsValue(ReadFileText(f.program / "stats.json"), "chunks_loaded"), 0);
}

TEST(WorldEndToEnd, AWorldFolderOpensFromTheCommandLineAndFromTheWorldMenu) {
    ProgramFolder f("open_folder");
    f.InstallResources();
    // Two copies of the same world under different parents. The name is equal in both, so SaveDir
    // in prefs.ini tells which one was opened.
    InstallDemoWorld(f, f.root / "elsewhere");
    InstallDemoWorld(f, f.root / "third");
    // --world takes the world's own folder; its parent becomes SaveDir.
    const auto run = f.Run(
        {"--world", (f.root / "elsewhere" / "My Great World").string(), "--frames", "20", "--stats", "stats.json"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.errorOutput.find("dialog: "), std::string::npos) << run.errorOutput;
    EXPECT_NE(ReadFileText(f.program / "prefs.ini").find("SaveDir = " + (f.root / "elsewhere").string() + "/\r\n"),
              std::string::npos);

    // The folder dialog: a folder without a world is refused, a world's folder opens.
    WriteFileText(f.program / "open.script", "2 answer " + (f.root / "third").string() + "\n2 menu 26\n" + "4 answer " +
                                                 (f.root / "third" / "My Great World").string() + "/\n4 menu 26\n");
    // Starts from the prefs.ini of the first run, which points to "elsewhere", so a SaveDir of
    // "third" can come from the menu alone.
    const auto menu = f.Run({"--script", "open.script", "--frames", "60", "--stats", "stats.json"});
    ASSERT_EQ(menu.exitCode, 0) << menu.errorOutput;
    EXPECT_NE(menu.errorOutput.find("dialog: Open world folder: This folder holds no cyubeVR world"), std::string::npos)
        << menu.errorOutput;
    EXPECT_NE(ReadFileText(f.program / "prefs.ini").find("SaveDir = " + (f.root / "third").string() + "/\r\n"),
              std::string::npos);
    EXPECT_GT(StatsValue(ReadFileText(f.program / "stats.json"), "chunks_loaded"), 0);
}

TEST(WorldEndToEnd, AFolderWithoutAWorldOnTheCommandLineIsNamedAndChangesNoPreference) {
    ProgramFolder f("not_a_world");
    f.InstallResources();
    InstallDemoWorld(f, f.root / "worlds");
    fs::create_directories(f.root / "empty");
    WriteFileText(f.root / "notes.txt", "not a world\n");
    // Has no byte-order mark and lacks most keys. A normal exit would add both, so the
    // byte-for-byte comparison below notices any writing back, even one that keeps the values.
    const std::string prefs =
        "; mine\r\nSaveDir = " + (f.root / "worlds").string() + "/\r\nLastWorld = My Great World\r\n";
    // The worlds folder itself, an empty folder, a file and a path that is not there.
    for (const fs::path& path : {f.root / "worlds", f.root / "empty", f.root / "notes.txt", f.root / "nowhere"}) {
        // Written again for each path, so that a change made by one run cannot affect the next.
        WriteFileText(f.program / "prefs.ini", prefs);
        const auto run = f.Run({"--world", path.string(), "--frames", "5"});
        EXPECT_EQ(run.exitCode, 1) << path << run.errorOutput;
        EXPECT_NE(run.errorOutput.find("dialog: Open world folder: This folder holds no cyubeVR world"),
                  std::string::npos)
            << path << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(path.string()), std::string::npos) << path << run.errorOutput;
        EXPECT_EQ(ReadFileText(f.program / "prefs.ini"), prefs) << path;
    }
}

// Scaling doubles the device pixels for each logical one. A view sized in logical pixels would
// cover just part of the window, so both the size of the picture and its far corner are checked.
TEST(SceneEndToEnd, TheViewFillsTheWindowAtADevicePixelRatioOfTwo) {
    ProgramFolder f("scale_factor");
    f.InstallResources();
    const auto run = f.Run({"--frames", "3", "--screenshot", "scaled.png"}, {{"QT_SCALE_FACTOR", "2"}});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const auto shot = platform::LoadImageFile(f.program / "scaled.png");
    ASSERT_TRUE(shot);
    // The Xvfb screen is 1280 pixels wide: the view covers it, not a quarter of it.
    EXPECT_GT(shot->width, 1200);
    EXPECT_GT(shot->height, 900);
    // The bottom-right corner is the first place to stay empty if the view is too small. A blue
    // above 150 is the same mark of sky as in the scene test.
    const auto* corner = shot->at(shot->width - 5, shot->height - 5);
    EXPECT_GT(corner[2], 150) << "sky in the bottom-right corner";
}

}  // namespace
}  // namespace voxmire::testing
