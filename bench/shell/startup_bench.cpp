// Start-up to first frame of the whole program (windows, preferences, folders,
// engine, 3D screen) against the engine alone opening a window and presenting
// one frame, measured in the same run. Needs a display (run under xvfb-run).

#include "../bench_figures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using voxmire::bench::Median;

constexpr int kRuns = 7;

// Runs a command line made only of paths this benchmark chose.
bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

int main() {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "startup_bench needs a display: run it under xvfb-run\n");
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / "voxmire-startup-bench";
    fs::remove_all(work);
    fs::create_directories(work / "program" / "Textures");
    fs::create_directories(work / "home");

    std::vector<double> program, bare;
    for (int i = 0; i < kRuns; ++i) {
        const fs::path stats = work / "stats.json";
        if (!Run("cd '" + (work / "program").string() + "' && HOME='" + (work / "home").string() + "' '" +
                 VOXMIRE_BINARY + "' --frames 1 --stats '" + stats.string() + "' 2>/dev/null")) {
            std::fprintf(stderr, "the program failed\n");
            return 1;
        }
        const std::string json = voxmire::bench::ReadWholeFile(stats);
        const auto key = json.find("\"startup_to_first_frame_ms\": ");
        if (key == std::string::npos) return 1;
        program.push_back(std::stod(json.substr(key + 29)));

        const fs::path out = work / "bare.txt";
        if (!Run("'" + std::string(VOXMIRE_BARE_FIRST_FRAME) + "' > '" + out.string() + "'")) return 1;
        bare.push_back(std::stod(voxmire::bench::ReadWholeFile(out)));
    }
    const double p = Median(program), b = Median(bare);
    std::printf("start-up to first frame, median of %d runs\n", kRuns);
    std::printf("  program:          %8.1f ms\n", p);
    std::printf("  engine alone:     %8.1f ms\n", b);
    std::printf("  ratio:            %8.2fx\n", p / b);
    fs::remove_all(work);
    return 0;
}
