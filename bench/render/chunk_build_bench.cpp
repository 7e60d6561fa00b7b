// The render thread's share of a chunk on generated terrain: handing each
// chunk's finished mesh (made beforehand, as the loaders make it) to the
// engine with BuildChunkFromMesh, in one run against a baseline that shares
// no engine path. Needs an X server.
//
//   builder:      BuildChunkFromMesh for every chunk, as the frame loop calls it.
//   direct copy:  the same vertex and index arrays copied into fresh memory,
//                 the bytes the engine has to receive. builder / direct copy
//                 is what the engine path costs beyond moving those bytes.
//
// Prints the milliseconds per chunk of each and the ratio.
//
//   bench_render_chunk_build [chunks per side] [rounds]

#include "../bench_figures.h"

#include "platform/main_window.h"
#include "render/block_look.h"
#include "render/chunk_geometry.h"
#include "render/chunk_mesh_builder.h"
#include "render/chunk_mesher.h"
#include "render/template_meshes.h"
#include "tools/world_generator.h"
#include "world/game_block_types.h"
#include "world/chunk_payload.h"
#include "world/loader_slots.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    std::array<world::NeighbourEdge, 4> edges;
    for (int n = 0; n < 4; ++n) {
        const auto types = std::span<const std::uint8_t>(payloadAt(neighbours[n].first, neighbours[n].second))
                               .subspan(world::kBlockTypeArrayOffset, 819'200);
        world::ReadNeighbourEdge(static_cast<world::Neighbour>(n), types, classes, world::kChunkHeightBlocks - 1,
                                 edges[static_cast<std::size_t>(n)]);
        input.neighbours[static_cast<std::size_t>(n)] = &edges[static_cast<std::size_t>(n)];
    }
    input.band = tables.hasHeightRange ? world::BandOfHeightRange(tables.lowest, tables.highest)
                                       : world::DefaultHeightBand(false);
    input.classes = &classes;
    input.rotations = &rotations;
    input.customBlocks = &customBlocks;
    return *world::ScanChunk(input, [] { return false; });
}

// The bytes of a mesh copied into fresh memory; the sum of a byte from each
// copy goes to `sink`, so that no copy is left out.
double CopyMeshBytes(const world::ChunkMesh& mesh, double& sink) {
    const auto start = Clock::now();
    for (const world::ChunkMeshPart& part : mesh.parts) {
        std::vector<world::PackedVertex> vertices(part.vertices.size());
        std::vector<std::uint16_t> indices(part.indices.size());
        std::memcpy(vertices.data(), part.vertices.data(), vertices.size() * sizeof(world::PackedVertex));
        std::memcpy(indices.data(), part.indices.data(), indices.size() * sizeof(std::uint16_t));
        if (!vertices.empty()) sink += vertices.back().x;
        if (!indices.empty()) sink += indices.back();
    }
    return MillisecondsSince(start);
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
            chunks.push_back(
                {static_cast<float>(x), static_cast<float>(z), ScanGeneratedChunk(payloads, x, z, classes)});
        }
    payloads.clear();

    // The finished meshes, as the loaders hand them over.
    std::vector<world::ChunkMesh> meshes(chunks.size());
    render::ChunkMesherScratch scratch;
    std::size_t quads = 0, vertexBytes = 0;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        render::MeshChunk(chunks[c].lists, blockTypes.classes, false, scratch, meshes[c]);
        for (const world::ChunkMeshPart& part : meshes[c].parts) {
            quads += part.indices.size() / 6;
            vertexBytes += part.vertices.size() * sizeof(world::PackedVertex) + part.indices.size() * 2;
        }
    }

    render::CustomBlockMap customBlocks;
    render::ChunkGeometryState state;
    const render::ChunkBuildContext context{engine, blockTypes, customBlocks, false, {}};

    std::vector<double> builderMs, directMs, ratios, chunkMs;
    double sink = 0;
    for (int round = 0; round <= rounds; ++round) {
        double builder = 0, direct = 0;
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            const auto start = Clock::now();
            render::BuildChunkFromMesh(state, context, static_cast<std::int32_t>(c), meshes[c], chunks[c].x0,
                                       chunks[c].z0);
            const double ms = MillisecondsSince(start);
            builder += ms;
            if (round > 0) chunkMs.push_back(ms);
            direct += CopyMeshBytes(meshes[c], sink);
        }
        render::FreeAllChunkGeometry(state, engine);
        if (round == 0) continue;  // warm-up, and the notices of the custom blocks are drawn
        builderMs.push_back(builder);
        directMs.push_back(direct);
        ratios.push_back(builder / direct);
    }

    std::sort(chunkMs.begin(), chunkMs.end());
    const double b = Median(builderMs), direct = Median(directMs);
    const double perChunk = 1.0 / static_cast<double>(chunks.size());
    std::printf("chunks: %zu  quads: %zu (%.0f per chunk)  %.1f MiB of vertices and indices\n", chunks.size(), quads,
                static_cast<double>(quads) * perChunk, static_cast<double>(vertexBytes) / 1048576.0);
    std::printf("rounds: %d (medians)\n", rounds);
    std::printf("builder      %8.3f ms per chunk  (99th percentile %.3f, longest %.3f)\n", b * perChunk,
                chunkMs[chunkMs.size() * 99 / 100], chunkMs.back());
    std::printf("direct copy  %8.3f ms per chunk  (checksum %.0f)\n", direct * perChunk, sink);
    std::printf("builder-vs-direct-copy: %.2fx time\n", Median(ratios));
    engine.Shutdown();
    return 0;
}
