/*
 * Writes schematics to bytes in memory, reads them back and compares, then damages such files
 * piece by piece to pin down which error each kind of damage gives. A file is a 16-byte header, an
 * LZ4 block and a 4-byte trailer with the unpacked length; the unpacked payload is the grid
 * followed by the custom block table and the torch table. The fixture loads the LZ4 library that
 * both directions need, and its helpers build either a checked round trip or a file around a
 * payload of the test's choosing. The remaining tests cover the message texts and the sizes the
 * writer refuses.
 */
#include "edit/schematic_format.h"

#include <gtest/gtest.h>

#include <random>

#include "world/byte_io.h"

namespace voxmire::edit {
namespace {

// A schematic with one type in every cell and both tables empty. The grid length is taken from the
// size, which the writer insists on.
Schematic Filled(SchematicSize size, uint8_t type) {
    Schematic s;
    s.size = size;
    s.grid.assign(static_cast<size_t>(size.cells()), type);
    return s;
}

class SchematicFiles : public ::testing::Test {
protected:
    // Every schematic written must read back as itself.
    std::vector<uint8_t> RoundTrip(const Schematic& schematic) {
        // An empty result is the writer's way of reporting failure. The size is also read from the
        // header alone, without unpacking, and has to agree with the full read.
        std::vector<uint8_t> file = WriteSchematicFile(lz4, schematic);
        EXPECT_FALSE(file.empty());
        const SchematicRead read = ReadSchematicFile(lz4, file);
        EXPECT_TRUE(read.ok()) << static_cast<int>(read.error);
        EXPECT_EQ(read.schematic, schematic);
        EXPECT_EQ(ReadSchematicHeader(file), schematic.size);
        return file;
    }

    // The file with its payload replaced (header kept), compressed as the writer would.
    std::vector<uint8_t> WithPayload(SchematicSize size, const std::vector<uint8_t>& payload, int32_t trailer) {
        // The buffer has LZ4's worst-case size, so compression cannot run out of room. Only the
        // first n bytes are used afterwards.
        std::vector<uint8_t> block(static_cast<size_t>(world::Lz4CompressBound(lz4, static_cast<int>(payload.size()))));
        const int n = world::CallLz4(lz4, "LZ4_compress_default", payload.data(), block.data(),
                                     static_cast<int>(payload.size()), static_cast<int>(block.size()));
        // Header order is x, z, height, then the magic, each four bytes, little endian.
        std::vector<uint8_t> file(16);
        world::WriteLittleEndian<int32_t>(file, 0, size.x);
        world::WriteLittleEndian<int32_t>(file, 4, size.z);
        world::WriteLittleEndian<int32_t>(file, 8, size.height);
        world::WriteLittleEndian<uint32_t>(file, 12, kSchematicMagic);
        file.insert(file.end(), block.begin(), block.begin() + n);
        // The trailer comes from the caller and not from payload.size(), so a test can make the
        // two disagree.
        file.resize(file.size() + 4);
        world::WriteLittleEndian<int32_t>(file, file.size() - 4, trailer);
        return file;
    }

    world::Lz4Library lz4 = world::LoadLz4();
};

TEST_F(SchematicFiles, RoundTripKeepsGridsAndTables) {
    std::mt19937 random(5);
    Schematic mixed = Filled({7, 5, 9}, 3);
    // Random bytes hardly compress, whereas the last case, 254 * 254 * 20 = 1,290,320 equal cells,
    // shrinks to very little. The two cover both extremes of the block length.
    for (uint8_t& cell : mixed.grid) cell = static_cast<uint8_t>(random() % 256);
    // The entries include the first cell and the last one, (6, 4, 8) in a 7 x 5 x 9 grid. Values
    // are signed: a custom block's takes four bytes and a torch's only one, hence 127 as the upper
    // end there.
    mixed.customBlocks = {{0, 0, 0, 7}, {6, 4, 8, -2'000'000'000}, {3, 2, 1, 123456}};
    mixed.torches = {{1, 0, 0, 2}, {2, 2, 2, -3}, {6, 4, 8, 127}};
    const Schematic cases[] = {Filled({1, 1, 1}, 1), Filled({2, 3, 4}, 66), mixed, Filled({254, 254, 20}, 0)};
    for (const Schematic& s : cases) RoundTrip(s);
}

TEST_F(SchematicFiles, LayoutIsHeaderBlockAndTrailer) {
    // One block that is not special: a 9-byte payload (the cell and two zero counts).
    const std::vector<uint8_t> file = RoundTrip(Filled({1, 1, 1}, 1));
    EXPECT_EQ(world::ReadLittleEndian<uint32_t>(file, 12), 0x13371337u);
    // The trailer counts the unpacked payload: 1 cell + 4 + 4 bytes for the two table counts = 9.
    EXPECT_EQ(world::ReadLittleEndian<int32_t>(file, file.size() - 4), 9);
    std::vector<uint8_t> payload(9);
    // The block starts after the 16 header bytes and ends before the 4 trailer bytes, which is
    // where the 20 comes from.
    EXPECT_EQ(world::CallLz4(lz4, "LZ4_decompress_safe", file.data() + 16, payload.data(),
                             static_cast<int>(file.size() - 20), 9),
              9);
    EXPECT_EQ(payload, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0}));

    // x fastest, then z, then height: (1, 2, 3) of a 2 x 3 x 4 grid is cell 23.
    Schematic s = Filled({2, 3, 4}, 0);
    // Index is x + 2 * (z + 3 * height), here 1 + 2 * (2 + 9) = 23.
    EXPECT_EQ(s.Index(1, 2, 3), 23u);

    // One custom block (id 7) at (0, 0, 0) and a torch (rotation 2) at (1, 0, 0).
    s = Filled({2, 1, 1}, 0);
    s.customBlocks = {{0, 0, 0, 7}};
    s.torches = {{1, 0, 0, 2}};
    // Two cells, then a count of 1 with three 2-byte positions and a 4-byte value, then a count of
    // 1 with three 2-byte positions and a 1-byte rotation: 2 + 4 + 10 + 4 + 7 = 27 bytes.
    const std::vector<uint8_t> expected{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0,
                                        0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2};
    EXPECT_EQ(EncodeSchematicPayload(s), expected);
}

TEST_F(SchematicFiles, BadFilesGiveTheirMessageAndNoSchematic) {
    const Schematic good = Filled({3, 3, 3}, 1);
    const std::vector<uint8_t> file = WriteSchematicFile(lz4, good);
    const std::vector<uint8_t> payload = EncodeSchematicPayload(good);
    // Works on a copy, so each case differs from the good file in one place only.
    auto patched = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> bad = file;
        world::WriteLittleEndian<int32_t>(bad, offset, value);
        return bad;
    };
    // The good payload is 27 cells plus two 4-byte counts, 35 bytes. Cutting it at 31 removes the
    // torch count; offset 27 below is the custom block count and offset 31 the torch count.
    std::vector<uint8_t> shortPayload(payload.begin(), payload.begin() + 31);  // grid and custom count only
    std::vector<uint8_t> negativeCount = payload;
    world::WriteLittleEndian<int32_t>(negativeCount, 27, -1);
    std::vector<uint8_t> countPastEnd = payload;
    world::WriteLittleEndian<int32_t>(countPastEnd, 31, 1000);
    const std::vector<uint8_t> gzip{0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        SchematicError error;
    };
    // A wrong or incomplete header gives NotASchematic, and damage behind a good header gives
    // Unpack. Sizes that are positive but far too large give OutOfMemory: 30000 cubed still fits
    // 64 bits, while INT32_MAX cubed does not and must not wrap round to a small grid.
    const Case cases[] = {
        {"wrong magic", patched(12, 0x12345678), SchematicError::NotASchematic},
        {"a real gzip file", gzip, SchematicError::NotASchematic},
        {"shorter than the header", std::vector<uint8_t>(file.begin(), file.begin() + 15),
         SchematicError::NotASchematic},
        {"header without trailer", std::vector<uint8_t>(file.begin(), file.begin() + 18), SchematicError::Unpack},
        {"header and trailer only", WithPayload(good.size, {}, 35), SchematicError::Unpack},
        {"truncated block",
         [&] {
             auto b = file;
             // Removes the last five bytes of the block and keeps the trailer, so the stated
             // length is still right but the data ends early.
             b.erase(b.end() - 9, b.end() - 4);
             return b;
         }(),
         SchematicError::Unpack},
        {"trailer larger than the payload", patched(file.size() - 4, 36), SchematicError::Unpack},
        {"trailer smaller than the payload", patched(file.size() - 4, 34), SchematicError::Unpack},
        {"negative trailer", patched(file.size() - 4, -35), SchematicError::Unpack},
        {"huge trailer", patched(file.size() - 4, 2'000'000'000), SchematicError::Unpack},
        {"negative size", patched(0, -3), SchematicError::Unpack},
        {"zero size", patched(4, 0), SchematicError::Unpack},
        {"absurd size product",
         [&] {
             auto b = patched(0, 30000);
             world::WriteLittleEndian<int32_t>(b, 4, 30000);
             world::WriteLittleEndian<int32_t>(b, 8, 30000);
             return b;
         }(),
         SchematicError::OutOfMemory},
        {"sizes whose product overflows",
         [&] {
             auto b = patched(0, INT32_MAX);
             world::WriteLittleEndian<int32_t>(b, 4, INT32_MAX);
             world::WriteLittleEndian<int32_t>(b, 8, INT32_MAX);
             return b;
         }(),
         SchematicError::OutOfMemory},
        {"payload shorter than its tables", WithPayload(good.size, shortPayload, 31), SchematicError::Unpack},
        {"negative table count", WithPayload(good.size, negativeCount, 35), SchematicError::Unpack},
        {"table count past the end", WithPayload(good.size, countPastEnd, 35), SchematicError::Unpack},
        {"grid larger than the payload", WithPayload({4, 4, 4}, payload, 35), SchematicError::Unpack},
    };
    for (const Case& c : cases) {
        const SchematicRead read = ReadSchematicFile(lz4, c.bytes);
        EXPECT_EQ(read.error, c.error) << c.name;
        // A failed read must not hand out a partly filled grid.
        EXPECT_TRUE(read.schematic.grid.empty()) << c.name;
    }
    // The bytes are good here, so the error has to name the library and not blame the file.
    EXPECT_EQ(ReadSchematicFile(world::LoadLz4("no-such-lz4-library.so"), file).error, SchematicError::NoLibrary);
}

TEST_F(SchematicFiles, FilesThatAreNoSchematicAreCalledSo) {
    const std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H',  'D',  'R',
                                   0,    0,   0,   1,   0,    0,    0,    1,    8, 6, 0, 0,  0,   0x1f, 0x15, 0xc4};
    const std::string text = "These are my notes about the castle, not a schematic.\n";
    // A good file, so the cut case below fails only because 14 bytes end in the middle of the
    // magic at offset 12.
    const std::vector<uint8_t> file = WriteSchematicFile(lz4, Filled({3, 3, 3}, 1));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"a PNG picture", png},
        {"a text file", std::vector<uint8_t>(text.begin(), text.end())},
        {"an empty file", {}},
        {"a header cut before its magic", std::vector<uint8_t>(file.begin(), file.begin() + 14)},
    };
    for (const Case& c : cases) {
        const SchematicRead read = ReadSchematicFile(lz4, c.bytes);
        const SchematicMessage message = MessageFor(read.error);
        // Looks for the phrase only, which leaves the rest of the wording free, while the title
        // has to match exactly.
        EXPECT_NE(std::string(message.text).find("not a schematic"), std::string::npos)
            << c.name << ": " << message.text;
        EXPECT_STREQ(message.title, "Error") << c.name;
        EXPECT_TRUE(read.schematic.grid.empty()) << c.name;
    }
}

// The whole texts are compared, so a change of wording has to be made here too.
TEST(SchematicMessages, AreTheProgramsOwnTexts) {
    EXPECT_STREQ(MessageFor(SchematicError::Unpack).text,
                 "Failed to unpack schematic file. Sorry, but this file is not useable.");
    EXPECT_STREQ(MessageFor(SchematicError::Unpack).title, "");
    EXPECT_STREQ(MessageFor(SchematicError::CannotOpen).text, "The selected file could not be read, sorry.");
    EXPECT_STREQ(MessageFor(SchematicError::OutOfMemory).title, "Error");
}

TEST(SchematicWriter, RefusesSizesItCannotStore) {
    const world::Lz4Library lz4 = world::LoadLz4();
    // 32768 is one more than the largest int16. It is refused for its size alone, as both tables
    // are empty.
    EXPECT_TRUE(WriteSchematicFile(lz4, Filled({32768, 1, 1}, 1)).empty()) << "table positions are int16";
    Schematic mismatched = Filled({2, 2, 2}, 1);
    // Leaves 7 cells for a size that calls for 8. The writer has to notice this instead of reading
    // past the grid.
    mismatched.grid.pop_back();
    EXPECT_TRUE(WriteSchematicFile(lz4, mismatched).empty());
}

}  // namespace
}  // namespace voxmire::edit
