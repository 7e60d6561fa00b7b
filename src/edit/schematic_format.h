#pragma once
// Schematic files (".cySch"): a 16-byte header (SizeX, SizeZ, SizeH as int32,
// then the magic), one raw LZ4 block holding the payload, and the payload
// length as int32 at the end. The payload is the block grid (x fastest, then
// z, then height), then the custom-block table (int16 x, z, h + int32 id) and
// the torch table (int16 x, z, h + int8 rotation), each behind an int32 count.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "world/chunk_store.h"

namespace voxmire::edit {

inline constexpr uint32_t kSchematicMagic = 0x13371337;
inline constexpr size_t kSchematicHeaderSize = 16;
inline constexpr size_t kSchematicTrailerSize = 4;
inline constexpr size_t kCustomEntrySize = 10;
inline constexpr size_t kTorchEntrySize = 7;
// Table positions are int16, so no size may reach 32768.
inline constexpr int32_t kMaxSchematicSize = 32767;
// More cells than this are refused as absurd (the grid alone would pass 2 GB).
inline constexpr int64_t kMaxSchematicCells = int64_t{1} << 31;
// The largest file a reader opens: the LZ4 block's length must fit an int32.
inline constexpr uint64_t kLargestSchematicFile = kSchematicHeaderSize + uint64_t{INT32_MAX} + kSchematicTrailerSize;

struct SchematicSize {
    int32_t x = 0;
    int32_t z = 0;
    int32_t height = 0;
    // Cells of the grid; saturates instead of overflowing for sizes no file may have.
    int64_t cells() const {
        if (x <= 0 || z <= 0 || height <= 0) return 0;
        const int64_t area = int64_t{x} * z;
        return area > std::numeric_limits<int64_t>::max() / height ? std::numeric_limits<int64_t>::max()
                                                                   : area * height;
    }
    bool operator==(const SchematicSize&) const = default;
};

// A grid cell that carries an extra value: a custom block id, or a rotation.
struct SchematicExtra {
    int32_t x = 0, z = 0, height = 0;
    int32_t value = 0;
    bool operator==(const SchematicExtra&) const = default;
};

struct Schematic {
    SchematicSize size;
    std::vector<uint8_t> grid;  // size.cells() bytes
    std::vector<SchematicExtra> customBlocks;
    std::vector<SchematicExtra> torches;  // rotations, kept as signed bytes

    size_t Index(int32_t x, int32_t z, int32_t height) const {
        return static_cast<size_t>(x + int64_t{z} * size.x + int64_t{height} * size.x * size.z);
    }
    bool operator==(const Schematic&) const = default;
};

// Extra values by grid index; entries outside the grid are left out.
using ExtraByCell = std::unordered_map<int64_t, int32_t>;
ExtraByCell IndexExtras(const Schematic& schematic, const std::vector<SchematicExtra>& extras);

// NotASchematic: the file is shorter than the header or does not carry the magic.
enum class SchematicError { None, CannotOpen, NotASchematic, OutOfMemory, NoLibrary, Unpack };

struct SchematicMessage {
    const char* title;
    const char* text;
};
SchematicMessage MessageFor(SchematicError error);

// The sizes stored in the header; none when the file is shorter than 12 bytes.
std::optional<SchematicSize> ReadSchematicHeader(std::span<const uint8_t> file);

std::vector<uint8_t> EncodeSchematicPayload(const Schematic& schematic);

struct SchematicRead {
    Schematic schematic;
    SchematicError error = SchematicError::None;
    bool ok() const { return error == SchematicError::None; }
};

// Parses an unpacked payload for the header's sizes. Sizes below 1, negative
// counts and payloads shorter than their grid and tables are refused. The
// payload becomes the schematic's grid in place.
SchematicRead DecodeSchematicPayload(std::vector<uint8_t>&& payload, SchematicSize size);

// A whole file. Empty when the sizes cannot be stored or LZ4 fails.
std::vector<uint8_t> WriteSchematicFile(const world::Lz4Library& lz4, const Schematic& schematic);
// The same, with the schematic's grid taken over as the start of the payload:
// a large capture then holds its grid and the file, not the grid twice.
std::vector<uint8_t> WriteSchematicFile(const world::Lz4Library& lz4, Schematic&& schematic);

// Reads a whole file (".gz" files are read the same way: no gzip decoding).
SchematicRead ReadSchematicFile(const world::Lz4Library& lz4, std::span<const uint8_t> file);

}  // namespace voxmire::edit
