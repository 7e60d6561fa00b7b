// Streaming from start to every claimable position built, on the demo world:
// the eight loaders and the geometry builder as the frame loop drives them (one
// builder call per pass), without drawing frames, against the pacing floor of
// the loaders (each position costs a slot at least its 50 ms sleep). Also the
// peak memory of the whole process at two view distances, each measured in a
// process of its own. Needs a display (run it under xvfb-run).
//
//   streaming_bench                       runs both view distances and prints the ratios
//   streaming_bench --view-distance N     one run; prints "seconds chunks peak_kib"

#include "platform/main_window.h"
#include "render/block_look.h"
#include "render/chunk_geometry.h"
#include "render/scene.h"
#include "world/chunk_streaming.h"
#include "world/world_metadata.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace voxmire;
using Clock = std::chrono::steady_clock;

namespace {

const std::filesystem::path kBin = VOXMIRE_BIN_DIR;

int RunOnce(int argc, char** argv, std::int64_t viewDistance) {
    platform::Application application(argc, argv);
    render::Engine engine;
    if (!engine.Start() || !engine.AddResourceFolder(kBin / "Textures") || !engine.OpenScreen(0, 320, 240)) {
        std::fprintf(stderr, "the engine cannot start here (is there a display?)\n");
        return 1;
    }
    render::SetUpSceneFirstStage(engine, 0);
    render::BlockTypeTable blockTypes;
    render::LoadBlockDefinitions(kBin / "demo.xml",
                                 render::EngineBlockLookOps(engine, [](const std::string&, const std::string& text) {
                                     std::fprintf(stderr, "%s\n", text.c_str());
                                 }),
                                 blockTypes);
    render::CreatePlaceholderTextures(engine);
    render::CreateMarkerMaterials(engine);
    render::BuildTemplates(engine, blockTypes);

    world::ChunkStreaming streaming;
    world::StartPosition start;
    const auto worldFolder = kBin / "demo-world" / "My Great World";
    if (world::ReadWorldMetadata(worldFolder, streaming.ChunkIds(), start) == 0.0) {
        std::fprintf(stderr, "no demo world at %s\n", worldFolder.string().c_str());
        return 1;
    }
    streaming.SetRenderClasses(blockTypes.classes);
    streaming.SetViewDistance(viewDistance);

    render::ChunkGeometryState geometry;
    render::CustomBlockMap customBlocks;
    const render::ChunkBuildContext context{engine, blockTypes, customBlocks, false, {}};

    const auto began = Clock::now();
    streaming.OpenWorld(worldFolder, start.x, start.height, start.z);
    auto lastBuilt = began;
    std::int64_t built = 0;
    int cursor = 0;
    // Done when nothing was claimed or built for a second and every slot is idle.
    while (Clock::now() - lastBuilt < std::chrono::seconds(1) || built < streaming.LoadedCount()) {
        if (world::LoaderSlot* slot = streaming.ReadySlot(cursor)) {
            if (render::BuildChunkGeometry(geometry, context, slot->chunkId, cursor, slot->layers,
                                           static_cast<float>(slot->cornerX), static_cast<float>(slot->cornerZ),
                                           true) == 0)
                continue;
            streaming.ReleaseSlot(cursor);
            ++built;
            lastBuilt = Clock::now();
        }
        cursor = (cursor + 1) % world::kLoaderSlotCount;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double seconds = std::chrono::duration<double>(lastBuilt - began).count();
    streaming.EndAllWorkers();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %lld %ld\n", seconds, static_cast<long long>(built), usage.ru_maxrss);
    engine.Shutdown();
    return 0;
}

struct Result {
    double seconds = 0;
    long long chunks = 0;
    long peakKib = 0;
};

bool RunChild(const char* self, int viewDistance, Result& result) {
    const std::string command = std::string("'") + self + "' --view-distance " + std::to_string(viewDistance);
    FILE* out = popen(command.c_str(), "r");
    if (!out) return false;
    const int read = std::fscanf(out, "%lf %lld %ld", &result.seconds, &result.chunks, &result.peakKib);
    return pclose(out) == 0 && read == 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--view-distance") return RunOnce(argc, argv, std::atoll(argv[2]));
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "streaming_bench needs a display: run it under xvfb-run\n");
        return 1;
    }
    Result near, far;
    if (!RunChild(argv[0], 150, near) || !RunChild(argv[0], 600, far)) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    // Each slot sleeps 50 ms before every claim: n positions over 8 slots cost
    // at least ceil(n / 8) sleeps, plus the staggered first sleep of the last slot.
    const double floor = std::ceil(static_cast<double>(near.chunks) / 8.0) * 0.050 + 0.080;
    std::printf("view distance 150 on the demo world: %lld positions built\n", near.chunks);
    std::printf("  start to all built:   %8.3f s\n", near.seconds);
    std::printf("  loaders' pacing floor:%8.3f s\n", floor);
    std::printf("  ratio:                %8.2fx\n", near.seconds / floor);
    std::printf("peak memory of the process\n");
    std::printf("  view distance 150:    %8.1f MiB (%lld positions)\n", near.peakKib / 1024.0, near.chunks);
    std::printf("  view distance 600:    %8.1f MiB (%lld positions)\n", far.peakKib / 1024.0, far.chunks);
    std::printf("  ratio 600 / 150:      %8.2fx\n", static_cast<double>(far.peakKib) / near.peakKib);
    return 0;
}
