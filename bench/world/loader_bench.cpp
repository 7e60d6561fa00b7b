// A loader slot's work per chunk on a generated world, against a bare LZ4
// decode of the same records measured in the same run. Prints ratios; the goal
// is a cull scan (with the sort) that costs no more than the decode.
//
//   loader:  neighbour ids, ReadChunkRecord of the chunk and its four
//            neighbours (database rows + LZ4), tables, cull scan, sort.
//   scan:    ScanChunk alone over chunks decoded and neighbour edges read beforehand.
//   bare:    LZ4_decompress_safe (linked directly) of each chunk's record,
//            already in memory.

#include <lz4.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "tools/world_generator.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/loader_slots.h"
#include "world/world_metadata.h"

namespace fs = std::filesystem;
using namespace voxmire::world;
using voxmire::bench::Median;
using voxmire::bench::Ms;
using voxmire::bench::sink;

namespace {

// As the bundled block definitions give them.
RenderClassTable DemoRenderClasses() {
    RenderClassTable classes{};
    classes[kEmptyBlockType] = kRenderNever;
    classes[9] = kRenderCross;
    classes[15] = kRenderRotatable;
    return classes;
}

const std::function<bool()> kNeverQuit = [] { return false; };

// One chunk decoded ahead for the scan-only measurement.
struct Decoded {
    std::vector<uint8_t> payload;
    std::array<NeighbourEdge, 4> edges;
    HeightBand band;
    BlockValues rotations, customBlocks;
};

}  // namespace

int main(int argc, char** argv) {
    const int radius = argc > 1 ? std::atoi(argv[1]) : 4;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const auto world = voxmire::bench::GenerateBenchWorld("voxmire-loader-bench", radius, 91);
    if (!world) return 1;
    const fs::path root = world->folder.parent_path();
    const Lz4Library lz4 = LoadLz4();
    if (!lz4.loaded()) {
        std::fprintf(stderr, "cannot load LZ4: %s\n", lz4.library.error().c_str());
        return 1;
    }
    ChunkIdMap chunkIds;
    StartPosition start;
    ReadWorldMetadata(world->folder, chunkIds, start);
    const RenderClassTable classes = DemoRenderClasses();

    struct Chunk {
        int32_t id;
        std::array<int32_t, 4> neighbourIds;
        std::vector<uint8_t> record;
    };
    std::vector<Chunk> chunks;
    std::vector<Decoded> decoded;
    // A loader thread's reader: one connection for its lifetime.
    ChunkReader reader;
    reader.worldFolder = world->folder;
    reader.database = OpenChunkDatabase(world->folder);
    for (const auto& [key, id] : chunkIds.ids) {
        const auto comma = key.find(',');
        const int32_t x = std::stoi(key.substr(0, comma)), z = std::stoi(key.substr(comma + 1));
        Chunk chunk{id, NeighbourChunkIds(chunkIds, x, z), {}};
        Decoded ahead;
        ahead.payload = MakeEmptyPayload(kBlockTypeArrayEnd);
        ReadChunkRecord(reader, lz4, id, ahead.payload, CapacityRule::StoredLength);
        chunk.record = reader.compressed;
        const PayloadTables tables = LocatePayloadTables(ahead.payload);
        ahead.band =
            tables.hasHeightRange ? BandOfHeightRange(tables.lowest, tables.highest) : DefaultHeightBand(false);
        ahead.rotations = RotationsByIndex(tables.rotations);
        ahead.customBlocks = CustomBlocksByIndex(tables.customBlocks);
        std::vector<uint8_t> neighbour;
        for (size_t n = 0; n < 4; ++n) {
            neighbour.assign(kBlockTypeArrayEnd, 0);
            ReadChunkRecord(reader, lz4, chunk.neighbourIds[n], neighbour, CapacityRule::FixedCapacity);
            ReadNeighbourEdge(static_cast<Neighbour>(n),
                              std::span<const uint8_t>(neighbour).subspan(kBlockTypeArrayOffset), classes,
                              kChunkHeightBlocks - 1, ahead.edges[n]);
        }
        chunks.push_back(std::move(chunk));
        decoded.push_back(std::move(ahead));
    }

    std::vector<uint8_t> bare(2'000'000);
    auto bareDecode = [&] {
        for (const Chunk& chunk : chunks) {
            const int stored = *StoredPayloadLength(chunk.record);
            if (bare.size() < static_cast<size_t>(stored)) bare.resize(static_cast<size_t>(stored));
            sink += static_cast<size_t>(LZ4_decompress_safe(reinterpret_cast<const char*>(chunk.record.data()),
                                                            reinterpret_cast<char*>(bare.data()),
                                                            static_cast<int>(chunk.record.size() - 4), stored));
        }
    };
    LoaderBuffers loaderBuffers, scanBuffers;  // as a loader thread keeps them
    auto loaderWork = [&] {
        for (const Chunk& chunk : chunks) {
            LoadChunkLayers(reader, lz4, chunk.id, chunk.neighbourIds, classes, false, loaderBuffers, kNeverQuit);
            for (const auto& list : loaderBuffers.lists) sink += list.size();
        }
    };
    size_t listed = 0;
    auto scanOnly = [&] {
        listed = 0;
        for (const Decoded& ahead : decoded) {
            ScanInput input;
            input.types = std::span<const uint8_t>(ahead.payload).subspan(kBlockTypeArrayOffset, kBlocksPerChunk);
            for (size_t n = 0; n < 4; ++n) input.neighbours[n] = &ahead.edges[n];
            input.band = ahead.band;
            input.classes = &classes;
            input.rotations = &ahead.rotations;
            input.customBlocks = &ahead.customBlocks;
            ScanChunk(input, scanBuffers, kNeverQuit);
            for (const auto& list : scanBuffers.lists) listed += list.size();
        }
        sink += listed;
    };

    // Baseline and measured work alternate within each round, so that load
    // from other processes falls on both; the ratios are medians over rounds.
    std::vector<double> bareMs, loaderMs, scanMs, loaderRatio, scanRatio;
    for (int round = 0; round <= rounds; ++round) {
        const double b = Ms(bareDecode);
        const double l = Ms(loaderWork);
        const double s = Ms(scanOnly);
        if (round == 0) continue;  // warm-up
        bareMs.push_back(b);
        loaderMs.push_back(l);
        scanMs.push_back(s);
        loaderRatio.push_back(l / b);
        scanRatio.push_back(s / b);
    }

    const double count = static_cast<double>(chunks.size());
    const double scan = Median(scanRatio);
    std::printf("chunks: %zu\n", chunks.size());
    std::printf("listed-blocks-per-chunk: %.0f\n", listed / count);
    std::printf("rounds: %d (medians)\n", rounds);
    std::printf("bare-lz4-ms-per-chunk: %.3f\n", Median(bareMs) / count);
    std::printf("loader-ms-per-chunk: %.3f\n", Median(loaderMs) / count);
    std::printf("scan-ms-per-chunk: %.3f\n", Median(scanMs) / count);
    std::printf("loader-vs-bare-lz4: %.2fx (chunk and four neighbours read, scanned, sorted)\n", Median(loaderRatio));
    std::printf("scan-vs-bare-lz4: %.2fx (goal <= 1.00x)\n", scan);
    std::fprintf(stderr, "%zu\n", sink % 2);

    fs::remove_all(root);
    return scan <= 1.0 ? 0 : 3;
}
