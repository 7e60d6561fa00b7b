/*
 * Checks how the Steam library folder is found in the registry and which source wins at start-up.
 * The lookup takes a reader function, so FakeRegistry can answer from a table and record which
 * subkeys were asked for. The first suite checks the folder and the order of the lookups. The
 * second passes the result on through Preferences, where it has to be stored before the start-up
 * read, and then checks what is written back to the document.
 */
#include "shell/steam_discovery.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "shell/preferences.h"

namespace voxmire::shell {
namespace {

using platform::RegistryRoot;

const std::string kUserRoot = "HKEY_CURRENT_USER\\";

// A registry held in a table: (subkey, value name) → value, subkeys of
// HKEY_CURRENT_USER written with kUserRoot before them. A subkey listed with an
// empty value name exists but holds no values.
struct FakeRegistry {
    std::map<std::pair<std::string, std::string>, std::string> values;
    // One entry for each read, hit or miss, in order; a repeated or needless lookup therefore
    // changes the list and fails the comparison.
    std::vector<std::string> asked;

    RegistryReader Reader() {
        // The lambda holds a pointer to this registry, so the reader must not be used after the
        // registry is gone.
        return [this](RegistryRoot root, const std::string& subkey, const std::string& value_name) {
            // Only the current user's root adds the prefix. Asking for the user key under another
            // root would miss the table entry and also show up in asked.
            const std::string key = (root == RegistryRoot::CurrentUser ? kUserRoot : "") + subkey;
            asked.push_back(key);
            bool key_exists = false;
            // A subkey exists as soon as one entry names it, whatever the value name, so the whole
            // table is searched.
            for (const auto& [where, value] : values) key_exists = key_exists || where.first == key;
            if (!key_exists) return std::string(platform::kRegistryErrorOpeningKey);
            auto found = values.find({key, value_name});
            // Failures come back as text in place of the value, with a different text for a
            // missing key and for a missing value, so the caller has to tell them apart from a
            // path.
            return found == values.end() ? std::string(platform::kRegistryErrorReadingKey) : found->second;
        };
    }
};

const std::string kFirst(kSteamKey);
const std::string kSecond(kSteamWow64Key);
// Has to stay below kUserRoot: globals in one file are initialised in the order of their
// definition, and this one copies that string.
const std::string kUser = kUserRoot + std::string(kSteamUserKey);

struct DiscoveryCase {
    // Also becomes the last part of the test's name, so it must be unique within the suite and
    // made of letters and digits, without spaces.
    const char* name;
    std::map<std::pair<std::string, std::string>, std::string> registry;
    std::string expected;
    std::vector<std::string> keys_asked;
};
// GoogleTest finds this by argument type and prints the name in place of a dump of the struct.
void PrintTo(const DiscoveryCase& c, std::ostream* out) { *out << c.name; }

class SteamDiscovery : public testing::TestWithParam<DiscoveryCase> {};

TEST_P(SteamDiscovery, FindsTheLibraryFolder) {
    const DiscoveryCase& c = GetParam();
    FakeRegistry registry{c.registry, {}};
    EXPECT_EQ(DiscoverSteamAppsDir(registry.Reader(), '\\'), c.expected);
    // Proves that the search stops at the first hit: with both keys filled, only kFirst may have
    // been asked.
    EXPECT_EQ(registry.asked, c.keys_asked);
}

// A key without the wanted value is passed over like a missing one, and finding nothing gives an
// empty string, not an error text. The user key comes last and is read under SteamPath, where
// "c:/steam" is written with forward slashes; these turn into the given separator before
// "steamapps" and a closing separator are added.
INSTANTIATE_TEST_SUITE_P(Keys, SteamDiscovery,
                         testing::Values(DiscoveryCase{"BothKeys",
                                                       {{{kFirst, "InstallPath"}, "C:\\Steam"},
                                                        {{kSecond, "InstallPath"}, "D:\\Other"}},
                                                       "C:\\Steam\\steamapps\\",
                                                       {kFirst}},
                                         DiscoveryCase{"FirstKeyMissing",
                                                       {{{kSecond, "InstallPath"}, "D:\\Program Files (x86)\\Steam"}},
                                                       "D:\\Program Files (x86)\\Steam\\steamapps\\",
                                                       {kFirst, kSecond}},
                                         DiscoveryCase{"FirstKeyWithoutValue",
                                                       {{{kFirst, ""}, ""}, {{kSecond, "InstallPath"}, "E:\\Steam"}},
                                                       "E:\\Steam\\steamapps\\",
                                                       {kFirst, kSecond}},
                                         DiscoveryCase{"AllMissing", {}, "", {kFirst, kSecond, kUser}},
                                         DiscoveryCase{"AllWithoutValue",
                                                       {{{kFirst, "Language"}, "english"},
                                                        {{kSecond, ""}, ""},
                                                        {{kUser, "Language"}, "english"}},
                                                       "",
                                                       {kFirst, kSecond, kUser}},
                                         DiscoveryCase{"OnlyTheUsersSteamPath",
                                                       {{{kUser, "SteamPath"}, "c:/program files (x86)/steam"}},
                                                       "c:\\program files (x86)\\steam\\steamapps\\",
                                                       {kFirst, kSecond, kUser}},
                                         DiscoveryCase{"InstallPathBeforeSteamPath",
                                                       {{{kSecond, "InstallPath"}, "D:\\Steam"},
                                                        {{kUser, "SteamPath"}, "c:/steam"}},
                                                       "D:\\Steam\\steamapps\\",
                                                       {kFirst, kSecond}}),
                         [](const testing::TestParamInfo<DiscoveryCase>& info) { return info.param.name; });

// The separator passed in decides the ending, so the same lookup gives a path with slashes
// throughout.
TEST(SteamDiscoverySeparator, LinuxPathsUseSlashes) {
    FakeRegistry registry{{{{kFirst, "InstallPath"}, "/home/u/.local/share/Steam"}}, {}};
    EXPECT_EQ(DiscoverSteamAppsDir(registry.Reader(), '/'), "/home/u/.local/share/Steam/steamapps/");
}

// The whole text has to match: a path that merely contains an error text still counts as a value,
// and so does an empty string.
TEST(SteamDiscoveryErrors, OnlyTheTwoErrorTexts) {
    EXPECT_TRUE(IsRegistryError("Error Opening Key"));
    EXPECT_TRUE(IsRegistryError("Error Reading Key"));
    EXPECT_FALSE(IsRegistryError("C:\\Error Opening Key"));
    EXPECT_FALSE(IsRegistryError(""));
}

// Discovery then the start-up read: the registry wins, else the stored
// preference, else the default; whichever is used is what gets saved.
struct SourceCase {
    const char* name;
    std::map<std::pair<std::string, std::string>, std::string> registry;
    // The raw text of the preferences file; empty stands for a file with no settings.
    std::string prefs_file;
    std::string expected;
};
void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

class SteamFolderSource : public testing::TestWithParam<SourceCase> {};

TEST_P(SteamFolderSource, ReadAndWrittenBack) {
    const SourceCase& c = GetParam();
    FakeRegistry registry{c.registry, {}};
    const PreferenceDefaults defaults =
        MakePreferenceDefaults("C:\\AppData\\", '\\', "C:\\Program Files (x86)\\Steam\\steamapps\\");
    Preferences prefs;
    // Must come before the start-up read, which keeps a folder already found here and fills in the
    // stored one or the default when this is empty.
    prefs.SteamAppsDir = DiscoverSteamAppsDir(registry.Reader(), '\\');
    PrefsDocument document = ParsePrefsText(std::vector<std::uint8_t>(c.prefs_file.begin(), c.prefs_file.end()));
    ReadStartupPreferences(document, defaults, prefs);
    EXPECT_EQ(prefs.SteamAppsDir, c.expected);
    WritePreferences(document, prefs);
    // The fallback is empty while each expected folder is not, so a value that was never written
    // can't pass. In the first case the document started with the F: folder and must now hold the
    // C: one.
    EXPECT_EQ(ReadPrefsString(document, "SteamAppsDir", ""), c.expected);
}

// The stored line ends in a backslash and then a line break; the backslash belongs to the folder,
// and the break must not. In the third case both keys exist without a value, and an error text
// taken for a folder would hide the stored preference.
INSTANTIATE_TEST_SUITE_P(
    Sources, SteamFolderSource,
    testing::Values(SourceCase{"RegistryOverStoredPreference",
                               {{{kFirst, "InstallPath"}, "C:\\Steam"}},
                               "SteamAppsDir = F:\\Library\\steamapps\\\r\n",
                               "C:\\Steam\\steamapps\\"},
                    SourceCase{"StoredPreferenceWithoutRegistry",
                               {},
                               "SteamAppsDir = F:\\Library\\steamapps\\\r\n",
                               "F:\\Library\\steamapps\\"},
                    SourceCase{"KeyWithoutValueFallsBackToPreference",
                               {{{kFirst, ""}, ""}, {{kSecond, ""}, ""}},
                               "SteamAppsDir = F:\\Library\\steamapps\\\r\n",
                               "F:\\Library\\steamapps\\"},
                    SourceCase{"DefaultWithoutEither", {}, "", "C:\\Program Files (x86)\\Steam\\steamapps\\"}),
    [](const testing::TestParamInfo<SourceCase>& info) { return info.param.name; });

}  // namespace
}  // namespace voxmire::shell
