/*
 * Finds the variable-length tables behind the fixed part of a decompressed chunk payload, turns
 * them into entry lists, and writes changed lists back into the same buffer. The walk starts at
 * the rotation count at 1,638,404 and crosses counted tables, so each position depends on the
 * counts before it. LocatePayloadTables makes this walk, LayoutOf keeps the offsets and counts a
 * later rewrite needs, and WriteBackTables checks that layout against the bytes before it resizes
 * anything. After a successful rewrite the layout is updated and serves for the next one.
 */
#include "world/chunk_payload.h"

#include <algorithm>

#include "world/byte_io.h"
#include "world/chunk_addressing.h"

namespace voxmire::world {

namespace {

// Reads an int32 count at `offset` when it lies inside the payload.
bool ReadCount(std::span<const uint8_t> payload, int64_t offset, int32_t& count) {
    if (!FitsIn(offset, 4, payload.size())) return false;
    count = ReadLittleEndian<int32_t>(payload, static_cast<size_t>(offset));
    return true;
}

// A table of `count` entries after the count field at `offset`; false when the
// count is negative or the entries would reach past the end.
bool TableFits(std::span<const uint8_t> payload, int64_t offset, int32_t count, size_t entrySize) {
    // The product is taken in 64 bits: a count of 1,000,000,000 with 8-byte entries gives
    // 8,000,000,000, which 32 bits could not hold.
    return count >= 0 &&
           FitsIn(offset + 4, static_cast<int64_t>(count) * static_cast<int64_t>(entrySize), payload.size());
}

// Moves past a counted table: p = p + 4 + entrySize * count.
bool SkipTable(std::span<const uint8_t> payload, int64_t& p, size_t entrySize) {
    int32_t count = 0;
    if (!ReadCount(payload, p, count) || !TableFits(payload, p, count, entrySize)) return false;
    // p moves only when the whole table fits, so after a false result it still points at the count
    // field.
    p += 4 + static_cast<int64_t>(entrySize) * count;
    return true;
}

// Walks from the N3 count to the custom-block count, whose place depends on the length of
// everything between. The expected values met on the way (flags of 0 or 1, a count below 51, the
// number 1024) show whether the walk is still in step; a mismatch gives false and leaves
// countOffset unset.
bool LocateCustomBlockCount(std::span<const uint8_t> payload, int64_t p, int64_t& countOffset) {
    // N3 records: 4 bytes, a length-prefixed run of bytes, a length-prefixed run of int32.
    int32_t records = 0;
    if (!ReadCount(payload, p, records) || records < 0) return false;
    p += 4;
    // Each record takes at least 12 bytes (4 plus two count fields), so a far too large record
    // count ends in a failed SkipTable at the end of the payload.
    for (int32_t i = 0; i < records; ++i) {
        p += 4;
        if (!SkipTable(payload, p, 1) || !SkipTable(payload, p, 4)) return false;
    }
    if (!FitsIn(p, 32, payload.size())) return false;
    for (int i = 0; i < 8; ++i) {
        const int32_t flag = ReadLittleEndian<int32_t>(payload, static_cast<size_t>(p + 4 * i));
        if (flag != 0 && flag != 1) return false;
    }
    p += 32 + 5;
    if (!SkipTable(payload, p, 8)) return false;
    int32_t limited = 0;
    if (!ReadCount(payload, p, limited) || limited >= 51) return false;
    // Eight bytes are passed whatever the value is: the field itself and the 4 bytes behind it. It
    // is not used as a table length.
    p += 8;
    if (!SkipTable(payload, p, 5)) return false;
    int32_t marker = 0;
    if (!ReadCount(payload, p, marker) || marker != 1024) return false;
    p += 4 + 1024;
    if (!SkipTable(payload, p, 4)) return false;
    countOffset = p;
    return true;
}

// Inverse of the decoding in LocatePayloadTables. The casts keep the low bits: a rotation of -1 is
// stored as 255 and comes back as -1 through int8_t, while x and y must lie in 0 to 255 to
// survive.
void WriteRotationEntry(std::span<uint8_t> bytes, size_t offset, const RotationEntry& entry) {
    bytes[offset] = static_cast<uint8_t>(entry.x);
    bytes[offset + 1] = static_cast<uint8_t>(entry.y);
    WriteLittleEndian<uint16_t>(bytes, offset + 2, static_cast<uint16_t>(entry.z));
    bytes[offset + 4] = static_cast<uint8_t>(entry.rotation);
}

void WriteCustomBlockEntry(std::span<uint8_t> bytes, size_t offset, const CustomBlockEntry& entry) {
    bytes[offset] = static_cast<uint8_t>(entry.x);
    bytes[offset + 1] = static_cast<uint8_t>(entry.y);
    WriteLittleEndian<uint16_t>(bytes, offset + 2, static_cast<uint16_t>(entry.z));
    WriteLittleEndian<int32_t>(bytes, offset + 4, entry.customBlockId);
}

// The count in the bytes has to equal the remembered one. With a stale count the end of the table
// would be computed wrongly, and an insert or erase there would cut into other data.
bool StoredTableFits(std::span<const uint8_t> payload, size_t countOffset, int32_t storedCount, size_t entrySize) {
    int32_t count = 0;
    return ReadCount(payload, static_cast<int64_t>(countOffset), count) && count == storedCount &&
           TableFits(payload, static_cast<int64_t>(countOffset), count, entrySize);
}

}  // namespace

// Fills the result in stages and returns at the first table that does not fit, so the flags tell
// how far it got: hasHeightRange implies hasRotationTable, and hasCustomBlockTable implies both.
PayloadTables LocatePayloadTables(std::span<const uint8_t> payload) {
    PayloadTables tables;
    if (payload.size() <= kPayloadWithoutTables) return tables;

    int64_t p = kRotationCountOffset;
    int32_t rotationCount = 0;
    if (!ReadCount(payload, p, rotationCount) || !TableFits(payload, p, rotationCount, kRotationEntrySize))
        return tables;
    tables.hasRotationTable = true;
    tables.rotationCountOffset = kRotationCountOffset;
    tables.rotations.reserve(static_cast<size_t>(rotationCount));
    for (int32_t i = 0; i < rotationCount; ++i) {
        const size_t at = kRotationCountOffset + 4 + kRotationEntrySize * static_cast<size_t>(i);
        tables.rotations.push_back({payload[at], payload[at + 1], ReadLittleEndian<uint16_t>(payload, at + 2),
                                    static_cast<int8_t>(payload[at + 4])});
    }
    // With 2 rotation entries p becomes 1,638,404 + 4 + 10 = 1,638,418, the count field of the
    // next table.
    p += 4 + static_cast<int64_t>(kRotationEntrySize) * rotationCount;

    if (!SkipTable(payload, p, 5) || !FitsIn(p, 4, payload.size())) return tables;
    tables.hasHeightRange = true;
    tables.heightRangeOffset = static_cast<size_t>(p);
    tables.lowest = ReadLittleEndian<uint16_t>(payload, static_cast<size_t>(p));
    tables.highest = ReadLittleEndian<uint16_t>(payload, static_cast<size_t>(p + 2));

    int64_t customCountOffset = 0;
    int32_t customCount = 0;
    // The walk goes on 8 bytes behind the start of the height range: 4 for the two heights and 4
    // that are not interpreted. If it fails, the rotations and heights already found are still
    // returned.
    if (!LocateCustomBlockCount(payload, p + 8, customCountOffset) ||
        !ReadCount(payload, customCountOffset, customCount) ||
        !TableFits(payload, customCountOffset, customCount, kCustomBlockEntrySize))
        return tables;
    tables.hasCustomBlockTable = true;
    tables.customBlockCountOffset = static_cast<size_t>(customCountOffset);
    tables.customBlocks.reserve(static_cast<size_t>(customCount));
    for (int32_t i = 0; i < customCount; ++i) {
        const size_t at = tables.customBlockCountOffset + 4 + kCustomBlockEntrySize * static_cast<size_t>(i);
        tables.customBlocks.push_back({payload[at], payload[at + 1], ReadLittleEndian<uint16_t>(payload, at + 2),
                                       ReadLittleEndian<int32_t>(payload, at + 4)});
    }
    return tables;
}

std::vector<uint8_t> MakeEmptyPayload(size_t length) {
    std::vector<uint8_t> payload(length, 0);
    // A length inside the block-type array fills only the part that exists: with length 10, bytes
    // 4 to 9 become 3 and bytes 0 to 3 stay 0.
    const size_t end = std::min(length, kBlockTypeArrayEnd);
    if (end > kBlockTypeArrayOffset)
        std::fill(payload.begin() + kBlockTypeArrayOffset, payload.begin() + static_cast<std::ptrdiff_t>(end),
                  kEmptyBlockType);
    return payload;
}

RotationMap MakeRotationMap(const std::vector<RotationEntry>& entries) {
    RotationMap map;
    for (const RotationEntry& entry : entries) map[BlockKeyText(entry.x, entry.y, entry.z)] = entry;
    return map;
}

CustomBlockMap MakeCustomBlockMap(const std::vector<CustomBlockEntry>& entries) {
    CustomBlockMap map;
    for (const CustomBlockEntry& entry : entries) map[BlockKeyText(entry.x, entry.y, entry.z)] = entry;
    return map;
}

// The counts must be those stored in the payload, so they come from the decoded lists, repeated
// blocks included. A map made from the same lists could be smaller, and StoredTableFits would then
// refuse the layout.
PayloadTableLayout LayoutOf(const PayloadTables& tables) {
    PayloadTableLayout layout;
    layout.rotationCountOffset = tables.rotationCountOffset;
    layout.storedRotationCount = static_cast<int32_t>(tables.rotations.size());
    layout.hasCustomBlockTable = tables.hasCustomBlockTable;
    layout.customBlockCountOffset = tables.customBlockCountOffset;
    layout.storedCustomBlockCount = static_cast<int32_t>(tables.customBlocks.size());
    return layout;
}

bool ResizeTable(std::vector<uint8_t>& payload, size_t countOffset, int32_t oldCount, int32_t newCount,
                 size_t entrySize) {
    if (newCount < 0 || !StoredTableFits(payload, countOffset, oldCount, entrySize)) return false;
    // Growing a table at offset 1,638,404 from 2 to 3 entries of 5 bytes inserts 5 zero bytes at
    // 1,638,418; shrinking it from 3 to 1 erases the 10 bytes from 1,638,413.
    const size_t oldEnd = countOffset + 4 + entrySize * static_cast<size_t>(oldCount);
    const size_t newEnd = countOffset + 4 + entrySize * static_cast<size_t>(newCount);
    if (newCount > oldCount) {
        payload.insert(payload.begin() + static_cast<std::ptrdiff_t>(oldEnd), newEnd - oldEnd, uint8_t{0});
    } else if (newCount < oldCount) {
        payload.erase(payload.begin() + static_cast<std::ptrdiff_t>(newEnd),
                      payload.begin() + static_cast<std::ptrdiff_t>(oldEnd));
    }
    WriteLittleEndian<int32_t>(payload, countOffset, newCount);
    return true;
}

std::vector<RotationEntry> EntriesOf(const RotationMap& map) {
    std::vector<RotationEntry> entries;
    entries.reserve(map.size());
    for (const auto& [key, entry] : map) entries.push_back(entry);
    return entries;
}

std::vector<CustomBlockEntry> EntriesOf(const CustomBlockMap& map) {
    std::vector<CustomBlockEntry> entries;
    entries.reserve(map.size());
    for (const auto& [key, entry] : map) entries.push_back(entry);
    return entries;
}

bool WriteBackTables(std::vector<uint8_t>& payload, PayloadTableLayout& layout,
                     std::span<const RotationEntry> rotations, std::span<const CustomBlockEntry> customBlocks,
                     uint16_t lowest, uint16_t highest) {
    // Check everything first so that a layout that does not fit changes nothing.
    if (!StoredTableFits(payload, layout.rotationCountOffset, layout.storedRotationCount, kRotationEntrySize))
        return false;
    int64_t heightRange = static_cast<int64_t>(layout.rotationCountOffset) + 4 +
                          static_cast<int64_t>(kRotationEntrySize) * layout.storedRotationCount;
    if (!SkipTable(payload, heightRange, 5) || !FitsIn(heightRange, 4, payload.size())) return false;
    // The custom-block table must start behind the height range: the steps below rely on that
    // order when they shift its offset by the change in the rotation table.
    if (layout.hasCustomBlockTable && (static_cast<int64_t>(layout.customBlockCountOffset) < heightRange + 4 ||
                                       !StoredTableFits(payload, layout.customBlockCountOffset,
                                                        layout.storedCustomBlockCount, kCustomBlockEntrySize)))
        return false;
    const auto newRotationCount = static_cast<int32_t>(rotations.size());
    const auto newCustomCount = static_cast<int32_t>(customBlocks.size());

    // Resizing the table further back first leaves the rotation offsets valid. The results of both
    // ResizeTable calls are not looked at, because the same conditions were checked above.
    if (layout.hasCustomBlockTable) {
        ResizeTable(payload, layout.customBlockCountOffset, layout.storedCustomBlockCount, newCustomCount,
                    kCustomBlockEntrySize);
        size_t at = layout.customBlockCountOffset + 4;
        for (const CustomBlockEntry& entry : customBlocks) {
            WriteCustomBlockEntry(payload, at, entry);
            at += kCustomBlockEntrySize;
        }
        layout.storedCustomBlockCount = newCustomCount;
    }

    ResizeTable(payload, layout.rotationCountOffset, layout.storedRotationCount, newRotationCount, kRotationEntrySize);
    size_t at = layout.rotationCountOffset + 4;
    for (const RotationEntry& entry : rotations) {
        WriteRotationEntry(payload, at, entry);
        at += kRotationEntrySize;
    }
    // Taken before the stored count is replaced: going from 2 to 3 rotations moves the
    // custom-block table by +5 bytes, from 3 to 1 by -10.
    const int64_t shift = static_cast<int64_t>(kRotationEntrySize) * (newRotationCount - layout.storedRotationCount);
    layout.storedRotationCount = newRotationCount;
    if (layout.hasCustomBlockTable)
        layout.customBlockCountOffset =
            static_cast<size_t>(static_cast<int64_t>(layout.customBlockCountOffset) + shift);

    // at is now the N2 count; the height range follows its entries.
    const int32_t skipped = ReadLittleEndian<int32_t>(payload, at);
    // The skipped table's entries are 5 bytes as well, so the rotation entry size serves here. Its
    // count was checked before the resize and has only moved since, so the two heights lie inside
    // the payload.
    const size_t heightAt = at + 4 + kRotationEntrySize * static_cast<size_t>(skipped);
    WriteLittleEndian<uint16_t>(payload, heightAt, lowest);
    WriteLittleEndian<uint16_t>(payload, heightAt + 2, highest);
    return true;
}

}  // namespace voxmire::world
