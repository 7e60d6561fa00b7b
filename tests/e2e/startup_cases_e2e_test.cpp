// The start-up cases a new user meets, run as the real program: with or
// without a custom-block database, with one world, several or none.

#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace voxmire::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBom = "\xEF\xBB\xBF";
constexpr const char* kNoWorldLine =
    "dialog: No current World: There ist no current world selected. Please select a world from the list. -> ok\n";
constexpr const char* kNoHostLine = "voxmire: custom-block database: no database host is set\n";

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The value of a preferences line, "" when there is none.
std::string PrefsValue(const std::string& prefs, const std::string& key) {
    const auto at = prefs.find("\n" + key + " = ");
    if (at == std::string::npos) return "";
    const auto start = at + key.size() + 4;
    return prefs.substr(start, prefs.find('\r', start) - start);
}

double StatsValue(const std::string& json, const std::string& name) {
    const auto at = json.find("\"" + name + "\": ");
    return at == std::string::npos ? -1 : std::stod(json.substr(at + name.size() + 4));
}

struct StartupCase {
    const char* name;
    std::vector<const char*> worlds;  // demo world copies in the worlds folder
    const char* lastWorld;            // nullptr: no LastWorld line
    const char* databaseHost;         // nullptr: the shipped settings (no host)
    std::size_t databaseBoxes;
    std::size_t noWorldBoxes;
    std::string lastWorldAfter;
    bool worldOpened;  // its blocks were meshed
};

TEST(StartupCasesEndToEnd, BoxesPreferencesAndExitCodesOfEachStart) {
    const StartupCase cases[] = {
        // No host set is the normal case: the status panel says it, no box; the world opens.
        {"no_database", {"My Great World"}, "My Great World", nullptr, 0, 0, "My Great World", true},
        // A server that is set but cannot be reached keeps its box.
        {"unreachable_database", {"My Great World"}, "My Great World", "127.0.0.1", 1, 0, "My Great World", true},
        // A first start (no current world, or one that is gone) with one world found opens it.
        {"first_start_one_world", {"Only World"}, nullptr, nullptr, 0, 0, "Only World", true},
        {"gone_world_one_world", {"Only World"}, "Gone World", nullptr, 0, 0, "Only World", true},
        // Nothing to choose by itself: the box asks for a world and the preference stays as it was
        // (without a line, the built-in "My Great World").
        {"gone_world_two_worlds", {"Alpha", "Beta"}, "Gone World", nullptr, 0, 1, "Gone World", false},
        {"no_world", {}, nullptr, nullptr, 0, 1, "My Great World", false},
    };
    const fs::path demo = fs::path(VOXMIRE_BINARY).parent_path() / "demo-world" / "My Great World";
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder f(std::string("startup_") + c.name);
        f.InstallResources();
        const fs::path worlds = f.root / "worlds";
        fs::create_directories(worlds);
        for (const char* world : c.worlds) fs::copy(demo, worlds / world, fs::copy_options::recursive);
        std::string prefs = kBom + "\r\nSaveDir = " + worlds.string() + "/\r\nViewDistance = 9\r\n";
        if (c.lastWorld) prefs += std::string("LastWorld = ") + c.lastWorld + "\r\n";
        WriteFileText(f.program / "prefs.ini", prefs);
        if (c.databaseHost)
            WriteFileText(f.program / "voxmire.settings",
                          std::string("DatabaseHost = ") + c.databaseHost + "\nDatabasePort = 1\n");

        const auto run = f.Run({"--frames", "60", "--stats", "stats.json"}, {{"VOXMIRE_DB_PASSWORD", ""}});
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_EQ(Count(run.errorOutput, kNoDatabaseDialogLine), c.databaseBoxes) << run.errorOutput;
        EXPECT_EQ(Count(run.errorOutput, kNoWorldLine), c.noWorldBoxes) << run.errorOutput;
        EXPECT_EQ(Count(run.errorOutput, "dialog: "), c.databaseBoxes + c.noWorldBoxes) << run.errorOutput;
        EXPECT_EQ(Count(run.errorOutput, kNoHostLine), c.databaseHost ? 0u : 1u) << run.errorOutput;
        EXPECT_EQ(PrefsValue(ReadFileText(f.program / "prefs.ini"), "LastWorld"), c.lastWorldAfter);
        EXPECT_EQ(StatsValue(ReadFileText(f.program / "stats.json"), "faces_added") > 0, c.worldOpened);
    }
}

}  // namespace
}  // namespace voxmire::testing
