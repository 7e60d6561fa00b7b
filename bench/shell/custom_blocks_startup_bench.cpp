// Start-up to first frame with 500 installed custom blocks, on the first start
// (every preview drawn) and on the next (previews kept), against start-up with
// none, measured in the same run; and each start's peak memory. Needs a
// display (run under xvfb-run).

#include "../bench_figures.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using voxmire::bench::Median;

constexpr int kBlocks = 500;
constexpr int kRuns = 3;

struct Start {
    double firstFrameMs = 0;
    double peakMiB = 0;
};

// One start of the program in `program` with HOME at `home`, up to its first frame.
bool RunOnce(const fs::path& program, const fs::path& home, Start& start) {
    const fs::path stats = program / "stats.json";
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(program.c_str()) != 0) _exit(3);
        setenv("HOME", home.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        execl(VOXMIRE_BINARY, VOXMIRE_BINARY, "--frames", "1", "--stats", stats.c_str(), static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    const std::string json = voxmire::bench::ReadWholeFile(stats);
    const auto key = json.find("\"startup_to_first_frame_ms\": ");
    if (key == std::string::npos) return false;
    start.firstFrameMs = std::stod(json.substr(key + 29));
    start.peakMiB = usage.ru_maxrss / 1024.0;
    return true;
}

bool MedianOfRuns(const fs::path& program, const fs::path& home, Start& start) {
    std::vector<double> times, peaks;
    for (int i = 0; i < kRuns; ++i) {
        Start one;
        if (!RunOnce(program, home, one)) return false;
        times.push_back(one.firstFrameMs);
        peaks.push_back(one.peakMiB);
    }
    start = {Median(times), Median(peaks)};
    return true;
}

// kBlocks block folders in the game's mods folder under `home`, each with its own
// id and a 128 x 128 DXT5 texture made by the resource tool.
bool InstallBlocks(const fs::path& home, const fs::path& work) {
    const fs::path texture = work / "example";
    const std::string make =
        std::string("'") + VOXMIRE_MAKE_RESOURCES + "' --example-dds 128 '" + texture.string() + "'";
    if (std::system(make.c_str()) != 0) return false;
    const fs::path mods = home / ".steam/steam/steamapps/common/cyubeVR/cyubeVR/Mods/Blocks";
    for (int i = 0; i < kBlocks; ++i) {
        const fs::path folder = mods / ("block" + std::to_string(i));
        fs::create_directories(folder / "Textures");
        fs::copy_file(texture.string() + ".dds", folder / "Textures" / "all.dds");
        std::ofstream(folder / "properties.json")
            << "{\n\"Name\": \"Bench " << i << "\",\n\"Mode\": 1,\n\"UniqueID\": " << 700000 + i
            << ",\n\"CreatorName\": \"Bench\"\n}\n";
    }
    return true;
}

}  // namespace

int main() {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "custom_blocks_startup_bench needs a display: run it under xvfb-run\n");
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / "voxmire-custom-blocks-bench";
    fs::remove_all(work);
    const fs::path program = work / "program", home = work / "home";
    fs::create_directories(program / "Textures");
    fs::create_directories(home / ".steam/steam/steamapps");

    Start none, first, second;
    if (!MedianOfRuns(program, home, none) || !InstallBlocks(home, work) || !RunOnce(program, home, first) ||
        !MedianOfRuns(program, home, second)) {
        std::fprintf(stderr, "the program failed\n");
        return 1;
    }
    std::printf("start-up to first frame with %d installed custom blocks (median of %d runs)\n", kBlocks, kRuns);
    std::printf("  no blocks:            %9.1f ms  peak %7.1f MiB\n", none.firstFrameMs, none.peakMiB);
    std::printf("  first start:          %9.1f ms  peak %7.1f MiB\n", first.firstFrameMs, first.peakMiB);
    std::printf("  next start:           %9.1f ms  peak %7.1f MiB\n", second.firstFrameMs, second.peakMiB);
    std::printf("  next start / none:    %9.2fx (goal 1.5x at most)\n", second.firstFrameMs / none.firstFrameMs);
    fs::remove_all(work);
    return 0;
}
