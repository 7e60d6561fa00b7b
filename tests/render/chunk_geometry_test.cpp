// Blocks as face copies on the real engine: border slabs, mesh rotations,
// notices for custom blocks that are not installed, and the pixels of blocks
// copied into a static geometry.

#include "block_scene_test.h"
#include "platform/main_window.h"
#include "platform/painter.h"
#include "render/block_look.h"
#include "render/chunk_geometry.h"
#include "render/template_meshes.h"
#include "support/qt_application.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace voxmire::render::testing {
namespace {

using world::BlockEntry;

// The type is taken as an int and narrowed here, so tests can pass plain numbers. The last value
// is the custom block's id or, for a block with its own mesh, its rotation code.
BlockEntry Entry(int x, int row, int height, int type, std::uint8_t faces, int extra = 0) {
    return {x, row, height, static_cast<std::uint8_t>(type), faces, extra};
}

class ChunkGeometryTest : public BlockSceneTest {
protected:
    // Made anew for each call, so what a test changes in the block types, custom blocks or notice
    // counts from its next copy on.
    ChunkBuildContext Context() { return {engine, blockTypes, customBlocks, false, notice}; }

    // The entries as face copies in one static geometry, as the placement preview draws them.
    void CopyBlocks(const std::vector<BlockEntry>& entries, float x0 = 0, float z0 = 0) {
        // Each call makes a new geometry, while the fixture's state carries over between calls.
        // All copies must be added before the build at the end.
        const int geometry = engine.CreateStaticGeometry(-1, kGeometryRegion, false);
        for (const BlockEntry& entry : entries)
            AddBlockToGeometry(state, Context(), geometry, entry, BlockCentre(entry, x0, z0));
        EXPECT_TRUE(engine.BuildStaticGeometry(geometry));
    }

    // Fills all six material slots, so the colour shows whichever slots the type's layout reads.
    void GiveTypeColour(int type, Colour colour) { blockTypes.types[type].faceMaterials.fill(SolidMaterial(colour)); }

    Colour PixelAt(const platform::Rgba8Image& shot, float x, float y) {
        const auto* p = shot.at(PixelX(x), PixelY(y));
        return {p[0], p[1], p[2]};
    }

    ChunkGeometryState state;
    CustomBlockNotice notice;
};

// A block at height 0 whose +Z face the camera sees at scene (0, 0).
BlockEntry FacingCamera(int type) { return Entry(0, 0, 0, type, world::kFacePlusZ); }

// --- Copies of one entry ---

::testing::AssertionResult SameCopies(const BlockCopies& plan, const std::vector<StaticCopy>& expected) {
    // Checked first, so that the loop can index the expected list by the plan's count without
    // running past its end.
    if (plan.count != static_cast<int>(expected.size()))
        return ::testing::AssertionFailure() << plan.count << " copies, expected " << expected.size();
    // Positions such as 10.225 have no exact float value, so each axis may differ by just under
    // 1e-5.
    auto near = [](Vector3f a, Vector3f b) {
        return std::abs(a.x - b.x) < 1e-5f && std::abs(a.y - b.y) < 1e-5f && std::abs(a.z - b.z) < 1e-5f;
    };
    // Copies are matched by index: the order in which the plan lists them is part of what is
    // tested.
    for (int i = 0; i < plan.count; ++i) {
        const StaticCopy& a = plan.copies[i];
        const StaticCopy& b = expected[i];
        if (a.crossAndMesh != b.crossAndMesh || a.entity != b.entity || !near(a.position, b.position) ||
            !near(a.scale, b.scale) || !near(a.rotation, b.rotation))
            return ::testing::AssertionFailure()
                   << "copy " << i << ": entity " << a.entity << " at (" << a.position.x << ", " << a.position.y << ", "
                   << a.position.z << ") scale (" << a.scale.x << ", " << a.scale.y << ", " << a.scale.z
                   << ") rotation (" << a.rotation.x << ", " << a.rotation.y << ", " << a.rotation.z << ")";
    }
    return ::testing::AssertionSuccess();
}

// The rotation defaults to zero, which all copies of faces and crosses here expect; only mesh
// blocks pass one.
StaticCopy Copy(bool crossAndMesh, int entity, Vector3f position, Vector3f scale, Vector3f rotation = {}) {
    return {crossAndMesh, entity, position, scale, rotation};
}

TEST(BlockCopies, BlockCentreIsHalfABlockPerIndexFromTheCorner) {
    // Blocks are 0.5 apart: x is -8 + 3 * 0.5 = -6.5, y is 100 * 0.5 = 50, and the row gives z, 24
    // + 5 * 0.5 = 26.5.
    const Vector3f c = BlockCentre(Entry(3, 5, 100, 1, 0), -8, 24);
    EXPECT_FLOAT_EQ(c.x, -6.5f);
    EXPECT_FLOAT_EQ(c.y, 50);
    EXPECT_FLOAT_EQ(c.z, 26.5f);
}

// A slab takes a tenth of a 0.5 wide block, 0.05, at the outer edge: its centre is 10 + 0.25 -
// 0.025 = 10.225. The block keeps nine tenths and moves inwards by half a slab, to 9.975. On a
// corner the +X slab is planned first, so the +Z slab already uses the moved x.
TEST(BlockCopies, ChunkBorderSlabsOnThePlusXAndPlusZEdges) {
    const Vector3f c{10, 20, 30};
    const std::uint8_t topPlusXPlusZ = world::kFaceTop | world::kFacePlusX | world::kFacePlusZ;
    const struct {
        const char* what;
        BlockEntry entry;
        bool borders;
        // In a slab, the faces along its thin axis keep the block's own face entity, while the
        // others use the entities numbered 0 to 5. Three visible faces on a corner block thus give
        // three copies for each slab and three for the narrowed block, nine in all.
        std::vector<StaticCopy> copies;
    } cases[] = {
        {"cube at x = 31 and z = 31: narrowed twice, two slabs",
         Entry(31, 31, 0, 1, topPlusXPlusZ),
         true,
         {Copy(false, 0, {10.225f, 20, 30}, {0.1f, 1, 1}),
          Copy(false, kPlusXFaceEntity, {10.225f, 20, 30}, {0.1f, 1, 1}),
          Copy(false, 4, {10.225f, 20, 30}, {0.1f, 1, 1}), Copy(false, 0, {9.975f, 20, 30.225f}, {1, 1, 0.1f}),
          Copy(false, 3, {9.975f, 20, 30.225f}, {1, 1, 0.1f}),
          Copy(false, kPlusZFaceEntity, {9.975f, 20, 30.225f}, {1, 1, 0.1f}),
          Copy(false, kTopFaceEntity, {9.975f, 20, 29.975f}, {0.9f, 1, 0.9f}),
          Copy(false, kPlusXFaceEntity, {9.975f, 20, 29.975f}, {0.9f, 1, 0.9f}),
          Copy(false, kPlusZFaceEntity, {9.975f, 20, 29.975f}, {0.9f, 1, 0.9f})}},
        {"bottom and the -X and -Z sides of a slab",
         Entry(31, 0, 0, 1, world::kFaceBottom | world::kFaceMinusX | world::kFaceMinusZ),
         true,
         {Copy(false, 1, {10.225f, 20, 30}, {0.1f, 1, 1}),
          Copy(false, kMinusXFaceEntity, {10.225f, 20, 30}, {0.1f, 1, 1}),
          Copy(false, 5, {10.225f, 20, 30}, {0.1f, 1, 1}),
          Copy(false, kBottomFaceEntity, {9.975f, 20, 30}, {0.9f, 1, 1}),
          Copy(false, kMinusXFaceEntity, {9.975f, 20, 30}, {0.9f, 1, 1}),
          Copy(false, kMinusZFaceEntity, {9.975f, 20, 30}, {0.9f, 1, 1})}},
        {"cross at x = 31: no slab",
         Entry(31, 31, 0, 3, world::kFaceCross),
         true,
         {Copy(true, kCrossEntity, c, {1, 1, 1})}},
        {"borders hidden", Entry(31, 31, 0, 1, world::kFaceTop), false, {Copy(false, kTopFaceEntity, c, {1, 1, 1})}},
        {"inside the chunk",
         Entry(30, 0, 0, 1, world::kFaceTop | world::kFaceMinusZ),
         true,
         {Copy(false, kTopFaceEntity, c, {1, 1, 1}), Copy(false, kMinusZFaceEntity, c, {1, 1, 1})}},
    };
    // The kind is opaque in every case, so the cross is recognised by its kFaceCross bit alone.
    // With that bit the edge position adds no slab.
    for (const auto& k : cases)
        EXPECT_TRUE(SameCopies(PlanBlockCopies(k.entry, kKindOpaque, 0, c, k.borders), k.copies)) << k.what;
}

TEST(BlockCopies, MeshBlocksArePlacedByTheirRotationCode) {
    const Vector3f c{1, 2, 3};
    const struct {
        int rotation;
        Vector3f position, scale, degrees;
    } cases[] = {
        {0, {1, 2, 3}, {1, 1, 1}, {0, 0, 0}},
        {1, {1, 2, 3}, {1, 1, 1}, {0, 180, 0}},
        {2, {1, 2, 3}, {1, 1, 1}, {0, 90, 0}},
        {3, {1, 2, 3}, {1, 1, 1}, {0, -90, 0}},
        {4, {1, 1.64f, 2.88f}, {1, 1.4f, 1}, {0, -90, 0}},
        {5, {1, 2.36f, 3.12f}, {1, 1.4f, 1}, {180, 0, 0}},
        {-1, {1, 2.36f, 3.12f}, {1, 1.4f, 1}, {180, 0, 0}},
    };
    for (const auto& k : cases) {
        // Borders change nothing for a mesh block, even on the edge.
        const BlockEntry entry = Entry(31, 31, 0, 15, 0, k.rotation);
        // The entry has no face bits, yet one copy is expected: a mesh block is copied whole,
        // whatever its faces say.
        EXPECT_TRUE(SameCopies(PlanBlockCopies(entry, kKindOwnMesh, 777, c, true),
                               {Copy(true, 777, k.position, k.scale, k.degrees)}))
            << "rotation " << k.rotation;
    }
}

// --- Custom blocks that are not installed ---

TEST_F(ChunkGeometryTest, AMissingCustomIdIsRequestedOnceAndItsNoticeRedrawnWhenTheAnswerComes) {
    std::vector<int> requested;
    // Only records the id. No answer comes back here, so the record keeps its provisional name
    // until the test delivers one itself.
    notice.request = [&](std::int32_t id) { requested.push_back(id); };
    const int installed = SolidMaterial(kBlue);
    // Mode 1 puts the first material on all six faces, so the other slots can stay 0.
    customBlocks.blocks["12"] = {"Installed", {installed, 0, 0, 0, 0, 0}, {}, 12, 1};

    CopyBlocks({Entry(0, 0, 0, kCustomBlockType, kAllFaces, 12), Entry(1, 0, 0, kCustomBlockType, kAllFaces, 4711),
                Entry(2, 0, 0, kCustomBlockType, kAllFaces, 4711)});
    // A second geometry with the same id: the record made during the first call must stop another
    // request, so three blocks of 4711 lead to one.
    CopyBlocks({Entry(0, 0, 60, kCustomBlockType, kAllFaces, 4711)});

    EXPECT_EQ(requested, std::vector<int>{4711});
    // A reference into the map, so the checks after the update read the changed record and not an
    // old copy.
    const CustomBlock& record = customBlocks.blocks.at("4711");
    EXPECT_EQ(record.name, "the unknown custom Block") << "named as unknown until the answer comes";
    EXPECT_EQ(record.id, 4711);
    EXPECT_EQ(record.mode, 1);
    EXPECT_TRUE(engine.MaterialExists(record.materials[0]));
    // Copied out before the update, because the reference would show a replaced number as well and
    // the comparison would prove nothing.
    const int material = record.materials[0];

    UpdateCustomBlockNotice(engine, customBlocks, 4711, {"Glass Lamp", Solid(kGreen, 8, 8)});
    EXPECT_EQ(record.name, "Glass Lamp");
    EXPECT_EQ(record.preview.width, 8);
    EXPECT_EQ(record.materials[0], material) << "the same material: blocks already built show the answer";
    // Installed blocks and unknown ids are not touched.
    UpdateCustomBlockNotice(engine, customBlocks, 12, {"Renamed", {}});
    UpdateCustomBlockNotice(engine, customBlocks, 999, {"Nobody", {}});
    EXPECT_EQ(customBlocks.blocks.at("12").name, "Installed");
    // Counted instead of looked up: an answer for an id that no block has used must not add a
    // record.
    EXPECT_EQ(customBlocks.blocks.count("999"), 0u);
}

TEST_F(ChunkGeometryTest, WithoutAnyoneToAskTheNoticeNamesTheUnknownCustomBlock) {
    // Leaves no request function to call. The record and its notice must still be made.
    notice = {};
    CopyBlocks({Entry(0, 0, 0, kCustomBlockType, world::kFaceTop, 501)});
    EXPECT_EQ(customBlocks.blocks.at("501").name, "the unknown custom Block");
}

// Counts pixels in the rows from top up to but not including bottom. Each channel may be off by
// less than 40, which takes in slightly blended text edges but keeps red, black and white apart.
int CountPixels(const platform::Rgba8Image& picture, int top, int bottom, Colour colour) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const auto* p = picture.at(x, y);
            count += std::abs(p[0] - colour.r) < 40 && std::abs(p[1] - colour.g) < 40 && std::abs(p[2] - colour.b) < 40;
        }
    return count;
}

TEST(CustomBlockNotice, RedHeadingNearTheTopBlackLinesAndThePreviewOnWhite) {
    // The notice is drawn with text, and Qt needs its application object before fonts can be
    // measured or drawn.
    voxmire::testing::EnsureApplication();
    CustomBlock record;
    record.id = 4711;
    record.name = "Glass Lamp";
    record.preview = Solid(kGreen, 8, 8);
    const platform::Rgba8Image picture = DrawCustomBlockNotice(record);
    ASSERT_EQ(picture.width, 256);
    ASSERT_EQ(picture.height, 256);

    // The text bands below are derived from the font's real line height, since it differs between
    // systems.
    const int lineHeight = platform::Painter::LineHeight(platform::FontSpec{});
    EXPECT_GT(CountPixels(picture, 4, 4 + lineHeight, kRed), 20);  // "Unknown Block!"
    // Red belongs to the heading only, so nothing below the first line may match it.
    EXPECT_EQ(CountPixels(picture, 4 + lineHeight, 256, kRed), 0);
    EXPECT_GT(CountPixels(picture, 4 + lineHeight, 4 + 3 * lineHeight, kBlack), 20);  // "Please Install", the name
    EXPECT_GT(CountPixels(picture, 193, 256, kBlack), 60);                            // the three lower lines
    // The four rows above the heading are a margin and must hold no text.
    EXPECT_EQ(CountPixels(picture, 0, 4, kBlack) + CountPixels(picture, 0, 4, kRed), 0);
    // The 8 by 8 preview is enlarged to 128 pixels: columns 64 to 191 are green, while 63 and 192
    // are already white. Row 191 is still green and row 192 white, which leaves the rows below for
    // the lower lines.
    const struct {
        int x, y;
        Colour colour;
    } pixels[] = {
        {0, 0, kWhite},    {255, 255, kWhite}, {10, 128, kWhite}, {245, 128, kWhite}, {128, 192, kWhite},
        {63, 128, kWhite}, {192, 128, kWhite}, {64, 80, kGreen},  {128, 128, kGreen}, {191, 191, kGreen},
    };
    for (const auto& p : pixels) EXPECT_TRUE(PixelIs(picture, p.x, p.y, p.colour)) << p.x << ", " << p.y;

    // The heading is centred.
    int left = 256, right = -1;
    // Finds the outermost text columns. On white paper a low green value marks text, whether red
    // or black.
    for (int y = 4; y < 4 + lineHeight; ++y)
        for (int x = 0; x < 256; ++x)
            if (picture.at(x, y)[1] < 100) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // Compares the left margin with the right one. If the text starts at column 80, it must end
    // between 172 and 178.
    EXPECT_NEAR(left, 255 - right, 3);
}

// --- On screen ---

TEST_F(ChunkGeometryTest, CopiedBlocksShowEachWithItsLook) {
    GiveTypeColour(1, kRed);
    GiveTypeColour(2, kGreen);
    blockTypes.types[3].kind = kKindCross;
    // Layout 5 gives the first material to the cross template instead of the faces.
    blockTypes.types[3].layout = 5;
    GiveTypeColour(3, kBlue);
    const int meshEntity =
        engine.CreateEntity(-1, engine.MeshHandle(kMarkerCubeMesh), engine.MaterialHandle(SolidMaterial(kYellow)));
    // Only its static copy should show. The original, left visible, would also be drawn where it
    // was created.
    engine.SetEntityVisible(meshEntity, false);
    blockTypes.types[7].kind = kKindOwnMesh;
    blockTypes.types[7].meshEntity = meshEntity;

    // Corner at x = -2: the blocks stand at x = -2, -1, 0, 1 and 2 in front of the camera.
    CopyBlocks({FacingCamera(1), Entry(2, 0, 0, 3, world::kFaceCross),
                Entry(4, 0, 0, kCustomBlockType, world::kFacePlusZ, 4711), Entry(6, 0, 0, 7, 0, 0),
                Entry(8, 0, 0, 2, world::kFacePlusZ)},
               -2, 0);

    const auto shot = RenderAndGrab();
    const struct {
        float x;
        Colour colour;
        const char* what;
    } blocks[] = {
        {-2, kRed, "cube"},         {-1, kBlue, "cross"}, {0, kWhite, "notice"},
        {1, kYellow, "mesh block"}, {2, kGreen, "cube"},
    };
    // The notice is white at its centre because no answer has come, so there is no preview to draw
    // there.
    for (const auto& b : blocks) EXPECT_TRUE(PixelIs(shot, PixelX(b.x), PixelY(0), b.colour)) << b.what;
    // The blocks use every second index, so the space at index 1, x = -2 + 0.5 = -1.5, must stay
    // empty. The next check does the same above the row.
    EXPECT_TRUE(PixelIs(shot, PixelX(-1.5f), PixelY(0), kBlack));
    EXPECT_TRUE(PixelIs(shot, PixelX(0), PixelY(1), kBlack));
}

}  // namespace
}  // namespace voxmire::render::testing
