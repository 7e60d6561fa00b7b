// The file layer on a disk that fills up part-way, made with a file-size limit
// (POSIX only).

#include "platform/atomic_file.h"

#include <gtest/gtest.h>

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

}  // namespace
