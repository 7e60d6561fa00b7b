/*
 * Generates worlds and reads them back through the world library: metadata, chunk records, tables
 * and block arrays have to agree with one another and with the counts GenerateWorld returns. The
 * terrain tests skip the disk and look at payloads straight from GenerateChunkPayload. The last
 * test covers what GenerateWorld may overwrite. Worlds are written into the fixture's fresh
 * folder, so a name already taken there comes from the same test.
 */
#include "tools/world_generator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "test_folder.h"
#include "world/chunk_addressing.h"
#include "world/chunk_payload.h"
#include "world/chunk_store.h"
#include "world/world_metadata.h"

namespace voxmire::tools {
namespace {

namespace fs = std::filesystem;
using namespace voxmire::world;

class GeneratedWorlds : public world::testing::TestFolder {
protected:
    // On failure this records the error but still returns the empty optional, so callers assert on
    // the result before using it. The name stays at its default, "My Great World".
    std::optional<GeneratedWorld> Generate(int radius, uint32_t seed = 5) {
        WorldGenOptions options;
        options.saveDir = folder();
        options.seed = seed;
        options.radius = radius;
        std::string error;
        std::optional<GeneratedWorld> world = GenerateWorld(options, error);
        EXPECT_TRUE(world) << error;
        return world;
    }
};

// The index is not checked: x and y must be below kChunkWidthBlocks, z, the height, below
// kChunkHeightBlocks.
uint8_t TypeAt(const std::vector<uint8_t>& payload, int x, int y, int z) {
    return payload[kBlockTypeArrayOffset + static_cast<size_t>(LinearBlockIndex(x, y, z))];
}

TEST_F(GeneratedWorlds, AreReadByTheWorldLibrary) {
    const std::optional<GeneratedWorld> world = Generate(2);
    ASSERT_TRUE(world);
    EXPECT_EQ(world->chunkCount, 16);
    // Both kinds of storage must occur, or the loop below would read records from one source only.
    EXPECT_GT(world->fileChunks, 0);
    EXPECT_GT(world->databaseChunks, world->fileChunks);

    std::vector<std::string> worlds;
    ListWorlds(worlds, folder());
    EXPECT_EQ(worlds, std::vector<std::string>{"My Great World"});

    ChunkIdMap ids;
    StartPosition start;
    EXPECT_EQ(ReadWorldMetadata(world->folder, ids, start), 1.0);
    EXPECT_EQ(ids.ids.size(), 16u);
    EXPECT_EQ(LocateChunk(ids, start.x, start.z).chunkId, ids.ids.at("-8,-8"));
    EXPECT_GT(start.height, 70.0f);

    const Lz4Library lz4 = LoadLz4();
    ChunkReader reader;
    reader.worldFolder = world->folder;
    reader.database = OpenChunkDatabase(world->folder);
    int fromFiles = 0, torches = 0, customs = 0;
    for (const auto& [key, id] : ids.ids) {
        SCOPED_TRACE(key);
        std::vector<uint8_t> payload;
        const ChunkReadResult read = ReadChunkRecord(reader, lz4, id, payload, CapacityRule::StoredLength);
        ASSERT_TRUE(read.complete());
        fromFiles += read.source == RecordSource::ChunkFile;
        const PayloadTables tables = LocatePayloadTables(payload);
        ASSERT_TRUE(tables.hasCustomBlockTable);

        // Every torch has a rotation entry and every custom block a custom-block entry, and back.
        const RotationMap rotations = MakeRotationMap(tables.rotations);
        const CustomBlockMap customBlocks = MakeCustomBlockMap(tables.customBlocks);
        size_t torchBlocks = 0, customBlocksSeen = 0;
        int lowestEmpty = -1, highestSolid = -1;
        // Height is the outermost loop, so the first empty block met lies on the lowest layer that
        // has one, and the last non-empty block met on the highest. With another loop order both
        // values would depend on the columns visited first and last.
        for (int z = 0; z < kChunkHeightBlocks; ++z)
            for (int y = 0; y < kChunkWidthBlocks; ++y)
                for (int x = 0; x < kChunkWidthBlocks; ++x) {
                    const uint8_t type = TypeAt(payload, x, y, z);
                    if (std::count(kGeneratedTorchTypes.begin(), kGeneratedTorchTypes.end(), type) != 0) {
                        ++torchBlocks;
                        EXPECT_TRUE(rotations.count(BlockKeyText(x, y, z)));
                    }
                    if (type == kCustomBlockType) {
                        ++customBlocksSeen;
                        EXPECT_TRUE(customBlocks.count(BlockKeyText(x, y, z)));
                    }
                    if (type == kEmptyBlockType && lowestEmpty < 0) lowestEmpty = z;
                    if (type != kEmptyBlockType) highestSolid = z;
                }
        // Each torch was looked up by its key above, so equal sizes leave no room for a rotation
        // entry at a block that is not a torch. The same holds for custom blocks.
        EXPECT_EQ(torchBlocks, rotations.size());
        EXPECT_EQ(customBlocksSeen, customBlocks.size());
        torches += static_cast<int>(torchBlocks);
        customs += static_cast<int>(customBlocksSeen);
        EXPECT_EQ(tables.lowest, lowestEmpty);
        EXPECT_EQ(tables.highest, highestSolid);

        // Parts the program carries without reading hold non-zero bytes.
        EXPECT_TRUE(std::none_of(payload.begin(), payload.begin() + 4, [](uint8_t b) { return b == 0; }));
        EXPECT_TRUE(std::none_of(payload.begin() + kBlockTypeArrayEnd, payload.begin() + kFixedPayloadLength,
                                 [](uint8_t b) { return b == 0; }));
        // The table is a 4-byte count and 8 bytes per entry: with 3 entries it ends 28 bytes after
        // its offset. Bytes must follow it, as none_of would also hold for an empty range.
        const size_t customEnd = tables.customBlockCountOffset + 4 + 8 * tables.customBlocks.size();
        EXPECT_GT(payload.size(), customEnd);
        EXPECT_TRUE(std::none_of(payload.begin() + customEnd, payload.end(), [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(fromFiles, world->fileChunks);
    // Without a torch or custom block anywhere, the matching checks above would compare 0 with 0.
    EXPECT_GT(torches, 0);
    EXPECT_GT(customs, 0);
}

TEST_F(GeneratedWorlds, HaveSeveralBlockTypesAndCaves) {
    const std::vector<uint8_t> payload = GenerateChunkPayload(9, -8, -8);
    std::vector<int> counts(256, 0);
    for (size_t i = kBlockTypeArrayOffset; i < kBlockTypeArrayEnd; ++i) ++counts[payload[i]];
    // The game's own numbers: stone under dirt under grass or sand, bottom stone, ores, plants.
    for (uint8_t type :
         {game_type::Stone, game_type::Dirt, game_type::BottomStone, kEmptyBlockType, game_type::OreCoal})
        EXPECT_GT(counts[type], 0) << int(type);
    EXPECT_GT(counts[game_type::Grass] + counts[game_type::Sand], 0);
    EXPECT_GT(counts[game_type::GrassFoliage] + counts[game_type::DesertGrass], 0);
    // Every stored type is one the game stores as a block.
    for (int type = 0; type < 256; ++type)
        if (counts[type] > 0) {
            // An assert, because the next line uses the type as an index into this table.
            ASSERT_LT(type, static_cast<int>(kGameBlockTypes.size()));
            EXPECT_TRUE(StoredAsBlock(kGameBlockTypes[type].kind)) << type;
        }
    // A cave: an empty block under the surface of its column.
    bool cave = false;
    // Payload columns 0 to 31 are world columns -16 to 15 for SurfaceHeight. The search starts at
    // height 1, so a gap in the bottom layer does not count, and `!cave` in each condition ends
    // all three loops at the first find.
    for (int y = 0; y < 32 && !cave; ++y)
        for (int x = 0; x < 32 && !cave; ++x)
            for (int z = 1; z < SurfaceHeight(9, -16 + x, -16 + y) && !cave; ++z)
                cave = TypeAt(payload, x, y, z) == kEmptyBlockType;
    EXPECT_TRUE(cave);
}

TEST_F(GeneratedWorlds, TheSeedDecidesTheTerrain) {
    // Equal arguments must give equal bytes; changing the seed alone or the position alone must
    // change them.
    EXPECT_EQ(GenerateChunkPayload(1, 8, 8), GenerateChunkPayload(1, 8, 8));
    EXPECT_NE(GenerateChunkPayload(1, 8, 8), GenerateChunkPayload(2, 8, 8));
    EXPECT_NE(GenerateChunkPayload(1, 8, 8), GenerateChunkPayload(1, 24, 8));
}

TEST_F(GeneratedWorlds, ReplaceOnlyReplacesWorlds) {
    ASSERT_TRUE(Generate(1));
    WorldGenOptions options;
    options.saveDir = folder();
    options.radius = 1;
    std::string error;
    EXPECT_FALSE(GenerateWorld(options, error)) << "an existing world is kept without replace";
    options.replace = true;
    EXPECT_TRUE(GenerateWorld(options, error)) << error;

    fs::create_directories(folder() / "Keep me");
    world::testing::WriteBytes(folder() / "Keep me" / "notes.txt", {1});
    options.name = "Keep me";
    // `replace` is still true here, so the refusal has to come from the folder holding something
    // other than a world.
    EXPECT_FALSE(GenerateWorld(options, error));
    EXPECT_TRUE(fs::exists(folder() / "Keep me" / "notes.txt"));
}

}  // namespace
}  // namespace voxmire::tools
