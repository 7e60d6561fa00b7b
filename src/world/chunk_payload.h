#pragma once
// The decompressed chunk payload: a fixed part (header, block-type array, a
// second block array) followed by variable-length tables. Only the rotation
// table, the height range and the custom-block table are interpreted; every
// other byte is carried through unchanged when the tables are rewritten.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace voxmire::world {

inline constexpr size_t kBlockTypeArrayOffset = 4;
inline constexpr size_t kBlockTypeArrayEnd = kBlockTypeArrayOffset + 819'200;  // 819,204
inline constexpr size_t kPayloadWithoutTables = 1'638'400;                     // longest payload that has no tables
inline constexpr size_t kFixedPayloadLength = 1'638'404;                       // the rotation count follows
inline constexpr size_t kRotationCountOffset = kFixedPayloadLength;
inline constexpr size_t kRotationEntrySize = 5;
inline constexpr size_t kCustomBlockEntrySize = 8;
inline constexpr uint8_t kEmptyBlockType = 3;
inline constexpr uint8_t kCustomBlockType = 66;

struct RotationEntry {
    int32_t x = 0, y = 0, z = 0;
    int32_t rotation = 0;
};

struct CustomBlockEntry {
    int32_t x = 0, y = 0, z = 0;
    int32_t customBlockId = 0;
};

// In-memory tables keyed by block key text ("x,y,z").
using RotationMap = std::unordered_map<std::string, RotationEntry>;
using CustomBlockMap = std::unordered_map<std::string, CustomBlockEntry>;

// Where the tables of one payload lie. Offsets are payload offsets of the
// count fields. A table whose count or entries would reach past the end of the
// payload is absent.
struct PayloadTables {
    bool hasRotationTable = false;  // "the tables exist"
    size_t rotationCountOffset = 0;
    std::vector<RotationEntry> rotations;

    bool hasHeightRange = false;
    size_t heightRangeOffset = 0;
    uint16_t lowest = 0;
    uint16_t highest = 0;

    bool hasCustomBlockTable = false;
    size_t customBlockCountOffset = 0;
    std::vector<CustomBlockEntry> customBlocks;
};

PayloadTables LocatePayloadTables(std::span<const uint8_t> payload);

// A payload buffer as readers pre-fill it before a read: every block type
// that fits in `length` bytes is empty (3), every other byte 0. A chunk that
// cannot be read then reads as empty.
std::vector<uint8_t> MakeEmptyPayload(size_t length = kPayloadWithoutTables);

// Later entries with the same block key replace earlier ones.
RotationMap MakeRotationMap(const std::vector<RotationEntry>& entries);
CustomBlockMap MakeCustomBlockMap(const std::vector<CustomBlockEntry>& entries);
// A map's entries, in no particular order.
std::vector<RotationEntry> EntriesOf(const RotationMap& map);
std::vector<CustomBlockEntry> EntriesOf(const CustomBlockMap& map);

// What the rewriter knows of a payload's tables as it was last read or
// written: enough to resize the tables in place.
struct PayloadTableLayout {
    size_t rotationCountOffset = 0;
    int32_t storedRotationCount = 0;
    bool hasCustomBlockTable = false;
    size_t customBlockCountOffset = 0;
    int32_t storedCustomBlockCount = 0;
};

// Layout of a payload whose rotation table was located; hasRotationTable must be set.
PayloadTableLayout LayoutOf(const PayloadTables& tables);

// Resizes the table whose count field is at `countOffset` from `oldCount` to
// `newCount` entries of `entrySize` bytes, moving every byte behind it, and
// writes the new count. Entry bytes are left for the caller to fill. False,
// with the payload untouched, when the table does not lie inside the payload.
bool ResizeTable(std::vector<uint8_t>& payload, size_t countOffset, int32_t oldCount, int32_t newCount,
                 size_t entrySize);

// Rewrites the payload's tables in the fixed order: the custom-block table
// (when the layout has one), then the rotation table (moving the custom-block
// table with it), then the height range. Entries are written in the given order. Every other byte is kept, shifted
// only. On success `layout` describes the payload as now written. False, with
// the payload untouched, when the layout does not fit the payload.
bool WriteBackTables(std::vector<uint8_t>& payload, PayloadTableLayout& layout,
                     std::span<const RotationEntry> rotations, std::span<const CustomBlockEntry> customBlocks,
                     uint16_t lowest, uint16_t highest);

}  // namespace voxmire::world
