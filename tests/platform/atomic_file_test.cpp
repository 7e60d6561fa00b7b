#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include "atomic_file_fixture.h"
#include "platform/child_process.h"
#include "platform/file_read.h"
#include "platform/path_text.h"

using voxmire::platform::WriteFileAtomically;

namespace {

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

// Names outside ASCII are written, replaced and read back under the name given.
TEST_F(AtomicFileTest, NamesOutsideAsciiAreKept) {
    const fs::path world = folder / voxmire::platform::Utf8Path("Wörld 世界");
    fs::create_directories(world);
    const fs::path file = world / voxmire::platform::Utf8Path("Spïelstand ✓.important");
    ASSERT_TRUE(WriteFileAtomically(file, std::string("one")));
    ASSERT_TRUE(WriteFileAtomically(file, std::string("two")));
    const auto read = voxmire::platform::ReadRegularFile(file, 100);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(std::string(read.bytes.begin(), read.bytes.end()), "two");
    EXPECT_EQ(voxmire::platform::PathUtf8(fs::directory_iterator(world)->path().filename()), "Spïelstand ✓.important");
    EXPECT_EQ(std::distance(fs::directory_iterator(world), fs::directory_iterator()), 1);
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
