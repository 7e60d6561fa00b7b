// Capture and injection of a million blocks on a generated world, against
// baselines measured in the same run on the same chunks. Prints ratios; the
// goals are capture <= 1.5x decoding the touched chunks and injection <= 2x
// decoding and encoding them.
//
//   capture: CaptureSchematic of a 100 x 100 x 100 box across chunk borders, on
//            a generated world (small records) and on a copy of the demo world,
//            against ReadChunkRecord + LocatePayloadTables of every chunk it touches.
//   inject:  InjectSchematic of that capture at the same place (backup, rewrite,
//            write-back), against ReadChunkRecord + EncodeChunkRecord of the same chunks.
//   large paste: a 30-block-high pattern over a whole world of 20 x 20 chunks
//            and over a quarter of it, each against decoding and encoding the
//            chunks it touches: the time a chunk stays the same however many
//            chunks one edit touches (goal: both ratios alike, the paste complete).
//
//   bin/schematic_bench [rounds]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "../world/bench_support.h"
#include "edit/chunk_backup.h"
#include "edit/schematic_capture.h"
#include "edit/schematic_injection.h"
#include "world/block_lookup.h"
#include "world/world_metadata.h"

namespace fs = std::filesystem;
using namespace voxmire;
using bench::CpuMs;
using bench::Median;
using bench::Ms;
using bench::sink;

namespace {

// Decoding and encoding every listed chunk, the baseline of an injection.
double DecodeEncodeMs(const fs::path& worldFolder, const std::map<int32_t, world::ChunkLocation>& chunks) {
    const world::Lz4Library lz4 = world::LoadLz4();
    return CpuMs([&] {
        world::ChunkReader reader;
        reader.worldFolder = worldFolder;
        reader.database = world::OpenChunkDatabase(worldFolder);
        for (const auto& [id, chunk] : chunks) {
            std::vector<uint8_t> payload;
            world::ReadChunkRecord(reader, lz4, id, payload, world::CapacityRule::StoredLength);
            sink += world::EncodeChunkRecord(lz4, payload).size();
        }
    });
}

// A pattern `width` blocks square and 30 high pasted with its first block at
// the first block of the world's first chunk; prints its time against the baseline.
bool LargePaste(int32_t width) {
    const auto generated = bench::GenerateBenchWorld("voxmire-large-paste-bench", 10, 7);
    if (!generated) return false;
    world::ChunkIdMap ids;
    world::StartPosition start;
    world::ReadWorldMetadata(generated->folder, ids, start);
    const world::RenderClassTable classes{};
    edit::Schematic pattern;
    pattern.size = {width, width, 30};
    pattern.grid.resize(static_cast<size_t>(width) * width * 30);
    for (size_t i = 0; i < pattern.grid.size(); ++i) pattern.grid[i] = static_cast<uint8_t>(1 + (i / 7) % 5);
    const float first = -152.0f;  // the corner of the first chunk
    const edit::BoxCentre centre{first + (width - 1) / 4.0f, 57.25f, first + (width - 1) / 4.0f};
    const auto touched = edit::ChunksUnderBox(ids, edit::MakeEditBox(centre, {width, 30, width}));
    const double baseline = DecodeEncodeMs(generated->folder, touched);
    const edit::WorldAccess access{
        ids, generated->folder, classes, platform::DefaultLz4LibraryName(), generated->folder.parent_path() / "backups",
        {}};
    size_t written = 0;
    const double paste =
        CpuMs([&] { written = edit::InjectSchematic(access, pattern, centre, "bench", {}).rewrite.stored.size(); });
    std::printf(
        "large paste %d x 30 x %d: %zu of %zu chunks written in %.1f ms (%.2f ms a chunk), "
        "decode + encode %.1f ms, ratio %.2fx\n",
        width, width, written, touched.size(), paste, paste / static_cast<double>(touched.size()), baseline,
        paste / baseline);
    fs::remove_all(generated->folder.parent_path());
    return written == touched.size();
}

// Capture and injection of a 100 x 100 x 100 box around `centre`, each against
// decoding (and encoding) the chunks it touches, in CPU time; true when the
// figures could be measured.
bool CaptureAndInject(const char* label, const fs::path& worldFolder, edit::BoxCentre centre, int rounds) {
    world::ChunkIdMap ids;
    world::StartPosition start;
    world::ReadWorldMetadata(worldFolder, ids, start);
    world::RenderClassTable classes{};
    classes[15] = world::kRenderRotatable;
    const world::Lz4Library lz4 = world::LoadLz4();
    const edit::BoxSize size{100, 100, 100};
    const auto touched = edit::ChunksUnderBox(ids, edit::MakeEditBox(centre, size));
    const edit::WorldAccess access{
        ids, worldFolder, classes, platform::DefaultLz4LibraryName(), worldFolder.parent_path() / "backups", {}};

    // Every touched chunk decoded from the store, as the baselines need it.
    const auto ForEachPayload = [&](const std::function<void(std::vector<uint8_t>&)>& use) {
        world::ChunkReader reader;
        reader.worldFolder = worldFolder;
        reader.database = world::OpenChunkDatabase(worldFolder);
        for (const auto& [id, chunk] : touched) {
            std::vector<uint8_t> payload;
            world::ReadChunkRecord(reader, lz4, id, payload, world::CapacityRule::StoredLength);
            use(payload);
        }
    };
    std::vector<int32_t> touchedIds;
    for (const auto& [id, chunk] : touched) touchedIds.push_back(id);
    std::vector<double> decode, capture, decodeEncode, inject, backup, readFile;
    edit::Schematic schematic;
    size_t written = 0;
    for (int round = 0; round < rounds; ++round) {
        decode.push_back(CpuMs([&] {
            ForEachPayload(
                [&](std::vector<uint8_t>& payload) { sink += world::LocatePayloadTables(payload).rotations.size(); });
        }));
        capture.push_back(CpuMs([&] {
            world::BlockLookup lookup(ids, worldFolder, classes, platform::DefaultLz4LibraryName(), {});
            schematic = edit::CaptureSchematic(lookup, ids, classes, centre, size, {});
        }));
        decodeEncode.push_back(CpuMs([&] {
            ForEachPayload(
                [&](std::vector<uint8_t>& payload) { sink += world::EncodeChunkRecord(lz4, payload).size(); });
        }));
        backup.push_back(CpuMs([&] {
            const world::EditTransaction transaction = world::EditTransaction::Begin(worldFolder, {});
            sink += edit::BackUpChunks(access.backupRoot, transaction, "bench", touchedIds).folder.string().size();
        }));
        const std::vector<uint8_t> file = edit::WriteSchematicFile(lz4, schematic);
        readFile.push_back(CpuMs([&] { sink += edit::ReadSchematicFile(lz4, file).schematic.grid.size(); }));
        inject.push_back(CpuMs(
            [&] { written = edit::InjectSchematic(access, schematic, centre, "bench", {}).rewrite.stored.size(); }));
    }
    std::printf("%s: chunks touched: %zu, blocks: %lld (CPU time, medians of %d)\n", label, touched.size(),
                static_cast<long long>(size.cells()), rounds);
    std::printf("  capture: %.1f ms, decode of the touched chunks: %.1f ms, ratio %.2fx (goal <= 1.5x)\n",
                Median(capture), Median(decode), Median(capture) / Median(decode));
    std::printf("  inject: %.1f ms, decode + encode of the touched chunks: %.1f ms, ratio %.2fx (goal <= 2x)\n",
                Median(inject), Median(decodeEncode), Median(inject) / Median(decodeEncode));
    std::printf("    of which the backup of the touched chunks: %.1f ms; without it %.2fx\n", Median(backup),
                (Median(inject) - Median(backup)) / Median(decodeEncode));
    std::printf("    reading the schematic's file first: %.1f ms more, ratio %.2fx\n", Median(readFile),
                (Median(inject) + Median(readFile)) / Median(decodeEncode));
    return written == touched.size();
}

// A copy of the demo world beside the program (made by the build), so that
// injecting into it leaves the original as it is; none when it is not there.
std::optional<fs::path> CopyOfDemoWorld(const fs::path& program) {
    const fs::path original = program.parent_path() / "demo-world" / "My Great World";
    if (!fs::exists(original)) return std::nullopt;
    const fs::path copy = fs::temp_directory_path() / "voxmire-schematic-bench-demo" / "My Great World";
    fs::remove_all(copy.parent_path());
    fs::create_directories(copy.parent_path());
    fs::copy(original, copy, fs::copy_options::recursive);
    return copy;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const auto generated = bench::GenerateBenchWorld("voxmire-schematic-bench", 4, 31);
    if (!generated) return 1;
    // First block at (-37, 35.5, -19.5): across chunk borders.
    bool measured =
        CaptureAndInject("generated world (small records)", generated->folder, {-12.25f, 60.25f, 5.25f}, rounds);
    fs::remove_all(generated->folder.parent_path());
    if (const auto demo = CopyOfDemoWorld(fs::absolute(argv[0]))) {
        world::ChunkIdMap ids;
        world::StartPosition start;
        world::ReadWorldMetadata(*demo, ids, start);
        const edit::BoxCentre centre{std::floor(start.x) + 0.25f, 60.25f, std::floor(start.z) + 0.25f};
        measured = CaptureAndInject("demo world", *demo, centre, rounds) && measured;
        fs::remove_all(demo->parent_path());
    } else {
        std::printf("demo world: not built beside the benchmark, skipped\n");
    }
    const bool quarter = LargePaste(320), whole = LargePaste(640);
    return sink == 0 || !measured || !quarter || !whole ? 1 : 0;
}
