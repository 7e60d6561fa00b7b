#include "tools/tool_commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "tools/custom_blocks_command.h"
#include "tools/sha256.h"
#include "tools/world_generator.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/world_metadata.h"

namespace voxmire::tools {

namespace fs = std::filesystem;
using namespace voxmire::world;

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  voxmire-tool worlds DIR\n"
    "  voxmire-tool info WORLD\n"
    "  voxmire-tool chunk WORLD ID [--lz4 LIBRARY]\n"
    "  voxmire-tool gen-world DIR [--seed N] [--radius R] [--name NAME] [--file-every K] [--replace]"
    " [--lz4 LIBRARY]\n"
    "  voxmire-tool custom-blocks DIR\n";

template <typename T>
std::optional<T> ParseNumber(const std::string& text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string Fixed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string OffsetText(bool present, size_t offset) { return present ? std::to_string(offset) : "none"; }

const char* SourceText(RecordSource source) {
    switch (source) {
        case RecordSource::Database: return "database";
        case RecordSource::ChunkFile: return "chunk-file";
        case RecordSource::None: break;
    }
    return "none";
}

// Options after the positional arguments: "--name value" pairs and bare flags.
struct Options {
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> flags;
    std::string bad;
};

Options ParseOptions(const std::vector<std::string>& args, size_t from, const std::vector<std::string>& valued,
                     const std::vector<std::string>& bare) {
    Options options;
    for (size_t i = from; i < args.size(); ++i) {
        if (std::find(bare.begin(), bare.end(), args[i]) != bare.end()) {
            options.flags.push_back(args[i]);
        } else if (std::find(valued.begin(), valued.end(), args[i]) != valued.end() && i + 1 < args.size()) {
            options.values.emplace_back(args[i], args[i + 1]);
            ++i;
        } else {
            options.bad = args[i];
            return options;
        }
    }
    return options;
}

std::optional<std::string> Value(const Options& options, const std::string& name) {
    std::optional<std::string> found;
    for (const auto& [key, value] : options.values)
        if (key == name) found = value;
    return found;
}

int Worlds(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << kUsage;
        return 2;
    }
    std::vector<std::string> worlds;
    ListWorlds(worlds, Utf8ToPath(args[1]));
    for (const std::string& name : worlds) out << "world: " << name << "\n";
    out << "worlds: " << worlds.size() << "\n";
    return 0;
}

int Info(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << kUsage;
        return 2;
    }
    const fs::path folder = Utf8ToPath(args[1]);
    const fs::path metadataFile = FindWorldMetadataFile(folder);
    ChunkIdMap chunkIds;
    StartPosition start{};
    const double worthLoading = ReadWorldMetadata(folder, chunkIds, start);
    out << "metadata-file: " << PathToUtf8(metadataFile) << "\n";
    std::error_code error;
    if (!fs::is_regular_file(metadataFile, error)) {
        out << "metadata: missing\n";
        return 1;
    }
    out << "chunk-ids: " << chunkIds.ids.size() << "\n";
    out << "worth-loading: " << (worthLoading > 0 ? 1 : 0) << "\n";
    std::ifstream in(metadataFile, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const WorldMetadataContent content = ParseWorldMetadata(bytes);
    if (!content.positionOffset) {
        out << "player-position: none\n";
        return 1;
    }
    out << "player-position-offset: " << *content.positionOffset << "\n";
    out << "player-position-cm: " << Fixed(content.position[0]) << " " << Fixed(content.position[1]) << " "
        << Fixed(content.position[2]) << "\n";
    out << "start-position: " << Fixed(start.x) << " " << Fixed(start.z) << " " << Fixed(start.height) << "\n";
    return 0;
}

int Chunk(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 3) {
        err << kUsage;
        return 2;
    }
    const std::optional<int32_t> chunkId = ParseNumber<int32_t>(args[2]);
    const Options options = ParseOptions(args, 3, {"--lz4"}, {});
    if (!chunkId || !options.bad.empty()) {
        err << kUsage;
        return 2;
    }
    const Lz4Library lz4 = LoadLz4(Value(options, "--lz4").value_or(platform::DefaultLz4LibraryName()));
    if (!lz4.loaded()) {
        err << "error: the LZ4 library could not be loaded: " << lz4.library.error() << "\n";
        return 1;
    }
    ChunkReader reader;
    reader.worldFolder = Utf8ToPath(args[1]);
    reader.database = OpenChunkDatabase(reader.worldFolder);
    std::vector<uint8_t> payload = MakeEmptyPayload();
    const ChunkReadResult read = ReadChunkRecord(reader, lz4, *chunkId, payload, CapacityRule::StoredLength);

    out << "chunk-id: " << *chunkId << "\n";
    out << "database: " << (reader.database.open() ? "open" : "none") << "\n";
    out << "source: " << SourceText(read.source) << "\n";
    if (!read.read()) return 1;
    out << "record-length: " << reader.compressed.size() << "\n";
    out << "stored-payload-length: " << *read.storedLength << "\n";
    out << "decoded: " << read.decoded << "\n";
    out << "payload-length: " << payload.size() << "\n";
    const PayloadTables tables = LocatePayloadTables(payload);
    out << "tables: " << (tables.hasRotationTable ? "yes" : "no") << "\n";
    out << "rotation-table-offset: " << OffsetText(tables.hasRotationTable, tables.rotationCountOffset) << "\n";
    out << "rotation-count: " << tables.rotations.size() << "\n";
    out << "height-range-offset: " << OffsetText(tables.hasHeightRange, tables.heightRangeOffset) << "\n";
    if (tables.hasHeightRange) {
        out << "lowest: " << tables.lowest << "\n";
        out << "highest: " << tables.highest << "\n";
    }
    out << "custom-table-offset: " << OffsetText(tables.hasCustomBlockTable, tables.customBlockCountOffset) << "\n";
    out << "custom-count: " << tables.customBlocks.size() << "\n";
    for (const RotationEntry& entry : tables.rotations)
        out << "rotation: " << entry.x << "," << entry.y << "," << entry.z << " " << entry.rotation << "\n";
    for (const CustomBlockEntry& entry : tables.customBlocks)
        out << "custom-block: " << entry.x << "," << entry.y << "," << entry.z << " " << entry.customBlockId << "\n";
    const size_t end = std::min(payload.size(), kBlockTypeArrayEnd);
    out << "block-types-sha256: "
        << Sha256Hex(std::span<const uint8_t>(payload).subspan(kBlockTypeArrayOffset, end - kBlockTypeArrayOffset))
        << "\n";
    return 0;
}

int GenWorld(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 2) {
        err << kUsage;
        return 2;
    }
    const Options options =
        ParseOptions(args, 2, {"--seed", "--radius", "--name", "--file-every", "--lz4"}, {"--replace"});
    WorldGenOptions gen;
    gen.saveDir = Utf8ToPath(args[1]);
    const auto seed = ParseNumber<uint32_t>(Value(options, "--seed").value_or("1"));
    const auto radius = ParseNumber<int>(Value(options, "--radius").value_or("6"));
    const auto fileEvery = ParseNumber<int>(Value(options, "--file-every").value_or("7"));
    if (!options.bad.empty() || !seed || !radius || !fileEvery || *fileEvery < 0) {
        err << kUsage;
        return 2;
    }
    gen.seed = *seed;
    gen.radius = *radius;
    gen.fileOnlyEvery = *fileEvery;
    gen.name = Value(options, "--name").value_or(gen.name);
    gen.replace = !options.flags.empty();
    gen.lz4Library = Value(options, "--lz4").value_or("");
    std::string error;
    const std::optional<GeneratedWorld> world = GenerateWorld(gen, error);
    if (!world) {
        err << "error: " << error << "\n";
        return 1;
    }
    out << "world-folder: " << PathToUtf8(world->folder) << "\n";
    out << "metadata-file: " << PathToUtf8(world->metadataFile) << "\n";
    out << "chunks: " << world->chunkCount << "\n";
    out << "database-chunks: " << world->databaseChunks << "\n";
    out << "file-chunks: " << world->fileChunks << "\n";
    return 0;
}

}  // namespace

int RunTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kUsage;
        return 2;
    }
    if (args[0] == "worlds") return Worlds(args, out, err);
    if (args[0] == "info") return Info(args, out, err);
    if (args[0] == "chunk") return Chunk(args, out, err);
    if (args[0] == "gen-world") return GenWorld(args, out, err);
    if (args[0] == "custom-blocks") return CustomBlocksCommand(args, out, err);
    err << kUsage;
    return 2;
}

}  // namespace voxmire::tools
