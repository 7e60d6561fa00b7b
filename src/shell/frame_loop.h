#pragma once
// The main thread's loop: one pass per frame until QuitRequested is set.

#include "shell/app_state.h"
#include "shell/unattended.h"

#include <chrono>
#include <optional>

namespace voxmire::shell {

// A camera position and the time it was reached, named by a script's mark action.
struct CameraMark {
    std::string name;
    render::Vector3f camera;
    double seconds = 0;  // since the loop started
    // Movement steps given since the loop started: the distance flown over
    // them does not depend on how long the machine takes for a pass.
    std::int64_t steps = 0;
};

struct FrameLoopResult {
    std::int64_t frames = 0;
    std::chrono::steady_clock::time_point firstFramePresented;
    FrameStats stats;
    render::Vector3f cameraAtExit;
    std::int64_t chunksBuilt = 0;
    std::int64_t chunksLoadedAtExit = 0;  // entries of the loaded-chunk map
    std::int64_t facesAdded = 0;          // visible block faces of the chunks built, before merging
    std::int64_t quadsBuilt = 0;          // quads of their meshes
    std::int64_t quadsDrawn = 0;          // quads of the chunk meshes of the last frame (caves in sight meshed)
    // Process CPU time per frame pass once the view had filled; nothing when it never filled.
    std::optional<double> cpuMillisecondsPerFilledFrame;
    std::vector<double> builderMilliseconds;  // per frame that called the builder
    std::int64_t slotsTaken = 0;              // results taken from the loader slots
    // The view's fill (see view_fill.h): the frames presented up to it, and
    // the time from the first frame to it; nothing while it has not filled.
    std::optional<std::int64_t> filledAfterFrames;
    std::optional<double> fillMilliseconds;
    std::int64_t positionsClaimable = 0;  // at the fill, or at the end when it never filled
    // CPU time from the fill to the end, while the view stands still and
    // complete: the loader threads' own, and the whole process's.
    double stillLoaderCpuMs = 0;
    double stillProcessCpuMs = 0;
    render::DrawnFigures drawn;  // by the last frame
    bool screenshotFailed = false;
    std::vector<CameraMark> marks;
    int blockAnisotropy = 0;  // the least texture anisotropy of the block materials at exit
};

// The distance from camera 0 to the point, rounded to whole units.
int CameraDistanceTo(render::Engine& engine, render::Vector3f p);

// Redraws the status panel's texts for the mode (or the start-up hints) and the camera's chunk.
void RefreshStatusOverlay(AppState& app, Services& services, int mode);
// What the panel shows in `mode` now.
OverlayFacts OverlayFactsNow(AppState& app, Services& services, int mode);

FrameLoopResult RunFrameLoop(AppState& app, Services& services, const RunOptions& options,
                             const std::vector<ScriptAction>& script);

}  // namespace voxmire::shell
