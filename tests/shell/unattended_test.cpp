/*
 * Pins down how a run driven from the command line behaves: options and a script are parsed from
 * text, frame times become a JSON report, and answers queued for dialogs are checked for
 * leftovers. Both parsers hand back their value beside an error text, and an empty error means
 * success, so the tests settle the error before reading the parsed value. Error and report texts
 * are compared in full, so rewording a message means changing its row here. Most tests are tables
 * of cases run through one loop, where a new case is a new row.
 */
#include "shell/unattended.h"

#include "platform/input.h"

#include <gtest/gtest.h>

namespace voxmire::shell {
namespace {

TEST(RunOptions, ParsesEveryOptionAndKnowsWhenNobodyIsWatching) {
    // The arguments come without the program name, already split, so the space in "a b.png"
    // belongs to the value.
    const auto r = ParseRunOptions({"--frames", "30", "--screenshot", "a b.png", "--stats", "s.json"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.frames, 30);
    EXPECT_EQ(r.options.screenshot, std::filesystem::path("a b.png"));
    EXPECT_EQ(r.options.stats, std::filesystem::path("s.json"));
    EXPECT_TRUE(r.options.unattended());

    EXPECT_FALSE(ParseRunOptions({}).options.unattended());
    // Asking for statistics alone still leaves a person at the window; in the next line a script
    // alone is enough to make the run unattended.
    EXPECT_FALSE(ParseRunOptions({"--stats", "s.json"}).options.unattended());
    EXPECT_TRUE(ParseRunOptions({"--script", "x"}).options.unattended());
    EXPECT_TRUE(ParseRunOptions({"--help"}).options.help);
}

TEST(RunOptions, BenchmarkSwitchesAreOffUnlessGivenAndARunUntilFilledIsUnattended) {
    const RunOptions none = ParseRunOptions({"--frames", "5"}).options;
    EXPECT_FALSE(none.pacingOnly);
    EXPECT_FALSE(none.noDrawing);
    EXPECT_FALSE(none.untilFilled);

    const auto r = ParseRunOptions({"--pacing-only", "--no-drawing", "--until-filled"});
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.options.pacingOnly);
    EXPECT_TRUE(r.options.noDrawing);
    EXPECT_TRUE(r.options.untilFilled);
    // No frame count, script or screenshot is given here, so this has to follow from the three
    // switches; the next line rules out --pacing-only as the cause.
    EXPECT_TRUE(r.options.unattended());
    EXPECT_FALSE(ParseRunOptions({"--pacing-only"}).options.unattended());
}

TEST(RunOptions, RejectsWhatItCannotUse) {
    // A missing value and an empty one are different errors: "--world" as the last argument needs
    // a value, while "--world" followed by "" needs a folder name. A number must be used up to its
    // last character, so "12x" is refused and not read as 12.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "0"}, "--frames needs a whole number of at least 1, not \"0\""},
        {{"--frames", "12x"}, "--frames needs a whole number of at least 1, not \"12x\""},
        {{"--screenshot", ""}, "--screenshot needs a file name"},
        {{"--world"}, "--world needs a value"},
        {{"--world", ""}, "--world needs a folder name"},
        {{"--fast"}, "unknown option \"--fast\" (see --help)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseRunOptions(c.args).error, c.error);
}

TEST(Script, ParsesEveryActionAndOrdersThemByFrame) {
    // Frame 5 stands before frame 3 to show the sorting, and the line with \r\n shows that a
    // carriage return does not become part of the key name. Lines of the same frame must keep
    // their written order: if the two LSHIFT lines swapped, the key would be released before it
    // was pressed.
    const auto r = ParseScript(
        "# a comment\n"
        "\n"
        "5 key-down LSHIFT\r\n"
        "3 key-tap w\n"
        "5 key-up LSHIFT\n"
        "6 mouse-move -4 7\n"
        "6 mouse-pointer 100 200\n"
        "7 mouse-down\n"
        "7 mouse-up secondary\n"
        "8 wheel -2\n"
        "9 menu 24\n"
        "9 answer C:/schematics/my house.cySch\n"
        "10 screenshot out/shot 1.png\n"
        "11 quit\n");
    ASSERT_EQ(r.error, "");
    using K = ScriptAction::Kind;
    // The fields are shared between kinds: key holds a key code, a mouse button (1 when none is
    // named, 2 for secondary) or a menu item, and the wheel's steps travel in x. Fields a kind
    // does not use stay 0 or empty.
    const struct {
        std::int64_t frame;
        K kind;
        int key, x, y;
        const char* text;
    } expected[] = {
        {3, K::KeyTap, platform::key::W, 0, 0, ""},
        {5, K::KeyDown, platform::key::LeftShift, 0, 0, ""},
        {5, K::KeyUp, platform::key::LeftShift, 0, 0, ""},
        {6, K::MouseMove, 0, -4, 7, ""},
        {6, K::MousePointer, 0, 100, 200, ""},
        {7, K::MouseDown, 1, 0, 0, ""},
        {7, K::MouseUp, 2, 0, 0, ""},
        {8, K::Wheel, 0, -2, 0, ""},
        {9, K::Menu, 24, 0, 0, ""},
        {9, K::Answer, 0, 0, 0, "C:/schematics/my house.cySch"},
        {10, K::Screenshot, 0, 0, 0, "out/shot 1.png"},
        {11, K::Quit, 0, 0, 0, ""},
    };
    // Has to stop the test on a mismatch, since the loop indexes expected by the position in
    // actions and would run past its end if there were more.
    ASSERT_EQ(r.actions.size(), std::size(expected));
    for (std::size_t i = 0; i < r.actions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.actions[i].frame, expected[i].frame);
        EXPECT_EQ(r.actions[i].kind, expected[i].kind);
        EXPECT_EQ(r.actions[i].key, expected[i].key);
        EXPECT_EQ(r.actions[i].x, expected[i].x);
        EXPECT_EQ(r.actions[i].y, expected[i].y);
        EXPECT_EQ(r.actions[i].text, expected[i].text);
    }
}

TEST(Script, NamesTheLineThatIsWrongAndKeepsNothing) {
    // Lines are counted from 1. The first case has a good line before the bad one, so it shows
    // that actions already parsed are dropped too. Blanks after "screenshot" do not count as a
    // file name.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"1 key-down W\nx quit\n", "line 2: \"x\" is not a frame number"},
        {"-1 quit\n", "line 1: \"-1\" is not a frame number"},
        {"4\n", "line 1: expected FRAME ACTION"},
        {"4 jump\n", "line 1: unknown action \"jump\""},
        {"4 key-down\n", "line 1: key-down needs one key name"},
        {"4 key-up HYPER\n", "line 1: unknown key \"HYPER\""},
        {"4 mouse-move 1\n", "line 1: mouse-move needs two whole numbers"},
        {"4 mouse-down thumb\n", "line 1: mouse-down takes one button: primary, secondary or middle"},
        {"4 wheel up\n", "line 1: wheel needs a whole number of steps"},
        {"4 menu\n", "line 1: menu needs an item number"},
        {"4 answer\n", "line 1: answer needs an answer"},
        {"4 screenshot   \n", "line 1: screenshot needs a file name"},
        {"4 quit now\n", "line 1: quit takes nothing"},
    };
    for (const auto& c : cases) {
        const auto r = ParseScript(c.text);
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_TRUE(r.actions.empty());
    }
}

TEST(FrameStatistics, MedianAndNinetyNinthPercentileByNearestRank) {
    FrameStats stats;
    EXPECT_EQ(stats.median(), 0.0);
    // Filled from 100 down to 1, so reading by position without sorting would give wrong values.
    // With 100 values, rank 50 holds 50 and rank 99 holds 99.
    for (int i = 100; i >= 1; --i) stats.frameMilliseconds.push_back(i);
    EXPECT_EQ(stats.median(), 50.0);
    EXPECT_EQ(stats.percentile99(), 99.0);
    stats.frameMilliseconds = {4.0};
    EXPECT_EQ(stats.percentile99(), 4.0);

    // With three values the ranks round up: 0.5 * 3 = 1.5 gives the second smallest, 2.0, and 0.99
    // * 3 = 2.97 gives the third, 3.0. No average is taken between neighbours.
    stats.frameMilliseconds = {1.0, 3.0, 2.0};
    EXPECT_EQ(StatsJson(3, stats, {{"chunks_loaded", 12}}),
              "{\n  \"frames\": 3,\n  \"frame_ms_median\": 2.000,\n  \"frame_ms_p99\": 3.000,\n"
              "  \"chunks_loaded\": 12.000\n}\n");
}

TEST(Stats, TextEntriesAreQuotedWithTheirSpecialCharactersEscaped) {
    // A single frame of 1 ms makes median and percentile both 1.000, so only the text entry
    // differs between cases.
    const FrameStats stats{{1.0}};
    const struct {
        std::string text;
        std::string json;
    } cases[] = {{"My Great World", "\"My Great World\""},
                 {"", "\"\""},
                 {"a\"b\\c", "\"a\\\"b\\\\c\""},
                 {"tab\there\n", "\"tab\\u0009here\\u000a\""},
                 {"W\xC3\xB6rld", "\"W\xC3\xB6rld\""},
                 // Bytes outside well-formed UTF-8 are escaped, so the file stays valid JSON.
                 {"W\xF6rld", "\"W\\u00f6rld\""},
                 {"cut \xC3", "\"cut \\u00c3\""},
                 {"overlong \xC0\xAF", "\"overlong \\u00c0\\u00af\""},
                 {"surrogate \xED\xA0\x80", "\"surrogate \\u00ed\\u00a0\\u0080\""},
                 {"four \xF0\x9F\x99\x82 bytes", "\"four \xF0\x9F\x99\x82 bytes\""},
                 {"beyond \xF4\x90\x80\x80", "\"beyond \\u00f4\\u0090\\u0080\\u0080\""}};
    for (const auto& c : cases)
        EXPECT_EQ(StatsJson(1, stats, {{"last_world", c.text}}),
                  "{\n  \"frames\": 1,\n  \"frame_ms_median\": 1.000,\n  \"frame_ms_p99\": 1.000,\n"
                  "  \"last_world\": " +
                      c.json + "\n}\n")
            << c.text;
}

}  // namespace
TEST(Script, AnswersNoDialogTookAreReportedOneALineWithTheirFrame) {
    enum class Ask { YesNo, OpenFile };
    // Answers are taken from the front only. One that does not fit the dialog asking stays there
    // and blocks those behind it: with "ok" before "yes", a yes/no question takes neither, and
    // both are reported in queue order.
    const struct {
        std::string name;
        std::vector<platform::QueuedAnswer> queued;
        std::vector<Ask> asked;
        std::string report;
    } cases[] = {
        {"every answer used", {{"no", 3}, {"/tmp/house.cySch", 4}}, {Ask::YesNo, Ask::OpenFile}, ""},
        {"no dialog came",
         {{"yes", 30}},
         {},
         "voxmire: script: the answer \"yes\" queued at frame 30 was never used\n"},
        {"a box with only OK takes none and keeps the next waiting",
         {{"ok", 5}, {"yes", 6}},
         {Ask::YesNo},
         "voxmire: script: the answer \"ok\" queued at frame 5 was never used\n"
         "voxmire: script: the answer \"yes\" queued at frame 6 was never used\n"},
        {"a path meant for a file dialog that never came",
         {{"/tmp/house.cySch", 10}, {"yes", 12}},
         {Ask::YesNo},
         "voxmire: script: the answer \"/tmp/house.cySch\" queued at frame 10 was never used\n"
         "voxmire: script: the answer \"yes\" queued at frame 12 was never used\n"},
        {"one left over",
         {{"yes", 7}, {"no", 8}},
         {Ask::YesNo},
         "voxmire: script: the answer \"no\" queued at frame 8 was never used\n"},
    };
    for (const auto& c : cases) {
        // A new service for each case, so leftovers of one case cannot show up in the next report.
        platform::DialogService dialogs(true);
        for (const platform::QueuedAnswer& answer : c.queued) dialogs.QueueAnswer(answer.answer, answer.frame);
        for (const Ask ask : c.asked) {
            // What the dialogs return is ignored; the test looks only at which answers they took
            // from the queue.
            if (ask == Ask::YesNo) dialogs.AskYesNo("Question", "Sure?");
            else dialogs.OpenFile("Open", "/tmp", "Schematic (*.cySch)");
        }
        EXPECT_EQ(UnusedAnswersReport(dialogs), c.report) << c.name;
    }
}

}  // namespace voxmire::shell
