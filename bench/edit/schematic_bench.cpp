// Capture and injection of a million blocks on a generated world, against
// baselines measured in the same run on the same chunks. Prints ratios; the
// goals are capture <= 1.5x decoding the touched chunks and injection <= 2x
// decoding and encoding them.
//
//   capture: CaptureSchematic of a 100 x 100 x 100 box across chunk borders,
//            against ReadChunkRecord + LocatePayloadTables of every chunk it touches.
//   inject:  InjectSchematic of that capture at the same place (backup, rewrite,
//            write-back), against ReadChunkRecord + EncodeChunkRecord of the same chunks.
//
//   bin/schematic_bench [rounds]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include "../world/bench_support.h"
#include "edit/chunk_backup.h"
#include "edit/schematic_capture.h"
#include "edit/schematic_injection.h"
#include "world/block_lookup.h"
#include "world/world_metadata.h"

namespace fs = std::filesystem;
using namespace voxmire;
using bench::Median;
using bench::Ms;
using bench::sink;

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const auto generated = bench::GenerateBenchWorld("voxmire-schematic-bench", 4, 31);
    if (!generated) return 1;
    world::ChunkIdMap ids;
    world::StartPosition start;
    world::ReadWorldMetadata(generated->folder, ids, start);
    world::RenderClassTable classes{};
    classes[15] = world::kRenderRotatable;
    const world::Lz4Library lz4 = world::LoadLz4();
    const edit::BoxCentre centre{-12.25f, 60.25f, 5.25f};  // first block at (-37, 35.5, -19.5): across chunk borders
    const edit::BoxSize size{100, 100, 100};
    const auto touched = edit::ChunksUnderBox(ids, edit::MakeEditBox(centre, size));
    const edit::WorldAccess access{ids, generated->folder, classes, platform::DefaultLz4LibraryName(),
                                   generated->folder.parent_path() / "backups"};

    // Every touched chunk decoded from the store, as the baselines need it.
    const auto ForEachPayload = [&](const std::function<void(std::vector<uint8_t>&)>& use) {
        world::ChunkReader reader;
        reader.worldFolder = generated->folder;
        reader.database = world::OpenChunkDatabase(generated->folder);
        for (const auto& [id, chunk] : touched) {
            std::vector<uint8_t> payload;
            world::ReadChunkRecord(reader, lz4, id, payload, world::CapacityRule::StoredLength);
            use(payload);
        }
    };
    std::vector<int32_t> touchedIds;
    for (const auto& [id, chunk] : touched) touchedIds.push_back(id);
    std::vector<double> decode, capture, decodeEncode, inject, backup;
    edit::Schematic schematic;
    for (int round = 0; round < rounds; ++round) {
        decode.push_back(Ms([&] {
            ForEachPayload(
                [&](std::vector<uint8_t>& payload) { sink += world::LocatePayloadTables(payload).rotations.size(); });
        }));
        capture.push_back(Ms([&] {
            world::BlockLookup lookup(ids, generated->folder, classes, platform::DefaultLz4LibraryName(), {});
            schematic = edit::CaptureSchematic(lookup, ids, classes, centre, size, {});
        }));
        decodeEncode.push_back(Ms([&] {
            ForEachPayload(
                [&](std::vector<uint8_t>& payload) { sink += world::EncodeChunkRecord(lz4, payload).size(); });
        }));
        backup.push_back(Ms([&] {
            const world::EditTransaction transaction = world::EditTransaction::Begin(generated->folder, {});
            sink += edit::BackUpChunks(access.backupRoot, transaction, "bench", touchedIds).folder.string().size();
        }));
        inject.push_back(
            Ms([&] { sink += edit::InjectSchematic(access, schematic, centre, "bench", {}).rewrite.stored.size(); }));
    }
    std::printf("chunks touched: %zu, blocks: %lld\n", touched.size(), static_cast<long long>(size.cells()));
    std::printf("capture: %.1f ms, decode of the touched chunks: %.1f ms, ratio %.2fx (goal <= 1.5x)\n",
                Median(capture), Median(decode), Median(capture) / Median(decode));
    std::printf("inject: %.1f ms, decode + encode of the touched chunks: %.1f ms, ratio %.2fx (goal <= 2x)\n",
                Median(inject), Median(decodeEncode), Median(inject) / Median(decodeEncode));
    std::printf("  of which the backup of the touched chunks: %.1f ms; without it %.2fx\n", Median(backup),
                (Median(inject) - Median(backup)) / Median(decodeEncode));
    fs::remove_all(generated->folder.parent_path());
    return sink == 0 ? 1 : 0;
}
