/*
 * Checks the two bounded readers on ordinary files and on names that are not readable files.
 * ReadRegularFile treats its limit as a condition and refuses a longer file, while
 * ReadRegularFileStart treats it as a cut-off and returns what fits.
 */
#include "platform/file_read.h"

#include <gtest/gtest.h>

#include "file_read_fixture.h"

using voxmire::platform::FileReadStatus;
using voxmire::platform::ReadRegularFile;
using voxmire::platform::ReadRegularFileStart;

namespace {

TEST_F(FileReadTest, ReadsARegularFileWhole) {
    // The limit is inclusive: ten bytes pass a limit of 10, and an empty file passes a limit of 0.
    const auto read = ReadRegularFile(Write("a.chunks", "0123456789"), 10);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "0123456789");
    EXPECT_TRUE(ReadRegularFile(Write("empty", ""), 0).ok());
}

// Whatever stands at the name, the reader returns at once with a status (pipes
// and devices: file_read_special_files_test.cpp).
TEST_F(FileReadTest, EverythingButASmallRegularFileIsAStatusNotAHangOrAnAbort) {
    fs::create_directories(folder / "folder.chunks");
    // 1000 bytes against the limit of 999 below, so one byte too many is enough for TooLarge.
    Write("big.chunks", std::string(1000, 'x'));
    const struct {
        fs::path file;
        FileReadStatus status;
    } cases[] = {
        {folder / "missing.chunks", FileReadStatus::Missing},
        {folder / "no folder" / "missing.chunks", FileReadStatus::Missing},
        {folder / "folder.chunks", FileReadStatus::NotAFile},
        {folder / "big.chunks", FileReadStatus::TooLarge},
    };
    for (const auto& c : cases) {
        const auto read = ReadRegularFile(c.file, 999);
        EXPECT_EQ(read.status, c.status) << c.file;
        EXPECT_TRUE(read.bytes.empty()) << c.file;
        EXPECT_FALSE(read.error.empty()) << c.file;
    }
}

TEST_F(FileReadTest, TheStartOfALongFileIsReadUpToTheLimit) {
    const fs::path file = Write("texture.dds", std::string(100, 'a') + std::string(100, 'b'));
    // 120 bytes take all 100 of 'a' and 20 of 'b', so the last byte is 'b'.
    const auto start = ReadRegularFileStart(file, 120);
    ASSERT_TRUE(start.ok());
    EXPECT_EQ(start.bytes.size(), 120u);
    EXPECT_EQ(start.bytes.back(), 'b');
    // A limit beyond the end is no error; the 200 bytes there are returned.
    const auto whole = ReadRegularFileStart(file, 1000);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(whole.bytes.size(), 200u);
}

}  // namespace
