// Pipes and devices where a file is expected (POSIX only): the reader neither
// hangs on a pipe without a writer nor reads a device without end.

#include "platform/file_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "file_read_fixture.h"

using voxmire::platform::FileReadStatus;
using voxmire::platform::ReadRegularFile;
using voxmire::platform::ReadRegularFileStart;

namespace {

TEST_F(FileReadTest, APipeOrADeviceIsNotAFile) {
    ASSERT_EQ(mkfifo((folder / "fifo.chunks").c_str(), 0600), 0);
    for (const fs::path& file : {folder / "fifo.chunks", fs::path("/dev/zero")}) {
        for (const auto& read : {ReadRegularFile(file, 999), ReadRegularFileStart(file, 10)}) {
            EXPECT_EQ(read.status, FileReadStatus::NotAFile) << file;
            EXPECT_TRUE(read.bytes.empty()) << file;
            EXPECT_FALSE(read.error.empty()) << file;
        }
    }
}

}  // namespace
