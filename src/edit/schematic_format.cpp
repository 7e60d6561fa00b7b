/*
 * Packs a schematic into the bytes of a file and parses such bytes back. Writing lays out the grid
 * and both tables as one payload, compresses it and frames it with header and trailer; reading
 * checks the frame, unpacks the block and hands the payload to DecodeSchematicPayload. ReadTable
 * and WriteTable move a byte offset owned by their caller from one table to the next, so custom
 * blocks must come before torches on both sides. Failure is an empty vector when writing and a
 * SchematicError when reading.
 */
#include "edit/schematic_format.h"

#include <memory>

#include "world/byte_io.h"

namespace voxmire::edit {

namespace {

using world::FitsIn;
using world::ReadLittleEndian;
using world::WriteLittleEndian;

// LZ4 turns one input byte into at most 255 output bytes, plus a short tail.
int64_t LargestUnpackedLength(size_t blockLength) { return static_cast<int64_t>(blockLength) * 255 + 16; }

SchematicRead Failed(SchematicError error) {
    SchematicRead read;
    read.error = error;
    return read;
}

// The count is held against the bytes left before reserve, so one the payload cannot back is
// refused without an allocation. The product is taken in 64 bits because count times 10 can pass
// the int32 range. Three torch entries need 21 bytes behind the 4 of the count.
bool ReadTable(std::span<const uint8_t> payload, size_t& at, size_t entrySize, bool torch,
               std::vector<SchematicExtra>& entries) {
    if (!FitsIn(static_cast<int64_t>(at), 4, payload.size())) return false;
    const int32_t count = ReadLittleEndian<int32_t>(payload, at);
    at += 4;
    if (count < 0 ||
        !FitsIn(static_cast<int64_t>(at), int64_t{count} * static_cast<int64_t>(entrySize), payload.size()))
        return false;
    entries.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i, at += entrySize) {
        SchematicExtra e;
        e.x = ReadLittleEndian<int16_t>(payload, at);
        e.z = ReadLittleEndian<int16_t>(payload, at + 2);
        e.height = ReadLittleEndian<int16_t>(payload, at + 4);
        // The rotation byte is read as signed: 0xFF becomes -1, and the cast in WriteTable turns
        // it into 0xFF again.
        e.value = torch ? static_cast<int8_t>(payload[at + 6]) : ReadLittleEndian<int32_t>(payload, at + 6);
        entries.push_back(e);
    }
    return true;
}

void WriteTable(std::vector<uint8_t>& payload, size_t& at, const std::vector<SchematicExtra>& entries, bool torch) {
    WriteLittleEndian<int32_t>(payload, at, static_cast<int32_t>(entries.size()));
    at += 4;
    for (const SchematicExtra& e : entries) {
        WriteLittleEndian<int16_t>(payload, at, static_cast<int16_t>(e.x));
        WriteLittleEndian<int16_t>(payload, at + 2, static_cast<int16_t>(e.z));
        WriteLittleEndian<int16_t>(payload, at + 4, static_cast<int16_t>(e.height));
        if (torch) payload[at + 6] = static_cast<uint8_t>(e.value);
        else WriteLittleEndian<int32_t>(payload, at + 6, e.value);
        at += torch ? kTorchEntrySize : kCustomEntrySize;
    }
}

bool SizeFits(const SchematicSize& size) {
    return size.x >= 1 && size.z >= 1 && size.height >= 1 && size.cells() <= kMaxSchematicCells;
}

// Sizes up to 32767 let WriteTable narrow a position inside the grid to int16 without loss. The
// grid's length must match too, because readers find the tables by the cell count.
bool Writable(const Schematic& schematic) {
    const SchematicSize& s = schematic.size;
    return SizeFits(s) && s.x <= kMaxSchematicSize && s.z <= kMaxSchematicSize && s.height <= kMaxSchematicSize &&
           schematic.grid.size() == static_cast<size_t>(s.cells());
}

// The 8 bytes are the two int32 counts, present even for empty tables: two custom blocks and one
// torch take 8 + 20 + 7 = 35 bytes.
size_t TablesLength(const Schematic& schematic) {
    return 8 + kCustomEntrySize * schematic.customBlocks.size() + kTorchEntrySize * schematic.torches.size();
}

// Header, the payload as one LZ4 block, trailer. The block is compressed into
// memory that is not filled first, so only the pages it takes are used (its
// bound is about the payload's size), and the payload is released before the
// file is put together.
std::vector<uint8_t> CompressSchematic(const world::Lz4Library& lz4, const SchematicSize& s,
                                       std::vector<uint8_t> payload) {
    // The length must fit LZ4's int parameters, but passing here is not enough: a 32767 x 32767 x
    // 2 grid has 2147352578 cells, below INT32_MAX yet above LZ4's input limit of 2113929216, so
    // its bound is 0 and the result is empty.
    if (payload.size() > static_cast<size_t>(INT32_MAX)) return {};
    const int bound = world::Lz4CompressBound(lz4, static_cast<int>(payload.size()));
    if (bound <= 0) return {};
    const std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(bound)]);
    const int compressed = world::CallLz4(lz4, "LZ4_compress_default", payload.data(), block.get(),
                                          static_cast<int>(payload.size()), bound);
    if (compressed <= 0) return {};
    // Taken before the payload is emptied, after which its size would be 0; the reader sizes its
    // buffer by this number.
    const auto payloadLength = static_cast<int32_t>(payload.size());
    payload = {};
    std::vector<uint8_t> file(kSchematicHeaderSize + static_cast<size_t>(compressed) + kSchematicTrailerSize);
    WriteLittleEndian<int32_t>(file, 0, s.x);
    WriteLittleEndian<int32_t>(file, 4, s.z);
    WriteLittleEndian<int32_t>(file, 8, s.height);
    WriteLittleEndian<uint32_t>(file, 12, kSchematicMagic);
    std::copy(block.get(), block.get() + compressed, file.begin() + kSchematicHeaderSize);
    WriteLittleEndian<int32_t>(file, file.size() - kSchematicTrailerSize, payloadLength);
    return file;
}

}  // namespace

// Entries outside the grid have to be dropped because their index can name another cell: in a grid
// 4 wide, x 4 at z 0 gives index 4, the same as x 0 at z 1. When two entries name one cell, the
// later one wins.
ExtraByCell IndexExtras(const Schematic& schematic, const std::vector<SchematicExtra>& extras) {
    ExtraByCell byCell;
    const SchematicSize& s = schematic.size;
    for (const SchematicExtra& e : extras)
        if (e.x >= 0 && e.x < s.x && e.z >= 0 && e.z < s.z && e.height >= 0 && e.height < s.height)
            byCell[static_cast<int64_t>(schematic.Index(e.x, e.z, e.height))] = e.value;
    return byCell;
}

SchematicMessage MessageFor(SchematicError error) {
    switch (error) {
        case SchematicError::CannotOpen: return {"Error", "The selected file could not be read, sorry."};
        case SchematicError::NotASchematic: return {"Error", "The selected file is not a schematic (.cySch) file."};
        case SchematicError::OutOfMemory:
            return {"Error",
                    "There is not enough memory available to ofen this schematic. Try unloading some chunks and "
                    "closing applications to make some space."};
        case SchematicError::NoLibrary:
            return {"Error",
                    "Lz4.dll not found, or not accessible. This file should have been shipped with the tool, try to "
                    "re-download."};
        case SchematicError::Unpack:
            return {"", "Failed to unpack schematic file. Sorry, but this file is not useable."};
        case SchematicError::None: break;
    }
    return {"", ""};
}

std::optional<SchematicSize> ReadSchematicHeader(std::span<const uint8_t> file) {
    if (file.size() < 12) return std::nullopt;
    return SchematicSize{ReadLittleEndian<int32_t>(file, 0), ReadLittleEndian<int32_t>(file, 4),
                         ReadLittleEndian<int32_t>(file, 8)};
}

std::vector<uint8_t> EncodeSchematicPayload(const Schematic& schematic) {
    std::vector<uint8_t> payload(schematic.grid.size() + TablesLength(schematic));
    std::copy(schematic.grid.begin(), schematic.grid.end(), payload.begin());
    size_t at = schematic.grid.size();
    WriteTable(payload, at, schematic.customBlocks, false);
    WriteTable(payload, at, schematic.torches, true);
    return payload;
}

SchematicRead DecodeSchematicPayload(std::vector<uint8_t>&& payload, SchematicSize size) {
    if (!SizeFits(size)) return Failed(SchematicError::Unpack);
    const auto cells = static_cast<size_t>(size.cells());
    if (payload.size() < cells) return Failed(SchematicError::Unpack);
    SchematicRead read;
    read.schematic.size = size;
    // In a 2 x 2 x 2 schematic the custom count sits at byte 8, and with both tables empty the
    // payload is 16 bytes. Bytes behind the torch table are accepted and cut off with the tables.
    size_t at = cells;
    if (!ReadTable(payload, at, kCustomEntrySize, false, read.schematic.customBlocks) ||
        !ReadTable(payload, at, kTorchEntrySize, true, read.schematic.torches))
        return Failed(SchematicError::Unpack);
    // The grid is the payload's start: the tables behind it are cut off, nothing is copied.
    payload.resize(cells);
    read.schematic.grid = std::move(payload);
    return read;
}

std::vector<uint8_t> WriteSchematicFile(const world::Lz4Library& lz4, const Schematic& schematic) {
    if (!Writable(schematic)) return {};
    return CompressSchematic(lz4, schematic.size, EncodeSchematicPayload(schematic));
}

// A refused schematic is left as it was; past the check its grid is moved away and its tables are
// emptied, so the caller should not use them afterwards. The grid grows in place while its spare
// capacity covers the tables, for which CaptureSchematic reserves 64 KiB.
std::vector<uint8_t> WriteSchematicFile(const world::Lz4Library& lz4, Schematic&& schematic) {
    if (!Writable(schematic)) return {};
    std::vector<uint8_t> payload = std::move(schematic.grid);
    size_t at = payload.size();
    payload.resize(at + TablesLength(schematic));
    WriteTable(payload, at, schematic.customBlocks, false);
    WriteTable(payload, at, schematic.torches, true);
    schematic.customBlocks = {};
    schematic.torches = {};
    return CompressSchematic(lz4, schematic.size, std::move(payload));
}

// The order of the checks decides which error is reported: 15 bytes are not a schematic, while 16
// bytes with the magic are a damaged one (Unpack). Too many cells give OutOfMemory before any
// allocation is tried.
SchematicRead ReadSchematicFile(const world::Lz4Library& lz4, std::span<const uint8_t> file) {
    if (file.size() < kSchematicHeaderSize || ReadLittleEndian<uint32_t>(file, 12) != kSchematicMagic)
        return Failed(SchematicError::NotASchematic);
    if (file.size() < kSchematicHeaderSize + kSchematicTrailerSize) return Failed(SchematicError::Unpack);
    if (!lz4.loaded()) return Failed(SchematicError::NoLibrary);
    const SchematicSize size = *ReadSchematicHeader(file);
    if (size.x < 1 || size.z < 1 || size.height < 1) return Failed(SchematicError::Unpack);
    if (size.cells() > kMaxSchematicCells) return Failed(SchematicError::OutOfMemory);

    const std::span<const uint8_t> block =
        file.subspan(kSchematicHeaderSize, file.size() - kSchematicHeaderSize - kSchematicTrailerSize);
    const int32_t unpackedLength = ReadLittleEndian<int32_t>(file, file.size() - kSchematicTrailerSize);
    // The trailer's length sets the size of the allocation, so it is first held against what the
    // block can yield: 100 compressed bytes allow at most 25516.
    if (unpackedLength <= 0 || unpackedLength > LargestUnpackedLength(block.size()) ||
        block.size() > static_cast<size_t>(INT32_MAX))
        return Failed(SchematicError::Unpack);
    std::vector<uint8_t> payload(static_cast<size_t>(unpackedLength));
    const int unpacked = world::CallLz4(lz4, "LZ4_decompress_safe", block.data(), payload.data(),
                                        static_cast<int>(block.size()), unpackedLength);
    // LZ4 gives a negative result for a malformed block and otherwise the bytes written; fewer
    // than the trailer promised would leave zeros at the payload's end.
    if (unpacked <= 0 || unpacked != unpackedLength) return Failed(SchematicError::Unpack);
    return DecodeSchematicPayload(std::move(payload), size);
}

}  // namespace voxmire::edit
