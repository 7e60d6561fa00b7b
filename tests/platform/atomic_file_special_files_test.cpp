// What only a POSIX system makes: a FIFO or a device at the target, and a disk
// that fills up part-way (a file-size limit).

#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "atomic_file_fixture.h"
#include "support/file_size_limit.h"

using voxmire::platform::WriteFileAtomically;

namespace {

// A disk that fills up part-way through the write: the old file survives byte for byte.
TEST_F(AtomicFileTest, AWriteCutShortByAFullDiskKeepsTheOldFileByteForByte) {
    const fs::path file = folder / "prefs.ini";
    std::string old(3000, '\0');
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(WriteFileAtomically(file, old));
    for (const rlim_t limit : {rlim_t{0}, rlim_t{1}, rlim_t{4096}}) {
        const std::string longer(10000, 'n');
        EXPECT_EQ(
            voxmire::faults::RunUnderFileSizeLimit(limit, [&] { return bool(WriteFileAtomically(file, longer)); }),
            voxmire::faults::LimitedWrite::ReportedFailure)
            << limit;
        EXPECT_EQ(Read(file), old) << limit;
        EXPECT_EQ(EntriesInFolder(), 1u) << limit;
    }
}

// A device or FIFO at the target is never swapped for a regular file: the write
// is refused and the node stays what it was.
TEST_F(AtomicFileTest, AWriteOverAFifoOrADeviceIsRefusedAndLeavesItInPlace) {
    const fs::path fifo = folder / "pipe.cySch";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path deviceLink = folder / "null.cySch";
    fs::create_symlink("/dev/null", deviceLink);
    for (const fs::path& target : {fifo, deviceLink}) {
        const auto written = WriteFileAtomically(target, std::string("schematic bytes"));
        EXPECT_FALSE(written) << target;
        EXPECT_NE(written.error.find("not a regular file"), std::string::npos) << written.error;
    }
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(deviceLink)));
    EXPECT_TRUE(fs::is_character_file(fs::status(deviceLink)));
    EXPECT_EQ(EntriesInFolder(), 2u);  // no temporary file left behind

    // A link to a regular file is written as before.
    const fs::path target = folder / "target.bin";
    ASSERT_TRUE(WriteFileAtomically(target, std::string("old")));
    fs::create_symlink(target, folder / "link.bin");
    EXPECT_TRUE(WriteFileAtomically(folder / "link.bin", std::string("new")));
}

}  // namespace
