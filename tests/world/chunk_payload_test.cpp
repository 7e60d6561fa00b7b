/*
 * Builds payload bytes by hand, or takes generated ones, and checks that the tables behind the
 * fixed part are found, read and rewritten. A table's position follows from the counts before it,
 * so one bad count hides what comes after it. Reading yields PayloadTables, LayoutOf turns that
 * into the offsets and stored counts a write needs, and WriteBackTables changes the bytes and the
 * layout together. Bytes that are not interpreted must survive a write unchanged, so the builder
 * fills them with a pattern that can be compared.
 */
#include "world/chunk_payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

#include "tools/world_generator.h"
#include "world/byte_io.h"

namespace voxmire::world {
namespace {

// The parts after the fixed part, as counts and entries; uninterpreted bytes
// get a running non-zero pattern so that carried bytes can be compared.
struct Tail {
    std::vector<RotationEntry> rotations;
    int32_t n2 = 0;
    uint16_t lowest = 0, highest = 0;
    // L1 counts single bytes and L2 counts four-byte units, so a record of {3, 2} takes 4 + 4 + 3
    // + 4 + 8 = 23 bytes.
    std::vector<std::pair<int32_t, int32_t>> n3Records;  // (L1, L2)
    std::array<int32_t, 8> checks{};
    // With these defaults an untouched Tail still leads to a valid, empty custom block table, so a
    // case needs to set only the values it is about.
    int32_t n4 = 0, n5 = 0, n6 = 0, marker = 1024, n7 = 0;
    std::vector<CustomBlockEntry> customBlocks;
    size_t trailing = 0;
};

// Appends at the current end of a vector it does not own, so its calls can be mixed with direct
// push_back calls on the same vector. The vector must outlive the writer.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    void Int(int32_t value) { Put<int32_t>(value); }
    void U16(uint16_t value) { Put<uint16_t>(value); }
    void Filler(size_t count) {
        // Values run from 64 to 213, so none is zero. The counter carries on from one call to the
        // next, so bytes that end up a few places off no longer match.
        for (size_t i = 0; i < count; ++i) bytes_.push_back(static_cast<uint8_t>(0x40 + (next_++ % 150)));
    }

private:
    template <typename T>
    void Put(T value) {
        // The vector grows first because the value is written into bytes that already exist; size
        // minus sizeof(T) is then the start of the new slot.
        bytes_.resize(bytes_.size() + sizeof(T));
        WriteLittleEndian<T>(bytes_, bytes_.size() - sizeof(T), value);
    }
    std::vector<uint8_t>& bytes_;
    uint32_t next_ = 1;
};

// Lays the tail down in the order the tables are walked. A count goes in as given, even a negative
// one, but a negative count is followed by no bytes, which lets a case store a bad count without a
// bad allocation.
std::vector<uint8_t> BuildPayload(const Tail& tail) {
    std::vector<uint8_t> payload(kFixedPayloadLength);
    // Seven is odd, so the byte pattern repeats only after 256 positions.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + 1);
    Writer w(payload);
    w.Int(static_cast<int32_t>(tail.rotations.size()));
    for (const RotationEntry& e : tail.rotations) {
        payload.push_back(static_cast<uint8_t>(e.x));
        payload.push_back(static_cast<uint8_t>(e.y));
        w.U16(static_cast<uint16_t>(e.z));
        // A rotation of -3 is stored as 253, and the reader has to take it back as a signed byte.
        payload.push_back(static_cast<uint8_t>(e.rotation));
    }
    w.Int(tail.n2);
    w.Filler(5 * static_cast<size_t>(std::max(tail.n2, 0)));
    w.U16(tail.lowest);
    w.U16(tail.highest);
    w.Filler(4);
    w.Int(static_cast<int32_t>(tail.n3Records.size()));
    for (const auto& [l1, l2] : tail.n3Records) {
        w.Filler(4);
        w.Int(l1);
        w.Filler(static_cast<size_t>(std::max(l1, 0)));
        w.Int(l2);
        w.Filler(4 * static_cast<size_t>(std::max(l2, 0)));
    }
    for (int32_t check : tail.checks) w.Int(check);
    w.Filler(5);
    w.Int(tail.n4);
    w.Filler(8 * static_cast<size_t>(std::max(tail.n4, 0)));
    w.Int(tail.n5);
    w.Filler(4);
    w.Int(tail.n6);
    w.Filler(5 * static_cast<size_t>(std::max(tail.n6, 0)));
    w.Int(tail.marker);
    w.Filler(1024);
    w.Int(tail.n7);
    w.Filler(4 * static_cast<size_t>(std::max(tail.n7, 0)));
    w.Int(static_cast<int32_t>(tail.customBlocks.size()));
    for (const CustomBlockEntry& e : tail.customBlocks) {
        payload.push_back(static_cast<uint8_t>(e.x));
        payload.push_back(static_cast<uint8_t>(e.y));
        w.U16(static_cast<uint16_t>(e.z));
        w.Int(e.customBlockId);
    }
    w.Filler(tail.trailing);
    return payload;
}

TEST(LocatePayloadTables, PayloadsUpToTheFirstCountHaveNoTables) {
    for (size_t length = kPayloadWithoutTables; length <= kPayloadWithoutTables + 7; ++length) {
        // In an all-zero payload a count would read as 0, which is a valid empty table, so the
        // flags can be false only because of the length.
        std::vector<uint8_t> payload(length, 0);
        const PayloadTables tables = LocatePayloadTables(payload);
        EXPECT_FALSE(tables.hasRotationTable) << length;
        EXPECT_FALSE(tables.hasHeightRange) << length;
        EXPECT_FALSE(tables.hasCustomBlockTable) << length;
    }
}

TEST(LocatePayloadTables, AllCountsZeroPutsTheCustomCountAt1639509) {
    const PayloadTables tables = LocatePayloadTables(BuildPayload(Tail{}));
    EXPECT_TRUE(tables.hasRotationTable);
    EXPECT_TRUE(tables.hasHeightRange);
    ASSERT_TRUE(tables.hasCustomBlockTable);
    // With no entries the custom count lies 1,105 bytes after the rotation count: 20 bytes through
    // N3, 32 of check values, 5 of filler, 20 from N4 through the marker, 1,024 of filler and 4
    // for N7.
    EXPECT_EQ(tables.customBlockCountOffset, 1'639'509u);
    EXPECT_TRUE(tables.rotations.empty());
    EXPECT_TRUE(tables.customBlocks.empty());
}

TEST(LocatePayloadTables, ReadsEntriesAndTheHeightRange) {
    Tail tail;
    tail.rotations = {{1, 2, 300, -3}, {31, 31, 799, 5}};
    tail.n2 = 2;
    tail.lowest = 12;
    tail.highest = 345;
    tail.n3Records = {{3, 2}, {0, 0}};
    tail.checks = {1, 0, 1, 1, 0, 0, 1, 1};
    tail.n4 = 1;
    // 50 is the highest N5 that is still accepted; the bad-count cases refuse 51.
    tail.n5 = 50;
    tail.n6 = 3;
    tail.n7 = 2;
    tail.customBlocks = {{4, 5, 600, 123456}, {0, 0, 0, -7}};
    // Bytes left over behind the last custom block do not make the table invalid.
    tail.trailing = 9;
    const PayloadTables tables = LocatePayloadTables(BuildPayload(tail));
    ASSERT_TRUE(tables.hasCustomBlockTable);
    ASSERT_EQ(tables.rotations.size(), 2u);
    EXPECT_EQ(tables.rotations[0].z, 300);
    EXPECT_EQ(tables.rotations[0].rotation, -3) << "rotation is a signed byte";
    EXPECT_EQ(tables.rotations[1].x, 31);
    // Four bytes of rotation count, two rotation entries of five bytes, four bytes of N2 and its
    // two five-byte entries.
    EXPECT_EQ(tables.heightRangeOffset, kRotationCountOffset + 4 + 10 + 4 + 10);
    EXPECT_EQ(tables.lowest, 12);
    EXPECT_EQ(tables.highest, 345);
    ASSERT_EQ(tables.customBlocks.size(), 2u);
    EXPECT_EQ(tables.customBlocks[0].customBlockId, 123456);
    EXPECT_EQ(tables.customBlocks[0].z, 600);
    EXPECT_EQ(tables.customBlocks[1].customBlockId, -7);
}

// `shape` edits the description, so the builder still lays out matching bytes; `damage` edits the
// finished bytes, so a count can disagree with what follows it. The three flags stand in payload
// order: in these cases, once one is false the later ones are false too.
struct TableCase {
    const char* name;
    std::function<void(Tail&)> shape;
    std::function<void(std::vector<uint8_t>&)> damage;  // applied to the built bytes
    bool rotation, heightRange, customBlocks;
};

void SetInt(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    WriteLittleEndian<int32_t>(bytes, offset, value);
}

TEST(LocatePayloadTables, BadCountsAndCheckValuesMakeTablesAbsent) {
    const auto none = [](Tail&) {};
    const auto keep = [](std::vector<uint8_t>&) {};
    // The offsets below count from the rotation count of a payload without rotations: +4 is N2, +8
    // the height range, +16 N3 and, with one record present, +24 that record's L1.
    const TableCase cases[] = {
        {"eighth check value 2", [](Tail& t) { t.checks[7] = 2; }, keep, true, true, false},
        {"check value -1", [](Tail& t) { t.checks[0] = -1; }, keep, true, true, false},
        {"N5 of 51", [](Tail& t) { t.n5 = 51; }, keep, true, true, false},
        {"N5 of 50", [](Tail& t) { t.n5 = 50; }, keep, true, true, true},
        {"marker 1023", [](Tail& t) { t.marker = 1023; }, keep, true, true, false},
        {"rotation count past the end", none, [](auto& b) { SetInt(b, kRotationCountOffset, 400'000); }, false, false,
         false},
        {"negative rotation count", none, [](auto& b) { SetInt(b, kRotationCountOffset, -1); }, false, false, false},
        {"N2 past the end", none, [](auto& b) { SetInt(b, kRotationCountOffset + 4, 0x7fffffff); }, true, false, false},
        {"negative N2", none, [](auto& b) { SetInt(b, kRotationCountOffset + 4, -2); }, true, false, false},
        {"negative record length",
         [](Tail& t) {
             // Behind L1 the reader stands eight bytes into the record, so adding -8 unchecked
             // would lead it back to the record's own start.
             t.n3Records = {{-8, 0}};
         },
         keep, true, true, false},
        {"record length past the end",
         [](Tail& t) {
             // The record is valid when built. The damage then stores a length which, added to an
             // offset above 1.6 million, no longer fits in an int32.
             t.n3Records = {{0, 0}};
         },
         [](auto& b) { SetInt(b, kRotationCountOffset + 24, 0x7ffffff0); }, true, true, false},
        {"N3 past the end", none, [](auto& b) { SetInt(b, kRotationCountOffset + 16, 0x7fffffff); }, true, true, false},
        {"custom count past the end",
         [](Tail& t) {
             // The entry needs eight bytes; dropping the last byte leaves seven, so a count of 1
             // reaches past the end.
             t.customBlocks = {{1, 1, 1, 1}};
         },
         [](auto& b) { b.pop_back(); }, true, true, false},
        {"negative custom count", none, [](auto& b) { SetInt(b, 1'639'509, -1); }, true, true, false},
        {"cut before the custom count", none, [](auto& b) { b.resize(1'639'509 + 3); }, true, true, false},
        {"cut inside the height range", none, [](auto& b) { b.resize(kRotationCountOffset + 8 + 3); }, true, false,
         false},
    };
    for (const TableCase& c : cases) {
        Tail tail;
        c.shape(tail);
        std::vector<uint8_t> payload = BuildPayload(tail);
        c.damage(payload);
        const PayloadTables tables = LocatePayloadTables(payload);
        EXPECT_EQ(tables.hasRotationTable, c.rotation) << c.name;
        EXPECT_EQ(tables.hasHeightRange, c.heightRange) << c.name;
        EXPECT_EQ(tables.hasCustomBlockTable, c.customBlocks) << c.name;
        // A table that is reported absent must also be empty, not partly filled.
        if (!c.customBlocks) {
            EXPECT_TRUE(tables.customBlocks.empty()) << c.name;
        }
    }
}

TEST(MakeEmptyPayload, EmptiesTheBlockTypesThatFit) {
    // Short lengths, zero included, must work too: only the part of the block type range that lies
    // inside the payload is filled, and all other bytes are 0.
    for (size_t length : {size_t{0}, size_t{3}, size_t{10}, kBlockTypeArrayEnd, kPayloadWithoutTables}) {
        const std::vector<uint8_t> payload = MakeEmptyPayload(length);
        ASSERT_EQ(payload.size(), length);
        for (size_t i = 0; i < length; ++i) {
            const bool blockType = i >= kBlockTypeArrayOffset && i < kBlockTypeArrayEnd;
            ASSERT_EQ(payload[i], blockType ? kEmptyBlockType : 0) << length << " at " << i;
        }
    }
}

TEST(MakeRotationMap, LaterEntryWins) {
    // Three entries but two positions: the last entry for 1,2,3 replaces rotation 4 with -1.
    // Custom blocks follow the same rule, 20 replacing 10.
    const RotationMap map = MakeRotationMap({{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, -1}});
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("1,2,3").rotation, -1);
    const CustomBlockMap custom = MakeCustomBlockMap({{1, 2, 3, 10}, {1, 2, 3, 20}});
    EXPECT_EQ(custom.at("1,2,3").customBlockId, 20);
}

// The byte ranges of a payload that the table writer may change: counts,
// entries and the height range. Everything between them must be carried.
std::vector<std::pair<size_t, size_t>> CarriedRanges(std::span<const uint8_t> payload) {
    // The ranges are half-open and rest on the offsets found here, so they mean something only for
    // a payload in which both tables and the height range were found. N2 and its entries fall into
    // the second range.
    const PayloadTables t = LocatePayloadTables(payload);
    const size_t rotationEnd = t.rotationCountOffset + 4 + kRotationEntrySize * t.rotations.size();
    const size_t customEnd = t.customBlockCountOffset + 4 + kCustomBlockEntrySize * t.customBlocks.size();
    return {{0, t.rotationCountOffset},
            {rotationEnd, t.heightRangeOffset},
            {t.heightRangeOffset + 4, t.customBlockCountOffset},
            {customEnd, payload.size()}};
}

// A set makes the comparison independent of the order in the table. Equal entries collapse into
// one, so the number of entries has to be checked separately.
std::set<std::tuple<int, int, int, int>> Entries(const std::vector<RotationEntry>& entries) {
    std::set<std::tuple<int, int, int, int>> set;
    for (const auto& e : entries) set.insert({e.x, e.y, e.z, e.rotation});
    return set;
}
std::set<std::tuple<int, int, int, int>> Entries(const std::vector<CustomBlockEntry>& entries) {
    std::set<std::tuple<int, int, int, int>> set;
    for (const auto& e : entries) set.insert({e.x, e.y, e.z, e.customBlockId});
    return set;
}

struct WriteBackCase {
    int customChange;  // entries added (> 0) or removed (< 0)
    int rotationChange;
};

TEST(WriteBackTables, ResizesTablesAndCarriesEveryOtherByte) {
    // A generated chunk with at least two entries in each table.
    std::vector<uint8_t> original;
    PayloadTables before;
    // Steps one chunk at a time along x until both tables have two entries, because the cases
    // below remove up to two from either.
    for (int32_t corner = -8; before.rotations.size() < 2 || before.customBlocks.size() < 2; corner += 16) {
        original = tools::GenerateChunkPayload(7, corner, -8);
        before = LocatePayloadTables(original);
    }
    ASSERT_TRUE(before.hasCustomBlockTable);
    ASSERT_GE(before.rotations.size(), 2u);
    ASSERT_GE(before.customBlocks.size(), 2u);

    const WriteBackCase cases[] = {
        {+1, -2}, {0, 0}, {-2, +3}, {+40, +40}, {-static_cast<int>(before.customBlocks.size()), 0}};
    for (const WriteBackCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "custom " << c.customChange << ", rotation " << c.rotationChange);
        std::vector<RotationEntry> rotations = before.rotations;
        std::vector<CustomBlockEntry> customBlocks = before.customBlocks;
        // The heights 700 + i keep the added entries apart from each other even when i % 32 starts
        // again, and the rotations cycle through -1, 0 and 1.
        for (int i = 0; i < c.rotationChange; ++i) rotations.push_back({i % 32, 7, 700 + i, (i % 3) - 1});
        // The negative change wraps around when converted to size_t and the sum wraps back to the
        // smaller size. That holds only while the table has at least as many entries as are
        // removed.
        if (c.rotationChange < 0) rotations.resize(rotations.size() + c.rotationChange);
        for (int i = 0; i < c.customChange; ++i) customBlocks.push_back({3, i % 32, 750 + i, 1234 + i});
        if (c.customChange < 0) customBlocks.resize(customBlocks.size() + c.customChange);

        std::vector<uint8_t> payload = original;
        PayloadTableLayout layout = LayoutOf(before);
        ASSERT_TRUE(WriteBackTables(payload, layout, rotations, customBlocks, 17, 612));
        // Sizes are compared as signed numbers because a payload may shrink: one custom block more
        // and two rotations fewer give 8 - 10 = -2 bytes.
        EXPECT_EQ(static_cast<int64_t>(payload.size()) - static_cast<int64_t>(original.size()),
                  8 * c.customChange + 5 * c.rotationChange);

        const PayloadTables after = LocatePayloadTables(payload);
        ASSERT_TRUE(after.hasCustomBlockTable);
        EXPECT_EQ(Entries(after.rotations), Entries(rotations));
        EXPECT_EQ(Entries(after.customBlocks), Entries(customBlocks));
        EXPECT_EQ(after.lowest, 17);
        EXPECT_EQ(after.highest, 612);
        EXPECT_EQ(layout.customBlockCountOffset, after.customBlockCountOffset) << "layout follows the moved table";
        EXPECT_EQ(layout.storedRotationCount, static_cast<int32_t>(rotations.size()));
        EXPECT_EQ(layout.storedCustomBlockCount, static_cast<int32_t>(customBlocks.size()));

        const auto was = CarriedRanges(original);
        const auto now = CarriedRanges(payload);
        for (size_t r = 0; r < was.size(); ++r) {
            // Equal lengths come first; only then does the byte comparison below stay inside the
            // matching range of the new payload.
            ASSERT_EQ(was[r].second - was[r].first, now[r].second - now[r].first) << "range " << r;
            EXPECT_TRUE(std::equal(original.begin() + was[r].first, original.begin() + was[r].second,
                                   payload.begin() + now[r].first))
                << "range " << r;
        }
    }
}

TEST(WriteBackTables, WritesTheSecondTimeFromTheUpdatedLayout) {
    std::vector<uint8_t> payload = tools::GenerateChunkPayload(3, 8, 8);
    PayloadTableLayout layout = LayoutOf(LocatePayloadTables(payload));
    std::vector<CustomBlockEntry> custom = LocatePayloadTables(payload).customBlocks;
    custom.push_back({1, 1, 700, 5});
    const std::vector<RotationEntry> oneRotation{{2, 2, 2, 1}};
    ASSERT_TRUE(WriteBackTables(payload, layout, oneRotation, custom, 1, 2));
    custom.pop_back();
    // Uses the layout as the first write left it. Had the stored counts not been brought up to
    // date, they would disagree with the payload and the write would be refused.
    ASSERT_TRUE(WriteBackTables(payload, layout, {}, custom, 3, 4));
    const PayloadTables tables = LocatePayloadTables(payload);
    EXPECT_TRUE(tables.rotations.empty());
    EXPECT_EQ(tables.customBlocks.size(), custom.size());
    EXPECT_EQ(tables.lowest, 3);
}

TEST(WriteBackTables, WithoutACustomBlockTableWritesRotationsOnly) {
    Tail tail;
    tail.checks[7] = 2;
    tail.rotations = {{1, 1, 1, 1}};
    std::vector<uint8_t> payload = BuildPayload(tail);
    const PayloadTables before = LocatePayloadTables(payload);
    ASSERT_FALSE(before.hasCustomBlockTable);
    PayloadTableLayout layout = LayoutOf(before);
    const std::vector<CustomBlockEntry> oneCustom{{1, 1, 1, 9}};
    // The write succeeds although there is no table to take the custom block; that entry is
    // dropped, while rotations and height range are still written.
    ASSERT_TRUE(WriteBackTables(payload, layout, {}, oneCustom, 5, 6));
    // The five bytes are the one rotation entry that was removed; nothing was added for the custom
    // block.
    EXPECT_EQ(payload.size(), BuildPayload(tail).size() - 5);
    const PayloadTables after = LocatePayloadTables(payload);
    EXPECT_TRUE(after.rotations.empty());
    EXPECT_EQ(after.highest, 6);
}

TEST(WriteBackTables, AStaleLayoutChangesNothing) {
    const std::vector<uint8_t> original = BuildPayload(Tail{});
    struct Stale {
        const char* name;
        PayloadTableLayout layout;
    };
    // The layout fields run: rotation count offset, stored rotation count, whether there is a
    // custom table, its count offset, stored custom count. The payload stores 0 for both counts,
    // so 3 and 2 contradict it.
    const Stale cases[] = {
        {"rotation count differs", {kRotationCountOffset, 3, true, 1'639'509, 0}},
        {"custom count differs", {kRotationCountOffset, 0, true, 1'639'509, 2}},
        {"custom table before the height range", {kRotationCountOffset, 0, true, kRotationCountOffset, 0}},
        {"rotation table past the end", {original.size() - 2, 0, false, 0, 0}},
    };
    for (const Stale& c : cases) {
        std::vector<uint8_t> payload = original;
        PayloadTableLayout layout = c.layout;
        const std::vector<RotationEntry> oneRotation{{1, 1, 1, 1}};
        EXPECT_FALSE(WriteBackTables(payload, layout, oneRotation, {}, 1, 2)) << c.name;
        // Nothing may move before the whole layout has been checked: a wrong custom count must be
        // noticed before the new rotation entry goes in, or the payload would be left half
        // rewritten.
        EXPECT_EQ(payload, original) << c.name;
    }
}

TEST(ResizeTable, RefusesATableThatDoesNotFit) {
    std::vector<uint8_t> payload = BuildPayload(Tail{});
    const std::vector<uint8_t> original = payload;
    // Only three bytes remain from this offset, one too few for the count itself.
    EXPECT_FALSE(ResizeTable(payload, payload.size() - 3, 0, 1, 5));
    // A negative count is refused even though the offset is good.
    EXPECT_FALSE(ResizeTable(payload, kRotationCountOffset, 0, -1, 5));
    EXPECT_EQ(payload, original);
}

}  // namespace
}  // namespace voxmire::world
