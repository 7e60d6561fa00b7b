/*
 * Checks where the Linux side looks for things: the app data folder, the default Steam library,
 * the program's own folder and the registry questions about Steam's install folder. The fixture
 * points HOME into a scratch tree and unsets XDG_DATA_HOME; each test then makes the folders or
 * variables its case needs and compares the returned text. The registry cases are a table run
 * through one parameterised body on that same fixture. Environment variables and the current
 * folder belong to the whole process, so whatever a test changes has to be put back before the
 * next one runs.
 */
#include "platform/system_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace voxmire::platform {
namespace {

namespace fs = std::filesystem;

// Runs each test with its own HOME and XDG_DATA_HOME, put back afterwards.
class SystemPathsTest : public testing::Test {
protected:
    // The folder is named after the running test. For a parameterised test that name holds a
    // slash, as in "AnswersLikeTheRegistry/NoSteam", so root_ lies one level deeper there and
    // create_directories makes the parents.
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("voxmire_paths_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a run that ended before TearDown may have left, since several tests rely on
        // folders being absent.
        fs::remove_all(root_);
        home_ = root_ / "home";
        fs::create_directories(home_);
        // Both values must be read before the two calls below change them, or TearDown would
        // restore the scratch values.
        saved_home_ = Get("HOME");
        saved_xdg_ = Get("XDG_DATA_HOME");
        setenv("HOME", home_.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        Put("HOME", saved_home_);
        Put("XDG_DATA_HOME", saved_xdg_);
        fs::remove_all(root_);
    }

    // Copies the text, because a later setenv may invalidate the pointer getenv returned. Empty
    // means the variable was not set, which differs from set to "".
    static std::optional<std::string> Get(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    // A variable that was unset is unset again rather than left behind as an empty one.
    static void Put(const char* name, const std::optional<std::string>& value) {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }

    fs::path root_;
    fs::path home_;
    std::optional<std::string> saved_home_;
    std::optional<std::string> saved_xdg_;
};

TEST_F(SystemPathsTest, AppDataFromXdgDataHome) {
    const fs::path data = root_ / "data";
    fs::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    EXPECT_EQ(LocalAppDataPath(), data.string() + "/");
}

TEST_F(SystemPathsTest, AppDataEndsInOneSeparator) {
    const fs::path data = root_ / "data";
    // The variable already ends in a slash, and the answer must not end in two.
    setenv("XDG_DATA_HOME", (data.string() + "/").c_str(), 1);
    EXPECT_EQ(LocalAppDataPath(), data.string() + "/");
}

TEST_F(SystemPathsTest, AppDataTrimmedOfSpaces) {
    const fs::path data = root_ / "data";
    setenv("XDG_DATA_HOME", ("  " + data.string() + " ").c_str(), 1);
    EXPECT_EQ(LocalAppDataPath(), data.string() + "/");
    // Nothing in the test makes this folder, so its presence shows that the call created it under
    // the trimmed name.
    EXPECT_TRUE(fs::is_directory(data));
}

TEST_F(SystemPathsTest, AppDataUnderHomeCreatedWhenMissing) {
    const fs::path share = home_ / ".local" / "share";
    // Without this check, the folder found below might have been there before the call.
    ASSERT_FALSE(fs::exists(share));
    EXPECT_EQ(LocalAppDataPath(), share.string() + "/");
    EXPECT_TRUE(fs::is_directory(share));
}

TEST_F(SystemPathsTest, RelativeXdgDataHomeIsIgnored) {
    setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(LocalAppDataPath(), (home_ / ".local" / "share").string() + "/");
}

TEST_F(SystemPathsTest, AppDataEmptyWhenItCannotBeMade) {
    // HOME becomes a regular file, so no folder can be made beneath it.
    std::ofstream(root_ / "plain_file") << "x";
    setenv("HOME", (root_ / "plain_file").c_str(), 1);
    EXPECT_EQ(LocalAppDataPath(), "");
}

TEST_F(SystemPathsTest, DefaultSteamLibraryUnderHome) {
    EXPECT_EQ(DefaultSteamAppsDir(), home_.string() + "/.steam/steam/steamapps/");
}

TEST_F(SystemPathsTest, ProgramFolderIsWhereTheProgramIsNotTheCurrentFolder) {
    const fs::path before = fs::current_path();
    // With the current folder moved to root_, an answer taken from it would fail the comparison
    // below. It is put back before the assertions, because a failed ASSERT leaves the test at
    // once.
    fs::current_path(root_);
    const fs::path folder = ProgramFolder();
    fs::current_path(before);
    ASSERT_FALSE(folder.empty());
    // Compares the folders themselves, not their spelling, so links or a trailing slash make no
    // difference.
    EXPECT_TRUE(fs::equivalent(folder, VOXMIRE_TEST_PROGRAM_DIR)) << folder;
}

// Steam's install folder on Linux, answered for the registry keys.
struct SteamFolderCase {
    const char* name;
    std::vector<std::string> folders;                        // made under HOME
    std::vector<std::pair<std::string, std::string>> links;  // link under HOME → target under HOME
    std::string subkey;
    std::string value_name;
    std::string expected;  // under HOME, or an error text
};
// GoogleTest finds this by its name and prints the case's name instead of the struct's raw bytes.
void PrintTo(const SteamFolderCase& c, std::ostream* out) { *out << c.name; }

class LinuxSteamRegistry : public SystemPathsTest, public testing::WithParamInterface<SteamFolderCase> {};

TEST_P(LinuxSteamRegistry, AnswersLikeTheRegistry) {
    const SteamFolderCase& c = GetParam();
    for (const std::string& folder : c.folders) fs::create_directories(home_ / folder);
    for (const auto& [link, target] : c.links) {
        fs::create_directories((home_ / link).parent_path());
        fs::create_directory_symlink(home_ / target, home_ / link);
    }
    // An expected text starting with "Error" is compared as it stands. Anything else is a folder
    // under HOME with its links resolved, so LinkResolved expects .local/share/Steam although
    // .steam/steam leads there.
    const std::string expected =
        c.expected.rfind("Error", 0) == 0 ? c.expected : fs::canonical(home_ / c.expected).string();
    EXPECT_EQ(ReadRegistryString(RegistryRoot::LocalMachine, c.subkey, c.value_name), expected);
}

const std::string kKey = "SOFTWARE\\Valve\\Steam";
const std::string kWowKey = "SOFTWARE\\Wow6432Node\\Valve\\Steam";

INSTANTIATE_TEST_SUITE_P(
    Folders, LinuxSteamRegistry,
    testing::Values(
        SteamFolderCase{"NoSteam", {}, {}, kKey, "InstallPath", "Error Opening Key"},
        SteamFolderCase{"NativeSteam", {".steam/steam/steamapps"}, {}, kKey, "InstallPath", ".steam/steam"},
        SteamFolderCase{"WowKeyToo", {".steam/steam/steamapps"}, {}, kWowKey, "InstallPath", ".steam/steam"},
        SteamFolderCase{
            "KeyLetterCase", {".steam/steam/steamapps"}, {}, "software\\valve\\STEAM", "installpath", ".steam/steam"},
        SteamFolderCase{"LinkResolved",
                        {".local/share/Steam/steamapps"},
                        {{".steam/steam", ".local/share/Steam"}},
                        kKey,
                        "InstallPath",
                        ".local/share/Steam"},
        SteamFolderCase{"FolderWithoutSteamappsSkipped",
                        {".steam/steam", ".steam/root/steamapps"},
                        {},
                        kKey,
                        "InstallPath",
                        ".steam/root"},
        SteamFolderCase{
            "FirstInOrderWins",
            {".local/share/Steam/steamapps", ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps"},
            {},
            kKey,
            "InstallPath",
            ".local/share/Steam"},
        SteamFolderCase{"Flatpak",
                        {".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps"},
                        {},
                        kKey,
                        "InstallPath",
                        ".var/app/com.valvesoftware.Steam/.local/share/Steam"},
        SteamFolderCase{"OtherValueName", {".steam/steam/steamapps"}, {}, kKey, "Language", "Error Reading Key"},
        SteamFolderCase{
            "OtherKey", {".steam/steam/steamapps"}, {}, "SOFTWARE\\Valve\\Other", "InstallPath", "Error Opening Key"}),
    [](const testing::TestParamInfo<SteamFolderCase>& info) { return info.param.name; });

// The folder and key match the NativeSteam case; only the root differs, so the root alone causes
// the error.
TEST_F(SystemPathsTest, OnlyTheMachineRootHoldsSteam) {
    fs::create_directories(home_ / ".steam/steam/steamapps");
    EXPECT_EQ(ReadRegistryString(RegistryRoot::CurrentUser, kKey, "InstallPath"), "Error Opening Key");
}

}  // namespace
}  // namespace voxmire::platform
