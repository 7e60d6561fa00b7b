#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include "atomic_file_fixture.h"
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
