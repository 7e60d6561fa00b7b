// The marker drag and hover on the real engine: the press picks the face, the
// drag moves and scales the marker's node and face entities, the hover swaps
// the face's material.

#include "render/block_look.h"
#include "render/block_types.h"
#include "render/engine_test_support.h"
#include "render/scene.h"
#include "render/template_meshes.h"
#include "shell/marker_drag.h"
#include "support/qt_application.h"

#include <gtest/gtest.h>

namespace voxmire::shell {
namespace {

using render::Colour;
using render::testing::kScreenHeight;
using render::testing::kScreenWidth;
using render::testing::PixelIs;
using render::testing::Solid;

// The two looks differ clearly in colour, so one pixel is enough to tell which material a face
// has.
constexpr Colour kNormalLook{200, 0, 0, 255};
constexpr Colour kHighlightedLook{0, 200, 0, 255};
// The camera looks straight at the marker's centre, so this pixel lies on its +Z face.
constexpr int kCentreX = kScreenWidth / 2;
constexpr int kCentreY = kScreenHeight / 2;

// The camera 10 units in front of the marker's +Z face, the marker three
// blocks wide at the origin, its two looks in plain colours.
class MarkerOnEngine : public render::testing::SceneTest {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        SceneTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function. Without this check
        // the steps below would go on with an engine that isn't ready.
        if (HasFatalFailure()) return;
        render::ResetBlockTypes(blockTypes);
        render::CreatePlaceholderTextures(engine);
        render::CreateMarkerMaterials(engine);
        render::BuildTemplates(engine, blockTypes);
        render::SetUpSceneSecondStage(engine, 1000);
        engine.SetCameraBackground(0, {0, 0, 0, 255});
        engine.MoveCamera(0, {0, 0, 10}, render::MoveMode::Absolute);
        engine.CameraLookAt(0, {0, 0, 0});
        // Replaces the textures of both marker materials, so it has to come after the materials
        // are created.
        engine.SetMaterialTexture(render::kMarkerMaterial, engine.TextureHandle(MakeTexture(Solid(kNormalLook))));
        engine.SetMaterialTexture(render::kMarkerActiveMaterial,
                                  engine.TextureHandle(MakeTexture(Solid(kHighlightedLook))));
        render::HideMarkers(engine, false);
        render::ScaleMarkers(engine, {3.01f, 3.01f, 3.01f});
    }

    // A move is seen on the one node that carries the marker, while a resize is seen on the scale
    // of the face entities, which must all agree.
    void ExpectMarker(render::Vector3f position, render::Vector3f scale) {
        const auto node = engine.NodePosition(render::kMarkerNode);
        EXPECT_FLOAT_EQ(node.x, position.x);
        EXPECT_FLOAT_EQ(node.y, position.y);
        EXPECT_FLOAT_EQ(node.z, position.z);
        for (int entity : render::kMarkerEntities) {
            const auto s = engine.EntityScale(entity);
            EXPECT_FLOAT_EQ(s.x, scale.x) << entity;
            EXPECT_FLOAT_EQ(s.y, scale.y) << entity;
            EXPECT_FLOAT_EQ(s.z, scale.z) << entity;
        }
    }

    render::BlockTypeTable blockTypes;
};

// The hovered face is remembered in `drag` between calls. That is how a second hover over the same
// face leaves it highlighted, and how leaving the marker knows which face to give its normal look
// back. A value of 0 means no face.
TEST_F(MarkerOnEngine, HoverHighlightsTheFaceUnderThePointerAndRestoresItWhenThePointerLeaves) {
    MarkerDrag drag;
    EXPECT_TRUE(PixelIs(RenderAndGrab(), kCentreX, kCentreY, kNormalLook));
    HoverMarker(drag, engine, kCentreX, kCentreY);
    EXPECT_EQ(drag.HoveredFace, 3);  // the +Z face, entity 1007
    EXPECT_TRUE(PixelIs(RenderAndGrab(), kCentreX, kCentreY, kHighlightedLook));
    HoverMarker(drag, engine, kCentreX, kCentreY);
    EXPECT_EQ(drag.HoveredFace, 3);
    HoverMarker(drag, engine, 2, 2);  // nothing there
    EXPECT_EQ(drag.HoveredFace, 0);
    EXPECT_TRUE(PixelIs(RenderAndGrab(), kCentreX, kCentreY, kNormalLook));
}

// The four drags build on each other, so each expected position includes the moves before it. The
// marker moves half a unit for each block, and the boolean argument selects resizing instead of
// moving.
TEST_F(MarkerOnEngine, APressOnAFaceStartsADragThatMovesAndResizesTheMarker) {
    MarkerDrag drag;
    PressOnMarker(drag, engine, engine.Pick(kCentreX, kCentreY, kMarkerPickMask), InteractionMode::SchematicSelection);
    ASSERT_TRUE(drag.active());
    EXPECT_EQ(drag.normalX, 0);
    EXPECT_EQ(drag.normalZ, 1);
    EXPECT_EQ(drag.DragStepPixels, 20);  // 10 units away

    // 25 pixels are more than one step of 20 but less than two, so the marker moves by one block.
    DragMarker(drag, engine, 25, 0, 0, false, InteractionMode::SchematicSelection);
    ExpectMarker({0.5f, 0, 0}, {3.01f, 3.01f, 3.01f});
    // Resizing adds one block, half a unit, and shifts the centre by half of that, from 0.5 to
    // 0.25. The side at the positive end therefore stays where it is and the marker grows towards
    // the drag.
    DragMarker(drag, engine, -25, 0, 0, true, InteractionMode::SchematicSelection);
    ExpectMarker({0.25f, 0, 0}, {4.01f, 3.01f, 3.01f});
    // On this face the wheel works along z. Two notches add two blocks, one unit, and move the
    // centre back by 0.5, so the face towards the camera stays in place.
    DragMarker(drag, engine, 0, 0, 2, true, InteractionMode::SchematicSelection);
    ExpectMarker({0.25f, 0, -0.5f}, {4.01f, 3.01f, 5.01f});
    // Without resizing, one notch pushes the whole marker one block away from the camera, from
    // -0.5 to -1.
    DragMarker(drag, engine, 0, 0, 1, false, InteractionMode::SchematicSelection);
    ExpectMarker({0.25f, 0, -1}, {4.01f, 3.01f, 5.01f});
}

// Each case begins with a drag already running and pixels left in the accumulator. This shows that
// such a press ends the old drag and clears its remainder, rather than merely failing to start a
// new one.
TEST_F(MarkerOnEngine, APressStartsNoDragInFreeViewOrWhenItMissesTheMarker) {
    const struct {
        const char* what;
        int x, y;
        InteractionMode mode;
    } cases[] = {{"free view", kCentreX, kCentreY, InteractionMode::FreeView},
                 {"missed", 2, 2, InteractionMode::SchematicSelection}};
    for (const auto& c : cases) {
        MarkerDrag drag;
        StartMarkerDrag(drag, {1, 0, 0}, 4, InteractionMode::SchematicSelection);
        drag.accumulatorX = 7;
        PressOnMarker(drag, engine, engine.Pick(c.x, c.y, kMarkerPickMask), c.mode);
        EXPECT_FALSE(drag.active()) << c.what;
        EXPECT_EQ(drag.accumulatorX, 0) << c.what;
    }
}

}  // namespace
}  // namespace voxmire::shell
