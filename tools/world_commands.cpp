// worlds, info and chunk: what a save folder, a world and a chunk hold.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

#include "tools/commands.h"
#include "tools/sha256.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/world_metadata.h"

namespace voxmire::tools {

namespace fs = std::filesystem;
using namespace voxmire::world;

namespace {

// Formats with exactly three decimals, so 1234.5 becomes "1234.500". snprintf stops at the
// buffer's size, so an extremely large value is cut to 63 characters instead of overrunning text.
std::string Fixed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// The offset is looked at only when present is true. An absent table prints as "none", which keeps
// it apart from a real offset of 0.
std::string OffsetText(bool present, size_t offset) { return present ? std::to_string(offset) : "none"; }

// The switch has no default. None, and a value outside the listed ones, leaves it and reaches the
// final return.
const char* SourceText(RecordSource source) {
    switch (source) {
        case RecordSource::Database: return "database";
        case RecordSource::ChunkFile: return "chunk-file";
        case RecordSource::Unreadable: return "unreadable";
        case RecordSource::None: break;
    }
    return "none";
}

}  // namespace

// Lists the worlds in a save folder, one line each, then their count. A folder without worlds
// prints a count of 0 and still counts as success; only a path that is not a directory fails.
int RunWorlds(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string&) {
    const fs::path folder = Utf8ToPath(arguments.positionals[0]);
    // The error_code overload reports trouble without throwing, so a path that cannot be queried
    // ends in the same "no such folder" message.
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        err << "error: no such folder: " << arguments.positionals[0] << "\n";
        return 1;
    }
    std::vector<std::string> worlds;
    ListWorlds(worlds, folder);
    for (const std::string& name : worlds) out << "world: " << name << "\n";
    out << "worlds: " << worlds.size() << "\n";
    return 0;
}

// Reads the metadata twice: ReadWorldMetadata supplies the chunk ids and the start position, and
// ParseWorldMetadata, run over the raw bytes, supplies the stored position and its offset. Lines
// already printed stand when a later step returns 1, so a caller has to check the exit code as
// well as the output.
int RunInfo(const CommandArguments& arguments, std::ostream& out, std::ostream&, std::string&) {
    const fs::path folder = Utf8ToPath(arguments.positionals[0]);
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
    // The number is reduced to a flag: anything above zero prints 1, the rest 0.
    out << "worth-loading: " << (worthLoading > 0 ? 1 : 0) << "\n";
    std::ifstream in(metadataFile, std::ios::binary);
    // The extra parentheses around the first iterator are needed. Without them the line would
    // declare a function named bytes.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const WorldMetadataContent content = ParseWorldMetadata(bytes);
    // positionOffset is empty when no position was found, so this test has to come before it is
    // dereferenced.
    if (!content.positionOffset) {
        out << "player-position: none\n";
        return 1;
    }
    out << "player-position-offset: " << *content.positionOffset << "\n";
    // Every position in the order the commands take them: x, height, z (the game's X, Z, Y).
    out << "player-position-cm: " << Fixed(content.position[0]) << " " << Fixed(content.position[2]) << " "
        << Fixed(content.position[1]) << "\n";
    out << "start-position: " << Fixed(start.x) << " " << Fixed(start.height) << " " << Fixed(start.z) << "\n";
    return 0;
}

// Reads one chunk record, decodes it and prints where it came from, its lengths and its tables.
// Exit code 2 goes with a text in usageError; the other failures return 1.
int RunChunk(const CommandArguments& arguments, std::ostream& out, std::ostream& err, std::string& usageError) {
    // The limits are those of int32_t, so the later cast of the id loses nothing.
    const std::optional<int64_t> chunkId =
        WholeNumber("ID", arguments.positionals[1], INT32_MIN, INT32_MAX, usageError);
    if (!chunkId) return 2;
    const Lz4Library lz4 = LoadLz4(arguments.Value("--lz4").value_or(platform::DefaultLz4LibraryName()));
    if (!lz4.loaded()) {
        err << "error: the LZ4 library could not be loaded: " << lz4.library.error() << "\n";
        return 1;
    }
    // The reader outlives the call because it keeps the compressed record, whose size is printed
    // below.
    ChunkReader reader;
    reader.worldFolder = Utf8ToPath(arguments.positionals[0]);
    reader.database = OpenChunkDatabase(reader.worldFolder);
    std::vector<uint8_t> payload = MakeEmptyPayload();
    const ChunkReadResult read =
        ReadChunkRecord(reader, lz4, static_cast<int32_t>(*chunkId), payload, CapacityRule::StoredLength);

    out << "chunk-id: " << *chunkId << "\n";
    out << "database: " << (reader.database.open() ? "open" : "none") << "\n";
    out << "source: " << SourceText(read.source) << "\n";
    if (read.unreadable()) out << "problem: " << read.problem << "\n";
    // An unreadable record and an absent one both end here with 1, after the source line has told
    // them apart. Past this point storedLength is dereferenced and payload holds the decoded
    // chunk.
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
    // The two heights are printed only when the range was located; otherwise the offset line above
    // says "none".
    if (tables.hasHeightRange) {
        out << "lowest: " << tables.lowest << "\n";
        out << "highest: " << tables.highest << "\n";
    }
    out << "custom-table-offset: " << OffsetText(tables.hasCustomBlockTable, tables.customBlockCountOffset) << "\n";
    out << "custom-count: " << tables.customBlocks.size() << "\n";
    // A table entry's place in the chunk as every command names places: x, height, z (the payload's x, z, y).
    for (const RotationEntry& entry : tables.rotations)
        out << "rotation: " << entry.x << "," << entry.z << "," << entry.y << " " << entry.rotation << "\n";
    for (const CustomBlockEntry& entry : tables.customBlocks)
        out << "custom-block: " << entry.x << "," << entry.z << "," << entry.y << " " << entry.customBlockId << "\n";
    // A payload that stops inside the block type array is hashed up to its last byte, so the span
    // does not reach past the end.
    const size_t end = std::min(payload.size(), kBlockTypeArrayEnd);
    out << "block-types-sha256: "
        << Sha256Hex(std::span<const uint8_t>(payload).subspan(kBlockTypeArrayOffset, end - kBlockTypeArrayOffset))
        << "\n";
    return 0;
}

}  // namespace voxmire::tools
