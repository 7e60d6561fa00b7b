// A loader slot's work per chunk now that it also makes the chunk's mesh,
// against a bare LZ4 decode of the chunk and its four neighbours measured in
// the same run; then the quads the mesher gives for the demo world (the
// chunks view distance 150 reaches from its start, and all 144) against the
// unit faces the per-block copies drew, and the bytes the mesher's scratch
// keeps between chunks. Prints ratios and counts.
//
//   loader+mesh: LoadChunkLayers (database rows + LZ4, tables, cull scan,
//                sort) and MeshChunk into a fresh mesh, as a loader thread does.
//   mesh:        MeshChunk alone over the lists listed beforehand.
//   bare:        LZ4_decompress_safe (linked directly) of the chunk's record
//                and its four neighbours' records, already in memory.

#include <lz4.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench_support.h"
#include "render/block_definitions.h"
#include "render/chunk_mesher.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/loader_slots.h"
#include "world/world_metadata.h"

namespace fs = std::filesystem;
using namespace voxmire::world;
using voxmire::bench::Median;
using voxmire::bench::Ms;
using voxmire::bench::sink;
using voxmire::render::BlockKindTable;
using voxmire::render::ChunkMesherScratch;
using voxmire::render::MeshChunk;

namespace {

const std::function<bool()> kNeverQuit = [] { return false; };

// The seed and radius the bundled demo world is generated with (144 chunks).
constexpr std::uint32_t kDemoSeed = 20240611;
constexpr int kDemoRadius = 6;
constexpr int64_t kViewDistance = 150;

struct Chunk {
    int32_t id;
    std::array<int32_t, 4> neighbourIds;
    std::vector<std::vector<uint8_t>> records;  // the chunk's, then each neighbour's that has one
};

// The positions the loaders claim around the start within `viewDistance` spiral positions.
std::set<std::string> ViewPositions(const StartPosition& start, int64_t viewDistance) {
    const int32_t cx = CameraChunkCorner(start.x), cz = CameraChunkCorner(start.z);
    std::set<std::string> keys = {ChunkKeyText(cx, cz)};
    for (int64_t i = 0; i < viewDistance; ++i)
        keys.insert(ChunkKeyText(cx + kChunkSpanMetres * SpiralOffsetX(i), cz + kChunkSpanMetres * SpiralOffsetZ(i)));
    return keys;
}

// Every chunk of the world, or those within `viewDistance` of the start when it is not 0.
std::vector<Chunk> ReadChunks(const fs::path& folder, const Lz4Library& lz4, int64_t viewDistance = 0) {
    ChunkIdMap chunkIds;
    StartPosition start;
    ReadWorldMetadata(folder, chunkIds, start);
    const std::set<std::string> view = ViewPositions(start, viewDistance);
    ChunkReader reader;
    reader.worldFolder = folder;
    reader.database = OpenChunkDatabase(folder);
    std::vector<uint8_t> payload;
    std::vector<Chunk> chunks;
    for (const auto& [key, id] : chunkIds.ids) {
        if (viewDistance != 0 && !view.contains(key)) continue;
        const auto comma = key.find(',');
        const int32_t x = std::stoi(key.substr(0, comma)), z = std::stoi(key.substr(comma + 1));
        Chunk chunk{id, NeighbourChunkIds(chunkIds, x, z), {}};
        std::array<int32_t, 5> ids{id};
        std::copy(chunk.neighbourIds.begin(), chunk.neighbourIds.end(), ids.begin() + 1);
        for (const int32_t read : ids)
            if (ReadChunkRecord(reader, lz4, read, payload, CapacityRule::StoredLength).read())
                chunk.records.push_back(reader.compressed);
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

struct QuadCount {
    size_t merged = 0, unit = 0, vertices = 0, indices = 0;
    size_t largestMeshBytes = 0;  // the vertex and index bytes of the largest chunk's mesh
};

size_t ArrayBytes(size_t vertices, size_t indices) {
    return vertices * sizeof(PackedVertex) + indices * sizeof(uint16_t);
}

// Quads of the meshes and the unit faces the per-block copies drew for the same lists.
void CountQuads(const LayerLists& lists, const ChunkMesh& mesh, QuadCount& count) {
    for (const auto& list : lists)
        for (const BlockEntry& entry : list)
            count.unit += (entry.faces & kFaceCross) ? 2 : static_cast<size_t>(std::popcount(entry.faces));
    size_t meshBytes = 0;
    for (const ChunkMeshPart& part : mesh.parts) {
        count.merged += part.vertices.size() / 4;
        count.vertices += part.vertices.size();
        count.indices += part.indices.size();
        meshBytes += ArrayBytes(part.vertices.size(), part.indices.size());
    }
    count.largestMeshBytes = std::max(count.largestMeshBytes, meshBytes);
}

}  // namespace

int main(int argc, char** argv) {
    const int radius = argc > 1 ? std::atoi(argv[1]) : 4;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const Lz4Library lz4 = LoadLz4();
    if (!lz4.loaded()) {
        std::fprintf(stderr, "cannot load LZ4: %s\n", lz4.library.error().c_str());
        return 1;
    }
    // The classes of the bundled block definitions; the kinds the mesher reads are the same numbers.
    const auto definitions = voxmire::render::ReadBlockDefinitionFile(VOXMIRE_DEMO_XML);
    if (definitions.error) {
        std::fprintf(stderr, "cannot read the block definitions: %s\n", definitions.error->c_str());
        return 1;
    }
    const RenderClassTable classes = voxmire::render::RenderClassesOf(definitions.definitions);
    const BlockKindTable kinds = classes;

    const auto world = voxmire::bench::GenerateBenchWorld("voxmire-meshing-bench", radius, 91);
    if (!world) return 1;
    const std::vector<Chunk> chunks = ReadChunks(world->folder, lz4);
    ChunkReader reader;  // a loader thread's reader: one connection for its lifetime
    reader.worldFolder = world->folder;
    reader.database = OpenChunkDatabase(world->folder);

    std::vector<uint8_t> bare(2'000'000);
    auto bareDecode = [&] {
        for (const Chunk& chunk : chunks)
            for (const auto& record : chunk.records) {
                const int stored = *StoredPayloadLength(record);
                if (bare.size() < static_cast<size_t>(stored)) bare.resize(static_cast<size_t>(stored));
                sink += static_cast<size_t>(LZ4_decompress_safe(reinterpret_cast<const char*>(record.data()),
                                                                reinterpret_cast<char*>(bare.data()),
                                                                static_cast<int>(record.size() - 4), stored));
            }
    };
    LoaderBuffers buffers;  // as a loader thread keeps them
    ChunkMesherScratch scratch;
    std::vector<LayerLists> listed;
    auto loaderWork = [&] {
        for (const Chunk& chunk : chunks) {
            LoadChunkLayers(reader, lz4, chunk.id, chunk.neighbourIds, classes, false, buffers, kNeverQuit);
            ChunkMesh mesh;  // handed on to the render thread, so made afresh for every chunk
            MeshChunk(buffers.lists, kinds, false, scratch, mesh);
            sink += mesh.parts.size();
            if (listed.size() < chunks.size()) listed.push_back(buffers.lists);
        }
    };
    auto meshOnly = [&] {
        for (const LayerLists& lists : listed) {
            ChunkMesh mesh;
            MeshChunk(lists, kinds, false, scratch, mesh);
            sink += mesh.parts.size();
        }
    };

    // Baseline and measured work alternate within each round, so that load
    // from other processes falls on both; the ratios are medians over rounds.
    std::vector<double> bareMs, loaderMs, meshMs, loaderRatio, meshRatio;
    for (int round = 0; round <= rounds; ++round) {
        const double b = Ms(bareDecode);
        const double l = Ms(loaderWork);
        const double m = Ms(meshOnly);
        if (round == 0) continue;  // warm-up
        bareMs.push_back(b);
        loaderMs.push_back(l);
        meshMs.push_back(m);
        loaderRatio.push_back(l / b);
        meshRatio.push_back(m / b);
    }
    const double count = static_cast<double>(chunks.size());
    const double loaderWithMesh = Median(loaderRatio);
    std::printf("chunks: %zu (generated, radius %d)\n", chunks.size(), radius);
    std::printf("rounds: %d (medians)\n", rounds);
    std::printf("bare-lz4-five-records-ms-per-chunk: %.3f\n", Median(bareMs) / count);
    std::printf("loader-with-mesh-ms-per-chunk: %.3f\n", Median(loaderMs) / count);
    std::printf("mesh-ms-per-chunk: %.3f\n", Median(meshMs) / count);
    std::printf("loader-with-mesh-vs-bare-lz4: %.2fx (goal <= 2.00x)\n", loaderWithMesh);
    std::printf("mesh-vs-bare-lz4: %.2fx\n", Median(meshRatio));
    fs::remove_all(world->folder.parent_path());

    // The demo world: the chunks within view distance 150 of its start, and all of them.
    const auto demo = voxmire::bench::GenerateBenchWorld("voxmire-meshing-demo", kDemoRadius, kDemoSeed);
    if (!demo) return 1;
    reader.worldFolder = demo->folder;
    reader.database = OpenChunkDatabase(demo->folder);
    ChunkMesherScratch demoScratch;  // a loader thread's that has meshed only the demo world
    auto countQuads = [&](const std::vector<Chunk>& demoChunks) {
        QuadCount quads;
        for (const Chunk& chunk : demoChunks) {
            LoadChunkLayers(reader, lz4, chunk.id, chunk.neighbourIds, classes, false, buffers, kNeverQuit);
            ChunkMesh mesh;
            MeshChunk(buffers.lists, kinds, false, demoScratch, mesh);
            CountQuads(buffers.lists, mesh, quads);
        }
        return quads;
    };
    const std::vector<Chunk> nearChunks = ReadChunks(demo->folder, lz4, kViewDistance);
    const QuadCount near = countQuads(nearChunks);
    const std::vector<Chunk> allChunks = ReadChunks(demo->folder, lz4);
    const QuadCount all = countQuads(allChunks);
    fs::remove_all(demo->folder.parent_path());
    for (const auto& [what, quads, chunkCount] :
         {std::tuple{"view-150", near, nearChunks.size()}, std::tuple{"all", all, allChunks.size()}}) {
        const size_t bytes = ArrayBytes(quads.vertices, quads.indices);
        std::printf(
            "demo-%s: %zu chunks, %zu unit faces, %zu merged quads (%.2fx fewer), %.1f MiB of vertices and "
            "indices\n",
            what, chunkCount, quads.unit, quads.merged, static_cast<double>(quads.unit) / quads.merged,
            bytes / 1048576.0);
    }
    std::printf("demo-view-150-merged-quads: %zu (goal <= 1000000)\n", near.merged);
    // What a loader thread's scratch keeps between chunks once it has meshed the whole demo world.
    const size_t retained = demoScratch.RetainedBytes();
    std::printf("demo-all-scratch-retained-bytes: %zu (%.2fx the largest chunk mesh, %zu bytes)\n", retained,
                static_cast<double>(retained) / all.largestMeshBytes, all.largestMeshBytes);
    std::printf("bytes-per-vertex: %zu (goal <= 16)\n", sizeof(PackedVertex));
    std::fprintf(stderr, "%zu\n", sink % 2);
    return loaderWithMesh <= 2.0 && near.merged <= 1'000'000 ? 0 : 3;
}
