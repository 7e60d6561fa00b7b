// Streaming as the viewer does it: the real program run unattended in a window
// (under xvfb-run), until every position of the view distance is built, read
// back from its statistics file. Each scene is run four times in the same
// benchmark run:
//
//   drawn          the viewer as a person runs it
//   undrawn        the same without drawing frames (--no-drawing)
//   pacing, drawn  the same claims, slots and sleeps with loading and building
//                  stubbed out (--pacing-only), frames drawn: the frame loop's
//                  own pace of taking results, and the empty view's memory
//   pacing floor   the same, undrawn: the pace the streaming's claims allow
//
// Drawing: the quads of the last frame (from the triangles drawn) and the
// quads meshed (the cave culling meshes the faces toward a cave only while
// it may be in sight) over the quads of a run with every cave meshed
// (--no-culling), and the process's CPU time per frame pass once the view has
// filled over the empty view's, with and without the culling.
//
// The fill ratios: the fill time (first frame to every position built) of the drawn and
// the undrawn run, each over the pacing floor. The fill in frame passes of the
// drawn run against its target (machine speed does not change that verdict).
// The still view: the loader threads' CPU time from the fill to the end of
// the drawn run (the frames after it, camera still), over the whole process's. Peak resident memory is the
// whole process's (the GL driver's memory included), from wait4 of each run.
// Scenes: view distance 150 on the demo world, 600 on the large generated world.
//
//   streaming_bench [--scene demo|large] [--frame-limit N]
//
// A run that has not filled after N frame passes (40,000 unless given) ends
// there; its figures are printed as far as they go, its fill as "not filled".
// Undrawn runs pass in microseconds: they may take 100 times as many.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kBin = VOXMIRE_BIN_DIR;
constexpr long kDefaultFrameLimit = 40'000;
constexpr long kUndrawnPassesPerFrame = 100;

// Targets of the rebuilt path, printed next to the measured ratios.
constexpr double kFillTargetDrawn = 2.0;
constexpr double kFillTargetUndrawn = 1.15;
constexpr double kHitchTarget = 2.0;
constexpr double kQuadsTarget = 1'000'000;
constexpr double kVertexBytesTarget = 16;
constexpr double kDrawnShareTarget = 0.08;  // quads drawn in the last frame / quads built
constexpr double kFrameCpuTarget = 2.5;     // CPU per filled frame / the empty view's

struct Scene {
    const char* name;
    const char* title;
    fs::path saveDir;
    const char* worldName;
    int viewDistance;
    double peakTargetMiB;
    double fillPassesTarget;
};

using Stats = std::map<std::string, double>;

struct ViewerRun {
    Stats stats;
    double peakMiB = 0;
};

// A program folder as the viewer ships in, and a home of its own.
struct ProgramFolder {
    fs::path root = fs::temp_directory_path() / ("voxmire-streaming-bench-" + std::to_string(getpid()));
    fs::path program = root / "program";

    ProgramFolder() {
        fs::remove_all(root);
        fs::create_directories(program);
        fs::create_directories(root / "home");
        fs::create_directories(root / "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        fs::copy(kBin / "Textures", program / "Textures", fs::copy_options::recursive);
        for (const char* file : {"demo.xml", "voxmire.settings"}) fs::copy_file(kBin / file, program / file);
    }
    ~ProgramFolder() { fs::remove_all(root); }

    void OpenWorld(const Scene& scene) const {
        std::ofstream prefs(program / "prefs.ini", std::ios::binary | std::ios::trunc);
        prefs << "\xEF\xBB\xBF\r\nSaveDir = " << scene.saveDir.string() << "/\r\nLastWorld = " << scene.worldName
              << "\r\nViewDistance = " << scene.viewDistance << "\r\n";
    }
};

// The statistics file's "name": number lines.
Stats ReadStats(const fs::path& file) {
    Stats stats;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto open = line.find('"'), close = line.find("\": ");
        if (open == std::string::npos || close == std::string::npos || close <= open) continue;
        const char* value = line.c_str() + close + 3;
        char* end = nullptr;
        const double number = std::strtod(value, &end);
        if (end != value) stats[line.substr(open + 1, close - open - 1)] = number;
    }
    return stats;
}

// Starts the viewer in the program folder and waits for it; its standard error goes to a log file.
std::optional<ViewerRun> RunViewer(const ProgramFolder& folder, long frameLimit,
                                   const std::vector<std::string>& modes) {
    const fs::path statsFile = folder.root / "stats.json";
    const fs::path log = folder.root / "viewer.log";
    fs::remove(statsFile);
    const bool undrawn = std::find(modes.begin(), modes.end(), "--no-drawing") != modes.end();
    const long passes = undrawn ? frameLimit * kUndrawnPassesPerFrame : frameLimit;
    std::vector<std::string> args = {(kBin / "voxmire").string(), "--until-filled", "--frames",
                                     std::to_string(passes),      "--stats",        statsFile.string()};
    args.insert(args.end(), modes.begin(), modes.end());
    std::fflush(stdout);  // the child's redirection would write what is still buffered a second time
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (chdir(folder.program.c_str()) != 0 || !std::freopen(log.c_str(), "w", stderr) ||
            !std::freopen("/dev/null", "w", stdout))
            _exit(127);
        setenv("HOME", (folder.root / "home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder.root / "runtime").c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the viewer failed (see %s)\n", log.c_str());
        return std::nullopt;
    }
    return ViewerRun{ReadStats(statsFile), static_cast<double>(usage.ru_maxrss) / 1024.0};
}

struct SceneRuns {
    ViewerRun drawn, undrawn, pacingDrawn, pacingFloor, everyCave;
};

std::optional<SceneRuns> RunScene(const ProgramFolder& folder, const Scene& scene, long frameLimit) {
    folder.OpenWorld(scene);
    SceneRuns runs;
    const struct {
        const char* name;
        ViewerRun* run;
        std::vector<std::string> modes;
    } plan[] = {
        {"pacing floor", &runs.pacingFloor, {"--pacing-only", "--no-drawing"}},
        {"pacing, drawn", &runs.pacingDrawn, {"--pacing-only"}},
        {"undrawn", &runs.undrawn, {"--no-drawing"}},
        {"drawn", &runs.drawn, {}},
        {"every cave meshed", &runs.everyCave, {"--no-culling"}},
    };
    for (const auto& step : plan) {
        auto result = RunViewer(folder, frameLimit, step.modes);
        if (!result) return std::nullopt;
        *step.run = std::move(*result);
        // Progress while the long runs go on; the table follows at the end of the scene.
        std::fprintf(stderr, "%s, %s: fill %.0f ms after %.0f passes, peak %.1f MiB\n", scene.name, step.name,
                     step.run->stats["fill_ms"], step.run->stats["frames"], step.run->peakMiB);
    }
    return runs;
}

void PrintRatio(const char* what, double value, const char* unit, const char* baseline, double base, double target) {
    std::printf("  %-34s %10.1f %-4s / %-26s %10.1f", what, value, unit, baseline, base);
    if (base <= 0) {
        std::printf(" (no baseline: its run did not get there)\n");
        return;
    }
    std::printf(" = %7.2fx", value / base);
    if (target > 0) std::printf("   (target <= %.2fx)", target);
    std::printf("\n");
}

// A fill time, or the note that the run ended before its view filled.
void PrintFill(const char* what, ViewerRun& run, double floorMs, double target) {
    if (run.stats["fill_ms"] >= 0 && floorMs > 0)
        return PrintRatio(what, run.stats["fill_ms"], "ms", "pacing floor", floorMs, target);
    std::printf("  %-34s not filled after %.0f frame passes (%.0f of %.0f positions taken)\n", what,
                run.stats["frames"], run.stats["slots_taken"], run.stats["positions_claimable"]);
}

// The frame passes up to the fill, against the scene's target.
void PrintFillPasses(const char* what, ViewerRun& run, double target) {
    if (run.stats["fill_frames"] < 0) {
        std::printf("  %-34s not filled\n", what);
        return;
    }
    std::printf("  %-34s %10.0f passes (target <= %.0f)\n", what, run.stats["fill_frames"], target);
}

void PrintScene(const Scene& scene, SceneRuns& r) {
    const double floorMs = r.pacingFloor.stats["fill_ms"];
    std::printf("%s, view distance %d: %.0f positions\n", scene.title, scene.viewDistance,
                r.drawn.stats["positions_claimable"]);
    PrintFillPasses("fill, frames drawn", r.drawn, scene.fillPassesTarget);
    PrintFillPasses("fill stubbed, frames drawn", r.pacingDrawn, scene.fillPassesTarget);
    PrintRatio("still view: loader CPU", r.drawn.stats["still_loader_cpu_ms"], "ms", "process CPU, same frames",
               r.drawn.stats["still_process_cpu_ms"], 0);
    PrintFill("fill, frames drawn", r.drawn, floorMs, kFillTargetDrawn);
    PrintFill("fill, no frames drawn", r.undrawn, floorMs, kFillTargetUndrawn);
    PrintFill("fill stubbed, frames drawn", r.pacingDrawn, floorMs, 0);
    PrintRatio("frame p99 while filling", r.drawn.stats["frame_ms_p99_filling"], "ms", "median once filled",
               r.drawn.stats["frame_ms_median_filled"], kHitchTarget);
    PrintRatio("empty-view frame median", r.pacingDrawn.stats["frame_ms_median_filled"], "ms", "median once filled",
               r.drawn.stats["frame_ms_median_filled"], 0);
    // The empty view's own triangles (sky, overlay) are left out.
    const double quads = (r.drawn.stats["triangles_drawn"] - r.pacingDrawn.stats["triangles_drawn"]) / 2;
    PrintRatio("quads drawn, last frame", quads, "", "quads, every cave meshed", r.everyCave.stats["quads_drawn"],
               kDrawnShareTarget);
    PrintRatio("quads meshed", r.drawn.stats["quads_drawn"], "", "quads, every cave meshed",
               r.everyCave.stats["quads_drawn"], 0);
    PrintRatio("CPU per frame, every cave meshed", r.everyCave.stats["cpu_ms_per_filled_frame"], "ms",
               "the empty view's", r.pacingDrawn.stats["cpu_ms_per_filled_frame"], 0);
    PrintRatio("CPU per frame once filled", r.drawn.stats["cpu_ms_per_filled_frame"], "ms", "the empty view's",
               r.pacingDrawn.stats["cpu_ms_per_filled_frame"], kFrameCpuTarget);
    PrintRatio("quads drawn, last frame", quads, "", "target", kQuadsTarget, 1);
    PrintRatio("bytes per chunk vertex", r.drawn.stats["chunk_vertex_bytes"], "B", "target", kVertexBytesTarget, 1);
    PrintRatio("peak resident memory", r.drawn.peakMiB, "MiB", "the empty view's", r.pacingDrawn.peakMiB, 0);
    PrintRatio("peak resident memory", r.drawn.peakMiB, "MiB", "target", scene.peakTargetMiB, 1);
    PrintRatio("peak resident memory, undrawn", r.undrawn.peakMiB, "MiB", "the empty view's", r.pacingFloor.peakMiB, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string only;
    long frameLimit = kDefaultFrameLimit;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--scene") only = args[i + 1];
        if (args[i] == "--frame-limit") frameLimit = std::strtol(args[i + 1].c_str(), nullptr, 10);
    }
    if (args.size() % 2 != 0 || frameLimit < 1 || (only != "" && only != "demo" && only != "large")) {
        std::fprintf(stderr, "usage: streaming_bench [--scene demo|large] [--frame-limit N]\n");
        return 2;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "streaming_bench needs a display: run it under xvfb-run\n");
        return 1;
    }
    const Scene scenes[] = {
        {"demo", "the demo world", kBin / "demo-world", "My Great World", 150, 300'000'000 / 1048576.0, 3},
        {"large", "the large world", kBin / "bench-world", "Large World", 600, 1'200'000'000 / 1048576.0, 6},
    };
    const ProgramFolder folder;
    for (const Scene& scene : scenes) {
        if (!only.empty() && only != scene.name) continue;
        auto runs = RunScene(folder, scene, frameLimit);
        if (!runs) return 1;
        PrintScene(scene, *runs);
    }
    return 0;
}
