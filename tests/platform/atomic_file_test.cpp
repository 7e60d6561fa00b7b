#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include <sys/stat.h>

#include "platform/child_process.h"
#include "support/file_size_limit.h"

namespace fs = std::filesystem;
using voxmire::platform::WriteFileAtomically;

namespace {

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("voxmire-atomic-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    static std::string Read(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    size_t EntriesInFolder() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    fs::path folder;
};

TEST_F(AtomicFileTest, CreatesAndReplacesWholeFilesLeavingNothingBeside) {
    const fs::path file = folder / "prefs.ini";
    ASSERT_TRUE(WriteFileAtomically(file, std::string("first version, rather long")));
    EXPECT_EQ(Read(file), "first version, rather long");
    ASSERT_TRUE(WriteFileAtomically(file, std::string("second")));
    EXPECT_EQ(Read(file), "second");
    ASSERT_TRUE(WriteFileAtomically(file, std::string()));
    EXPECT_EQ(Read(file), "");
    EXPECT_EQ(EntriesInFolder(), 1u);
}

TEST_F(AtomicFileTest, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    const fs::path missingFolder = folder / "gone" / "file.bin";
    const auto missing = WriteFileAtomically(missingFolder, std::string("x"));
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find("gone"), std::string::npos);

    // A folder standing where the file should go cannot be replaced by a file.
    const fs::path blocked = folder / "blocked";
    fs::create_directories(blocked / "inside");
    EXPECT_FALSE(WriteFileAtomically(blocked, std::string("x")));
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_EQ(EntriesInFolder(), 1u);  // no temporary file left behind
}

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

// A writer killed mid-write leaves "<name>.tmp<pid>-<n>" behind; only ours whose process is gone are removed.
// (The names are written atomically themselves, through temporary names of this process with small counters.)
TEST_F(AtomicFileTest, StaleTemporaryFilesOfGoneWritersAreRemoved) {
    struct Entry {
        std::string name;
        bool kept;
    };
    const std::string running = std::to_string(voxmire::platform::CurrentProcessId());
    const Entry entries[] = {
        {"12.chunks.tmp999999999-0", false},           // no such process
        {"12.chunks.tmp" + running + "-99999", true},  // a writer that still runs
        {"WorldMetadata1.important.tmp999999998-17", false},
        {"12.chunks", true},  // not a temporary file
        {"notes.tmp", true},  // not of our naming
        {"12.chunks.tmp999999999-", true},
        {"12.chunks.tmpx-1", true},
        {".tmp999999999-0", true},  // no name before the marker
    };
    for (const Entry& entry : entries) ASSERT_TRUE(WriteFileAtomically(folder / entry.name, std::string("bytes")));
    fs::create_directory(folder / "sub.tmp999999999-1");  // folders are never removed
    voxmire::platform::RemoveStaleTemporaryFiles(folder);
    for (const Entry& entry : entries) EXPECT_EQ(fs::exists(folder / entry.name), entry.kept) << entry.name;
    EXPECT_TRUE(fs::is_directory(folder / "sub.tmp999999999-1"));
}
