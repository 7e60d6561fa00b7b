// What only a POSIX system makes: pipes and devices where the world's files are
// expected, and a disk that fills up part-way through a write (a file-size limit).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "chunk_store_fixture.h"
#include "support/file_size_limit.h"
#include "world/chunk_store.h"
#include "world_metadata_fixture.h"

namespace voxmire::world {
namespace {

namespace fs = std::filesystem;
using testing::ChunkStore;
using testing::NoisePayload;
using testing::PatternPayload;
using testing::Prefilled;
using testing::ReadBytes;
using testing::WriteBytes;

TEST_F(ChunkStore, AChunkFileThatIsAPipeOrADeviceMakesTheChunkUnreadable) {
    const struct {
        const char* name;
        // Opening a pipe that has no writer normally blocks, and /dev/zero never reaches an end of
        // file, so a reader that took either for a plain file could hang or read on without end. A
        // failed ASSERT_EQ here leaves only the lambda, not the test.
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a pipe", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
        {"a device", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); }},
    };
    ExpectChunkFilesUnreadable(cases);
}

TEST_F(ChunkStore, AFailedChunkFileWriteKeepsTheOldRecord) {
    const std::vector<uint8_t> old = Record(PatternPayload(kFixedPayloadLength, 3));
    WriteBytes(ChunkFilePath(folder(), 12), old);
    // The disk fills up part-way through the new record.
    const auto write = [&] {
        // True stands for the expected failure, so ReportedSuccess below means the write returned
        // exactly ChunkFileWriteFailed; another outcome would not pass.
        return WriteChunkRecord(lz4, folder(), 12, NoisePayload(2000)) == WriteOutcome::ChunkFileWriteFailed;
    };
    // Limit 0 refuses the first byte, while 100 lets a write begin and then stops it. Both rounds
    // share one folder, so the second also relies on the first having left it intact.
    for (const rlim_t limit : {rlim_t{0}, rlim_t{100}}) {
        EXPECT_EQ(voxmire::faults::RunUnderFileSizeLimit(limit, write), voxmire::faults::LimitedWrite::ReportedSuccess);
        EXPECT_EQ(ReadBytes(ChunkFilePath(folder(), 12)), old);
        // The old record is the one entry; a partial file left beside it would make the count 2.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
    }
}

TEST_F(WorldFolders, AMetadataFileThatIsAPipeIsReportedAndChangesNothing) {
    ASSERT_EQ(mkfifo((folder() / "WorldMetadata0.important").c_str(), 0600), 0);
    ExpectUnreadableMetadataChangesNothing(folder());
}

TEST_F(WorldFolders, AFullDiskWhileWritingThePositionKeepsTheOldFileByteForByte) {
    const fs::path file = folder() / "WorldMetadata1.important";
    const std::vector<uint8_t> before = Metadata({{100, 200}, {300, 400}}, 40, {1, 2, 3});
    WriteBytes(file, before);
    for (const rlim_t limit : {rlim_t{0}, rlim_t{100}}) {
        // The writer's own result is passed on here, so a failed write shows as ReportedFailure,
        // unlike in the chunk file test.
        EXPECT_EQ(voxmire::faults::RunUnderFileSizeLimit(limit, [&] { return WritePlayerPosition(folder(), 5, 6, 7); }),
                  voxmire::faults::LimitedWrite::ReportedFailure);
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
    }
}

}  // namespace
}  // namespace voxmire::world
