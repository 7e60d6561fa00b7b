// The world map of generated worlds (40 x 40 chunks, the bench world, and
// 100 x 100 chunks) against decoding the same chunks, measured in the same run.
// Each measured piece of work runs in a child process of its own, so that its
// CPU time (every thread's, from the child's resource usage) and its peak
// resident memory are its own:
//
//   decode: every chunk's record read from the database and LZ4-decoded whole,
//           one after the other into one buffer, as a loader thread does.
//   map:    BuildWorldMap over the whole world with the shipped block colours.
//   map-custom: the same with a colour for every custom id the generator
//           places, so that each custom block on top is looked up by its id.
//
// Run: bin/map_bench [radius ...] (default 20 50) [--rounds N] (default 3).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../world/bench_support.h"
#include "render/block_colours.h"
#include "render/block_definitions.h"
#include "render/world_map.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/world_metadata.h"

namespace fs = std::filesystem;
using namespace voxmire;
using voxmire::bench::Median;

namespace {

struct ChildFigures {
    double cpuMs = 0;
    double wallMs = 0;
    double peakMiB = 0;
    bool ok = false;
};

double Ms(const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; }

// Runs `work` in a child process; its exit code is 0 when the work succeeded.
ChildFigures InChild(const std::function<bool()>& work) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) _exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    ChildFigures figures;
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return figures;
    figures.wallMs = bench::MillisecondsSince(start);
    figures.cpuMs = Ms(usage.ru_utime) + Ms(usage.ru_stime);
    figures.peakMiB = usage.ru_maxrss / 1024.0;
    figures.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return figures;
}

bool DecodeAll(const fs::path& worldFolder, const std::vector<world::ChunkLocation>& chunks) {
    const world::Lz4Library lz4 = world::LoadLz4();
    world::ChunkReader reader;
    reader.worldFolder = worldFolder;
    reader.database = world::OpenChunkDatabaseForStreaming(worldFolder);
    std::vector<std::uint8_t> payload = world::MakeEmptyPayload();
    std::size_t decoded = 0;
    for (const world::ChunkLocation& chunk : chunks) {
        const world::ChunkReadResult read =
            world::ReadChunkRecord(reader, lz4, chunk.chunkId, payload, world::CapacityRule::StoredLength);
        if (!read.complete()) return false;
        decoded += static_cast<std::size_t>(read.decoded);
    }
    return decoded > 0;
}

bool MapAll(const fs::path& worldFolder, const std::vector<world::ChunkLocation>& chunks,
            const render::BlockColours& colours) {
    render::WorldMapInput input;
    input.worldFolder = worldFolder;
    input.chunks = chunks;
    input.area = *render::WholeWorldArea(chunks);
    input.colours = colours;
    const render::WorldMapResult map = render::BuildWorldMap(std::move(input), {});
    return map.error.empty() && map.notRead() == 0 && map.missing == 0 && map.chunks == static_cast<int>(chunks.size());
}

// The shipped colours and one of its own for each of the generator's custom ids.
render::BlockColours WithCustomColours(render::BlockColours colours) {
    for (std::int32_t id = 100000; id < 100008; ++id)
        colours.custom[id] = {static_cast<std::uint8_t>(id % 256), 128, static_cast<std::uint8_t>(255 - id % 256)};
    return colours;
}

bool MeasureWorld(int radius, int rounds, const render::BlockColours& colours) {
    const auto world = bench::GenerateBenchWorld("voxmire-map-bench", radius, 4711);
    if (!world) return false;
    world::ChunkIdMap ids;
    world::StartPosition start{};
    world::ReadWorldMetadata(world->folder, ids, start);
    const std::vector<world::ChunkLocation> chunks = ids.Locations();
    const render::MapArea area = *render::WholeWorldArea(chunks);

    std::vector<double> ratios, customRatios, decodeCpu, mapCpu, customCpu, mapWall, decodePeak, mapPeak;
    const render::BlockColours customColours = WithCustomColours(colours);
    bool ok = true;
    // A first pass of each warms the system's file cache; then baseline and map alternate.
    for (int round = 0; round <= rounds && ok; ++round) {
        const ChildFigures decode = InChild([&] { return DecodeAll(world->folder, chunks); });
        const ChildFigures map = InChild([&] { return MapAll(world->folder, chunks, colours); });
        const ChildFigures custom = InChild([&] { return MapAll(world->folder, chunks, customColours); });
        ok = decode.ok && map.ok && custom.ok;
        if (round == 0) continue;
        ratios.push_back(map.cpuMs / decode.cpuMs);
        customRatios.push_back(custom.cpuMs / decode.cpuMs);
        customCpu.push_back(custom.cpuMs);
        decodeCpu.push_back(decode.cpuMs);
        mapCpu.push_back(map.cpuMs);
        mapWall.push_back(map.wallMs);
        decodePeak.push_back(decode.peakMiB);
        mapPeak.push_back(map.peakMiB);
    }
    fs::remove_all(world->folder.parent_path());
    if (!ok) {
        std::fprintf(stderr, "radius %d: the decode or the map failed\n", radius);
        return false;
    }
    const double pictureMiB = 4.0 * area.sizeX * area.sizeZ / (1024 * 1024);
    std::printf("world: %zu chunks (%d x %d blocks), rounds: %d (medians)\n", chunks.size(), area.sizeX, area.sizeZ,
                rounds);
    std::printf("  decode-cpu-ms: %.0f  (%.3f per chunk)\n", Median(decodeCpu), Median(decodeCpu) / chunks.size());
    std::printf("  map-cpu-ms: %.0f  (%.3f per chunk), map-wall-ms: %.0f\n", Median(mapCpu),
                Median(mapCpu) / chunks.size(), Median(mapWall));
    std::printf("  map-vs-decode-cpu: %.2fx\n", Median(ratios));
    std::printf("  map-custom-cpu-ms: %.0f, map-custom-vs-decode-cpu: %.2fx\n", Median(customCpu),
                Median(customRatios));
    std::printf("  peak-memory-mib: decode %.1f, map %.1f (the picture itself %.1f)\n", Median(decodePeak),
                Median(mapPeak), pictureMiB);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> radii;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else radii.push_back(std::atoi(argv[i]));
    }
    if (radii.empty()) radii = {20, 50};
    const render::BlockDefinitionsRead definitions = render::ReadBlockDefinitionFile(VOXMIRE_DEMO_XML);
    if (definitions.error) {
        std::fprintf(stderr, "cannot read %s: %s\n", VOXMIRE_DEMO_XML, definitions.error->c_str());
        return 1;
    }
    const render::BlockColours colours = render::MakeBlockColours(definitions.definitions, VOXMIRE_TEXTURES_DIR);
    for (const int radius : radii)
        if (radius < 1 || !MeasureWorld(radius, rounds, colours)) return 1;
    return 0;
}
