// The line rules of properties.json: the first key found in a line decides,
// names between the last two quotes, numbers after the last colon.

#include "customblocks/block_properties.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace voxmire::customblocks {
namespace {

using namespace std::string_literals;

// Each row applies a single line to an empty record, and the columns left at "" or 0 show that the
// line set nothing else. The row with both Mode and UniqueID traces the rule: Mode is the key that
// decides, but its number comes from after the last colon, so mode becomes 9 and the id stays 0.
// In the first CreatorName row an escaped quote counts like any other, which leaves only "
// Builder".
TEST(BlockProperties, EachLineIsDecidedByTheFirstKeyItContains) {
    const struct {
        const char* line;
        std::string name, creator;
        int mode, id;
    } cases[] = {
        {"  \"Name\": \"Stone Brick\",", "Stone Brick", "", 0, 0},
        {"\"name\":\"lower case key\"", "lower case key", "", 0, 0},
        {"\"Mode\": 3,", "", "", 3, 0},
        {"\"MODE\" :\t 4", "", "", 4, 0},
        {"\"UniqueID\": 123456789,", "", "", 0, 123456789},
        {"\"UniqueId\": -17", "", "", 0, -17},
        {"\"CreatorName\": \"Ann \\\"the\\\" Builder\"", "", " Builder", 0, 0},
        {"\"CreatorName\": \"Ann\",", "", "Ann", 0, 0},
        // "Name": wins over the later keys of the same line, and takes the last two quotes.
        {"\"Name\": \"x\", \"Mode\": 2", "Mode", "", 0, 0},
        {"\"Mode\": 2, \"UniqueID\": 9", "", "", 9, 0},
        {"\"Mode\": ", "", "", 0, 0},
        {"\"Mode\": abc", "", "", 0, 0},
        {"\"Mode\": 99999999999999999999", "", "", 0, 0},
        {"\"Name\": no quotes", "Name", "", 0, 0},
        {"\"Description\": \"not used\"", "", "", 0, 0},
        {"", "", "", 0, 0},
    };
    for (const auto& c : cases) {
        // A new record for each row, since a line changes only what its key names and earlier
        // values would otherwise show through.
        BlockProperties p;
        ApplyPropertiesLine(c.line, p);
        EXPECT_EQ(p.name, c.name) << c.line;
        EXPECT_EQ(p.creatorName, c.creator) << c.line;
        EXPECT_EQ(p.mode, c.mode) << c.line;
        EXPECT_EQ(p.uniqueId, c.id) << c.line;
    }
}

TEST(BlockProperties, TextsAndNumbersAreTakenFromTheEndOfTheLine) {
    EXPECT_EQ(TextInLastQuotes("a \"b\" c \"d\","), "d");
    EXPECT_EQ(TextInLastQuotes("\"\""), "");
    // A single quote encloses nothing, so the result is empty and not the rest of the line.
    EXPECT_EQ(TextInLastQuotes("\"only one"), "");
    EXPECT_EQ(IntegerAfterLastColon("x: 3,"), 3);
    // The last colon is the one that counts, and the number ends at the first character that is no
    // digit.
    EXPECT_EQ(IntegerAfterLastColon("a:1 b: 42abc"), 42);
    EXPECT_EQ(IntegerAfterLastColon("x: 2147483647"), 2147483647);
    // A number that does not fit becomes 0, the same as no number; it is not cut down to the
    // largest value.
    EXPECT_EQ(IntegerAfterLastColon("x: 2147483648"), 0);
    EXPECT_EQ(IntegerAfterLastColon("no colon 5"), 0);
}

// Ids that are not whole numbers within 32 bits used to become 0 and overwrite each other.
TEST(BlockProperties, AnIdIsAWholeNumberWithin32BitsOrNothing) {
    // Stricter than IntegerAfterLastColon, which takes the leading digits and ignores what
    // follows: 0x10, 12.5 and 1e5 give no id at all here. A pair of quotes, a comma or a closing
    // brace around the number is accepted, a lone quote is not.
    const std::pair<const char*, std::optional<std::int32_t>> cases[] = {
        {"\"UniqueID\": 100001,", 100001},
        {"\"UniqueID\":7", 7},
        {"\"UniqueID\": \"42\",", 42},
        {"\"UniqueID\": 0", 0},
        {"\"UniqueID\": 2147483647 }", 2147483647},
        {"\"UniqueID\": -2147483648", std::numeric_limits<std::int32_t>::min()},
        {"\"UniqueID\": 2147483648", std::nullopt},
        {"\"UniqueID\": -2147483649", std::nullopt},
        {"\"UniqueID\": 12345678901234567890123", std::nullopt},
        {"\"UniqueID\": 0x10", std::nullopt},
        {"\"UniqueID\": 12.5", std::nullopt},
        {"\"UniqueID\": 1e5", std::nullopt},
        {"\"UniqueID\": \"42", std::nullopt},
        {"\"UniqueID\": ", std::nullopt},
        {"\"UniqueID\": -", std::nullopt},
        {"\"UniqueID\" 5", std::nullopt},
    };
    for (const auto& [line, id] : cases) {
        EXPECT_EQ(IdAfterLastColon(line), id) << line;
        // The same lines go through the line parser as well. An id of 0 and a refused id both
        // leave uniqueId at 0, so uniqueIdValid is what tells them apart.
        BlockProperties p;
        ApplyPropertiesLine(line, p);
        EXPECT_EQ(p.uniqueIdValid, id.has_value()) << line;
        EXPECT_EQ(p.uniqueId, id.value_or(0)) << line;
    }
}

TEST(BlockProperties, WholeFilesGiveTheRecordAndTheLastRepeatedValueWins) {
    // The row with zero bytes needs the s suffix, or its text would end inside the name. It has no
    // UniqueID and is still usable, so IsUsable does not depend on an id.
    const struct {
        std::string text;
        std::string name, creator;
        int mode, id;
        bool usable;
    } cases[] = {
        {"{\r\n\"Name\": \"Brick\",\r\n\"Mode\": 3,\r\n\"UniqueID\": 7,\r\n\"UniqueID\": 8,\r\n\"CreatorName\": "
         "\"Ann\"\r\n}",
         "Brick", "Ann", 3, 8, true},
        // Without line ends the whole file is one "Name" line.
        {"{\"Name\": \"One line\", \"Mode\": 1, \"UniqueID\": 5}", "UniqueID", "", 0, 0, false},
        {"\"Name\": \"\"\n\"Mode\": 1\n", "", "", 1, 0, false},
        {"\"Name\": \"No mode\"\n", "No mode", "", 0, 0, false},
        {"\"Name\": \"Mode five\"\n\"Mode\": 5\n", "Mode five", "", 5, 0, false},
        {"\"Name\": \"Bin\0ary\"\n\"Mode\": 2\n\xff\xfe\x00\x01"s, "Bin\0ary"s, "", 2, 0, true},
        {"", "", "", 0, 0, false},
    };
    for (const auto& c : cases) {
        int lines = 0;
        // The callback has to run once for each line, including a last line without a line end.
        const BlockProperties p = ParseBlockProperties(c.text, [&lines] { ++lines; });
        EXPECT_EQ(p.name, c.name) << c.text;
        EXPECT_EQ(p.creatorName, c.creator) << c.text;
        EXPECT_EQ(p.mode, c.mode) << c.text;
        EXPECT_EQ(p.uniqueId, c.id) << c.text;
        EXPECT_EQ(IsUsable(p), c.usable) << c.text;
        // The first file has 6 line ends and a closing brace after them, so 7 lines. The empty
        // text is handled first because back() needs a character.
        EXPECT_EQ(lines, c.text.empty() ? 0
                                        : static_cast<int>(std::count(c.text.begin(), c.text.end(), '\n')) +
                                              (c.text.back() == '\n' ? 0 : 1))
            << c.text;
    }
}

TEST(BlockProperties, FilesLargerThanTheLimitAreNotRead) {
    const auto folder = std::filesystem::path(::testing::TempDir()) / "voxmire-properties-size";
    std::filesystem::create_directories(folder);
    const auto small = folder / "small.json";
    const auto huge = folder / "huge.json";
    std::ofstream(small, std::ios::binary) << "\"Mode\": 1\n";
    {
        // The enclosing block closes the stream, so all the bytes are in the file before it is
        // read below.
        std::ofstream out(huge, std::ios::binary);
        const std::string chunk(4096, 'x');
        // Runs while written is still equal to the limit, so the finished file is larger than the
        // limit by at least one byte and at most one chunk.
        for (std::size_t written = 0; written <= kMaxPropertiesFileSize; written += chunk.size()) out << chunk;
    }
    // The text must come back whole, with its line end; both files are written in binary mode so
    // that no system changes it.
    EXPECT_EQ(ReadPropertiesText(small), std::optional<std::string>("\"Mode\": 1\n"));
    EXPECT_FALSE(ReadPropertiesText(huge));
    EXPECT_FALSE(ReadPropertiesText(folder / "absent.json"));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace voxmire::customblocks
