// The baseline of the start-up benchmark: the engine alone, in a window of its
// own, from process start to the first presented frame. Prints milliseconds.

#include "render/engine.h"

#include <chrono>
#include <cstdio>

int main() {
    const auto start = std::chrono::steady_clock::now();
    voxmire::render::Engine engine;
    if (!engine.Start() || !engine.OpenScreen(0, 1280, 1024)) {
        std::fprintf(stderr, "the engine cannot start here (is there a display?)\n");
        return 1;
    }
    engine.CreateCamera(0);
    engine.SetCameraBackground(0, {255, 255, 255, 255});
    engine.RenderFrame();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f\n", ms);
    engine.Shutdown();
    return 0;
}
