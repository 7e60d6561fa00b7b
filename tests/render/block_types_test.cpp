// The block-type table's start state and the layout rule that spreads a
// type's materials over the face and cross templates.

#include "render/block_types.h"

#include <gtest/gtest.h>

namespace voxmire::render {
namespace {

// Six different numbers, so a material that lands on the wrong entity fails the comparison.
constexpr FaceMaterials kMaterials{101, 102, 103, 104, 105, 106};
constexpr std::optional<std::int32_t> kKeep = std::nullopt;

struct LayoutCase {
    int layout;
    TemplateMaterials expected;  // entities 10..16
};

// Layout 3, traced: entity 10 takes the first material, 101, entity 11 the second, 102, and
// entities 12 to 15 share the third, 103. An empty row holds only empty optionals, so layouts 6,
// 255 and -1 must leave the entities as they are.
const LayoutCase kLayoutCases[] = {
    {0, {101, 101, 101, 101, 101, 101, kKeep}},
    {1, {101, 101, 101, 101, 101, 101, kKeep}},
    {2, {101, 101, 103, 103, 103, 103, kKeep}},
    {3, {101, 102, 103, 103, 103, 103, kKeep}},
    {4, {101, 102, 103, 104, 105, 106, kKeep}},
    {5, {kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, 101}},
    {6, {}},
    {255, {}},
    {-1, {}},
};

TEST(BlockLayouts, EachLayoutSetsItsEntities) {
    for (const LayoutCase& c : kLayoutCases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout));
        EXPECT_EQ(LayoutMaterials(c.layout, kMaterials), c.expected);
        // The layout field is one unsigned byte. Stored there, -1 would turn into 255, so that
        // case goes through LayoutMaterials only.
        if (c.layout >= 0 && c.layout <= 255) {
            BlockType type;
            type.layout = static_cast<std::uint8_t>(c.layout);
            type.faceMaterials = kMaterials;
            EXPECT_EQ(BlockTypeMaterials(type), c.expected);
        }
    }
}

TEST(BlockLayouts, CustomBlockModesReadLikeLayoutsOneToFour) {
    // Modes part from layouts at 0 and 5: both must set nothing here, although layout 0 fills the
    // faces and layout 5 the cross.
    for (int mode = -1; mode <= 6; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const TemplateMaterials expected =
            mode >= 1 && mode <= 4 ? LayoutMaterials(mode, kMaterials) : TemplateMaterials{};
        EXPECT_EQ(CustomBlockMaterials(mode, kMaterials), expected);
    }
    // Mode 1 covers all six faces with material 0, never the cross.
    EXPECT_EQ(CustomBlockMaterials(1, kMaterials)[6], kKeep);
    EXPECT_EQ(CustomBlockMaterials(1, kMaterials)[5], 101);
}

TEST(BlockTypeTableStart, EveryTypeShowsItsPlaceholderOnAllFaces) {
    BlockTypeTable table;
    // Type 7 gets values unlike the start state, so the loop below also proves that a reset
    // overwrites a used entry.
    table.types[7].name = "Old";
    table.types[7].kind = kKindOwnMesh;
    table.types[7].meshEntity = 5;
    table.types[7].layout = 4;
    table.classes[7] = kKindOwnMesh;
    ResetBlockTypes(table);
    for (int n = 0; n < kBlockTypeCount; ++n) {
        const BlockType& type = table.types[static_cast<std::size_t>(n)];
        SCOPED_TRACE("type " + std::to_string(n));
        EXPECT_TRUE(type.name.empty());
        EXPECT_EQ(type.kind, kKindOpaque);
        EXPECT_EQ(type.layout, 0);
        EXPECT_EQ(type.meshEntity, 0);
        EXPECT_EQ(table.classes[static_cast<std::size_t>(n)], kKindOpaque);
        // Layout 0 then shows material n on all six faces.
        const TemplateMaterials applied = BlockTypeMaterials(type);
        // The material number equals the type number: type 7 must show material 7.
        for (int face = 0; face < 6; ++face) EXPECT_EQ(applied[static_cast<std::size_t>(face)], n);
        EXPECT_EQ(applied[6], kKeep);
    }
}

}  // namespace
}  // namespace voxmire::render
