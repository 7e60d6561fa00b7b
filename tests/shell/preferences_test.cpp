/*
 * Turns prefs.ini text into a document, changes entries and renders it back, then repeats this
 * through the Preferences record and through real files in a temporary folder. Bytes go through
 * ParsePrefsText into a PrefsDocument, the read and write functions work on that, and
 * RenderPrefsText gives the bytes for the disk. PrefsFile keeps such a document between calls. A
 * change stays in memory until the file is closed, and opening it anew closes it first, so a save
 * reaches the disk with the next save or the final close.
 */
#include "shell/preferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/file_size_limit.h"

#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace voxmire::shell {
namespace {

namespace fs = std::filesystem;

// The UTF-8 byte order mark. A file that begins with it is read as UTF-8, one without it as
// Latin-1, so the cases below choose the encoding by adding or leaving out this prefix.
const std::string kMark = "\xEF\xBB\xBF";

// Each char is converted by value, so bytes above 0x7F such as those of the mark survive the way
// there and back unchanged.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Shortcut for the cases, which hold file contents as strings while the parser takes bytes.
PrefsDocument Parse(const std::string& text) { return ParsePrefsText(Bytes(text)); }

// ---- Reading rules ----------------------------------------------------------

struct StringReadCase {
    // Becomes part of the test's name, so it has to be unique within its list and made of letters,
    // digits and underscores.
    const char* name;
    std::string file;
    std::string key;
    std::string expected;
};
// GoogleTest finds this by the argument's namespace and uses it to print the parameter. Failures
// then show the case name instead of a dump of the struct's bytes.
void PrintTo(const StringReadCase& c, std::ostream* out) { *out << c.name; }

class StringReading : public testing::TestWithParam<StringReadCase> {};

TEST_P(StringReading, ReadsTheValue) {
    const StringReadCase& c = GetParam();
    // The default is a text that no case stores, which keeps an absent key apart from one with an
    // empty value: the first gives "<default>", the second "".
    EXPECT_EQ(ReadPrefsString(Parse(c.file), c.key, "<default>"), c.expected);
}

// Keys match whole and without regard to case, the first of two equal keys wins, and group lines
// do not limit the search. Blanks around key and value are cut, but blanks inside stay, as does a
// final Latin-1 \xA0, which is no blank here. Backslashes are plain characters, so a Windows path
// may end in one. The mark's bytes count as a mark at the file start only; later in a Latin-1 file
// they are three letters, each turned into two UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Rules, StringReading,
    testing::Values(
        StringReadCase{"Plain", kMark + "\r\nLastWorld = Home\r\n", "LastWorld", "Home"},
        StringReadCase{"LfLines", kMark + "\nA = 1\nLastWorld = Home\n", "LastWorld", "Home"},
        StringReadCase{"NoFinalLineEnd", "LastWorld = Home", "LastWorld", "Home"},
        StringReadCase{"KeyInOtherCase", "lastworld = Home\r\n", "LastWorld", "Home"},
        StringReadCase{"AskedInOtherCase", "LastWorld = Home\r\n", "LASTWORLD", "Home"},
        StringReadCase{"LeadingBlanksOfLine", " \t LastWorld = Home\r\n", "LastWorld", "Home"},
        StringReadCase{"TrailingBlanksOfKey", "LastWorld \t = Home\r\n", "LastWorld", "Home"},
        StringReadCase{"NoBlanksAroundEquals", "LastWorld=Home\r\n", "LastWorld", "Home"},
        StringReadCase{"BlanksAfterEquals", "LastWorld =\t  Home\r\n", "LastWorld", "Home"},
        StringReadCase{"TrailingBlanksOfValue", "LastWorld = Home \t \r\n", "LastWorld", "Home"},
        StringReadCase{"InnerBlanksKept", "LastWorld = My  Great\tWorld\r\n", "LastWorld", "My  Great\tWorld"},
        StringReadCase{"SecondEqualsBelongsToValue", "LastWorld = a = b\r\n", "LastWorld", "a = b"},
        StringReadCase{"EmptyValue", "LastWorld =\r\n", "LastWorld", ""},
        StringReadCase{"KeyWithoutEquals", "LastWorld\r\n", "LastWorld", ""},
        StringReadCase{"KeyWithSpaces", "Do not share custom Blocks in mods directory = 0\r\n",
                       "do not share custom blocks in mods directory", "0"},
        StringReadCase{"FirstOfTwoEntries", "LastWorld = One\r\nLastWorld = Two\r\n", "LastWorld", "One"},
        StringReadCase{"AbsentKey", kMark + "\r\nSaveDir = x\r\n", "LastWorld", "<default>"},
        StringReadCase{"KeyIsNotAPrefixMatch", "LastWorldName = x\r\n", "LastWorld", "<default>"},
        StringReadCase{"CommentIsNotAnEntry", "; LastWorld = Old\r\n", "LastWorld", "<default>"},
        StringReadCase{"EntryAfterGroupIsFound", "[Main]\r\nLastWorld = Home\r\n", "LastWorld", "Home"},
        StringReadCase{"Utf8AfterMark", kMark + "\r\nLastWorld = Welt \xC3\xA4\r\n", "LastWorld", "Welt \xC3\xA4"},
        StringReadCase{"Latin1WithoutMark", "LastWorld = Welt \xE4\xFC\xDF\xA0\r\n", "LastWorld",
                       "Welt \xC3\xA4\xC3\xBC\xC3\x9F\xC2\xA0"},
        StringReadCase{"MarkOnlyFromFileStart", "A = 1\r\nLastWorld = \xEF\xBB\xBF\r\n", "LastWorld",
                       "\xC3\xAF\xC2\xBB\xC2\xBF"},
        StringReadCase{"WindowsPathKept", "SaveDir = C:\\Users\\me\\Saved\\ \r\n", "SaveDir",
                       "C:\\Users\\me\\Saved\\"}),
    [](const testing::TestParamInfo<StringReadCase>& info) { return info.param.name; });

struct IntegerReadCase {
    const char* name;
    std::string value_line;  // empty: the key is absent
    std::int64_t expected;
};
void PrintTo(const IntegerReadCase& c, std::ostream* out) { *out << c.name; }

class IntegerReading : public testing::TestWithParam<IntegerReadCase> {};

TEST_P(IntegerReading, ReadsTheNumber) {
    const IntegerReadCase& c = GetParam();
    // The entry beside it would expose a lookup that takes the wrong line. For the absent key this
    // leaves a blank line, which the parser has to skip.
    std::string file = kMark + "\r\nOther = 7\r\n" + c.value_line + "\r\n";
    EXPECT_EQ(ReadPrefsInteger(Parse(file), "ViewDistance", 150), c.expected);
}

// The default of 150 is for an absent key alone. A key that is there but has no leading digits
// gives 0, and digits count up to the first other character, so 300m is 300 and 2.9 is 2. Numbers
// beyond 64 bits are held at the nearest limit instead of wrapping round to the other sign.
INSTANTIATE_TEST_SUITE_P(Rules, IntegerReading,
                         testing::Values(IntegerReadCase{"AbsentGivesDefault", "", 150},
                                         IntegerReadCase{"Plain", "ViewDistance = 600", 600},
                                         IntegerReadCase{"LowerCaseKey", "viewdistance = 300", 300},
                                         IntegerReadCase{"Negative", "ViewDistance = -42", -42},
                                         IntegerReadCase{"PlusSign", "ViewDistance = +42", 42},
                                         IntegerReadCase{"LeadingZeros", "ViewDistance = 0007", 7},
                                         IntegerReadCase{"TrailingBlanks", "ViewDistance = 300 \t", 300},
                                         IntegerReadCase{"NotANumberGivesZero", "ViewDistance = far", 0},
                                         IntegerReadCase{"EmptyGivesZero", "ViewDistance =", 0},
                                         IntegerReadCase{"SignAloneGivesZero", "ViewDistance = -", 0},
                                         IntegerReadCase{"DigitsBeforeOtherText", "ViewDistance = 300m", 300},
                                         IntegerReadCase{"DecimalPointEndsNumber", "ViewDistance = 2.9", 2},
                                         IntegerReadCase{"Largest", "ViewDistance = 9223372036854775807",
                                                         std::numeric_limits<std::int64_t>::max()},
                                         IntegerReadCase{"Lowest", "ViewDistance = -9223372036854775808",
                                                         std::numeric_limits<std::int64_t>::min()},
                                         IntegerReadCase{"TooLargeIsHeld", "ViewDistance = 99999999999999999999",
                                                         std::numeric_limits<std::int64_t>::max()},
                                         IntegerReadCase{"TooLowIsHeld", "ViewDistance = -99999999999999999999",
                                                         std::numeric_limits<std::int64_t>::min()}),
                         [](const testing::TestParamInfo<IntegerReadCase>& info) { return info.param.name; });

// ---- Writing rules ----------------------------------------------------------

struct WriteCase {
    const char* name;
    // An empty text stands for a file of zero bytes, which has its own rule for the mark.
    std::string file;  // as read
    std::string key;
    std::string value;
    std::string expected;  // as written out
};
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

// Fixture for the table of single writes. Each case parses a file, sets one key and compares the
// whole rendered text, so side effects on the neighbouring lines show up too.
class Writing : public testing::TestWithParam<WriteCase> {};

TEST_P(Writing, RendersTheFile) {
    const WriteCase& c = GetParam();
    PrefsDocument document = Parse(c.file);
    WritePrefsString(document, c.key, c.value);
    // Holds even where the case writes the value that was already there, as in LfInputWrittenCrLf.
    // Setting a key marks the document, whether or not the value differs.
    EXPECT_TRUE(document.changed);
    EXPECT_EQ(Text(RenderPrefsText(document)), c.expected);
}

// Output is the mark, a line end and then one line per entry, comment or group, all ending in CR
// LF. Blank lines go and the layout of entries is evened out, while comments keep their inner
// spaces. A new key goes after the last entry, ahead of closing comments. The exception is a file
// that had zero bytes: it gets no mark as long as its text is plain ASCII, but Sch\xC3\xB6n forces
// one, because without it the two bytes would be read back as two Latin-1 letters.
INSTANTIATE_TEST_SUITE_P(
    Rules, Writing,
    testing::Values(WriteCase{"IntoZeroByteFileWithoutMark", "", "LastWorld", "A", "LastWorld = A\r\n"},
                    WriteCase{"ReplacesValue", kMark + "\r\nLastWorld = A\r\n", "LastWorld", "B",
                              kMark + "\r\nLastWorld = B\r\n"},
                    WriteCase{"ReplacesLetterCaseOfKey", kMark + "\r\nviewdistance = 300\r\n", "ViewDistance", "600",
                              kMark + "\r\nViewDistance = 600\r\n"},
                    WriteCase{"KeepsOrder", kMark + "\r\nA = 1\r\nB = 2\r\nC = 3\r\n", "b", "9",
                              kMark + "\r\nA = 1\r\nb = 9\r\nC = 3\r\n"},
                    WriteCase{"AppendsAfterLastEntry", kMark + "\r\nA = 1\r\n; tail note\r\n", "B", "2",
                              kMark + "\r\nA = 1\r\nB = 2\r\n; tail note\r\n"},
                    WriteCase{"AppendsWhenOnlyComments", "; note\r\n", "B", "2", kMark + "\r\n; note\r\nB = 2\r\n"},
                    WriteCase{"LfInputWrittenCrLf", "A = 1\nB = 2\n", "A", "1", kMark + "\r\nA = 1\r\nB = 2\r\n"},
                    WriteCase{"NormalisesEntryLayout", "  A\t=\t1  \r\n", "B", "2", kMark + "\r\nA = 1\r\nB = 2\r\n"},
                    WriteCase{"DropsBlankLines", kMark + "\r\n\r\nA = 1\r\n \t \r\n\r\nB = 2\r\n", "A", "1",
                              kMark + "\r\nA = 1\r\nB = 2\r\n"},
                    WriteCase{"KeepsCommentsAndGroups", kMark + "\r\n;by hand\r\n[Main]\r\nA = 1\r\n  ; indented\r\n",
                              "A", "2", kMark + "\r\n; by hand\r\n[Main]\r\nA = 2\r\n; indented\r\n"},
                    WriteCase{"CommentStaysTheSame", kMark + "\r\n; note  with  spaces\r\n", "A", "1",
                              kMark + "\r\n; note  with  spaces\r\nA = 1\r\n"},
                    WriteCase{"Latin1WrittenAsUtf8WithMark", "LastWorld = Sch\xF6n\r\n", "ViewDistance", "150",
                              kMark + "\r\nLastWorld = Sch\xC3\xB6n\r\nViewDistance = 150\r\n"},
                    WriteCase{"ZeroByteFileWithUtf8GetsMark", "", "LastWorld", "Sch\xC3\xB6n",
                              kMark + "\r\nLastWorld = Sch\xC3\xB6n\r\n"},
                    WriteCase{"MarkOnlyFileIsNotZeroBytes", kMark, "A", "1", kMark + "\r\nA = 1\r\n"}),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(Writing, IntegersInPlainDecimal) {
    PrefsDocument document = Parse("");
    WritePrefsInteger(document, "A", 0);
    WritePrefsInteger(document, "B", -17);
    // The lowest value has no positive counterpart in 64 bits, so writing a minus sign and then
    // the negated number would overflow.
    WritePrefsInteger(document, "C", std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(Text(RenderPrefsText(document)), "A = 0\r\nB = -17\r\nC = -9223372036854775808\r\n");
}

// The values are chosen for what could break on the way: letters outside ASCII, a closing
// backslash, an equals sign inside the value and a minus sign. The document starts from zero
// bytes, so reading it back also depends on the mark being added for the \xC3\xB6.
TEST(Writing, WrittenTextReadsBackTheSameValues) {
    PrefsDocument document = Parse("");
    WritePrefsString(document, "SaveDir", "C:\\Users\\J\xC3\xB6rg\\Saved\\");
    WritePrefsString(document, "LastWorld", "a = b");
    WritePrefsInteger(document, "ViewDistance", -600);
    PrefsDocument reread = ParsePrefsText(RenderPrefsText(document));
    EXPECT_EQ(ReadPrefsString(reread, "SaveDir", ""), "C:\\Users\\J\xC3\xB6rg\\Saved\\");
    EXPECT_EQ(ReadPrefsString(reread, "LastWorld", ""), "a = b");
    EXPECT_EQ(ReadPrefsInteger(reread, "ViewDistance", 0), -600);
    // Parsing alone does not mark a document as changed, so a file that was merely read is not
    // written again.
    EXPECT_FALSE(reread.changed);
}

// Each CR and each LF in a value becomes one space, which is why two spaces stand where \r\n was.
// Left in, the text after the break would form a SaveDir line ahead of the real one, and as the
// first of two equal keys wins, "/elsewhere/" would be read.
TEST(Writing, LineBreakInValueCannotPoseAsAnotherEntry) {
    PrefsDocument document = Parse(kMark + "\r\nLastWorld = Old\r\nSaveDir = /w/\r\n");
    WritePrefsString(document, "LastWorld", "x\r\nSaveDir = /elsewhere/\nz");
    EXPECT_EQ(Text(RenderPrefsText(document)),
              kMark + "\r\nLastWorld = x  SaveDir = /elsewhere/ z\r\nSaveDir = /w/\r\n");
    EXPECT_EQ(ReadPrefsString(ParsePrefsText(RenderPrefsText(document)), "SaveDir", ""), "/w/");
}

// The counterpart to the checks for a set mark above: here the text is parsed and no key is
// written.
TEST(Writing, UnchangedDocumentIsNotMarked) { EXPECT_FALSE(Parse(kMark + "\r\nA = 1\r\n").changed); }

// ---- The record -------------------------------------------------------------

const PreferenceDefaults kDefaults =
    MakePreferenceDefaults("/home/u/.local/share/", '/', "/home/u/.steam/steam/steamapps/");

// The folders are joined with the separator passed in, not with that of the platform running the
// test, so Windows paths can be checked anywhere. The Steam folder is taken over as given.
TEST(PreferenceDefaultsTest, BuiltUnderTheAppDataFolder) {
    EXPECT_EQ(kDefaults.SaveDir, "/home/u/.local/share/cyubeVR/Saved/WorldData/");
    EXPECT_EQ(kDefaults.InstaLoadDir, "/home/u/.local/share/cyubeVR/Saved/WorldData_InstaLoad/");
    PreferenceDefaults windows =
        MakePreferenceDefaults("C:\\Users\\u\\AppData\\Local\\", '\\', "C:\\Program Files (x86)\\Steam\\steamapps\\");
    EXPECT_EQ(windows.SaveDir, "C:\\Users\\u\\AppData\\Local\\cyubeVR\\Saved\\WorldData\\");
    EXPECT_EQ(windows.InstaLoadDir, "C:\\Users\\u\\AppData\\Local\\cyubeVR\\Saved\\WorldData_InstaLoad\\");
    EXPECT_EQ(windows.SteamAppsDir, "C:\\Program Files (x86)\\Steam\\steamapps\\");
}

// A new record and an empty file, so each field must come from the defaults. Drawing both normals
// and not sharing the mods' blocks start switched on, the other switches off.
TEST(StartupRead, EmptyFileGivesAllDefaults) {
    Preferences prefs;
    ReadStartupPreferences(Parse(""), kDefaults, prefs);
    EXPECT_EQ(prefs.SaveDir, kDefaults.SaveDir);
    EXPECT_EQ(prefs.InstaLoadDir, kDefaults.InstaLoadDir);
    EXPECT_EQ(prefs.SteamAppsDir, kDefaults.SteamAppsDir);
    EXPECT_EQ(prefs.LastWorld, "My Great World");
    EXPECT_EQ(prefs.VisibleChunkBorders, 0);
    EXPECT_EQ(prefs.NarrowRenderHeight, 0);
    EXPECT_EQ(prefs.ViewDistance, 150);
    EXPECT_EQ(prefs.DrawBothNormals, 1);
    EXPECT_EQ(prefs.Shadows, 0);
    EXPECT_EQ(prefs.DoNotShareModsBlocks, 1);
}

TEST(StartupRead, StoredValuesAndTheOnesNeverRead) {
    const std::string file = kMark +
                             "\r\nLastWorld = Castle\r\nSaveDir = /w/\r\nInstaLoadDir = /i/\r\n"
                             "SteamAppsDir = /s/\r\nVisibleChunkBorders = 1\r\nNarrowRenderHeight = 1\r\n"
                             "ViewDistance = 600\r\nDrawBothNormals = 0\r\nShadows = 2\r\n"
                             "Do not share custom Blocks in mods directory = 0\r\n";
    Preferences prefs;
    // This and the next line preset the opposite of what is expected. A read that just skipped
    // these two keys would leave 1 and 0 behind and fail, so the reset has to be an assignment.
    prefs.NarrowRenderHeight = 1;
    prefs.DrawBothNormals = 0;
    ReadStartupPreferences(Parse(file), kDefaults, prefs);
    EXPECT_EQ(prefs.SaveDir, "/w/");
    EXPECT_EQ(prefs.InstaLoadDir, "/i/");
    EXPECT_EQ(prefs.SteamAppsDir, "/s/");
    EXPECT_EQ(prefs.LastWorld, "Castle");
    EXPECT_EQ(prefs.VisibleChunkBorders, 1);
    EXPECT_EQ(prefs.ViewDistance, 600);
    EXPECT_EQ(prefs.Shadows, 2);
    EXPECT_EQ(prefs.DoNotShareModsBlocks, 0);
    // Both start the same in every run, whatever the file holds.
    EXPECT_EQ(prefs.NarrowRenderHeight, 0);
    EXPECT_EQ(prefs.DrawBothNormals, 1);
}

// A Steam folder already in the record comes before the one in the file, and the file comes before
// the default. The other folders have no such rule and are replaced by what the file holds.
TEST(StartupRead, SteamFolderFromRegistryIsNotReplaced) {
    Preferences prefs;
    prefs.SteamAppsDir = "D:\\Steam\\steamapps\\";
    ReadStartupPreferences(Parse("SteamAppsDir = E:\\Old\\steamapps\\\r\n"), kDefaults, prefs);
    EXPECT_EQ(prefs.SteamAppsDir, "D:\\Steam\\steamapps\\");
}

TEST(StartupRead, ViewDistanceThatIsNotANumberIsZero) {
    Preferences prefs;
    ReadStartupPreferences(Parse("ViewDistance = Far\r\n"), kDefaults, prefs);
    // The key is there, so its unreadable value gives 0 and the default of 150 is not used.
    EXPECT_EQ(prefs.ViewDistance, 0);
}

// The document has no entries yet, so each key is appended and the text shows the order in which
// they are written. That order matters for new files; in an existing file a key keeps its place.
TEST(WritePreferencesTest, SetsTheTenKeysInSaveOrder) {
    Preferences prefs;
    prefs.SaveDir = "/w/";
    prefs.InstaLoadDir = "/i/";
    prefs.SteamAppsDir = "/s/";
    prefs.LastWorld = "Castle";
    prefs.VisibleChunkBorders = 1;
    prefs.NarrowRenderHeight = 1;
    prefs.ViewDistance = 300;
    prefs.DrawBothNormals = 0;
    prefs.Shadows = 2;
    prefs.DoNotShareModsBlocks = 0;
    // A file holding just the mark is not a file of zero bytes, so the rendered text begins with
    // the mark although it is plain ASCII.
    PrefsDocument document = Parse(kMark + "\r\n");
    WritePreferences(document, prefs);
    EXPECT_EQ(Text(RenderPrefsText(document)),
              kMark +
                  "\r\nLastWorld = Castle\r\nSaveDir = /w/\r\nInstaLoadDir = /i/\r\nSteamAppsDir = /s/\r\n"
                  "VisibleChunkBorders = 1\r\nNarrowRenderHeight = 1\r\nViewDistance = 300\r\n"
                  "DrawBothNormals = 0\r\nShadows = 2\r\nDo not share custom Blocks in mods directory = 0\r\n");
}

// ---- The file on disk -------------------------------------------------------

class PrefsOnDisk : public testing::Test {
protected:
    // The folder carries the name of the running test, so tests of this fixture can run at the
    // same time without sharing a prefs.ini. Removing it first clears what an aborted run left
    // behind.
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("voxmire_prefs_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        path_ = PrefsFilePath(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    void WriteFile(const std::string& text) {
        // Binary, so that line ends reach the disk as written; text mode on Windows would turn
        // each LF into CR LF. The stream closes on return, before the code under test opens the
        // file.
        std::ofstream out(path_, std::ios::binary);
        out << text;
    }
    std::string ReadFile() const {
        // Binary for the same reason, so comparisons see the exact bytes.
        std::ifstream in(path_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The shutdown: two saves, then the final close.
    void ShutDown(PrefsFile& file, const Preferences& prefs) {
        // The first save puts the values into the document, the second writes them out as it opens
        // the file anew and sets them again, and the close writes that last state. A failed
        // assertion leaves this helper alone, so the calling test goes on to its own checks.
        ASSERT_TRUE(SavePreferences(file, path_, prefs));
        ASSERT_TRUE(SavePreferences(file, path_, prefs));
        EXPECT_TRUE(ClosePrefsFile(file));
    }

    fs::path folder_;
    fs::path path_;
};

TEST_F(PrefsOnDisk, PathIsInTheProgramFolder) { EXPECT_EQ(path_, folder_ / "prefs.ini"); }

// Loading creates a missing file with zero bytes and fills the record from the defaults, without
// writing these to the disk yet.
TEST_F(PrefsOnDisk, FreshRunLeavesTheDefaultFile) {
    PrefsFile file;
    Preferences prefs;
    ASSERT_TRUE(LoadPreferences(file, path_, kDefaults, prefs));
    EXPECT_TRUE(fs::exists(path_));
    EXPECT_EQ(ReadFile(), "");
    ShutDown(file, prefs);
    // The mark is there although the file began with zero bytes. The first write leaves it out
    // because the text is ASCII, but the file then has content, and the write at the final close
    // follows the normal rule.
    EXPECT_EQ(ReadFile(), kMark +
                              "\r\nLastWorld = My Great World\r\n"
                              "SaveDir = /home/u/.local/share/cyubeVR/Saved/WorldData/\r\n"
                              "InstaLoadDir = /home/u/.local/share/cyubeVR/Saved/WorldData_InstaLoad/\r\n"
                              "SteamAppsDir = /home/u/.steam/steam/steamapps/\r\n"
                              "VisibleChunkBorders = 0\r\nNarrowRenderHeight = 0\r\nViewDistance = 150\r\n"
                              "DrawBothNormals = 1\r\nShadows = 0\r\n"
                              "Do not share custom Blocks in mods directory = 1\r\n");
}

// Files are written again at shutdown even when no setting changed, so this holds because the text
// already has the form of the output: mark, CR LF, known keys in their written letter case.
// NarrowRenderHeight 0 and DrawBothNormals 1 are also the values each start sets; others would
// come back changed. The group, the comment and the unknown key must be carried through.
TEST_F(PrefsOnDisk, UnchangedShutdownLeavesTheSameBytes) {
    const std::string stored = kMark +
                               "\r\n; kept by hand\r\n[Voxmire]\r\nLastWorld = Sch\xC3\xB6ne Welt\r\n"
                               "SaveDir = /w/\r\nInstaLoadDir = /i/\r\nSteamAppsDir = /s/\r\n"
                               "VisibleChunkBorders = 1\r\nNarrowRenderHeight = 0\r\nViewDistance = 600\r\n"
                               "DrawBothNormals = 1\r\nShadows = 2\r\n"
                               "Do not share custom Blocks in mods directory = 0\r\nExtra = kept\r\n";
    WriteFile(stored);
    PrefsFile file;
    Preferences prefs;
    ASSERT_TRUE(LoadPreferences(file, path_, kDefaults, prefs));
    // Compares after each save, since the second is the one that writes out the first, and a fault
    // there could be hidden by the final close.
    for (int save = 0; save < 2; ++save) {
        ASSERT_TRUE(SavePreferences(file, path_, prefs));
        EXPECT_EQ(ReadFile(), stored) << "after save " << save;
    }
    EXPECT_TRUE(ClosePrefsFile(file));
    EXPECT_EQ(ReadFile(), stored);
}

TEST_F(PrefsOnDisk, HandEditedLatin1FileComesBackAsUtf8WithMark) {
    WriteFile(
        "; my settings\r\nviewdistance = 300\r\nNarrowRenderHeight = 1\r\n"
        "lastworld = Sch\xF6ne Welt \t\r\n");
    PrefsFile file;
    Preferences prefs;
    ASSERT_TRUE(LoadPreferences(file, path_, kDefaults, prefs));
    EXPECT_EQ(prefs.LastWorld, "Sch\xC3\xB6ne Welt");
    EXPECT_EQ(prefs.ViewDistance, 300);
    // The file says 1, but this setting starts at 0 in every run, and the shutdown then stores the
    // 0.
    EXPECT_EQ(prefs.NarrowRenderHeight, 0);
    ShutDown(file, prefs);
    // Known keys keep their places and take the written letter case; the
    // others follow the last entry in the order they are saved.
    EXPECT_EQ(ReadFile(), kMark +
                              "\r\n; my settings\r\nViewDistance = 300\r\nNarrowRenderHeight = 0\r\n"
                              "LastWorld = Sch\xC3\xB6ne Welt\r\n"
                              "SaveDir = /home/u/.local/share/cyubeVR/Saved/WorldData/\r\n"
                              "InstaLoadDir = /home/u/.local/share/cyubeVR/Saved/WorldData_InstaLoad/\r\n"
                              "SteamAppsDir = /home/u/.steam/steam/steamapps/\r\n"
                              "VisibleChunkBorders = 0\r\nDrawBothNormals = 1\r\nShadows = 0\r\n"
                              "Do not share custom Blocks in mods directory = 1\r\n");
}

// The one write that takes place here starts from a zero-byte file, the case in which the mark can
// be left out. The name contains \xC3\xB6, so the mark has to be added, or the next run would read
// those two bytes as two separate Latin-1 letters.
TEST_F(PrefsOnDisk, FirstRunEndedBeforeTheFinalCloseStillReadsBackUtf8) {
    PrefsFile file;
    Preferences prefs;
    ASSERT_TRUE(LoadPreferences(file, path_, kDefaults, prefs));
    prefs.LastWorld = "Sch\xC3\xB6ne Welt";
    ASSERT_TRUE(SavePreferences(file, path_, prefs));
    ASSERT_TRUE(SavePreferences(file, path_, prefs));  // writes out what the first save set
    // The process ends here, before the final close.
    PrefsFile next_run;
    Preferences reread;
    ASSERT_TRUE(LoadPreferences(next_run, path_, kDefaults, reread));
    EXPECT_EQ(reread.LastWorld, "Sch\xC3\xB6ne Welt");
}

// The new text is some 500 bytes shorter than the old. Overwriting in place without cutting the
// file would leave a row of x behind the new entry.
TEST_F(PrefsOnDisk, ShorterTextCutsTheOldTail) {
    WriteFile(kMark + "\r\nLastWorld = " + std::string(500, 'x') + "\r\n");
    PrefsFile file;
    ASSERT_TRUE(OpenPrefsFile(file, path_));
    WritePrefsString(file.document, "LastWorld", "Short");
    EXPECT_TRUE(ClosePrefsFile(file));
    EXPECT_EQ(ReadFile(), kMark + "\r\nLastWorld = Short\r\n");
}

TEST_F(PrefsOnDisk, NothingSetMeansNothingWritten) {
    // Deliberately not in the output form: LF line ends, no blanks round the equals sign, a blank
    // line and no mark. Any write would change these bytes, so finding them unchanged proves that
    // none took place.
    const std::string stored = "A=1\n\n; x\n";
    WriteFile(stored);
    PrefsFile file;
    ASSERT_TRUE(OpenPrefsFile(file, path_));
    EXPECT_TRUE(ClosePrefsFile(file));
    EXPECT_EQ(ReadFile(), stored);
}

TEST_F(PrefsOnDisk, ChangesReachTheDiskAtTheNextClose) {
    WriteFile("A = 1\r\n");
    PrefsFile file;
    ASSERT_TRUE(OpenPrefsFile(file, path_));
    WritePrefsInteger(file.document, "A", 2);
    // The change is in the document alone at this point, and the disk still has the old text.
    EXPECT_EQ(ReadFile(), "A = 1\r\n");
    ASSERT_TRUE(OpenPrefsFile(file, path_));  // opening anew closes the current file first
    // Read from the document that the second open parsed, so the 2 has made the trip over the
    // disk.
    EXPECT_EQ(ReadPrefsInteger(file.document, "A", 0), 2);
    EXPECT_EQ(ReadFile(), kMark + "\r\nA = 2\r\n");
}

// Creating the file at startup must not cut an existing one to zero length, which a plain open for
// writing would do.
TEST_F(PrefsOnDisk, ExistingFileIsNotEmptiedAtStartup) {
    WriteFile("LastWorld = Kept\r\n");
    EXPECT_TRUE(CreatePrefsFileIfMissing(path_));
    EXPECT_EQ(ReadFile(), "LastWorld = Kept\r\n");
}

TEST_F(PrefsOnDisk, FolderInPlaceOfFileCannotBeOpened) {
    fs::create_directory(path_);
    PrefsFile file;
    Preferences prefs;
    EXPECT_FALSE(LoadPreferences(file, path_, kDefaults, prefs));
    EXPECT_FALSE(file.open);
    // Saving depends on opening the file, so it fails here as well and leaves the folder in place.
    EXPECT_FALSE(SavePreferences(file, path_, prefs));
    EXPECT_TRUE(fs::is_directory(path_));
}

// Parent folders are not created on the way. Both calls report failure, and nothing appears on the
// disk.
TEST_F(PrefsOnDisk, MissingProgramFolderCannotBeOpened) {
    const fs::path nowhere = PrefsFilePath(folder_ / "missing" / "folder");
    PrefsFile file;
    Preferences prefs;
    EXPECT_FALSE(CreatePrefsFileIfMissing(nowhere));
    EXPECT_FALSE(LoadPreferences(file, nowhere, kDefaults, prefs));
    EXPECT_FALSE(fs::exists(nowhere));
}

TEST_F(PrefsOnDisk, SaveFailsWhenTheFileIsGone) {
    PrefsFile file;
    Preferences prefs;
    ASSERT_TRUE(LoadPreferences(file, path_, kDefaults, prefs));
    // Removed while the file counts as open. The save has to report this instead of quietly making
    // a new file, which would lack the user's comments and unknown keys.
    fs::remove(path_);
    EXPECT_FALSE(SavePreferences(file, path_, prefs));
}

TEST_F(PrefsOnDisk, FailedWriteIsReportedAndDamagesNothing) {
    WriteFile("A = 1\r\n");
    PrefsFile file;
    ASSERT_TRUE(OpenPrefsFile(file, path_));
    // Gives the close something to write. With an unchanged document it would succeed without
    // touching the disk.
    WritePrefsInteger(file.document, "A", 2);
    // The file was swapped for a folder holding a file: nothing can be written.
    fs::remove(path_);
    fs::create_directory(path_);
    { std::ofstream(path_ / "inside.txt") << "untouched"; }
    // The failure is returned, yet the file still counts as closed afterwards, so a later call
    // does not try to write the same document again.
    EXPECT_FALSE(ClosePrefsFile(file));
    EXPECT_FALSE(file.open);
    std::ifstream inside(path_ / "inside.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(inside), std::istreambuf_iterator<char>()), "untouched");
}

// A full disk while the file is written out: the old file survives byte for
// byte and the failure is reported, with its reason.
TEST_F(PrefsOnDisk, AFullDiskKeepsTheOldFileAndReportsWhy) {
    // Contains a comment and a name of its own, so a partly replaced file could not pass for the
    // old one.
    const std::string old = "\xEF\xBB\xBF\r\nLastWorld = Old World\r\nViewDistance = 300\r\n; mine\r\n";
    WriteFile(old);
    // With 0 not a single byte can be written, with 10 the write breaks off in the middle. The new
    // text has over 400 bytes and exceeds both limits.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{10}}) {
        // Returns true when the failure came out properly: either the save already said no, or the
        // close did, leaving a reason in writeError and the file closed. The expected
        // ReportedSuccess below therefore means that the error was reported, not that the text was
        // stored.
        const auto save = [&] {
            PrefsFile file;
            Preferences prefs;
            // Makes the new text far longer than the limits allow.
            prefs.LastWorld = std::string(400, 'w');
            if (!SavePreferences(file, path_, prefs)) return true;
            return !ClosePrefsFile(file) && !file.writeError.empty() && !file.open;
        };
        EXPECT_EQ(voxmire::faults::RunUnderFileSizeLimit(limit, save), voxmire::faults::LimitedWrite::ReportedSuccess);
        EXPECT_EQ(ReadFile(), old);
        // prefs.ini must be the sole entry in the folder, so a failed write may not leave a
        // temporary file behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
    }
}

TEST_F(PrefsOnDisk, AFileThatIsNoRegularFileCannotBeOpened) {
    // Fatal, because without the pipe the path would be free, and loading would create an ordinary
    // file there and succeed.
    ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0);
    PrefsFile file;
    Preferences prefs;
    EXPECT_FALSE(LoadPreferences(file, path_, kDefaults, prefs));  // returns at once instead of waiting for a writer
    EXPECT_FALSE(file.open);
}

}  // namespace
}  // namespace voxmire::shell
