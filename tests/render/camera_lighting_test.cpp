/*
 * Drives the engine's camera, lights, fog, sky, shadows and texture uploads, and checks the result
 * by reading state back or by sampling pixels of a rendered frame. The camera tests compare
 * position and direction after each call. The others put a simple quad, floor or dome in view and
 * compare chosen pixels with the colour the setting should give. The lighting and shadow fixtures
 * fix the ambient light first, so that a change in a sampled pixel comes from the light or shadow
 * under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine_test_support.h"
#include "platform/image_io.h"

namespace voxmire::render::testing {
namespace {

// Compares each axis with a tolerance of 1e-4, since turns through angles leave small rounding
// errors in floats. The label names the step that failed.
void ExpectNear(Vector3f got, Vector3f want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

// The steps build on each other: each one starts from the position and direction the one before
// left, so they can't be reordered or removed without new expected values.
TEST_F(EngineTest, CameraMovesAlongItsOwnAxesAndTurns) {
    // A unit vector pitched up 45 degrees has the components 0.7071 forward and 0.7071 up.
    const float s = std::sqrt(0.5f);
    const struct {
        const char* step;
        void (*apply)(Engine&);
        Vector3f position;
        Vector3f direction;
    } steps[] = {
        {"start", [](Engine&) {}, {0, 0, 0}, {0, 0, -1}},
        {"ahead",
         [](Engine& e) {
             e.MoveCamera(0, {0, 0, -1}, MoveMode::Relative);
         },
         {0, 0, -1},
         {0, 0, -1}},
        {"yaw left", [](Engine& e) { e.RotateCamera(0, 0, 90); }, {0, 0, -1}, {-1, 0, 0}},
        {"ahead after yaw",
         [](Engine& e) {
             // Relative moves follow the camera's axes, where -Z is ahead. Facing -X after the
             // yaw, two units ahead lead from (0, 0, -1) to (-2, 0, -1).
             e.MoveCamera(0, {0, 0, -2}, MoveMode::Relative);
         },
         {-2, 0, -1},
         {-1, 0, 0}},
        {"strafe right",
         [](Engine& e) {
             // Right of a camera facing -X is the scene's -Z, so z goes from -1 to -2.
             e.MoveCamera(0, {1, 0, 0}, MoveMode::Relative);
         },
         {-2, 0, -2},
         {-1, 0, 0}},
        {"pitch up", [](Engine& e) { e.RotateCamera(0, 45, 0); }, {-2, 0, -2}, {-s, s, 0}},
        {"absolute",
         [](Engine& e) {
             // An absolute move sets the scene position and must leave the pitched direction
             // alone.
             e.MoveCamera(0, {5, 6, 7}, MoveMode::Absolute);
         },
         {5, 6, 7},
         {-s, s, 0}},
        {"look at",
         [](Engine& e) {
             // The target differs from the camera at (5, 6, 7) by 10 in x only, so the direction
             // becomes exactly +X and the earlier pitch is gone.
             e.CameraLookAt(0, {15, 6, 7});
         },
         {5, 6, 7},
         {1, 0, 0}},
    };
    for (const auto& step : steps) {
        step.apply(engine);
        ExpectNear(engine.CameraPosition(0), step.position, step.step);
        ExpectNear(engine.CameraDirection(0), step.direction, step.step);
    }
}

TEST_F(EngineTest, FollowingANodeTurnsAndMovesByTheGivenShares) {
    ASSERT_EQ(engine.CreateNode(1001), 1001);
    engine.MoveNode(1001, {10, 0, 0}, MoveMode::Absolute);
    // Rotation share 1, position share 0: face the node, stay in place.
    engine.FollowNode(0, 1001, 0, 0, 1, 1, 0);
    // The goal one unit behind the node is ignored at position share 0; only the direction
    // changes.
    ExpectNear(engine.CameraPosition(0), {0, 0, 0}, "turn only");
    ExpectNear(engine.CameraDirection(0), {1, 0, 0}, "turn only");
    // Position share 1: stand at the goal, 4 units on the node's +Z side and 3 above.
    engine.FollowNode(0, 1001, 0, 3, 4, 1, 1);
    ExpectNear(engine.CameraPosition(0), {10, 3, 4}, "move");
    // The turn is measured from the new position: from (10, 3, 4) to the node at (10, 0, 0) is (0,
    // -3, -4), of length 5, hence (0, -0.6, -0.8).
    ExpectNear(engine.CameraDirection(0), {0, -0.6f, -0.8f}, "move");
    // Half shares go half way.
    engine.FollowNode(0, 1001, 90, 3, 4, 0, 0.5f);
    // At 90 degrees the goal moves round to the node's +X side, (14, 3, 0). Half way there from
    // (10, 3, 4) is (12, 3, 2).
    ExpectNear(engine.CameraPosition(0), {12, 3, 2}, "half way");
}

// The pixel is worked out once, for the starting angle, where it lies on the quad. At 90 degrees
// the quad shrinks on screen and the same pixel shows the background.
TEST_F(SceneTest, AngleOfViewWidensAndNarrowsTheView) {
    MakeQuadEntity(-1, 2, MakeMaterial(kWhite));
    const int x = PixelX(1.9f);
    EXPECT_TRUE(PixelIs(RenderAndGrab(), x, kScreenHeight / 2, kWhite));
    engine.SetCameraFieldOfView(0, 90);
    EXPECT_TRUE(PixelIs(RenderAndGrab(), x, kScreenHeight / 2, kBlack));
}

class LightingTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before the engine is used.
        if (HasFatalFailure()) return;
        // Without ambient light an unlit quad is black, so any colour seen comes from the light
        // under test.
        engine.SetAmbientLight(kBlack);
        MakeQuadEntity(-1, 2, MakeMaterial(kWhite));
    }
    Colour Centre() {
        const auto picture = RenderAndGrab();
        const std::uint8_t* p = picture.at(kScreenWidth / 2, kScreenHeight / 2);
        return {p[0], p[1], p[2]};
    }
};

TEST_F(LightingTest, PointLightsLightFacesTurnedTowardsThem) {
    EXPECT_TRUE(PixelIs(RenderAndGrab(), kScreenWidth / 2, kScreenHeight / 2, kBlack)) << "no light";
    ASSERT_EQ(engine.CreatePointLight(0, kWhite, {0, 0, 1000}), 0);
    EXPECT_TRUE(engine.PointLightExists(0));
    EXPECT_FALSE(engine.PointLightExists(1));
    EXPECT_TRUE(PixelIs(RenderAndGrab(), kScreenWidth / 2, kScreenHeight / 2, kWhite));
    engine.SetPointLightDiffuse(0, {255, 0, 0});
    EXPECT_TRUE(PixelIs(RenderAndGrab(), kScreenWidth / 2, kScreenHeight / 2, {255, 0, 0}));
    engine.MovePointLight(0, {0, 0, -1000});  // behind the quad
    EXPECT_TRUE(PixelIs(RenderAndGrab(), kScreenWidth / 2, kScreenHeight / 2, kBlack));
}

TEST_F(LightingTest, SunShinesFromItsPositionTowardsTheOrigin) {
    engine.SetSun({0, 0, 800}, {255, 200, 150});
    // The light meets the white quad head-on, so the sun's colour arrives undimmed.
    EXPECT_TRUE(PixelIs(RenderAndGrab(), kScreenWidth / 2, kScreenHeight / 2, {255, 200, 150}));
    engine.SetSun({0, 0, -800}, {255, 200, 150});
    EXPECT_TRUE(PixelIs(RenderAndGrab(), kScreenWidth / 2, kScreenHeight / 2, kBlack));
}

TEST_F(LightingTest, FogCoversWhatLiesBeyondItsEnd) {
    engine.SetAmbientLight(kWhite);
    // The last two numbers are where the fog starts and ends. The quad is nearer than 32, so it
    // stays white; with an end at 5 it lies beyond and takes the fog colour fully.
    engine.SetFog({30, 40, 40}, 2, 32, 512);
    EXPECT_TRUE(PixelIs(RenderAndGrab(), kScreenWidth / 2, kScreenHeight / 2, kWhite)) << "before the fog";
    engine.SetFog({30, 40, 40}, 2, 1, 5);
    EXPECT_TRUE(PixelIs(RenderAndGrab(), kScreenWidth / 2, kScreenHeight / 2, {30, 40, 40})) << "beyond it";
}

TEST_F(SceneTest, SkyDomeShowsItsImageAroundTheScene) {
    TemporaryFolder folder;
    ASSERT_TRUE(platform::SavePng(Solid({90, 160, 250}, 8, 8), folder.path() / "clouds.png"));
    // The dome image is asked for by bare name, so its folder must be known to the engine first.
    ASSERT_TRUE(engine.AddResourceFolder(folder.path()));
    EXPECT_FALSE(engine.SetSkyDome("missing.jpg", 10));
    engine.SetFog({30, 40, 40}, 2, 1, 5);  // the sky stays clear of the fog
    ASSERT_TRUE(engine.SetSkyDome("clouds.png", 10));
    EXPECT_TRUE(PixelIs(RenderAndGrab(), kScreenWidth / 2, 5, {90, 160, 250}));
}

// A white floor facing the camera, a cube in front of it and the sun from the
// upper right: the cube's shadow falls on the floor to its lower left.
class ShadowTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        if (HasFatalFailure()) return;
        engine.SetAmbientLight({128, 128, 128});
        engine.SetSun({10, 0, 10}, kWhite);
    }

    void BuildScene() {
        const int white = MakeMaterial(kWhite);
        const int floor = MakeQuadEntity(-1, 5, white);
        const int cube = engine.CreateCubeMesh(-1, 1);
        // Stencil shadows need this volume, so it is made on the mesh before an entity and static
        // copies are taken from it.
        ASSERT_TRUE(engine.BuildMeshShadowVolume(cube));
        const int block = engine.CreateEntity(-1, engine.MeshHandle(cube), engine.MaterialHandle(white));
        // Only the static copies should be drawn; left visible, the originals would stand in the
        // scene as a second floor and cube.
        engine.SetEntityVisible(floor, false);
        engine.SetEntityVisible(block, false);
        const int ground = engine.CreateStaticGeometry(-1, {32, 50, 32}, false);
        engine.AddStaticCopy(ground, floor, {0, 0, 0}, {1, 1, 1});
        // The cube gets its own geometry because the last argument, which turns shadow casting on,
        // holds for a whole geometry.
        const int casters = engine.CreateStaticGeometry(-1, {32, 50, 32}, true);
        engine.AddStaticCopy(casters, block, {0, 0, 2}, {1, 1, 1});
        ASSERT_TRUE(engine.BuildStaticGeometry(ground));
        ASSERT_TRUE(engine.BuildStaticGeometry(casters));
    }

    // Brightness of the floor in the shadow and beside it (vertex lighting:
    // the sun is far, so every vertex of the floor gets the same light).
    std::pair<int, int> ShadowAndLight() {
        const auto picture = RenderAndGrab();
        // The sun at (10, 0, 10) shines along (-1, 0, -1), so the cube 2 units in front of the
        // floor throws its shadow around x = -2. The sample at -2.2 lies in it, the one at 2.5 on
        // the sunlit side.
        return {picture.at(PixelX(-2.2f), PixelY(0))[0], picture.at(PixelX(2.5f), PixelY(0))[0]};
    }
};

TEST_F(ShadowTest, ShadowTypesDarkenTheFloorBehindACaster) {
    const struct {
        ShadowType type;
        bool darker;
    } cases[] = {{ShadowType::None, false}, {ShadowType::Stencil, true}, {ShadowType::Texture, true}};
    for (const auto& c : cases) {
        // Clears the round before, whose floor and cube would otherwise still be drawn. The shadow
        // type is then set before the scene is built.
        engine.FreeStaticGeometry(-1);
        engine.SetShadows(c.type, 30, {10, 10, 30}, 256);
        EXPECT_EQ(engine.Shadows(), c.type);
        BuildScene();
        const auto [shadow, light] = ShadowAndLight();
        EXPECT_GT(light, 200) << static_cast<int>(c.type);
        // With a lit value of 255 the shadow must stay below 127. Without shadows both samples
        // must match exactly.
        if (c.darker) EXPECT_LT(shadow, light / 2) << static_cast<int>(c.type);
        else EXPECT_EQ(shadow, light) << static_cast<int>(c.type);
    }
}

TEST_F(ShadowTest, TypeOnlySwitchKeepsDistanceAndColour) {
    engine.SetShadows(ShadowType::Stencil, 30, {10, 10, 30}, 0);
    engine.SetShadowType(ShadowType::None);
    EXPECT_EQ(engine.Shadows(), ShadowType::None);
    engine.SetShadowType(ShadowType::Stencil);
    BuildScene();
    auto [shadow, light] = ShadowAndLight();
    EXPECT_LT(shadow, light / 2) << "the dark colour is kept";
    // The cast makes a value outside the tested types, to reach the engine's fallback.
    engine.SetShadowType(static_cast<ShadowType>(7));
    EXPECT_EQ(engine.Shadows(), ShadowType::None) << "an unknown type means none";
    std::tie(shadow, light) = ShadowAndLight();
    EXPECT_EQ(shadow, light);
}

TEST_F(ShadowTest, GeometryBuiltBeforeStencilShadowsWereOnStillDraws) {
    engine.SetShadows(ShadowType::None, 0, {0, 0, 0}, 0);
    BuildScene();
    engine.SetShadows(ShadowType::Stencil, 30, {10, 10, 30}, 0);
    const auto [shadow, light] = ShadowAndLight();
    EXPECT_GT(light, 200);
    // Equal values pass too: geometry built before the switch need not show a shadow, only keep
    // drawing.
    EXPECT_LE(shadow, light);
}

// A floor seen at a grazing angle: its far part is drawn from the texture's
// smallest mipmaps, which must follow every upload.
TEST_F(SceneTest, FarSurfacesShowTheUploadedTextureAtEveryFiltering) {
    const int texture = engine.CreateTexture(-1, 64, 64);
    ASSERT_TRUE(engine.UploadTexture(texture, Solid({255, 0, 0}, 64, 64)));
    const int material = engine.CreateMaterial(-1, engine.TextureHandle(texture));
    const int mesh = MakeQuadMesh(-1, 20);
    // The quad is made facing +Z; a turn of -90 degrees about X points it to +Y.
    engine.RotateMesh(mesh, {-90, 0, 0});  // a floor facing up
    engine.CreateEntity(-1, engine.MeshHandle(mesh), engine.MaterialHandle(material));
    engine.MoveCamera(0, {0, 1, 20}, MoveMode::Absolute);
    engine.CameraLookAt(0, {0, 0, -20});
    for (int filtering : {0, 4}) {
        if (filtering) engine.SetAnisotropicFiltering(filtering);
        // Blue replaces the red of the first upload, so a smaller mipmap left over from it would
        // show as red in the far rows.
        ASSERT_TRUE(engine.UploadTexture(texture, Solid({0, 0, 255}, 64, 64)));
        const auto picture = RenderAndGrab();
        // The camera aims at the floor's point (0, 0, -20), which falls on the middle row. Rows
        // from just below it downwards run from far to near floor.
        for (int row = kScreenHeight / 2 + 2; row < kScreenHeight; row += 8)
            EXPECT_TRUE(PixelIs(picture, kScreenWidth / 2, row, {0, 0, 255})) << "filtering " << filtering;
    }
}

}  // namespace
}  // namespace voxmire::render::testing
