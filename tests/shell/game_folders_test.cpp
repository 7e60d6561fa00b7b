/*
 * Builds small folder trees in the temporary directory and checks how game folders and worlds are
 * found in them. The path runs from the text of Steam's library file to a list of libraries, from
 * there to the game folders inside Proton prefixes, and then to the world list, which may rewrite
 * the preferences it was given. Choosing a world folder by hand is checked separately. Folder
 * preferences are plain strings joined by appending, so their trailing separator matters
 * throughout.
 */
#include "shell/game_folders.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/menus.h"

namespace voxmire::shell {
namespace {

namespace fs = std::filesystem;

// A single one-byte metadata file is enough for a folder to count as a world in these tests; the
// folder without it is refused further down.
void MakeWorld(const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "WorldMetadata1.important").put('x');
}

void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Ends in a slash so that callers can append a folder name directly and compare the result with
// the stored strings.
std::string GameSaved(const fs::path& library) {
    return (library / "steamapps/compatdata/619500/pfx/drive_c/users/steamuser/AppData/Local/cyubeVR/Saved").string() +
           "/";
}

TEST(LibraryFolders, ReadsBothFormsOfTheFile) {
    struct Case {
        const char* name;
        std::string vdf;
        std::vector<std::pair<std::string, bool>> libraries;  // path, holds the game
    };
    // The app id marks a library as holding the game only inside its "apps" block; next to "path"
    // it means nothing. In the older form the path is the value of a numbered key, and other keys
    // are skipped. Text that breaks off keeps the libraries read up to there, and text in another
    // format gives an empty list.
    const Case cases[] = {
        {"current",
         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/p/.local/share/Steam\"\n\t\t\"apps\"\n\t\t{\n"
         "\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/Steam Library\"\n"
         "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"619500\"\t\t\"4321\"\n\t\t}\n\t}\n}\n",
         {{"/home/p/.local/share/Steam", false}, {"/mnt/games/Steam Library", true}}},
        {"older",
         "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\t\"1\"\n\t\"1\"\t\t\"/data/steam\"\n}\n",
         {{"/data/steam", false}}},
        {"escaped", "\"libraryfolders\" { \"0\" { \"path\" \"D:\\\\Steam\" } }", {{"D:\\Steam", false}}},
        {"app id as a size elsewhere",
         "\"libraryfolders\" { \"0\" { \"path\" \"/a\" \"619500\" \"x\" } }",
         {{"/a", false}}},
        {"cut short", "\"libraryfolders\" { \"0\" { \"path\" \"/a\" } \"1\" { \"pa", {{"/a", false}}},
        {"not the format", "<xml/>", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, bool>> read;
        for (const SteamLibrary& library : ParseLibraryFolders(c.vdf))
            read.emplace_back(library.path, library.holdsGame);
        EXPECT_EQ(read, c.libraries);
    }
}

TEST(LibraryFolders, WorldsUnderAProtonPrefixOfASecondLibraryAreFoundAndOpen) {
    const fs::path home = fs::path(::testing::TempDir()) / "proton_home";
    // The temporary directory can outlive a run, and a world left there from an earlier one would
    // change the results.
    fs::remove_all(home);
    const fs::path steam = home / ".local/share/Steam", second = home / "games/SteamLibrary";
    // Both libraries are listed, but the game's app id stands only under the second one, so one
    // result is expected below.
    WriteText(steam / "steamapps/libraryfolders.vdf",
              "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string() +
                  "\"\n\t\t\"apps\" { \"228980\" \"1\" }\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + second.string() +
                  "\"\n\t\t\"apps\" { \"619500\" \"2\" }\n\t}\n}\n");
    MakeWorld(GameSaved(second) + "WorldData/Proton World");

    const std::vector<GameFolders> found = ProtonGameFolders(steam);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].saveDir, GameSaved(second) + "WorldData/");
    EXPECT_EQ(found[0].instaLoadDir, GameSaved(second) + "WorldData_InstaLoad/");
    EXPECT_EQ(found[0].steamAppsDir, second.string() + "/steamapps/");

    // Nothing in SaveDir nor in the local application-data folder: the prefix's worlds are listed.
    Preferences prefs;
    prefs.SaveDir = (home / "no saves").string() + "/";
    prefs.SteamAppsDir = steam.string() + "/steamapps/";
    // FindWorlds changes the preferences it is given: once the worlds come from the prefix, the
    // save, InstaLoad and Steam folders are all switched to that prefix's.
    EXPECT_EQ(FindWorlds(prefs, (home / "appdata").string() + "/", found), std::vector<std::string>{"Proton World"});
    EXPECT_EQ(prefs.SaveDir, found[0].saveDir);
    EXPECT_EQ(prefs.InstaLoadDir, found[0].instaLoadDir);
    EXPECT_EQ(prefs.SteamAppsDir, found[0].steamAppsDir);

    // Worlds in SaveDir win over the prefix.
    MakeWorld(home / "saves/Own World");
    Preferences own;
    own.SaveDir = (home / "saves").string() + "/";
    EXPECT_EQ(FindWorlds(own, (home / "appdata").string() + "/", found), std::vector<std::string>{"Own World"});
    EXPECT_EQ(own.SaveDir, (home / "saves").string() + "/");

    // A Steam install without the file still has its own prefix looked at.
    fs::remove(steam / "steamapps/libraryfolders.vdf");
    // Without the library file the install's own prefix is the only one left to look at, and it
    // holds nothing until the next line creates a world there.
    EXPECT_TRUE(ProtonGameFolders(steam).empty());
    MakeWorld(GameSaved(steam) + "WorldData/Home World");
    ASSERT_EQ(ProtonGameFolders(steam).size(), 1u);
    // The prefix is found without the library file, but the Steam apps folder is then left empty.
    EXPECT_EQ(ProtonGameFolders(steam)[0].steamAppsDir, "");
}

// The name and the parent folder are filled in even when the folder is missing or holds no world;
// only `usable` tells them apart. A trailing slash or a "." in the path must not change the name
// or the parent.
TEST(WorldFolderChoice, TheParentBecomesTheSaveFolder) {
    const fs::path root = fs::path(::testing::TempDir()) / "world_choice";
    fs::remove_all(root);
    MakeWorld(root / "saves/My World");
    fs::create_directories(root / "saves/Empty");
    struct Case {
        fs::path folder;
        bool usable;
        std::string name;
    };
    const Case cases[] = {
        {root / "saves/My World", true, "My World"},   {root / "saves/My World/", true, "My World"},
        {root / "saves/./My World", true, "My World"}, {root / "saves/Empty", false, "Empty"},
        {root / "saves/Missing", false, "Missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.string());
        const WorldFolderChoice choice = ChooseWorldFolder(c.folder);
        EXPECT_EQ(choice.usable, c.usable);
        EXPECT_EQ(choice.name, c.name);
        EXPECT_EQ(choice.saveDir, (root / "saves").string() + "/");
    }
}

// An empty preference stays empty, since a lone "/" would turn "not set" into the root folder. A
// backslash at the end already counts as a separator.
TEST(WorldFolderChoice, FolderPreferencesEndInASeparator) {
    for (auto [given, kept] : {std::pair<std::string, std::string>{"/a/b", "/a/b/"},
                               {"/a/b/", "/a/b/"},
                               {"C:\\Saves\\", "C:\\Saves\\"},
                               {"", ""}})
        EXPECT_EQ(WithTrailingSlash(given), kept) << given;
}

}  // namespace
}  // namespace voxmire::shell
