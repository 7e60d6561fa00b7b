// The benchmark run options in the real program on the demo world: a run until
// filled ends by itself once every position of the view distance is built and
// tells the fill in its statistics; a pacing-only run claims the same
// positions and builds nothing. Needs an X server (the test command runs the
// display tests under Xvfb).

#include "run_program.h"
#include "shell/view_fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace voxmire::testing {
namespace {

constexpr int kViewDistance = 24;
constexpr double kPassesAfterFill = 60;

double StatsValue(const std::string& json, const std::string& name) {
    const auto at = json.find("\"" + name + "\": ");
    return at == std::string::npos ? std::nan("") : std::stod(json.substr(at + name.size() + 4));
}

TEST(BenchmarkRuns, ARunUntilFilledEndsAfterTheFillAndTellsIt) {
    const double claimable = static_cast<double>(shell::ClaimablePositions(kViewDistance));
    const struct {
        const char* name;
        std::vector<std::string> modes;
        bool builds;
    } cases[] = {
        {"drawn", {}, true},
        {"undrawn", {"--no-drawing"}, true},
        {"pacing", {"--pacing-only"}, false},
        {"pacing-undrawn", {"--pacing-only", "--no-drawing"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DemoWorldFolder f(std::string("bench-runs-") + c.name, kViewDistance);
        std::vector<std::string> args = {"--until-filled", "--frames", "10000000", "--stats", "stats.json"};
        args.insert(args.end(), c.modes.begin(), c.modes.end());
        const auto run = f.Run(args);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        const std::string json = ReadFileText(f.program / "stats.json");

        EXPECT_EQ(StatsValue(json, "positions_claimable"), claimable);
        EXPECT_EQ(StatsValue(json, "slots_taken"), claimable);
        EXPECT_EQ(StatsValue(json, "chunks_loaded"), claimable);
        EXPECT_GE(StatsValue(json, "fill_ms"), 0);
        EXPECT_EQ(StatsValue(json, "frames"), StatsValue(json, "fill_frames") + kPassesAfterFill);
        EXPECT_EQ(StatsValue(json, "chunks_built"), c.builds ? claimable : 0);
        EXPECT_EQ(StatsValue(json, "faces_added") > 0, c.builds);
        EXPECT_EQ(StatsValue(json, "pacing_only"), c.builds ? 0 : 1);
        EXPECT_GT(StatsValue(json, "chunk_vertex_bytes"), 0);
        // The engine counts what a drawn frame showed: the built view has triangles beyond the sky's.
        if (c.modes.empty()) {
            EXPECT_GT(StatsValue(json, "triangles_drawn"), 1000 * claimable);
            EXPECT_GT(StatsValue(json, "frame_ms_median_filled"), 0);
        }
    }
}

}  // namespace
}  // namespace voxmire::testing
