/*
 * Drives the engine through its public calls and judges the outcome by pixels of the rendered
 * picture, by pick results and by returned numbers. A typical test makes textures, materials,
 * meshes and entities through the fixture's helpers, renders a frame and samples it at scene
 * coordinates turned into pixels by PixelX and PixelY. Objects are referred to by number, and
 * links between them are made with handles looked up from those numbers. Many tests sample a point
 * just outside an object as well, so that a picture filled with one colour cannot pass.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "engine_test_support.h"
#include "platform/image_io.h"

namespace voxmire::render::testing {
namespace {

// Four different colours show a texture that is mirrored or upside down, which a single colour
// would hide. The pixel at (5, 5) lies beside the quad and must stay background.
TEST_F(SceneTest, TexturedQuadShowsTheTextureColours) {
    const int texture = MakeTexture(Quadrants(kRed, kGreen, kBlue, kYellow));
    const int material = engine.CreateMaterial(-1, engine.TextureHandle(texture));
    MakeQuadEntity(-1, 2, material);
    const auto picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(-1), PixelY(1), kRed));
    EXPECT_TRUE(PixelIs(picture, PixelX(1), PixelY(1), kGreen));
    EXPECT_TRUE(PixelIs(picture, PixelX(-1), PixelY(-1), kBlue));
    EXPECT_TRUE(PixelIs(picture, PixelX(1), PixelY(-1), kYellow));
    EXPECT_TRUE(PixelIs(picture, 5, 5, kBlack));

    // A grabbed rectangle holds the same pixels, counted from its own corner.
    const int left = PixelX(-1) - 3;
    // The rectangle starts 3 pixels left of and above the red sample, so that sample sits at (3,
    // 3) in the part. Other samples are found by subtracting the same corner.
    const int top = PixelY(1) - 3;
    const auto part = engine.GrabScreen(left, top, 70, 70);
    ASSERT_EQ(part.width, 70);
    EXPECT_TRUE(PixelIs(part, 3, 3, kRed));
    EXPECT_TRUE(PixelIs(part, PixelX(1) - left, PixelY(-1) - top, kYellow));
    // Pixels that come from the screen are opaque in the grabbed picture.
    EXPECT_EQ(part.at(3, 3)[3], 255);
}

// Work given to a frame runs while the driver draws that frame, as long as
// the driver needs; what it adds shows from the next frame on.
TEST_F(SceneTest, WorkWhileDrawingRunsInsideTheFrameAndShowsInTheNextOne) {
    ASSERT_NO_FATAL_FAILURE(CoverWithVeils());
    const int green = MakeMaterial(kGreen);
    int calls = 0;
    int added = 0;
    engine.RenderFrame([&] {
        ++calls;
        // The callback may run many times in one frame, so the number kept in added makes sure
        // that only one quad is created.
        if (added == 0) {
            added = MakeQuadEntity(-1, 0.5f, green);
            engine.PositionEntity(added, {3, 3, 1});
        }
        return true;  // always more: the frame still ends once it is drawn
    });
    ASSERT_GT(calls, 0);
    const int callsInTheFrame = calls;
    // This frame is rendered without work, so the count must stay the same: the callback belongs
    // to the one frame it was given to.
    const auto next = RenderAndGrab();
    EXPECT_EQ(calls, callsInTheFrame);
    EXPECT_TRUE(PixelIs(next, PixelX(3), PixelY(3), kGreen));
    // The mirrored point shows that the green comes from the new quad at (3, 3) and not from the
    // whole picture.
    EXPECT_FALSE(PixelIs(next, PixelX(-3), PixelY(3), kGreen));
}

// The work between draws runs while the frame's objects are issued, before
// the driver draws the frame, and only in the frame that brings it.
TEST_F(SceneTest, WorkBetweenDrawsRunsWhileTheFrameIsIssuedAndBeforeItIsDrawn) {
    ASSERT_NO_FATAL_FAILURE(CoverWithVeils());
    std::string order;
    // Each callback leaves a letter, w for work while drawing and b for work between draws, so the
    // string records the order of the calls. The comma expression appends and then returns false,
    // meaning that there is no more work.
    engine.RenderFrame([&] { return order += 'w', false; }, [&] { order += 'b'; });
    // Must hold before front() is called, which is undefined on an empty string.
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), 'b') << order;
    // Searches for a b after the first w. If no w was recorded, the inner find gives npos, the
    // outer search finds nothing either, and the check still passes.
    EXPECT_EQ(order.find('b', order.find('w')), std::string::npos) << order;
    EXPECT_LE(std::count(order.begin(), order.end(), 'b'), 42) << "at most once a draw";
    const std::string inTheFrame = order;
    RenderAndGrab();
    // A later frame without callbacks must leave the record untouched.
    EXPECT_EQ(order, inTheFrame);
}

// Opaque ignores alpha, so even texels with alpha 0 show their colour. With Alpha those texels
// show the blue background, and alpha 70 mixes 255 * 70 / 255 = 70 green with 255 * 185 / 255 =
// 185 blue.
TEST_F(SceneTest, BlendingDecidesWhetherTransparentTexelsShowTheBackground) {
    const struct {
        Blending blending;
        Colour left;   // where the texture is RGBA(255, 0, 0, 0)
        Colour right;  // where it is RGBA(0, 255, 0, 70)
    } cases[] = {
        {Blending::Opaque, kRed, kGreen},
        {Blending::Alpha, kBlue, {0, 70, 185}},
    };
    engine.SetCameraBackground(0, kBlue);
    const int texture = MakeTexture(Quadrants({255, 0, 0, 0}, {0, 255, 0, 70}, {255, 0, 0, 0}, {0, 255, 0, 70}));
    const int material = engine.CreateMaterial(-1, engine.TextureHandle(texture));
    MakeQuadEntity(-1, 2, material);
    for (const auto& c : cases) {
        // The same material and entity serve both cases, so a change of blending must reach an
        // entity that is already in the scene.
        ASSERT_TRUE(engine.SetMaterialBlending(material, c.blending));
        const auto picture = RenderAndGrab();
        EXPECT_TRUE(PixelIs(picture, PixelX(-1), PixelY(1), c.left)) << static_cast<int>(c.blending);
        // A tolerance of 4 leaves room for the rounding of the blend.
        EXPECT_TRUE(PixelIs(picture, PixelX(1), PixelY(1), c.right, 4)) << static_cast<int>(c.blending);
    }
}

TEST_F(SceneTest, CullingHidesBackFacesOnlyWhenAsked) {
    const int material = MakeMaterial(kRed);
    MakeQuadEntity(-1, 2, material);
    engine.MoveCamera(0, {0, 0, -10}, MoveMode::Absolute);  // behind the quad
    // The direction to the target depends on where the camera stands, so it is turned after the
    // move.
    engine.CameraLookAt(0, {0, 0, 0});
    // Drawing without culling comes first and proves that the quad is in view. The black picture
    // afterwards can then only come from culling.
    ASSERT_TRUE(engine.SetMaterialCulling(material, Culling::None));
    EXPECT_TRUE(PixelIs(RenderAndGrab(), kScreenWidth / 2, kScreenHeight / 2, kRed));
    ASSERT_TRUE(engine.SetMaterialCulling(material, Culling::BackFaces));
    EXPECT_TRUE(PixelIs(RenderAndGrab(), kScreenWidth / 2, kScreenHeight / 2, kBlack));
}

// The entity serves as a template whose material is read when a copy is added. Changing it between
// two copies gives one red and one green copy, and changing it after the build must alter neither.
TEST_F(SceneTest, StaticCopyKeepsTheMaterialItsEntityHadWhenAdded) {
    const int red = MakeMaterial(kRed);
    const int green = MakeMaterial(kGreen);
    const int entity = MakeQuadEntity(-1, 0.5f, red);
    engine.SetEntityVisible(entity, false);  // templates are hidden; their copies still show

    const int geometry = engine.CreateStaticGeometry(-1, {32, 50, 32}, true);
    ASSERT_NE(geometry, 0);
    ASSERT_TRUE(engine.AddStaticCopy(geometry, entity, {-2, 0, 0}, {1, 1, 1}));
    ASSERT_TRUE(engine.SetEntityMaterial(entity, engine.MaterialHandle(green)));
    ASSERT_TRUE(engine.AddStaticCopy(geometry, entity, {2, 0, 0}, {1, 1, 1}));
    // A copy in another region, scaled and turned half round about X (it then
    // shows its back, so both sides are drawn).
    engine.SetMaterialCulling(green, Culling::None);
    // The quad reaches 0.5 to each side, so scaled by 2 in x the copy spans x -1 to 1. That is why
    // x = 0.9 is sampled as green and x = 1.2 as black further down.
    ASSERT_TRUE(engine.AddStaticCopy(geometry, entity, {0, 2.5f, 0}, {2, 1, 1}, {180, 0, 0}));

    auto picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(-2), PixelY(0), kBlack)) << "nothing shows before the build";

    ASSERT_TRUE(engine.BuildStaticGeometry(geometry));
    // The template goes back to red after the build, and the copy at x = 2 must stay green all the
    // same.
    ASSERT_TRUE(engine.SetEntityMaterial(entity, engine.MaterialHandle(red)));
    picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(-2), PixelY(0), kRed));
    EXPECT_TRUE(PixelIs(picture, PixelX(2), PixelY(0), kGreen));
    EXPECT_TRUE(PixelIs(picture, PixelX(0.9f), PixelY(2.5f), kGreen)) << "scaled copy";
    EXPECT_TRUE(PixelIs(picture, PixelX(1.2f), PixelY(2.5f), kBlack));
    EXPECT_TRUE(PixelIs(picture, PixelX(0), PixelY(0), kBlack)) << "the hidden entity itself";
}

// Three separate geometries hold one copy each, so freeing the middle one shows whether its
// neighbours are left alone.
TEST_F(SceneTest, FreeingStaticGeometryRemovesItFromTheView) {
    const int entity = MakeQuadEntity(-1, 0.5f, MakeMaterial(kYellow));
    engine.SetEntityVisible(entity, false);
    int geometries[3];
    const float xs[3] = {-2, 0, 2};
    for (int i = 0; i < 3; ++i) {
        geometries[i] = engine.CreateStaticGeometry(-1, {32, 50, 32}, false);
        engine.AddStaticCopy(geometries[i], entity, {xs[i], 0, 0}, {1, 1, 1});
        engine.BuildStaticGeometry(geometries[i]);
    }
    engine.FreeStaticGeometry(geometries[1]);
    EXPECT_FALSE(engine.StaticGeometryExists(geometries[1]));
    EXPECT_TRUE(engine.StaticGeometryExists(geometries[0]));
    auto picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(-2), PixelY(0), kYellow));
    EXPECT_TRUE(PixelIs(picture, PixelX(0), PixelY(0), kBlack));
    EXPECT_TRUE(PixelIs(picture, PixelX(2), PixelY(0), kYellow));

    // Here -1 stands for all static geometries, unlike in the create calls, where it asks for a
    // fresh number.
    engine.FreeStaticGeometry(-1);
    for (int g : geometries) EXPECT_FALSE(engine.StaticGeometryExists(g));
    picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(-2), PixelY(0), kBlack));
    EXPECT_TRUE(PixelIs(picture, PixelX(2), PixelY(0), kBlack));
    // A freed number refuses copies and builds with false instead of bringing the geometry back.
    EXPECT_FALSE(engine.AddStaticCopy(geometries[0], entity, {0, 0, 0}, {1, 1, 1}));
    EXPECT_FALSE(engine.BuildStaticGeometry(geometries[0]));
}

// A copy is sorted into a region by its position divided by the region's size, so a position
// without a usable region index must be refused. NaN compares false with any limit, and -3e38 is
// finite, but divided by 32 it is still far beyond the range of an int.
TEST_F(SceneTest, StaticCopiesOutsideAnyRegionAreRefused) {
    const int entity = MakeQuadEntity(-1, 0.5f, MakeMaterial(kRed));
    const int geometry = engine.CreateStaticGeometry(-1, {32, 50, 32}, false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (Vector3f position : {Vector3f{nan, 0, 0}, Vector3f{0, inf, 0}, Vector3f{0, 0, -3e38f}})
        EXPECT_FALSE(engine.AddStaticCopy(geometry, entity, position, {1, 1, 1}));
    // The refusals must leave the geometry usable, and ordinary negative or distant positions are
    // accepted.
    EXPECT_TRUE(engine.AddStaticCopy(geometry, entity, {-1000, -10, 1000}, {1, 1, 1}));
    EXPECT_TRUE(engine.BuildStaticGeometry(geometry));
    EXPECT_EQ(engine.CreateStaticGeometry(-1, {0, 50, 32}, false), 0) << "a region without size";
}

// Freeing also drops copies that were added but not built yet, so a later build finds nothing
// under that number.
TEST_F(SceneTest, StaticGeometryFreedBeforeItsBuildIsGone) {
    const int entity = MakeQuadEntity(-1, 0.5f, MakeMaterial(kRed));
    const int geometry = engine.CreateStaticGeometry(-1, {32, 50, 32}, true);
    engine.AddStaticCopy(geometry, entity, {0, 0, 0}, {1, 1, 1});
    engine.FreeStaticGeometry(geometry);
    EXPECT_FALSE(engine.BuildStaticGeometry(geometry));
    EXPECT_FALSE(engine.StaticGeometryExists(geometry));
}

// The camera looks at a cube of edge 1 from six sides, and the pixel in the middle must report the
// face towards it.
TEST_F(SceneTest, PickingReturnsTheEntityAndTheNormalOfTheFaceHit) {
    const int cube = engine.CreateCubeMesh(-1, 1);
    const int entity = engine.CreateEntity(7, engine.MeshHandle(cube), engine.MaterialHandle(MakeMaterial(kRed)));
    ASSERT_EQ(entity, 7);
    // For top and bottom the camera stands 1 off the axis, because looking straight along y leaves
    // a y-up camera without a definite roll. The ray from (0, 5, 1) to the centre passes y = 0.5
    // at z = 0.1, well inside the top face.
    const struct {
        const char* face;
        Vector3f camera;
        Vector3f normal;
    } cases[] = {
        {"top", {0, 5, 1}, {0, 1, 0}},  {"bottom", {0, -5, 1}, {0, -1, 0}}, {"+X", {5, 0, 0}, {1, 0, 0}},
        {"-X", {-5, 0, 0}, {-1, 0, 0}}, {"+Z", {0, 0, 5}, {0, 0, 1}},       {"-Z", {0, 0, -5}, {0, 0, -1}},
    };
    for (const auto& c : cases) {
        engine.MoveCamera(0, c.camera, MoveMode::Absolute);
        engine.CameraLookAt(0, {0, 0, 0});
        const auto hit = engine.Pick(kScreenWidth / 2, kScreenHeight / 2, 2);
        ASSERT_TRUE(hit.has_value()) << c.face;
        EXPECT_EQ(hit->entity, 7) << c.face;
        EXPECT_NEAR(hit->normal.x, c.normal.x, 1e-4) << c.face;
        EXPECT_NEAR(hit->normal.y, c.normal.y, 1e-4) << c.face;
        EXPECT_NEAR(hit->normal.z, c.normal.z, 1e-4) << c.face;
        // The hit point lies on the face, at the reported distance from the camera.
        const Vector3f p = hit->point;
        // The dot product with the normal is the distance of the hit point's plane from the
        // centre, which is half the edge. For +X it is simply p.x = 0.5.
        EXPECT_NEAR(p.x * c.normal.x + p.y * c.normal.y + p.z * c.normal.z, 0.5f, 1e-3) << c.face;
        const float dx = p.x - c.camera.x, dy = p.y - c.camera.y, dz = p.z - c.camera.z;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), hit->distance, 1e-3) << c.face;
    }
}

// Both quads lie on the same line of sight, and they are ruled out one after the other: first the
// farther one by distance, then the near one by its mask, last the far one by hiding it.
TEST_F(SceneTest, PickingSkipsMaskedHiddenAndFartherEntities) {
    const int material = MakeMaterial(kRed);
    const int far = MakeQuadEntity(-1, 1, material);
    const int near = MakeQuadEntity(-1, 0.5f, material);
    engine.PositionEntity(near, {0, 0, 2});
    const int cx = kScreenWidth / 2, cy = kScreenHeight / 2;

    auto hit = engine.Pick(cx, cy, 0xffffffff);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->entity, near);
    // The camera stands 10 in front of the origin and the near quad is at z = 2, which leaves 8.
    EXPECT_NEAR(hit->distance, 8, 1e-3);

    // An entity is hit only if its mask shares a bit with the mask of the pick. 1 and 2 share
    // none, so the ray goes on to the far quad.
    engine.SetEntityPickMask(near, 1);
    hit = engine.Pick(cx, cy, 2);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->entity, far);

    engine.SetEntityVisible(far, false);
    EXPECT_FALSE(engine.Pick(cx, cy, 2).has_value());
    EXPECT_FALSE(engine.Pick(5, 5, 0xffffffff).has_value()) << "a pixel beside everything";
    EXPECT_FALSE(engine.Pick(cx, cy, 0xffffffff, 3).has_value()) << "a camera that does not exist";
}

TEST_F(SceneTest, PickingFollowsNodesAndScale) {
    // Like the selection marker: a face entity on a node, stretched.
    const int entity = MakeQuadEntity(1003, 0.25f, MakeMaterial(kRed));
    ASSERT_EQ(engine.CreateNode(1001), 1001);
    ASSERT_TRUE(engine.AttachEntityToNode(entity, 1001));
    // The half width of 0.25 becomes 2, and with the node at x = 1 the quad spans x -1 to 3. So
    // 2.5 is a hit and 3.5 a miss.
    engine.ScaleEntity(entity, {8, 1, 1});
    engine.MoveNode(1001, {1, 0, 0}, MoveMode::Absolute);
    // A relative move adds to the present position, so y becomes 0.5 while x stays 1.
    engine.MoveNode(1001, {0, 0.5f, 0}, MoveMode::Relative);
    EXPECT_FLOAT_EQ(engine.NodePosition(1001).y, 0.5f);
    EXPECT_FLOAT_EQ(engine.EntityScale(entity).x, 8);

    const auto hit = engine.Pick(PixelX(2.5f), PixelY(0.5f), 0xffffffff);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->entity, 1003);
    EXPECT_NEAR(hit->normal.z, 1, 1e-4);
    EXPECT_FALSE(engine.Pick(PixelX(3.5f), PixelY(0.5f), 0xffffffff).has_value());
    // Drawing must agree with picking about where the moved and stretched quad is.
    EXPECT_TRUE(PixelIs(RenderAndGrab(), PixelX(2.5f), PixelY(0.5f), kRed));
}

// Walks through the rules that the create calls share: -1 asks for a fresh number, other negative
// numbers, taken numbers and unusable sizes give 0, and a failed call leaves existing objects as
// they were.
TEST_F(SceneTest, NumbersAreChosenOrFreshAndFailuresGiveZero) {
    const int chosen = engine.CreateTexture(5, 4, 4);
    EXPECT_EQ(chosen, 5);
    EXPECT_EQ(engine.CreateTexture(5, 8, 8), 0) << "a taken number";
    EXPECT_EQ(engine.TextureWidth(5), 4) << "the first texture stays";
    const int fresh1 = engine.CreateTexture(-1, 4, 4);
    const int fresh2 = engine.CreateTexture(-1, 4, 4);
    EXPECT_NE(fresh1, 0);
    EXPECT_NE(fresh2, 0);
    EXPECT_NE(fresh1, fresh2);
    EXPECT_EQ(engine.CreateTexture(-2, 4, 4), 0);
    EXPECT_EQ(engine.CreateTexture(-1, 0, 4), 0);

    // Chosen 0 is a valid number for every kind; the exists query confirms it.
    EXPECT_EQ(engine.CreateMaterial(0, engine.TextureHandle(5)), 0);
    EXPECT_TRUE(engine.MaterialExists(0));

    // Handles name one kind of object and only existing ones.
    EXPECT_EQ(engine.TextureHandle(77), 0u);
    EXPECT_EQ(engine.CreateMaterial(-1, engine.TextureHandle(77)), 0);
    EXPECT_EQ(engine.CreateMaterial(-1, engine.MaterialHandle(0)), 0) << "a material handle is not a texture";

    // A mesh has to be finished before an entity can use it, and it needs vertices before
    // triangles and triangles before it can be finished. Each call made out of turn is refused.
    const int unfinished = engine.CreateMesh(-1);
    EXPECT_EQ(engine.CreateEntity(-1, engine.MeshHandle(unfinished), engine.MaterialHandle(0)), 0);
    EXPECT_FALSE(engine.AddMeshTriangle(unfinished, 0, 1, 2)) << "no vertices yet";
    EXPECT_FALSE(engine.FinishMesh(unfinished)) << "no triangles";

    const int quad = MakeQuadMesh(-1, 1);
    EXPECT_FALSE(engine.AddMeshVertex(quad, {0, 0, 0}, 0, 0, kRed)) << "finished";
    const int entity = engine.CreateEntity(-1, engine.MeshHandle(quad), engine.MaterialHandle(0));
    ASSERT_NE(entity, 0);
    // The handle is looked up while the entity is alive and must not be 0. Once the entity is
    // freed, the same lookup gives 0.
    const Handle stale = engine.EntityHandle(entity);
    EXPECT_NE(stale, 0u);
    engine.FreeEntity(entity);
    EXPECT_FALSE(engine.EntityExists(entity));
    EXPECT_EQ(engine.EntityHandle(entity), 0u);
    EXPECT_FALSE(engine.SetEntityMaterial(entity, engine.MaterialHandle(0)));
    EXPECT_EQ(engine.CreateEntity(entity, engine.MeshHandle(quad), engine.MaterialHandle(0)), entity)
        << "a freed number can be chosen again";
}

// Changes a mesh while an entity uses it; the entity is never touched, so what moves in the
// picture is the mesh itself.
TEST_F(SceneTest, MeshChangedInPlaceMovesItsEntities) {
    const int mesh = MakeQuadMesh(-1, 0.5f);
    const int material = MakeMaterial(kGreen);
    engine.CreateEntity(-1, engine.MeshHandle(mesh), engine.MaterialHandle(material));
    // Drawn with stencil shadows first, which rearranges the mesh's buffers.
    ASSERT_TRUE(engine.BuildMeshShadowVolume(mesh));
    engine.SetSun({0, 0, 10}, {255, 255, 255});
    engine.SetShadows(ShadowType::Stencil, 30, {10, 10, 30}, 0);
    // The frame has to be drawn before the mesh is changed, so that the changes meet buffers
    // already used for shadows.
    EXPECT_TRUE(PixelIs(RenderAndGrab(), PixelX(0), PixelY(0), kGreen));
    ASSERT_TRUE(engine.OffsetMesh(mesh, {2, 0, 0}));
    ASSERT_TRUE(engine.ScaleMesh(mesh, {1, 2, 1}));  // the offset is scaled along: x stays 2
    auto picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(0), PixelY(0), kBlack));
    // The quad reached y = 0.5 before scaling and reaches 1 after it, so y = 0.8 is green only if
    // the scaling worked.
    EXPECT_TRUE(PixelIs(picture, PixelX(2), PixelY(0.8f), kGreen));
    // The turn is about the mesh's origin and not its middle, so the quad swings from x = 2 over
    // to x = -2.
    ASSERT_TRUE(engine.RotateMesh(mesh, {0, 0, 180}));  // now around (-2, 0)
    picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(-2), PixelY(-0.8f), kGreen));
    EXPECT_TRUE(PixelIs(picture, PixelX(2), PixelY(0), kBlack));
}

// An edge of 0.5 reaches 0.25 from the centre, so 0.2 is on the cube and 0.35 beside it. This
// would fail if the value were taken as half the edge.
TEST_F(SceneTest, CubeMeshHasTheGivenEdge) {
    const int cube = engine.CreateCubeMesh(306, 0.5f);
    ASSERT_EQ(cube, 306);
    EXPECT_EQ(engine.CreateCubeMesh(-1, 0), 0);
    engine.CreateEntity(-1, engine.MeshHandle(cube), engine.MaterialHandle(MakeMaterial(kYellow)));
    const auto picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(0.2f), PixelY(0.2f), kYellow));
    EXPECT_TRUE(PixelIs(picture, PixelX(0.35f), PixelY(0), kBlack));
}

TEST_F(SceneTest, ImageFilesLoadFromRegisteredFoldersAndMissingOnesGiveZero) {
    TemporaryFolder folder;
    ASSERT_TRUE(platform::SavePng(Quadrants(kBlue, kYellow, kYellow, kBlue), folder.path() / "Toolblock.png"));
    ASSERT_TRUE(engine.AddResourceFolder(folder.path()));

    EXPECT_EQ(engine.LoadTexture(-1, "missing.png"), 0);
    EXPECT_EQ(engine.LoadTexture(1002, "missing.png"), 0);
    // A failed load must not occupy the number that was asked for.
    EXPECT_FALSE(engine.TextureExists(1002));
    EXPECT_EQ(engine.LoadMesh(-1, "missing.mesh"), 0);
    EXPECT_EQ(engine.LoadMesh(-1, "Toolblock.png"), 0) << "not a mesh";
    std::ofstream(folder.path() / "broken.png") << "not a picture";
    // Tried twice, because a first failure must not leave something behind under the file's name
    // that makes the second attempt succeed.
    for (int attempt = 0; attempt < 2; ++attempt) EXPECT_EQ(engine.LoadTexture(-1, "broken.png"), 0) << attempt;

    ASSERT_EQ(engine.LoadTexture(1001, "Toolblock.png"), 1001);
    EXPECT_EQ(engine.TextureWidth(1001), 4);
    EXPECT_EQ(engine.TextureHeight(1001), 4);
    // The texture and the material both have number 1001, which works because each kind of object
    // is numbered on its own.
    const int material = engine.CreateMaterial(1001, engine.TextureHandle(1001));
    MakeQuadEntity(-1, 2, material);
    const auto picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(-1), PixelY(1), kBlue));
    EXPECT_TRUE(PixelIs(picture, PixelX(1), PixelY(1), kYellow));
}

TEST_F(SceneTest, JpegImagesLoadToo) {
    TemporaryFolder folder;
    ASSERT_TRUE(platform::SaveImageFile(Solid({40, 120, 200}, 16, 16), folder.path() / "clouds.jpg"));
    ASSERT_TRUE(engine.AddResourceFolder(folder.path()));
    const int texture = engine.LoadTexture(-1, "clouds.jpg");
    ASSERT_NE(texture, 0);
    EXPECT_EQ(engine.TextureWidth(texture), 16);
    MakeQuadEntity(-1, 2, engine.CreateMaterial(-1, engine.TextureHandle(texture)));
    // The colour may be off by up to 6 per channel, as JPEG does not keep exact values.
    EXPECT_TRUE(PixelIs(RenderAndGrab(), PixelX(0), PixelY(0), {40, 120, 200}, 6));  // lossy format
}

TEST_F(SceneTest, MaterialTakesANewTextureAndRefusesAnythingElse) {
    const int material = MakeMaterial(kRed);
    MakeQuadEntity(-1, 2, material);
    const int green = MakeTexture(Solid(kGreen));
    ASSERT_TRUE(engine.SetMaterialTexture(material, engine.TextureHandle(green)));
    EXPECT_TRUE(PixelIs(RenderAndGrab(), PixelX(0), PixelY(0), kGreen));
    // Three refusals: a handle of another kind, the empty handle 0 and a material number that does
    // not exist. The picture drawn after them shows that the material kept its green texture.
    EXPECT_FALSE(engine.SetMaterialTexture(material, engine.MaterialHandle(material)));
    EXPECT_FALSE(engine.SetMaterialTexture(material, 0));
    EXPECT_FALSE(engine.SetMaterialTexture(material + 1000, engine.TextureHandle(green)));
    EXPECT_TRUE(PixelIs(RenderAndGrab(), PixelX(0), PixelY(0), kGreen));
    // A texture of another size replaces its picture only with one of the same size.
    EXPECT_FALSE(engine.UploadTexture(green, Solid(kBlue, 8, 8)));
    // The new picture goes into the existing texture, so the material shows it without being given
    // the texture again.
    EXPECT_TRUE(engine.UploadTexture(green, Solid(kBlue)));
    EXPECT_TRUE(PixelIs(RenderAndGrab(), PixelX(0), PixelY(0), kBlue));
}

TEST_F(SceneTest, OverlayImageIsDrawnOverTheSceneUntilHidden) {
    MakeQuadEntity(-1, 3, MakeMaterial(kBlue));
    platform::Rgba8Image panel = Solid({0, 0, 0, 0}, 40, 20);
    // Fills only the left 20 columns with opaque red; the right half keeps alpha 0, and the scene
    // has to show through there.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) panel.at(x, y)[0] = 255, panel.at(x, y)[3] = 255;
    const int overlay = engine.ShowOverlayImage(0, panel, 140, 110);
    ASSERT_EQ(overlay, 0);
    auto picture = RenderAndGrab();
    // The panel's corner is at (140, 110), so the opaque half covers x 140 to 159 and y 110 to
    // 129. The samples sit on its first and last pixel and just beyond it at x = 160 and x = 139.
    EXPECT_TRUE(PixelIs(picture, 140, 110, kRed));
    EXPECT_TRUE(PixelIs(picture, 159, 129, kRed));
    EXPECT_TRUE(PixelIs(picture, 160, 115, kBlue)) << "transparent half";
    EXPECT_TRUE(PixelIs(picture, 139, 115, kBlue)) << "left of the picture";

    // Showing again under the same number replaces the picture and its place.
    engine.ShowOverlayImage(0, Solid(kGreen, 40, 20), 10, 10);
    picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, 10, 10, kGreen));
    // The new picture is 40 x 20 at (10, 10), so (49, 29) is its last pixel and (50, 30) the first
    // one outside. The old place has to show the blue quad again.
    EXPECT_TRUE(PixelIs(picture, 49, 29, kGreen));
    EXPECT_TRUE(PixelIs(picture, 50, 30, kBlack));
    EXPECT_TRUE(PixelIs(picture, 145, 115, kBlue));

    engine.HideOverlayImage(0);
    EXPECT_TRUE(PixelIs(RenderAndGrab(), 10, 10, kBlack));
    // A picture without pixels cannot be shown and gives 0, even though a fresh number was asked
    // for.
    EXPECT_EQ(engine.ShowOverlayImage(-1, platform::Rgba8Image{}, 0, 0), 0);
}

// Objects that refer to each other are all alive at shutdown: an entity on a node, a built
// geometry copied from it and one with no build. The engine has to take them down itself, as the
// test frees nothing.
TEST_F(SceneTest, ShutdownWithEveryKindOfObjectAliveLeavesAnEngineThatStartsAgain) {
    const int material = MakeMaterial(kRed);
    const int entity = MakeQuadEntity(-1, 1, material);
    engine.CreateNode(1001);
    engine.AttachEntityToNode(entity, 1001);
    engine.CreatePointLight(0, kRed, {0, 0, 5});
    engine.SetSun({10, 800, 10}, kRed);
    engine.SetShadows(ShadowType::Stencil, 30, {10, 10, 30}, 0);
    const int geometry = engine.CreateStaticGeometry(-1, {32, 50, 32}, true);
    engine.AddStaticCopy(geometry, entity, {0, 0, 0}, {1, 1, 1});
    engine.BuildStaticGeometry(geometry);
    engine.CreateStaticGeometry(-1, {32, 50, 32}, true);  // one left unbuilt
    engine.ShowOverlayImage(0, Solid(kGreen, 8, 8), 0, 0);
    engine.RenderFrame();

    engine.Shutdown();
    EXPECT_FALSE(engine.EntityExists(entity));
    EXPECT_FALSE(engine.StaticGeometryExists(geometry));
    // Shutting down an engine that is already down must do no harm.
    engine.Shutdown();
    ASSERT_TRUE(engine.Start());
    // Screen and camera went away with the shutdown, so both are made anew before anything can be
    // drawn.
    ASSERT_TRUE(engine.OpenScreen(0, kScreenWidth, kScreenHeight));
    ASSERT_EQ(engine.CreateCamera(0), 0);
    engine.SetCameraBackground(0, kBlue);
    EXPECT_EQ(engine.Shadows(), ShadowType::None);
    // The overlay lay at the top left corner before, so pixel (0, 0) would be green if it had
    // survived the restart.
    EXPECT_TRUE(PixelIs(RenderAndGrab(), 0, 0, kBlue)) << "no overlay left over";
}

}  // namespace
}  // namespace voxmire::render::testing
