/*
 * Checks how often the progress window of a running edit changes, and how schematic file names get
 * their extension. The progress part opens a real main window but replaces the clock with a
 * variable that the test moves forward, so the timing is exact and nothing sleeps. The file name
 * part is a plain table.
 */
#include "shell/edit_progress.h"

#include <gtest/gtest.h>

#include "platform/input.h"
#include "shell/schematic_commands.h"
#include "support/qt_application.h"

namespace voxmire::shell {
namespace {

using namespace std::chrono_literals;

TEST(EditProgress, MovesAtMostEveryHalfSecondWhileAnEditRuns) {
    // Qt needs its application object before a widget can be built.
    testing::EnsureApplication();
    platform::InputState input;
    platform::MainWindow window(input);
    window.Open("Voxmire", 640, 480);
    auto now = std::chrono::steady_clock::time_point{};
    // The clock captures `now` by reference, so adding to it below is what moves time for the
    // progress window.
    EditProgress progress(window, "Saving Cyube Schematic...", "Saving cube...", [&] { return now; });
    EXPECT_TRUE(progress.window().isVisible());
    EXPECT_EQ(progress.window().text(kEditProgressText), "Saving cube...");

    struct Step {
        std::chrono::milliseconds later;
        int64_t done;
        int bar;
        std::string text;
    };
    // Time is measured from the last change, not from the last report. The first change comes at
    // 501 ms with 421 of 1000, shown as 42%. The report at 701 ms is only 200 ms later and is
    // dropped; the one at 1301 ms is 800 ms later and shows 100%.
    const Step steps[] = {
        {100ms, 100, 0, "Saving cube..."},  // too soon: nothing changes
        {400ms, 420, 0, "Saving cube..."},  // exactly 500 ms is still too soon
        {1ms, 421, 42, "Saving cube...42%"},      {200ms, 900, 42, "Saving cube...42%"},
        {600ms, 1000, 100, "Saving cube...100%"},
    };
    for (const Step& step : steps) {
        now += step.later;
        progress.Report(step.done, 1000);
        EXPECT_EQ(progress.window().barValue(kEditProgressBar), step.bar) << step.done;
        EXPECT_EQ(progress.window().text(kEditProgressText), step.text) << step.done;
    }
    EXPECT_EQ(progress.updates(), 2);
}

// The comparison is case-sensitive, and another extension is kept rather than replaced. Dots in
// folder names, as in "v1.2", play no part.
TEST(SchematicFileNames, GetTheExtensionUnlessTheyEndInItExactly) {
    const std::pair<const char*, const char*> cases[] = {
        {"castle", "castle.cySch"},
        {"castle.cySch", "castle.cySch"},
        {"castle.CySch", "castle.CySch.cySch"},
        {"/worlds/v1.2/castle", "/worlds/v1.2/castle.cySch"},
        {"castle.gz", "castle.gz.cySch"},
    };
    for (const auto& [chosen, saved] : cases) EXPECT_EQ(WithSchematicExtension(chosen).string(), saved) << chosen;
}

}  // namespace
}  // namespace voxmire::shell
