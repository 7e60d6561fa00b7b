// Voxmire: views and edits saved worlds of cyubeVR.

#include "platform/atomic_file.h"
#include "platform/display_check.h"
#include "platform/path_text.h"
#include "platform/main_window.h"
#include "platform/process_memory.h"
#include "platform/system_paths.h"
#include "shell/app_state.h"
#include "shell/frame_loop.h"
#include "shell/startup.h"
#include "shell/unattended.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace voxmire;

namespace {

// Reads the whole file into memory and hands it to ParseScript in one piece. Both ways to fail, an
// unreadable file and a text the parser rejects, are reported on stderr here, so the caller only
// has to end the run. `actions` is replaced on success alone; after a failure it holds what it
// held before.
bool ReadScript(const std::filesystem::path& file, std::vector<shell::ScriptAction>& actions) {
    // Binary mode hands the parser the bytes as they are stored, without the line end translation
    // that text mode does on Windows.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "voxmire: cannot read the script %s\n", platform::PathUtf8(file).c_str());
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = shell::ParseScript(text.str());
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "voxmire: %s: %s\n", platform::PathUtf8(file).c_str(), parsed.error.c_str());
        return false;
    }
    actions = std::move(parsed.actions);
    return true;
}

// The view's fill and the frames around it; a run that never filled says so with fill_ms -1.
void AddFillEntries(const shell::AppState& app, const shell::FrameLoopResult& result,
                    std::vector<shell::StatsEntry>& entries) {
    const auto& frames = result.stats.frameMilliseconds;
    // Cuts the frame list in two at the moment the view was filled. With 500 frames and a fill
    // after 120, frames 0 to 119 count as filling and 120 to 499 as filled. A view that never
    // filled puts the cut at the end, so every frame counts as filling and the second list is
    // empty. The count must not exceed the number of frames, or the iterator would leave the
    // vector.
    const auto split = frames.begin() + static_cast<std::ptrdiff_t>(result.filledAfterFrames.value_or(frames.size()));
    const shell::FrameStats filling{std::vector<double>(frames.begin(), split)};
    const shell::FrameStats filled{std::vector<double>(split, frames.end())};
    entries.emplace_back("fill_ms", result.fillMilliseconds.value_or(-1.0));
    entries.emplace_back("fill_frames", static_cast<double>(result.filledAfterFrames.value_or(-1)));
    entries.emplace_back("positions_claimable", static_cast<double>(result.positionsClaimable));
    entries.emplace_back("slots_taken", static_cast<double>(result.slotsTaken));
    entries.emplace_back("still_loader_cpu_ms", result.stillLoaderCpuMs);
    entries.emplace_back("still_process_cpu_ms", result.stillProcessCpuMs);
    entries.emplace_back("frame_ms_p99_filling", filling.percentile99());
    entries.emplace_back("frame_ms_median_filled", filled.median());
    entries.emplace_back("triangles_drawn", static_cast<double>(result.drawn.triangles));
    entries.emplace_back("batches_drawn", static_cast<double>(result.drawn.batches));
    entries.emplace_back("driver_backlog_waits", static_cast<double>(result.drawn.backlogWaits));
    entries.emplace_back("chunk_vertex_bytes", static_cast<double>(result.drawn.chunkVertexBytes));
    entries.emplace_back("pacing_only", app.streaming.PacingOnly() ? 1.0 : 0.0);
}

// Gathers the figures of the finished run as name and value pairs and writes them as one JSON
// text. It runs after the shutdown, so what it reads from `app` is the state that the shutdown
// left, while `result` holds what the frame loop noted earlier.
bool WriteStats(const std::filesystem::path& file, const shell::AppState& app, const shell::FrameLoopResult& result,
                std::chrono::steady_clock::time_point processStart) {
    const double startupMs =
        std::chrono::duration<double, std::milli>(result.firstFramePresented - processStart).count();
    const shell::FrameStats builder{result.builderMilliseconds};
    std::vector<shell::StatsEntry> entries = {
        {"startup_to_first_frame_ms", startupMs},
        {"camera_x", result.cameraAtExit.x},
        {"camera_height", result.cameraAtExit.y},
        {"camera_z", result.cameraAtExit.z},
        {"chunk_loading_paused", static_cast<double>(app.streaming.Paused() ? 1 : 0)},
        {"chunks_loaded", static_cast<double>(result.chunksLoadedAtExit)},
        {"chunks_built", static_cast<double>(result.chunksBuilt)},
        {"faces_added", static_cast<double>(result.facesAdded)},
        {"quads_built", static_cast<double>(result.quadsBuilt)},
        {"quads_drawn", static_cast<double>(result.quadsDrawn)},
        {"cpu_ms_per_filled_frame", result.cpuMillisecondsPerFilledFrame.value_or(-1.0)},
        {"builder_ms_median", builder.median()},
        {"builder_ms_p99", builder.percentile99()},
        {"shadows", static_cast<double>(app.prefs.Shadows)},
        {"view_distance", static_cast<double>(app.streaming.ViewDistance())},
        {"narrow_render_height", static_cast<double>(app.streaming.NarrowRenderHeight() ? 1 : 0)},
        {"chunks_unreadable", static_cast<double>(app.streaming.UnreadableChunks())},
        {"block_texture_anisotropy", static_cast<double>(result.blockAnisotropy)},
        {"last_world", app.prefs.LastWorld}};
    AddFillEntries(app, result, entries);
    // The script's mark names become part of the keys: a mark called "a" gives mark_a_x,
    // mark_a_height, mark_a_z, mark_a_seconds and mark_a_steps.
    for (const shell::CameraMark& mark : result.marks) {
        entries.emplace_back("mark_" + mark.name + "_x", mark.camera.x);
        entries.emplace_back("mark_" + mark.name + "_height", mark.camera.y);
        entries.emplace_back("mark_" + mark.name + "_z", mark.camera.z);
        entries.emplace_back("mark_" + mark.name + "_seconds", mark.seconds);
        entries.emplace_back("mark_" + mark.name + "_steps", static_cast<double>(mark.steps));
    }
    // The marker areas at exit: centre x, height, z (scene units) and size x, height, z (blocks).
    entries.emplace_back("marker_areas", static_cast<double>(app.markerAreas.size()));
    for (std::size_t i = 0; i < app.markerAreas.size(); ++i) {
        const shell::MarkerArea& area = app.markerAreas[i];
        char text[160];
        // One text per area keeps the six numbers together: a centre of 16, 40, 8 with sizes 32,
        // 10, 32 gives "16.00 40.00 8.00 32 10 32". snprintf cuts off a text that would not fit
        // the buffer.
        std::snprintf(text, sizeof text, "%.2f %.2f %.2f %d %d %d", area.centre.x, area.centre.y, area.centre.z,
                      area.sizeX, area.height, area.sizeZ);
        entries.emplace_back("marker_area_" + std::to_string(i), std::string(text));
    }
    // The map's problems at exit, when it was built.
    if (app.worldMap) {
        // These keys are absent when no map exists, so a reader of the statistics must not count
        // on them. A map whose build ended in an error is included too, because ShowFinishedMap
        // stores it before it looks at the error.
        entries.emplace_back("map_chunks", static_cast<double>(app.worldMap->chunks));
        entries.emplace_back("map_missing", static_cast<double>(app.worldMap->missing));
        entries.emplace_back("map_not_read", static_cast<double>(app.worldMap->notRead()));
        entries.emplace_back("map_from_cache", app.mapFromCache ? 1.0 : 0.0);
    }
    // The custom blocks known at exit: installed ones and notices, by id.
    entries.emplace_back("custom_block_database",
                         app.noticeLookups && app.noticeLookups->startedWithDatabase() ? 1.0 : 0.0);
    entries.emplace_back("custom_blocks", static_cast<double>(app.customBlocks.blocks.size()));
    for (const auto& [id, block] : app.customBlocks.blocks) {
        entries.emplace_back("custom_block_" + id, block.name);
        entries.emplace_back("custom_block_" + id + "_preview_width", static_cast<double>(block.preview.width));
    }
    const platform::FileWriteResult written =
        platform::WriteFileAtomically(file, shell::StatsJson(result.frames, result.stats, entries));
    if (written) return true;
    std::fprintf(stderr, "voxmire: cannot write the statistics: %s\n", written.error.c_str());
    return false;
}

}  // namespace

// Exit code 2 stands for a wrong command line or script and 1 for a display, statistics or
// screenshot that failed; otherwise the code comes from the start-up or the shutdown.
int main(int argc, char** argv) {
    // Taken before any other work, so that the start-up time in the statistics covers everything
    // main does up to the first frame.
    const auto processStart = std::chrono::steady_clock::now();
    platform::ShareOneAllocatorArena();
    platform::ReportOversizedWritesAsErrors();
    const auto parsed = shell::ParseRunOptions(platform::CommandLineArguments(argc, argv));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "voxmire: %s\n", parsed.error.c_str());
        return 2;
    }
    const shell::RunOptions& options = parsed.options;
    // Answered before the script and the display are looked at, so the help also works on a
    // machine without a display.
    if (options.help) {
        std::fputs(shell::RunOptionsHelp().c_str(), stdout);
        return 0;
    }
    std::vector<shell::ScriptAction> script;
    // The script is read before any window exists: a mistake in it ends the run with code 2
    // whatever the state of the display.
    if (options.script && !ReadScript(*options.script, script)) return 2;

    // Without a display, or with one that cannot be opened, the window system would abort the process.
    if (const std::string missing = platform::MissingDisplayReason(); !missing.empty()) {
        std::fprintf(stderr, "voxmire: %s\n", missing.c_str());
        return 1;
    }
    platform::DisplayCheck display;
    if (!display.problem().empty()) {
        std::fprintf(stderr, "voxmire: %s\n", display.problem().c_str());
        return 1;
    }
    // Declared before the state and the services because locals are destroyed in reverse order:
    // the application object has to outlive the windows that the services own.
    platform::Application application(argc, argv);
    // The check is released only once the application object exists, so whatever it holds is kept
    // until then.
    display.Release();
    shell::AppState app;
    // Declared after `app` and therefore destroyed first. The map window's describer keeps a
    // reference to `app`, which must not dangle while that window lives.
    shell::Services services(options.unattended());

    app.streaming.SetPacingOnly(options.pacingOnly);
    // A value means that the run is over before its first frame. It is returned as it is, without
    // the shutdown and without statistics.
    if (auto ended = shell::RunStartup(app, services, options.world)) return *ended;
    const auto result = shell::RunFrameLoop(app, services, options, script);
    int exitCode = shell::RunShutdown(app, services);
    // Reported, not failed: the run itself did what it was told.
    std::fputs(shell::UnusedAnswersReport(services.dialogs).c_str(), stderr);
    // The order of the conditions matters: the statistics are written even when the shutdown
    // failed, and the shutdown's own exit code is then kept rather than replaced by 1.
    if (options.stats && !WriteStats(*options.stats, app, result, processStart) && exitCode == 0) exitCode = 1;
    if (result.screenshotFailed && exitCode == 0) exitCode = 1;
    return exitCode;
}
