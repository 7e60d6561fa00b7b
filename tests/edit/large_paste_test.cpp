// A paste over a whole world of 20 x 20 chunks: every chunk it touches is
// written, cell for cell as the schematic says, in one edit whose own reads
// never wait on its own writes, and the world's journal mode stays the game's.
#include <gtest/gtest.h>

#include "edit/chunk_backup.h"
#include "edit/edit_test_world.h"
#include "edit/schematic_injection.h"

namespace voxmire::edit {
namespace {

using testing::EditTestWorld;
using testing::Snapshot;
using testing::WorldSnapshot;

constexpr int32_t kWidth = 640;  // blocks: 20 chunks
constexpr int32_t kHeight = 30;
constexpr int32_t kFirstHeightIndex = 100;

uint8_t PatternType(int32_t x, int32_t z, int32_t h) { return static_cast<uint8_t>(1 + (x / 3 + z / 5 + h) % 7); }

class LargePaste : public EditTestWorld {};

TEST_F(LargePaste, EveryChunkOfAWholeWorldIsWrittenAsTheSchematicSays) {
    OpenWorld(7, 10);
    ASSERT_EQ(chunkIds.ids.size(), 400u);
    const std::string journal = testing::DatabaseAnswer(worldFolder, "PRAGMA journal_mode");
    const WorldSnapshot original = Snapshot(worldFolder);
    Schematic pattern;
    pattern.size = {kWidth, kWidth, kHeight};
    pattern.grid.resize(static_cast<size_t>(kWidth) * kWidth * kHeight);
    for (int32_t x = 0; x < kWidth; ++x)
        for (int32_t z = 0; z < kWidth; ++z)
            for (int32_t h = 0; h < kHeight; ++h) pattern.grid[pattern.Index(x, z, h)] = PatternType(x, z, h);

    // The box covers the world exactly: its first block is the first block of the first chunk.
    const float first = -152.0f;  // the corner of the first chunk: -9 * 16 - 8
    const BoxCentre centre{first + (kWidth - 1) / 4.0f, kFirstHeightIndex / 2.0f + (kHeight - 1) / 4.0f,
                           first + (kWidth - 1) / 4.0f};
    const WorldAccess access{chunkIds, worldFolder, renderClasses, platform::DefaultLz4LibraryName(), backupRoot, {}};
    const InjectionResult result = InjectSchematic(access, pattern, centre, "pattern", {});
    ASSERT_TRUE(result.complete()) << ::testing::PrintToString(InjectionProblems(result));
    EXPECT_EQ(result.touched.size(), 400u);
    EXPECT_EQ(result.rewrite.stored.size(), 400u);
    EXPECT_EQ(testing::DatabaseAnswer(worldFolder, "PRAGMA journal_mode"), journal);

    for (const world::ChunkLocation& chunk : result.touched) {
        const std::vector<uint8_t> payload = Payload(chunk.chunkId);
        ASSERT_GE(payload.size(), world::kBlockTypeArrayOffset + world::kBlocksPerChunk);
        const int32_t x0 = static_cast<int32_t>(2 * (chunk.cornerX - first));
        const int32_t z0 = static_cast<int32_t>(2 * (chunk.cornerZ - first));
        for (int32_t x = 0; x < world::kChunkWidthBlocks; ++x)
            for (int32_t y = 0; y < world::kChunkWidthBlocks; ++y)
                for (int32_t h = 0; h < kHeight; ++h) {
                    const size_t at = world::kBlockTypeArrayOffset +
                                      static_cast<size_t>(world::LinearBlockIndex(x, y, kFirstHeightIndex + h));
                    ASSERT_EQ(payload[at], PatternType(x0 + x, z0 + y, h))
                        << "chunk " << chunk.chunkId << " block " << x << "," << y << "," << h;
                }
    }
    const auto backup = LatestBackup(backupRoot, worldFolder);
    ASSERT_TRUE(backup);
    ASSERT_EQ(RestoreBackup(*backup, worldFolder, {}).error, "");
    EXPECT_EQ(Snapshot(worldFolder), original);
}

}  // namespace
}  // namespace voxmire::edit
