// The menu bar and the commands that need no running world: check marks from
// the settings, toggles, the world list with its fallback, items without a
// command yet, the About window and choosing the world that is already open.

#include "shell/menus.h"
#include "shell/messages.h"
#include "shell/startup.h"

#include "support/qt_application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace voxmire::shell {
namespace {

namespace fs = std::filesystem;
namespace item = menu_item;

// Opens the window but leaves building the menus to each test. The check marks and the world list
// are taken from the state at build time, so a test first fills in prefs and worlds and then calls
// Build.
class MenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        services.window.Open("Voxmire", 500, 500);
    }
    void Build() { BuildMenus(app, services); }

    AppState app;
    Services services{true};
};

// Values outside 0 to 2 fall back to the item for no shadows, so a hand-edited setting still
// leaves exactly one item checked.
TEST_F(MenusTest, ExactlyOneShadowsItemIsCheckedByTheSetting) {
    const struct {
        std::int64_t shadows;
        int checked;
    } cases[] = {{0, item::ShadowsNone},
                 {1, item::ShadowsSimple},
                 {2, item::ShadowsAdvanced},
                 {5, item::ShadowsNone},
                 {-1, item::ShadowsNone}};
    for (const auto& c : cases) EXPECT_EQ(CheckedShadowsItem(c.shadows), c.checked) << c.shadows;

    // The same fallback seen on the built menu, where 5 must check one item and leave the other
    // two clear.
    app.prefs.Shadows = 5;
    Build();
    EXPECT_TRUE(services.window.isItemChecked(item::ShadowsNone));
    EXPECT_FALSE(services.window.isItemChecked(item::ShadowsSimple));
    EXPECT_FALSE(services.window.isItemChecked(item::ShadowsAdvanced));
}

// Far and Short need exactly 600 and 150. Any other distance tried here checks Medium, even 25,
// which is lower than Short.
TEST_F(MenusTest, ExactlyOneDrawDistanceItemIsCheckedAndTheValueStays) {
    const struct {
        std::int64_t viewDistance;
        int checked;
    } cases[] = {{600, item::Far}, {300, item::Medium}, {150, item::Short}, {450, item::Medium}, {25, item::Medium}};
    for (const auto& c : cases) EXPECT_EQ(CheckedDrawDistanceItem(c.viewDistance), c.checked) << c.viewDistance;

    app.prefs.ViewDistance = 450;
    Build();
    EXPECT_FALSE(services.window.isItemChecked(item::Far));
    EXPECT_TRUE(services.window.isItemChecked(item::Medium));
    EXPECT_FALSE(services.window.isItemChecked(item::Short));
    // Checking Medium for 450 must not round the setting itself to 300, since the user never chose
    // that item.
    EXPECT_EQ(app.prefs.ViewDistance, 450);
}

TEST_F(MenusTest, TogglesAndCheckMarksStartFromTheSettings) {
    app.prefs.VisibleChunkBorders = 1;
    app.prefs.DrawBothNormals = 1;
    app.prefs.DoNotShareModsBlocks = 0;
    Build();
    EXPECT_TRUE(services.window.isItemChecked(item::VisibleChunkborders));
    // Not set above, so this also shows that an item stays unchecked at the initial value.
    EXPECT_FALSE(services.window.isItemChecked(item::NarrowRenderHeight));
    EXPECT_TRUE(services.window.isItemChecked(item::SurfaceVisibleFromInside));
    EXPECT_FALSE(services.window.isItemChecked(item::DoNotShareModsDirectory));
}

TEST_F(MenusTest, EveryItemHasACommandAndUnknownItemsDoNothing) {
    Build();
    for (int number :
         {item::Quit, item::DoNotShareModsDirectory, item::About, item::OpenQuickstart, item::LoadSchematic,
          item::SaveSchematicCube, item::RestoreLastChange, item::SetPlayerposition, item::AddMarkerArea,
          item::RemoveAllMarkers, item::DeleteUnmarkedChunks, item::DeleteMarkedChunks})
        EXPECT_TRUE(services.window.isItemEnabled(number)) << number;
    // An unknown number has to fall through without reaching another command, of which quitting
    // would be the most visible.
    HandleMenuCommand(app, services, 77);  // no such item
    EXPECT_FALSE(app.streaming.QuitRequested());
}

// With no marker area, every chunk would count as unmarked. The command therefore stops with a
// notice instead of going on to the deletion.
TEST_F(MenusTest, DeletingUnmarkedChunksWithoutMarkerAreasDeletesNothing) {
    Build();
    HandleMenuCommand(app, services, item::DeleteUnmarkedChunks);
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(services.dialogs.records().empty());
    EXPECT_EQ(services.dialogs.records().back().text, "Mark the areas to keep first.");
}

TEST_F(MenusTest, BothChunkDeletionsAskWithTheCountAndANoDeletesNothing) {
    const struct {
        int item;
        std::string title;
        std::string question;
    } cases[] = {
        {item::DeleteMarkedChunks, "Delete ALL marked chunks", "This deletes 0 chunks inside the marked areas"},
        {item::DeleteUnmarkedChunks, "Delete ALL UNmarked chunks", "This deletes 0 chunks outside the marked areas"},
    };
    for (const auto& c : cases) {
        // Own state and services for each case, so the count of one dialog below cannot include a
        // box from the case before.
        AppState fresh;
        Services own(true);
        own.window.Open("Voxmire", 500, 500);
        BuildMenus(fresh, own);
        // Without an area the unmarked deletion would stop at its notice and never ask. No chunk
        // ids are set, so both questions name 0 chunks, and they are asked even then.
        fresh.markerAreas.push_back({{8, 100, 8}, 32, 200, 32, 0});
        HandleMenuCommand(fresh, own, c.item);
        // The question is the last box: after the default "no" nothing is deleted or reported.
        ASSERT_EQ(own.dialogs.records().size(), 1u) << c.title;
        const platform::DialogRecord& asked = own.dialogs.records().back();
        EXPECT_EQ(asked.kind, platform::DialogKind::YesNo) << c.title;
        EXPECT_EQ(asked.title, c.title);
        // rfind with start 0 can match at the very beginning only, so this tests how the text
        // starts and leaves the rest of the question free.
        EXPECT_EQ(asked.text.rfind(c.question, 0), 0u) << asked.text;
        // No answer was queued, so this is the default, and for a deletion the default has to be
        // the harmless one.
        EXPECT_EQ(asked.answer, "no");
    }
}

// Runs from both starting values, because a command that merely set the value to 1 would pass when
// starting from 0 and toggling once. The second toggle has to restore value and check mark
// together.
TEST_F(MenusTest, TogglingTheModsItemTwiceLeavesValueAndCheckMarkAsTheyWere) {
    for (std::int64_t start : {0, 1}) {
        AppState fresh;
        Services own(true);
        own.window.Open("Voxmire", 500, 500);
        fresh.prefs.DoNotShareModsBlocks = start;
        BuildMenus(fresh, own);
        EXPECT_EQ(own.window.isItemChecked(item::DoNotShareModsDirectory), start != 0);
        HandleMenuCommand(fresh, own, item::DoNotShareModsDirectory);
        EXPECT_EQ(fresh.prefs.DoNotShareModsBlocks, start == 0 ? 1 : 0);
        EXPECT_EQ(own.window.isItemChecked(item::DoNotShareModsDirectory), start == 0);
        HandleMenuCommand(fresh, own, item::DoNotShareModsDirectory);
        EXPECT_EQ(fresh.prefs.DoNotShareModsBlocks, start);
        EXPECT_EQ(own.window.isItemChecked(item::DoNotShareModsDirectory), start != 0);
    }
}

// A draw distance lives in two places, the preferences that are saved and the streaming state that
// the loaders read. The command has to update both, and the check mark with them.
TEST_F(MenusTest, DrawDistanceAndNarrowHeightReachTheLoaders) {
    Build();
    const struct {
        int chosen;
        std::int64_t viewDistance;
    } cases[] = {{item::Far, 600}, {item::Short, 150}, {item::Medium, 300}};
    for (const auto& c : cases) {
        HandleMenuCommand(app, services, c.chosen);
        EXPECT_EQ(app.prefs.ViewDistance, c.viewDistance);
        EXPECT_EQ(app.streaming.ViewDistance(), c.viewDistance);
        for (int number : {item::Far, item::Medium, item::Short})
            EXPECT_EQ(services.window.isItemChecked(number), number == c.chosen) << c.chosen;
    }
    // Starts from the initial 0, so one command is enough to switch it on in the preferences, the
    // streaming state and the menu.
    HandleMenuCommand(app, services, item::NarrowRenderHeight);
    EXPECT_EQ(app.prefs.NarrowRenderHeight, 1);
    EXPECT_TRUE(app.streaming.NarrowRenderHeight());
    EXPECT_TRUE(services.window.isItemChecked(item::NarrowRenderHeight));
}

TEST_F(MenusTest, QuitRequestsTheEnd) {
    Build();
    HandleMenuCommand(app, services, item::Quit);
    EXPECT_TRUE(app.streaming.QuitRequested());
}

TEST_F(MenusTest, AboutIsAnsweredFromTheScriptOrClosesByDefault) {
    Build();
    // One answer for two openings: the first takes it from the queue, the second finds the queue
    // empty and closes by default. Both must be recorded with the same result.
    services.dialogs.QueueAnswer("close");
    HandleMenuCommand(app, services, item::About);
    HandleMenuCommand(app, services, item::About);
    ASSERT_EQ(services.dialogs.records().size(), 2u);
    for (const auto& r : services.dialogs.records()) {
        EXPECT_EQ(r.kind, platform::DialogKind::About);
        EXPECT_EQ(r.title, "About Voxmire - The 3d cyubeVR world chunk extractor.");
        EXPECT_EQ(r.text, "Voxmire Version 1.0.7.36");
        EXPECT_EQ(r.answer, "close");
    }
}

TEST_F(MenusTest, ChoosingTheOpenWorldDoesNothing) {
    app.prefs.SaveDir = "/nowhere/";
    app.prefs.LastWorld = "Second";
    app.worlds = {"First", "Second"};
    // An entry that shows whether anything was reloaded. The id must still be there after the
    // command.
    app.streaming.ChunkIds().Set("0,0", 7);
    Build();
    // World items are numbered from FirstWorld in list order, so + 1 is "Second", which LastWorld
    // names as the open world.
    HandleMenuCommand(app, services, item::FirstWorld + 1);
    EXPECT_EQ(app.prefs.LastWorld, "Second");
    EXPECT_EQ(app.streaming.ChunkIds().Size(), 1u);
    EXPECT_TRUE(services.dialogs.records().empty());
}

// prefs.ini removed while a world switch runs: one "FileSystem Error" box, and
// the program ends without showing it again on the way out.
TEST_F(MenusTest, PreferencesGoneDuringAWorldSwitchAreReportedOnce) {
    const fs::path program = fs::path(::testing::TempDir()) / "menus_prefs_gone";
    // Clears what an earlier run may have left, since a leftover prefs.ini would make the test
    // pass through a different path.
    fs::remove_all(program);
    fs::create_directories(program);
    app.env.ProgramFolder = program;  // holds no prefs.ini
    app.prefs.SaveDir = "/nowhere/";
    app.prefs.LastWorld = "Second";
    app.worlds = {"First", "Second"};
    Build();
    // "First" is not the open world, so unlike the test above this begins a switch and runs into
    // the missing file.
    HandleMenuCommand(app, services, item::FirstWorld);
    EXPECT_TRUE(app.streaming.QuitRequested());
    // The exit code still tells of the failure although no second box is shown.
    EXPECT_EQ(RunShutdown(app, services), 1);
    int boxes = 0;
    // Adds 1 for each box with this title and 0 for the others.
    for (const auto& r : services.dialogs.records()) boxes += r.title == message::PrefsTitle;
    EXPECT_EQ(boxes, 1);
    fs::remove_all(program);
}

// A folder counts as a world through its WorldMetadata0.important file. One byte of content is
// enough for the search.
void MakeWorld(const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "WorldMetadata0.important").put('x');
}

// Covers the three outcomes of the search: worlds in SaveDir, worlds in the game's folder under
// appData, and none at all. The folders are passed with a closing slash because names are appended
// to them directly.
TEST_F(MenusTest, WorldsComeFromSaveDirElseFromTheGamesOwnFolder) {
    const fs::path root = fs::path(::testing::TempDir()) / "menus_worlds";
    fs::remove_all(root);
    const std::string appData = (root / "appdata").string() + "/";
    const std::string fallback = appData + "cyubeVR/Saved/WorldData/";
    MakeWorld(root / "saves" / "Alpha");
    fs::create_directories(root / "saves" / "NoMetadata");
    fs::create_directories(root / "empty_saves" / "NotAWorld");
    MakeWorld(fallback + "Beta");

    // NoMetadata lies beside Alpha and must not be listed. As SaveDir has a world, both folders
    // stay as the user set them, even an InstaLoadDir that does not exist.
    Preferences withWorlds;
    withWorlds.SaveDir = (root / "saves").string() + "/";
    withWorlds.InstaLoadDir = "/insta/";
    EXPECT_EQ(FindWorlds(withWorlds, appData), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(withWorlds.SaveDir, (root / "saves").string() + "/");
    EXPECT_EQ(withWorlds.InstaLoadDir, "/insta/");

    // SaveDir exists but holds no world, which is treated like a missing folder. FindWorlds then
    // changes the preferences it was given: SaveDir and InstaLoadDir are both pointed at the
    // game's folders, so the two keep belonging together.
    Preferences without;
    without.SaveDir = (root / "empty_saves").string() + "/";
    EXPECT_EQ(FindWorlds(without, appData), std::vector<std::string>{"Beta"});
    EXPECT_EQ(without.SaveDir, fallback);
    EXPECT_EQ(without.InstaLoadDir, appData + "cyubeVR/Saved/WorldData_InstaLoad/");

    // Neither folder exists here. The result is an empty list, not an exception from the directory
    // search.
    Preferences nothing;
    nothing.SaveDir = (root / "absent").string() + "/";
    EXPECT_TRUE(FindWorlds(nothing, (root / "no_appdata").string() + "/").empty());

    // The menu takes its worlds from app.worlds and does not search again. Two names give two
    // items from FirstWorld on, and the next number must stay free.
    app.worlds = {"Alpha", "Beta"};
    Build();
    EXPECT_TRUE(services.window.hasItem(item::FirstWorld));
    EXPECT_TRUE(services.window.hasItem(item::FirstWorld + 1));
    EXPECT_FALSE(services.window.hasItem(item::FirstWorld + 2));
}

TEST_F(MenusTest, WorldsAreListedInTheGamesOrderWhateverTheFolderOrder) {
    // Names whose byte order and case-blind order differ; Windows compares upper case, so "_" follows letters.
    const std::vector<std::string> sorted = {"Alpha", "alphabet", "alpha_2", "beta", "Delta", "gamma", "Zeta"};
    const fs::path root = fs::path(::testing::TempDir()) / "menus_world_order";
    fs::remove_all(root);
    // Created in neither of the two orders, so a list that is merely returned as it was found is
    // unlikely to match. The upper case comparison puts ALPHABET before ALPHA_2, as B comes before
    // the underscore; in lower case the two would change places.
    for (const char* name : {"gamma", "beta", "Zeta", "alpha_2", "Delta", "alphabet", "Alpha"})
        MakeWorld(root / "saves" / name);
    const std::string appData = (root / "appdata").string() + "/";
    MakeWorld(appData + "cyubeVR/Saved/WorldData/" + "beta");
    MakeWorld(appData + "cyubeVR/Saved/WorldData/" + "Alpha");

    Preferences prefs;
    prefs.SaveDir = (root / "saves").string() + "/";
    EXPECT_EQ(FindWorlds(prefs, appData), sorted);
    // The fallback folder goes through the same sorting. Its folders were also created in the
    // wrong order, beta first.
    Preferences fallback;
    fallback.SaveDir = (root / "absent").string() + "/";
    EXPECT_EQ(FindWorlds(fallback, appData), (std::vector<std::string>{"Alpha", "beta"}));
}

}  // namespace
}  // namespace voxmire::shell
