// The chunk geometry builder on generated terrain chunks, in one run against
// two baselines. Needs an X server.
//
//   builder:         BuildChunkGeometry called with the real 15 ms budget until
//                    each chunk is finished, as the frame loop calls it.
//   direct write:    the vertex and index arrays of as many quads as the builder
//                    places copies, written straight into memory with no engine
//                    call (quad_arrays.h). builder / direct write is what the
//                    whole path costs per face beyond producing its bytes.
//   static geometry: the same copies added straight through AddStaticCopy into
//                    16 section geometries and one cross-and-mesh geometry, with
//                    the block type applied to the templates whenever it
//                    changes, then every geometry built. It shares the engine's
//                    path: builder / static geometry is only the builder's own
//                    bookkeeping on top of it.
//
// Prints faces per second of each, the ratios, and how many calls (frames) a
// chunk takes.

#include "../bench_figures.h"
#include "quad_arrays.h"

#include "platform/main_window.h"
#include "render/block_look.h"
#include "render/chunk_geometry.h"
#include "render/template_meshes.h"
#include "tools/world_generator.h"
#include "world/game_block_types.h"
#include "world/chunk_payload.h"
#include "world/loader_slots.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace render = voxmire::render;
namespace world = voxmire::world;
using Clock = std::chrono::steady_clock;

namespace {

using voxmire::bench::Median;
using voxmire::bench::MillisecondsSince;

constexpr std::uint32_t kSeed = 91;
constexpr float kChunkEdge = 16;

struct Chunk {
    float x0 = 0;
    float z0 = 0;
    world::LayerLists lists;
};

// The layer lists a loader slot would leave for the chunk at this corner.
world::LayerLists ScanGeneratedChunk(std::map<std::pair<int, int>, std::vector<std::uint8_t>>& payloads, int x, int z,
                                     const world::RenderClassTable& classes) {
    auto payloadAt = [&](int cx, int cz) -> const std::vector<std::uint8_t>& {
        auto& payload = payloads[{cx, cz}];
        if (payload.empty()) payload = voxmire::tools::GenerateChunkPayload(kSeed, cx, cz);
        return payload;
    };
    const std::vector<std::uint8_t>& payload = payloadAt(x, z);
    const world::PayloadTables tables = world::LocatePayloadTables(payload);
    const world::BlockValues rotations = world::RotationsByIndex(tables.rotations);
    const world::BlockValues customBlocks = world::CustomBlocksByIndex(tables.customBlocks);
    world::ScanInput input;
    input.types = std::span<const std::uint8_t>(payload).subspan(world::kBlockTypeArrayOffset, 819'200);
    const int step = static_cast<int>(kChunkEdge);
    const std::pair<int, int> neighbours[] = {{x - step, z}, {x + step, z}, {x, z + step}, {x, z - step}};
    for (int n = 0; n < 4; ++n)
        input.neighbours[n] = std::span<const std::uint8_t>(payloadAt(neighbours[n].first, neighbours[n].second))
                                  .subspan(world::kBlockTypeArrayOffset, 819'200);
    input.band = tables.hasHeightRange ? world::BandOfHeightRange(tables.lowest, tables.highest)
                                       : world::DefaultHeightBand(false);
    input.classes = &classes;
    input.rotations = &rotations;
    input.customBlocks = &customBlocks;
    return *world::ScanChunk(input, [] { return false; });
}

std::array<world::LayerList, render::kSectionCount> SlotLayers(const world::LayerLists& lists) {
    std::array<world::LayerList, render::kSectionCount> layers;
    for (int s = 0; s < render::kSectionCount; ++s) layers[s].entries = lists[s];
    return layers;
}

}  // namespace

int main(int argc, char** argv) {
    const int side = argc > 1 ? std::atoi(argv[1]) : 4;  // chunks per side of the area built
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    voxmire::platform::Application application(argc, argv);  // text on the placeholder textures
    render::Engine engine;
    if (!engine.Start() || !engine.OpenScreen(0, 640, 480)) {
        std::fprintf(stderr, "the engine cannot start here (is there a display?)\n");
        return 1;
    }
    engine.CreateCamera(0);
    engine.SetAmbientLight({200, 200, 220});

    // The block look as the bundled definitions give it for the generator's
    // blocks: plants cross-shaped, torches with their own mesh.
    render::BlockTypeTable blockTypes;
    render::ResetBlockTypes(blockTypes);
    render::CreatePlaceholderTextures(engine);
    render::CreateMarkerMaterials(engine);
    render::BuildTemplates(engine, blockTypes);
    world::RenderClassTable classes{};
    classes[world::kEmptyBlockType] = world::kRenderNever;
    const int torch = engine.CreateEntity(-1, engine.MeshHandle(render::kMarkerCubeMesh),
                                          engine.MaterialHandle(world::game_type::Torch));
    engine.SetEntityVisible(torch, false);
    for (std::size_t type = 0; type < world::kGameBlockTypes.size(); ++type) {
        if (world::kGameBlockTypes[type].kind == world::GameKind::Foliage) {
            blockTypes.types[type].kind = render::kKindCross;
            blockTypes.types[type].layout = 5;
            classes[type] = world::kRenderCross;
        } else if (world::kGameBlockTypes[type].kind == world::GameKind::Torch) {
            blockTypes.types[type].kind = render::kKindOwnMesh;
            blockTypes.types[type].meshEntity = torch;
            classes[type] = world::kRenderRotatable;
        }
    }

    std::map<std::pair<int, int>, std::vector<std::uint8_t>> payloads;
    std::vector<Chunk> chunks;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const int x = static_cast<int>(kChunkEdge) * i - 8, z = static_cast<int>(kChunkEdge) * j - 8;
            chunks.push_back({static_cast<float>(x), static_cast<float>(z), ScanGeneratedChunk(payloads, x, z, classes)});
        }
    payloads.clear();

    // The copies of every chunk, for the baseline and the face count.
    struct Planned {
        int section = 0;
        std::uint8_t type = 0;
        render::StaticCopy copy;
    };
    std::vector<std::vector<Planned>> planned(chunks.size());
    std::size_t faces = 0, entries = 0;
    for (std::size_t c = 0; c < chunks.size(); ++c)
        for (int s = 0; s < render::kSectionCount; ++s)
            for (const world::BlockEntry& entry : chunks[c].lists[s]) {
                ++entries;
                const render::BlockType& type = blockTypes.types[entry.type];
                const render::BlockCopies plan = render::PlanBlockCopies(
                    entry, type.kind, type.meshEntity, render::BlockCentre(entry, chunks[c].x0, chunks[c].z0), false);
                for (int k = 0; k < plan.count; ++k) planned[c].push_back({s, entry.type, plan.copies[k]});
                faces += static_cast<std::size_t>(plan.count);
            }

    render::CustomBlockMap customBlocks;
    render::ChunkGeometryState state;
    const render::ChunkBuildContext context{engine, blockTypes, customBlocks, false, {}};

    std::vector<double> builderMs, baselineMs, directMs, ratios, directRatios;
    double sink = 0;
    std::vector<double> callMs;
    int calls = 0;
    for (int round = 0; round <= rounds; ++round) {
        // Builder.
        std::vector<std::array<world::LayerList, render::kSectionCount>> slots;
        for (const Chunk& chunk : chunks) slots.push_back(SlotLayers(chunk.lists));
        calls = 0;
        auto start = Clock::now();
        for (std::size_t c = 0; c < chunks.size(); ++c)
            for (;;) {
                ++calls;
                const auto callStart = Clock::now();
                const int finished = render::BuildChunkGeometry(state, context, static_cast<std::int32_t>(c), 0,
                                                                slots[c], chunks[c].x0, chunks[c].z0, true);
                if (round > 0) callMs.push_back(MillisecondsSince(callStart));
                if (finished) break;
            }
        const double builder = MillisecondsSince(start);
        render::FreeAllChunkGeometry(state, engine);

        // Baseline.
        start = Clock::now();
        for (const std::vector<Planned>& copies : planned) {
            std::array<int, render::kSectionCount> sections{};
            const int crossAndMesh = engine.CreateStaticGeometry(-1, render::kGeometryRegion, false);
            int applied = -1;
            for (const Planned& p : copies) {
                if (!p.copy.crossAndMesh && sections[p.section] == 0)
                    sections[p.section] = engine.CreateStaticGeometry(-1, render::kGeometryRegion, true);
                if (p.type != applied) {
                    render::ApplyBlockType(engine, blockTypes.types[p.type]);
                    applied = p.type;
                }
                engine.AddStaticCopy(p.copy.crossAndMesh ? crossAndMesh : sections[p.section], p.copy.entity,
                                     p.copy.position, p.copy.scale, p.copy.rotation);
            }
            for (int geometry : sections)
                if (geometry != 0) engine.BuildStaticGeometry(geometry);
            engine.BuildStaticGeometry(crossAndMesh);
        }
        const double baseline = MillisecondsSince(start);
        engine.FreeStaticGeometry(-1);

        const double direct = voxmire::bench::QuadArraysMilliseconds(faces, sink);

        if (round == 0) continue;  // warm-up, and the notices of the custom blocks are drawn
        builderMs.push_back(builder);
        baselineMs.push_back(baseline);
        directMs.push_back(direct);
        ratios.push_back(builder / baseline);
        directRatios.push_back(builder / direct);
    }

    std::sort(callMs.begin(), callMs.end());
    const double b = Median(builderMs), base = Median(baselineMs), direct = Median(directMs);
    std::printf("chunks: %zu  entries: %zu  faces: %zu (%.0f per chunk)\n", chunks.size(), entries, faces,
                static_cast<double>(faces) / chunks.size());
    std::printf("rounds: %d (medians)\n", rounds);
    std::printf("builder          %8.2f ms  %10.0f faces/s\n", b, faces / b * 1000);
    std::printf("direct write     %8.2f ms  %10.0f faces/s  (checksum %.0f)\n", direct, faces / direct * 1000, sink);
    std::printf("static geometry  %8.2f ms  %10.0f faces/s\n", base, faces / base * 1000);
    std::printf("builder-vs-direct-write: %.2fx time\n", Median(directRatios));
    std::printf("builder-vs-static-geometry: %.2fx time\n", Median(ratios));
    std::printf("calls per chunk: %.1f  call ms median %.2f  99th percentile %.2f  longest %.2f (budget 15)\n",
                static_cast<double>(calls) / chunks.size(), callMs[callMs.size() / 2],
                callMs[callMs.size() * 99 / 100], callMs.back());
    engine.Shutdown();
    return 0;
}
