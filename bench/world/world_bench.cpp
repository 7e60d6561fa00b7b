// Chunk decoding on a generated world, against baselines measured in the same
// run. Prints ratios; the goal for the decode is at most 1.3x a bare LZ4 decode.
//
//   decode:    ReadChunkRecord (database row + LZ4) + LocatePayloadTables,
//              against LZ4_decompress_safe (linked directly) of the same
//              records already in memory.
//   sources:   database reads against chunk-file reads of the same records.
//   neighbour: a fixed-capacity read of the block-type array against a full read.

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
#include "world/world_metadata.h"

namespace fs = std::filesystem;
using namespace voxmire::world;
using voxmire::bench::Median;
using voxmire::bench::Ms;
using voxmire::bench::sink;

namespace {}  // namespace

int main(int argc, char** argv) {
    const int radius = argc > 1 ? std::atoi(argv[1]) : 4;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const auto world = voxmire::bench::GenerateBenchWorld("voxmire-world-bench", radius, 77);
    if (!world) return 1;
    const fs::path root = world->folder.parent_path();
    const Lz4Library lz4 = LoadLz4();
    if (!lz4.loaded()) {
        std::fprintf(stderr, "cannot load LZ4: %s\n", lz4.library.error().c_str());
        return 1;
    }

    // The same records again as chunk files, in a folder without a database.
    const fs::path filesOnly = root / "files only";
    fs::create_directories(filesOnly);
    std::vector<std::vector<uint8_t>> records;
    {
        ChunkReader reader;
        reader.worldFolder = world->folder;
        reader.database = OpenChunkDatabase(world->folder);
        std::vector<uint8_t> payload;
        for (int32_t id = 0; id < world->chunkCount; ++id) {
            ReadChunkRecord(reader, lz4, id, payload, CapacityRule::StoredLength);
            records.push_back(reader.compressed);
            StoreChunkRecord(ChunkDatabase{}, filesOnly, id, reader.compressed);
        }
    }

    // Readers live as long as a loader thread's: one connection, one buffer each.
    auto makeReader = [](const fs::path& folder) {
        ChunkReader reader;
        reader.worldFolder = folder;
        reader.database = OpenChunkDatabase(folder);
        return reader;
    };
    ChunkReader databaseReader = makeReader(world->folder);
    ChunkReader fileReader = makeReader(filesOnly);
    std::vector<uint8_t> bare(2'000'000), payload(kPayloadWithoutTables), neighbour(819'210);

    auto bareDecode = [&] {
        for (const std::vector<uint8_t>& record : records) {
            const int stored = *StoredPayloadLength(record);
            if (bare.size() < static_cast<size_t>(stored)) bare.resize(static_cast<size_t>(stored));
            sink += static_cast<size_t>(LZ4_decompress_safe(reinterpret_cast<const char*>(record.data()),
                                                            reinterpret_cast<char*>(bare.data()),
                                                            static_cast<int>(record.size() - 4), stored));
        }
    };
    auto readAll = [&](ChunkReader& reader, std::vector<uint8_t>& buffer, CapacityRule rule, bool locate) {
        for (int32_t id = 0; id < world->chunkCount; ++id) {
            sink += static_cast<size_t>(ReadChunkRecord(reader, lz4, id, buffer, rule).decoded);
            if (locate) sink += LocatePayloadTables(buffer).customBlocks.size();
        }
    };

    // Baseline and measured work alternate within each round, so that load
    // from other processes falls on both; the ratios are medians over rounds.
    std::vector<double> bareMs, decodeMs, databaseMs, fileMs, neighbourMs;
    std::vector<double> decodeRatio, sourceRatio, neighbourRatio;
    for (int round = 0; round <= rounds; ++round) {
        const double b = Ms(bareDecode);
        const double d = Ms([&] { readAll(databaseReader, payload, CapacityRule::StoredLength, true); });
        const double db = Ms([&] { readAll(databaseReader, payload, CapacityRule::StoredLength, false); });
        const double f = Ms([&] { readAll(fileReader, payload, CapacityRule::StoredLength, false); });
        const double n = Ms([&] { readAll(databaseReader, neighbour, CapacityRule::FixedCapacity, false); });
        if (round == 0) continue;  // warm-up
        bareMs.push_back(b);
        decodeMs.push_back(d);
        databaseMs.push_back(db);
        fileMs.push_back(f);
        neighbourMs.push_back(n);
        decodeRatio.push_back(d / b);
        sourceRatio.push_back(db / f);
        neighbourRatio.push_back(n / db);
    }

    size_t compressed = 0;
    for (const auto& record : records) compressed += record.size();
    const double chunks = world->chunkCount;
    const double ratio = Median(decodeRatio);
    std::printf("chunks: %d\n", world->chunkCount);
    std::printf("mean-record-bytes: %.0f\n", compressed / chunks);
    std::printf("rounds: %d (medians)\n", rounds);
    std::printf("bare-lz4-ms-per-chunk: %.3f\n", Median(bareMs) / chunks);
    std::printf("decode-ms-per-chunk: %.3f\n", Median(decodeMs) / chunks);
    std::printf("decode-vs-bare-lz4: %.2fx (goal <= 1.30x)\n", ratio);
    std::printf("database-read-ms-per-chunk: %.3f\n", Median(databaseMs) / chunks);
    std::printf("chunk-file-read-ms-per-chunk: %.3f\n", Median(fileMs) / chunks);
    std::printf("database-vs-chunk-file: %.2fx\n", Median(sourceRatio));
    std::printf("neighbour-read-ms-per-chunk: %.3f\n", Median(neighbourMs) / chunks);
    std::printf("neighbour-vs-full-read: %.2fx\n", Median(neighbourRatio));
    std::fprintf(stderr, "%zu\n", sink % 2);

    fs::remove_all(root);
    return ratio <= 1.3 ? 0 : 3;
}
