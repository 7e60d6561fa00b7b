// The block look on the real engine: templates, layouts and the culling switch,
// checked by the pixels of a rendered frame. The camera looks from +z at the
// face templates, which form a cube of edge 0.5 at the origin.

#include "engine_test_support.h"
#include "platform/image_io.h"
#include "render/block_look.h"
#include "render/scene.h"
#include "render/template_meshes.h"
#include "support/qt_application.h"

#include <cstdlib>

namespace voxmire::render::testing {
namespace {

class BlockLookTest : public SceneTest {
protected:
    // The application object comes first, then the base class prepares the engine that the
    // remaining calls work on. The type table has to be reset before BuildTemplates receives it.
    void SetUp() override {
        voxmire::testing::EnsureApplication();
        SceneTest::SetUp();
        ResetBlockTypes(blockTypes);
        CreatePlaceholderTextures(engine);
        CreateMarkerMaterials(engine);
        BuildTemplates(engine, blockTypes);
    }

    Colour CentreColour() {
        const auto shot = RenderAndGrab();
        const auto* p = shot.at(shot.width / 2, shot.height / 2);
        return {p[0], p[1], p[2]};
    }

    BlockTypeTable blockTypes;
};

TEST_F(BlockLookTest, PlaceholdersTemplatesAndMarkerMaterialsExistUnderTheirNumbers) {
    // A sample of the numbers, both ends included. Placeholder textures and materials share the
    // number of their block type; the custom block type is the one checked below to have neither.
    for (int n : {0, 1, 65, 67, 255}) {
        EXPECT_TRUE(engine.TextureExists(n)) << n;
        EXPECT_TRUE(engine.MaterialExists(n)) << n;
    }
    EXPECT_FALSE(engine.TextureExists(kCustomBlockType));
    EXPECT_FALSE(engine.MaterialExists(kCustomBlockType));
    EXPECT_EQ(engine.TextureWidth(kMarkerAreaMaterial), 256);
    EXPECT_EQ(engine.TextureWidth(kBorderMaterial), 1);
    EXPECT_EQ(engine.TextureWidth(kErasedBlockMaterial), 256);
    for (int m : {kBorderMaterial, kMarkerMaterial, kMarkerActiveMaterial, kMarkerAreaMaterial, kErasedBlockMaterial})
        EXPECT_TRUE(engine.MaterialExists(m)) << m;
    for (int mesh : kTemplateMeshOrder) EXPECT_TRUE(engine.MeshExists(mesh)) << mesh;
    // Existence alone is not enough: each entity must also start with the visibility its list
    // entry gives.
    for (const TemplateEntity& e : TemplateEntities(blockTypes)) {
        EXPECT_TRUE(engine.EntityExists(e.entity)) << e.entity;
        EXPECT_EQ(engine.EntityVisible(e.entity), e.visible) << e.entity;
    }
}

TEST_F(BlockLookTest, TheFrontFaceShowsItsPlaceholderDigitsInRed) {
    // The face lies at z = 0.25, so the camera is 0.35 in front of it.
    engine.MoveCamera(0, {0, 0, 0.6f}, MoveMode::Absolute);  // the +Z face fills the view
    engine.CameraLookAt(0, {0, 0, 0});
    BlockType type;
    // Material 7 is the numbered placeholder of type 7, so the digits come from the textures made
    // in SetUp.
    type.faceMaterials.fill(7);
    ApplyBlockType(engine, type);
    const auto shot = RenderAndGrab();
    int red = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const auto* p = shot.at(x, y);
            // Adds 1 for each clearly red pixel. The bound of 50 asks only for visible digits, not
            // for an exact shape.
            red += p[0] > 150 && p[1] < 60 && p[2] < 60;
        }
    EXPECT_GT(red, 50);
}

TEST_F(BlockLookTest, LayoutsPutTheirMaterialsOnTheFaceFacingTheCamera) {
    const int red = MakeMaterial(kRed), green = MakeMaterial(kGreen), blue = MakeMaterial(kBlue),
              yellow = MakeMaterial(kYellow);
    // The slot that reaches the +Z face depends on the layout: slot 0 for layout 0, slot 2 for
    // layouts 2 and 3, slot 4 for layout 4. Each row gives that slot a colour that differs from
    // what the previous row showed. The last row relies on order: layout 6 must leave the green of
    // layout 4 in place, so it has to follow it.
    const struct {
        int layout;
        FaceMaterials materials;
        Colour front;  // the +Z face
    } cases[] = {
        {0, {red, green, blue, blue, yellow, yellow}, kRed},  {2, {red, green, blue, yellow, yellow, yellow}, kBlue},
        {3, {red, green, yellow, blue, blue, blue}, kYellow}, {4, {red, red, red, red, green, red}, kGreen},
        {6, {blue, blue, blue, blue, blue, blue}, kGreen},  // changes nothing
    };
    for (const auto& c : cases) {
        BlockType type;
        type.layout = static_cast<std::uint8_t>(c.layout);
        type.faceMaterials = c.materials;
        ApplyBlockType(engine, type);
        EXPECT_TRUE(PixelIs(RenderAndGrab(), kScreenWidth / 2, kScreenHeight / 2, c.front)) << "layout " << c.layout;
    }
}

TEST_F(BlockLookTest, CullingHidesBackFacesExceptOfCrossShapedTypes) {
    // Without the front face the camera looks at the back of the -Z face.
    const int ordinary = MakeMaterial(kRed), cross = MakeMaterial(kGreen);
    // Entering the materials in the table ties red to an ordinary type and green to a cross-shaped
    // one, the difference the culling is expected to depend on.
    blockTypes.types[1].faceMaterials.fill(ordinary);
    blockTypes.types[2].faceMaterials.fill(cross);
    blockTypes.types[2].kind = kKindCross;
    engine.SetEntityVisible(kPlusZFaceEntity, false);

    const struct {
        int backMaterial;
        bool drawBothNormals;
        Colour seen;
    } cases[] = {
        {ordinary, true, kRed},
        {ordinary, false, kBlack},
        {cross, false, kGreen},
    };
    for (const auto& c : cases) {
        engine.SetEntityMaterial(kMinusZFaceEntity, engine.MaterialHandle(c.backMaterial));
        CustomBlockMap noCustomBlocks;
        ApplyCulling(engine, c.drawBothNormals, 0, blockTypes, noCustomBlocks);
        EXPECT_TRUE(PixelIs(RenderAndGrab(), kScreenWidth / 2, kScreenHeight / 2, c.seen))
            << "material " << c.backMaterial << " both sides " << c.drawBothNormals;
    }
}

TEST_F(BlockLookTest, SelectionMarkerHidesShowsAndScales) {
    SetUpSceneSecondStage(engine, 1000);
    for (int e : kMarkerEntities) {
        EXPECT_FALSE(engine.EntityVisible(e));
        EXPECT_FLOAT_EQ(engine.EntityScale(e).x, 1.01f);
    }
    // With false the call shows the markers, which the scene setup had left hidden.
    HideMarkers(engine, false);
    ScaleMarkers(engine, {3.01f, 2.01f, 5.01f});
    for (int e : kMarkerEntities) {
        EXPECT_TRUE(engine.EntityVisible(e));
        EXPECT_FLOAT_EQ(engine.EntityScale(e).z, 5.01f);
    }
    // The preview pose: camera at (1.1, 1.1, 1.1) for a 1000-pixel-high window.
    EXPECT_NEAR(engine.CameraPosition(kCamera).x, 1.1f, 1e-4);
    // Moves the camera away from the preview pose, so its z of 20 can only come from this call.
    PlaceLightsAndCamera(engine, 10, 20, 0);
    EXPECT_NEAR(engine.CameraPosition(kCamera).z, 20, 1e-4);
    EXPECT_TRUE(engine.PointLightExists(0));
    EXPECT_TRUE(engine.PointLightExists(1));
}

// The marker area box, see-through, in front of the sky (above) and of terrain
// (below), with an opaque block between it and the camera: it tints what lies
// behind it, whatever the shadows, and the block still hides it.
TEST_F(BlockLookTest, SeeThroughMarkerBoxShowsAgainstTheSkyAndTheTerrain) {
    TemporaryFolder folder;
    const Colour sky{90, 160, 250};
    ASSERT_TRUE(platform::SavePng(Solid(sky, 8, 8), folder.path() / "sky.png"));
    // The folder has to be known to the engine before the sky dome can ask for the picture by its
    // bare name.
    ASSERT_TRUE(engine.AddResourceFolder(folder.path()));
    ASSERT_TRUE(engine.SetSkyDome("sky.png", 10));
    const int terrain = MakeQuadEntity(-1, 4, MakeMaterial(kRed));
    engine.PositionEntity(terrain, {0, 0, -10});  // on screen up to y = 2
    const int block = MakeQuadEntity(-1, 0.3f, MakeMaterial(kBlue));
    engine.PositionEntity(block, {0.4f, 2, 3});
    ASSERT_TRUE(engine.SetEntityMaterial(kMarkerAreaEntity, engine.MaterialHandle(kMarkerAreaMaterial)));
    // The box has edge 0.5 * 4 = 2, so its front is at z = 1 and it spans y = 1.5 to 3.5. The
    // camera distance that fits these numbers is 10, which enlarges the front by 10 / 9: 1.5
    // becomes 1.67 and 3.5 becomes 3.89.
    engine.PositionEntity(kMarkerAreaEntity, {0, 2.5f, 0});  // on screen y = 1.67 to 3.89, x = -1.11 to 1.11
    engine.ScaleEntity(kMarkerAreaEntity, {4, 4, 4});

    // The probe points depend on the placement above. Height 3.5 is inside the box and above the
    // terrain's edge at 2; 1.85 is inside the box and below that edge. The block at z = 3 is
    // enlarged by 10 / 7, so its centre (0.4, 2) appears at (0.57, 2.86), in front of the box.
    // Moving any of the objects means working these out again.
    const std::pair<int, int> overSky{PixelX(-0.5f), PixelY(3.5f)}, overTerrain{PixelX(-0.5f), PixelY(1.85f)},
        behindBlock{PixelX(0.57f), PixelY(2.86f)};
    auto differs = [](const platform::Rgba8Image& a, const platform::Rgba8Image& b, std::pair<int, int> at) {
        const auto *p = a.at(at.first, at.second), *q = b.at(at.first, at.second);
        // A change of more than 40 in one channel is enough, since the tint need not affect all
        // three.
        return std::abs(p[0] - q[0]) > 40 || std::abs(p[1] - q[1]) > 40 || std::abs(p[2] - q[2]) > 40;
    };
    for (ShadowType shadows : {ShadowType::None, ShadowType::Stencil, ShadowType::Texture}) {
        engine.SetShadows(shadows, 30, {10, 10, 30}, 256);
        engine.SetEntityVisible(kMarkerAreaEntity, false);
        const auto without = RenderAndGrab();
        // These two checks without the box make sure the probes really hit plain sky and plain
        // terrain; otherwise a difference found later would prove nothing.
        ASSERT_TRUE(PixelIs(without, overSky.first, overSky.second, sky)) << static_cast<int>(shadows);
        ASSERT_TRUE(PixelIs(without, overTerrain.first, overTerrain.second, kRed)) << static_cast<int>(shadows);
        engine.SetEntityVisible(kMarkerAreaEntity, true);
        const auto with = RenderAndGrab();
        EXPECT_TRUE(differs(without, with, overSky)) << "against the sky, shadows " << static_cast<int>(shadows);
        EXPECT_TRUE(differs(without, with, overTerrain)) << "against terrain, shadows " << static_cast<int>(shadows);
        // The block is opaque and nearer to the camera, so its colour must stay the same with the
        // box switched on.
        EXPECT_TRUE(PixelIs(with, behindBlock.first, behindBlock.second, kBlue)) << static_cast<int>(shadows);
    }
}

}  // namespace
}  // namespace voxmire::render::testing
