// voxmire-tool inject --keep-world-where-air: the world keeps its blocks where
// the schematic holds air. Checked against the same paste made on a copy of the
// world block by block through chunk rewriting, skipping the air cells, and
// undone by restore.
#include <gtest/gtest.h>

#include <cmath>

#include "edit/edit_box.h"
#include "edit/edit_test_world.h"
#include "edit/edit_tool_run.h"
#include "edit/schematic_capture.h"
#include "edit/schematic_format.h"
#include "edit/schematic_preview.h"
#include "render/block_definitions.h"
#include "world/block_lookup.h"
#include "world/chunk_rewriter.h"

namespace voxmire::edit {
namespace {

namespace fs = std::filesystem;
using testing::EditTestWorld;
using testing::Snapshot;
using testing::WorldSnapshot;

constexpr uint8_t kPlank = 34;
constexpr uint8_t kTorch = 15;
constexpr int32_t kTorchRotation = 3;
constexpr int32_t kCustomBlockId = 4711;

// A hollow house of planks, 10 x 8 x 9 blocks (x, height, z): air inside, a
// torch on an inner wall and a custom block on the floor.
Schematic House() {
    Schematic house;
    house.size = {10, 9, 8};  // x, z, height
    house.grid.assign(static_cast<size_t>(house.size.cells()), world::kEmptyBlockType);
    for (int32_t x = 0; x < house.size.x; ++x)
        for (int32_t z = 0; z < house.size.z; ++z)
            for (int32_t h = 0; h < house.size.height; ++h) {
                const bool shell = x == 0 || z == 0 || h == 0 || x == house.size.x - 1 || z == house.size.z - 1 ||
                                   h == house.size.height - 1;
                if (shell) house.grid[house.Index(x, z, h)] = kPlank;
            }
    house.grid[house.Index(1, 4, 3)] = kTorch;
    house.torches.push_back({1, 4, 3, kTorchRotation});
    house.grid[house.Index(5, 5, 1)] = world::kCustomBlockType;
    house.customBlocks.push_back({5, 5, 1, kCustomBlockId});
    return house;
}

class KeepWorldWhereAir : public EditTestWorld {
protected:
    void SetUp() override {
        EditTestWorld::SetUp();
        OpenWorld();
        definitions = testing::WriteToolDefinitions(folder());
        const render::BlockDefinitionsRead read = render::ReadBlockDefinitionFile(definitions);
        ASSERT_FALSE(read.error);
        toolClasses = render::RenderClassesOf(read.definitions);
    }

    // The paste made by hand on a world folder: every cell of the schematic but
    // its air, one SetBlock each, x outermost, then z, then height.
    void PasteAllButAir(const fs::path& world, const Schematic& s, BlockPosition corner) {
        world::ChunkIdMap ids;
        world::StartPosition start;
        world::ReadWorldMetadata(world, ids, start);
        world::EditTransaction edit = world::EditTransaction::Begin(world, {});
        ASSERT_TRUE(edit.ok()) << edit.error();
        world::ChunkRewriter rewriter(ids, edit, toolClasses, platform::DefaultLz4LibraryName());
        const ExtraByCell customs = IndexExtras(s, s.customBlocks), torches = IndexExtras(s, s.torches);
        for (int32_t x = 0; x < s.size.x; ++x)
            for (int32_t z = 0; z < s.size.z; ++z)
                for (int32_t h = 0; h < s.size.height; ++h) {
                    const auto cell = static_cast<int64_t>(s.Index(x, z, h));
                    const uint8_t type = s.grid[static_cast<size_t>(cell)];
                    if (type == world::kEmptyBlockType) continue;
                    const int32_t extra = type == world::kCustomBlockType ? customs.at(cell)
                                          : type == kTorch                ? torches.at(cell)
                                                                          : 1;
                    rewriter.SetBlock(type, extra, static_cast<float>(corner.x + x) / 2.0f,
                                      static_cast<float>(corner.height + h) / 2.0f,
                                      static_cast<float>(corner.z + z) / 2.0f);
                }
        rewriter.Flush();
        std::string error;
        ASSERT_TRUE(edit.Commit(error)) << error;
        ASSERT_TRUE(rewriter.report().complete());
    }

    testing::ToolRun Tool(std::vector<std::string> args) {
        if (args[0] == "inject") args.insert(args.end(), {"--definitions", definitions.string()});
        args.insert(args.end(), {"--backups", backupRoot.string()});
        return testing::RunToolInProcess(args);
    }

    fs::path definitions;
    world::RenderClassTable toolClasses{};
};

TEST_F(KeepWorldWhereAir, EqualsABlockByBlockPasteThatSkipsAirAndRestoreUndoesIt) {
    const Schematic house = House();
    const fs::path file = folder() / "house.cySch";
    world::testing::WriteBytes(file, WriteSchematicFile(world::LoadLz4(), house));
    // Across a chunk border along x, sunk into the terrain: its air meets the world's blocks.
    const world::ChunkLocation chunk = world::LocateChunk(chunkIds, 0, 0);
    const int32_t x = 2 * chunk.cornerX - 4, z = 2 * chunk.cornerZ + 10;
    const BlockPosition corner{x, tools::SurfaceHeight(91, x, z) - 4, z};
    const BoxSize size{house.size.x, house.size.height, house.size.z};

    world::BlockLookup lookup(chunkIds, worldFolder, toolClasses, platform::DefaultLz4LibraryName(),
                              [](const world::UserMessage& m) { ADD_FAILURE() << m.text; });
    const Schematic before = CaptureSchematic(lookup, chunkIds, toolClasses, CentreOfCorner(corner, size), size, {});
    ASSERT_GT(CellsErasedByPaste(house, before).size(), 20u) << "the house's air must meet the world's blocks";
    ASSERT_EQ(ChunksUnderBox(chunkIds, MakeEditBox(CentreOfCorner(corner, size), size)).size(), 2u);

    const WorldSnapshot original = Snapshot(worldFolder);
    const fs::path expected = folder() / "expected";
    fs::copy(worldFolder, expected, fs::copy_options::recursive);
    PasteAllButAir(expected, house, corner);

    const testing::ToolRun run =
        Tool({"inject", worldFolder.string(), file.string(), std::to_string(corner.x), std::to_string(corner.height),
              std::to_string(corner.z), "--keep-world-where-air"});
    ASSERT_EQ(run.code, 0) << run.err;
    const WorldSnapshot kept = Snapshot(worldFolder);
    EXPECT_NE(kept, original);
    EXPECT_EQ(kept, Snapshot(expected)) << "byte for byte the paste that skips the air cells";

    ASSERT_EQ(Tool({"restore", worldFolder.string()}).code, 0);
    EXPECT_EQ(Snapshot(worldFolder), original);

    // Without the option the air is pasted too: the erased blocks are gone.
    ASSERT_EQ(Tool({"inject", worldFolder.string(), file.string(), std::to_string(corner.x),
                    std::to_string(corner.height), std::to_string(corner.z)})
                  .code,
              0);
    world::BlockLookup after(chunkIds, worldFolder, toolClasses, platform::DefaultLz4LibraryName(),
                             [](const world::UserMessage& m) { ADD_FAILURE() << m.text; });
    const Schematic replaced = CaptureSchematic(after, chunkIds, toolClasses, CentreOfCorner(corner, size), size, {});
    EXPECT_EQ(replaced.grid, house.grid);
}

// The cells a paste would replace with air: air in the schematic over anything but air in the world.
TEST(CellsErasedByPaste, AreTheSchematicsAirCellsOverTheWorldsBlocks) {
    Schematic schematic, world;
    schematic.size = world.size = {2, 1, 2};  // x, z, height
    schematic.grid = {world::kEmptyBlockType, kPlank, world::kEmptyBlockType, world::kEmptyBlockType};
    world.grid = {kPlank, kPlank, world::kEmptyBlockType, 0};  // type 0 is stone, not air
    EXPECT_EQ(CellsErasedByPaste(schematic, world), (std::vector<BoxCell>{{0, 0, 0}, {1, 0, 1}}));
    world.size = {2, 2, 1};
    EXPECT_TRUE(CellsErasedByPaste(schematic, world).empty()) << "boxes of different sizes";
}

TEST(BlockCorners, CornerAndCentreAreOneBoxBothWays) {
    const struct {
        BlockPosition corner;
        BoxSize size;
        BoxCentre centre;
    } cases[] = {
        {{0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
        {{-5, 136, -12}, {20, 30, 12}, {2.25f, 75.25f, -3.25f}},
        {{7, 1, -1}, {3, 2, 4}, {4, 0.75f, 0.25f}},
        {{-16777200, 798, 16777197}, {1, 2, 3}, {-8388600, 399.25f, 8388599}},
    };
    for (const auto& c : cases) {
        const BoxCentre centre = CentreOfCorner(c.corner, c.size);
        EXPECT_EQ(centre.x, c.centre.x);
        EXPECT_EQ(centre.height, c.centre.height);
        EXPECT_EQ(centre.z, c.centre.z);
        EXPECT_EQ(CornerOf(MakeEditBox(centre, c.size)), c.corner);
    }
}

}  // namespace
}  // namespace voxmire::edit
