/*
 * Builds small schematics by hand and checks the list of blocks the preview would draw: which
 * cells are left out, which faces the others show and which extra value each carries. The grid
 * says what stands where, the render class table decides how a type is treated, and the two extra
 * tables supply values that run on from block to block in list order.
 */
#include "edit/schematic_preview.h"

#include <gtest/gtest.h>

namespace voxmire::edit {
namespace {

Schematic Cube(int32_t edge, uint8_t type) {
    Schematic s;
    s.size = {edge, edge, edge};
    s.grid.assign(static_cast<size_t>(s.size.cells()), type);
    return s;
}

// Type 15 is made rotatable so that its torch entry counts; all other types keep the zero class.
world::RenderClassTable Classes() {
    world::RenderClassTable classes{};
    classes[15] = world::kRenderRotatable;
    return classes;
}

TEST(SchematicPreview, ListsOnlyBlocksThatCanBeSeen) {
    const std::vector<PreviewBlock> cube = SchematicPreviewList(Cube(3, 1), Classes());
    EXPECT_EQ(cube.size(), 26u) << "the centre block is buried";
    ASSERT_FALSE(cube.empty());
    // A corner cell has three open sides, so three face bits are set. Its extra is 0 because no
    // table has an entry yet.
    EXPECT_EQ(cube[0], (PreviewBlock{0, 0, 0, 1, 2 + 4 + 32, 0}));

    Schematic glass = Cube(3, 1);
    glass.grid[glass.Index(1, 1, 1)] = 5;  // a see-through centre uncovers its neighbours' inner faces
    const std::vector<PreviewBlock> hollow = SchematicPreviewList(glass, Classes());
    EXPECT_EQ(hollow.size(), 27u);
    const auto centre = std::find_if(hollow.begin(), hollow.end(), [](const PreviewBlock& b) { return b.type == 5; });
    ASSERT_NE(centre, hollow.end());
    EXPECT_EQ(centre->faces, world::kFaceCross) << "see-through blocks are drawn whole";

    EXPECT_TRUE(SchematicPreviewList(Cube(2, 3), Classes()).empty()) << "empty cells are never listed";
}

TEST(SchematicPreview, ExtrasCarryOnUntilTheNextEntry) {
    Schematic s;
    s.size = {1, 1, 4};
    s.grid = {66, 1, 15, 66};
    s.customBlocks = {{0, 0, 0, 7}};
    // Going up the column, block 66 takes 7, plain block 1 leaves it alone, block 15 takes -2, and
    // the last 66 has no entry and keeps -2.
    s.torches = {{0, 0, 2, -2}};
    const std::vector<PreviewBlock> blocks = SchematicPreviewList(s, Classes());
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].extra, 7);
    EXPECT_EQ(blocks[1].extra, 7);
    EXPECT_EQ(blocks[2].extra, -2);
    EXPECT_EQ(blocks[3].extra, -2) << "a custom block without an entry keeps the last value";
}

}  // namespace
}  // namespace voxmire::edit
