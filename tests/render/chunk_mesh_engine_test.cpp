// Finished chunk meshes on the real engine: packed vertices drawn as they are
// (texture repeats over merged faces, lighting by the packed normals), both
// sides of two-sided materials, shadows in every shadow mode, freeing, and
// malformed parts refused.

#include "engine_test_support.h"

#include <array>
#include <vector>

namespace voxmire::render::testing {
namespace {

using world::PackedVertex;

constexpr int kUnitsPerBlock = world::kMeshUnitsPerBlock;

struct Axis {
    int x = 0, y = 0, z = 0;
};

// Arrays of one chunk-mesh part, filled quad by quad.
struct PartArrays {
    std::vector<PackedVertex> vertices;
    std::vector<std::uint16_t> indices;

    // A quad from `origin` along `across` and `up` (mesh units), facing
    // across x up (counter-clockwise seen from there), with the normal given
    // and the texture repeated `repeats` times across and once up; texture v
    // runs downwards.
    void AddQuad(Axis origin, Axis across, Axis up, Axis normal, int repeats = 1) {
        const auto first = static_cast<std::uint16_t>(vertices.size());
        const auto at = [&](int a, int b, std::int16_t u, std::int16_t v) {
            PackedVertex vertex;
            vertex.x = static_cast<std::int16_t>(origin.x + a * across.x + b * up.x);
            vertex.y = static_cast<std::int16_t>(origin.y + a * across.y + b * up.y);
            vertex.z = static_cast<std::int16_t>(origin.z + a * across.z + b * up.z);
            vertex.nx = static_cast<std::int8_t>(normal.x * 127);
            vertex.ny = static_cast<std::int8_t>(normal.y * 127);
            vertex.nz = static_cast<std::int8_t>(normal.z * 127);
            vertex.u = u;
            vertex.v = v;
            vertices.push_back(vertex);
        };
        const auto r = static_cast<std::int16_t>(repeats);
        at(0, 0, 0, 1);
        at(1, 0, r, 1);
        at(1, 1, r, 0);
        at(0, 1, 0, 0);
        for (int i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(first + i));
    }

    ChunkMeshPartView View(Handle material) const { return {vertices, indices, material}; }
};

// A square of `blocks` blocks in the plane z = 0 facing the camera, from (0, 0).
PartArrays FacingSquare(int blocks, int repeats = 1, Axis normal = {0, 0, 1}) {
    PartArrays part;
    const int side = blocks * kUnitsPerBlock;
    part.AddQuad({0, 0, 0}, {side, 0, 0}, {0, side, 0}, normal, repeats);
    return part;
}

// A closed cube of `blocks` blocks from the origin, every face outwards.
PartArrays Cube(int blocks) {
    const int s = blocks * kUnitsPerBlock;
    PartArrays part;
    part.AddQuad({0, 0, s}, {s, 0, 0}, {0, s, 0}, {0, 0, 1});
    part.AddQuad({s, 0, 0}, {-s, 0, 0}, {0, s, 0}, {0, 0, -1});
    part.AddQuad({s, 0, s}, {0, 0, -s}, {0, s, 0}, {1, 0, 0});
    part.AddQuad({0, 0, 0}, {0, 0, s}, {0, s, 0}, {-1, 0, 0});
    part.AddQuad({0, s, s}, {s, 0, 0}, {0, 0, -s}, {0, 1, 0});
    part.AddQuad({0, 0, 0}, {s, 0, 0}, {0, 0, s}, {0, -1, 0});
    return part;
}

class ChunkMeshEngineTest : public SceneTest {
protected:
    Handle Material(Colour colour) { return engine.MaterialHandle(MakeMaterial(colour)); }

    int Create(const PartArrays& part, Handle material, Vector3f corner, bool castsShadows = true, int number = -1) {
        const ChunkMeshPartView view = part.View(material);
        return engine.CreateChunkMesh(number, corner, std::span(&view, 1), castsShadows);
    }
};

TEST_F(ChunkMeshEngineTest, AMergedFaceRepeatsItsTextureOncePerBlock) {
    // Left half red, right half green: three blocks show red, green three times.
    const int texture = MakeTexture(Quadrants(kRed, kGreen, kRed, kGreen));
    const Handle material = engine.MaterialHandle(engine.CreateMaterial(-1, engine.TextureHandle(texture)));
    PartArrays part;
    part.AddQuad({0, 0, 0}, {3 * kUnitsPerBlock, 0, 0}, {0, kUnitsPerBlock, 0}, {0, 0, 1}, 3);
    // The camera close enough for a block to span many pixels.
    engine.MoveCamera(0, {0, 0, 4}, MoveMode::Absolute);
    ASSERT_NE(Create(part, material, {-0.75f, -0.25f, 0}), 0);
    const auto picture = RenderAndGrab();
    constexpr float kPixelsPerUnit = kScreenHeight / 2 / 1.6568542f;  // 4 * tan(22.5 degrees) high
    for (int block = 0; block < 3; ++block) {
        const float left = -0.75f + 0.5f * block;
        for (const auto& [at, colour] : {std::pair{left + 0.125f, kRed}, std::pair{left + 0.375f, kGreen}}) {
            EXPECT_TRUE(PixelIs(picture, static_cast<int>(kScreenWidth / 2 + at * kPixelsPerUnit), kScreenHeight / 2,
                                colour, 8))
                << "block " << block << " at x " << at;
        }
    }
}

TEST_F(ChunkMeshEngineTest, TheCornerAndScalePlaceOneBlockAsHalfASceneUnit) {
    // Four blocks are two scene units: the square from (-1, -1) to (1, 1).
    ASSERT_NE(Create(FacingSquare(4), Material(kRed), {-1, -1, 0}), 0);
    const auto picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(-0.9f), PixelY(0.9f), kRed));
    EXPECT_TRUE(PixelIs(picture, PixelX(0.9f), PixelY(-0.9f), kRed));
    EXPECT_TRUE(PixelIs(picture, PixelX(-1.2f), PixelY(0), kBlack));
    EXPECT_TRUE(PixelIs(picture, PixelX(1.2f), PixelY(0), kBlack));
    EXPECT_TRUE(PixelIs(picture, PixelX(0), PixelY(1.2f), kBlack));
}

TEST_F(ChunkMeshEngineTest, PackedNormalsLightTheFaceTheyPointFrom) {
    // No ambient light; the sun shines from the camera's side.
    engine.SetAmbientLight({0, 0, 0});
    engine.SetSun({0, 0, 10}, kWhite);
    const Handle white = Material(kWhite);
    const struct {
        Axis normal;
        int lowest, highest;
    } cases[] = {
        {{0, 0, 1}, 245, 255},  // facing the sun: full light
        {{0, 0, -1}, 0, 10},    // facing away: dark
        {{1, 0, 0}, 0, 10},     // edge-on: dark
    };
    for (const auto& c : cases) {
        engine.FreeChunkMesh(-1);
        ASSERT_NE(Create(FacingSquare(4, 1, c.normal), white, {-1, -1, 0}), 0);
        const int red = RenderAndGrab().at(PixelX(0), PixelY(0))[0];
        EXPECT_GE(red, c.lowest) << c.normal.x << " " << c.normal.z;
        EXPECT_LE(red, c.highest) << c.normal.x << " " << c.normal.z;
    }
}

TEST_F(ChunkMeshEngineTest, TwoSidedMaterialsShowBothSides) {
    const struct {
        Culling culling;
        bool facingAway;
        bool shown;
    } cases[] = {
        {Culling::None, false, true},
        {Culling::None, true, true},
        {Culling::BackFaces, false, true},
        {Culling::BackFaces, true, false},
    };
    for (const auto& c : cases) {
        engine.FreeChunkMesh(-1);
        const int material = MakeMaterial(kGreen);
        ASSERT_TRUE(engine.SetMaterialCulling(material, c.culling));
        PartArrays part;
        const int side = 4 * kUnitsPerBlock;
        if (c.facingAway) part.AddQuad({side, 0, 0}, {-side, 0, 0}, {0, side, 0}, {0, 0, -1});
        else part.AddQuad({0, 0, 0}, {side, 0, 0}, {0, side, 0}, {0, 0, 1});
        ASSERT_NE(Create(part, engine.MaterialHandle(material), {-1, -1, 0}), 0);
        EXPECT_TRUE(PixelIs(RenderAndGrab(), PixelX(0), PixelY(0), c.shown ? kGreen : kBlack))
            << "culling " << static_cast<int>(c.culling) << ", facing away " << c.facingAway;
    }
}

TEST_F(ChunkMeshEngineTest, FreeingRemovesOneOrEveryMesh) {
    const int left = Create(FacingSquare(2), Material(kRed), {-2, -0.5f, 0});
    const int right = Create(FacingSquare(2), Material(kGreen), {1, -0.5f, 0});
    ASSERT_NE(left, 0);
    ASSERT_NE(right, 0);
    EXPECT_TRUE(engine.ChunkMeshExists(left));
    auto picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(-1.5f), PixelY(0), kRed));
    EXPECT_TRUE(PixelIs(picture, PixelX(1.5f), PixelY(0), kGreen));

    engine.FreeChunkMesh(left);
    EXPECT_FALSE(engine.ChunkMeshExists(left));
    EXPECT_TRUE(engine.ChunkMeshExists(right));
    picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(-1.5f), PixelY(0), kBlack));
    EXPECT_TRUE(PixelIs(picture, PixelX(1.5f), PixelY(0), kGreen));

    engine.FreeChunkMesh(left);  // a second time: nothing happens
    engine.FreeChunkMesh(-1);
    EXPECT_FALSE(engine.ChunkMeshExists(right));
    EXPECT_TRUE(PixelIs(RenderAndGrab(), PixelX(1.5f), PixelY(0), kBlack));
}

TEST_F(ChunkMeshEngineTest, SeveralPartsDrawWithTheirOwnMaterials) {
    PartArrays left = FacingSquare(2);
    PartArrays right;
    right.AddQuad({3 * kUnitsPerBlock, 0, 0}, {2 * kUnitsPerBlock, 0, 0}, {0, 2 * kUnitsPerBlock, 0}, {0, 0, 1});
    const std::array views{left.View(Material(kRed)), right.View(Material(kGreen))};
    ASSERT_NE(engine.CreateChunkMesh(-1, {-1.25f, -0.5f, 0}, views, true), 0);
    const auto picture = RenderAndGrab();
    EXPECT_TRUE(PixelIs(picture, PixelX(-0.75f), PixelY(0), kRed));
    EXPECT_TRUE(PixelIs(picture, PixelX(0.75f), PixelY(0), kGreen));
}

// A mesh's parts share its buffers, each part read from its own first vertex
// on, every vertex stream alike: a part lying past the first 65,536 vertices
// still reads its white vertex colour, and so its material's colour.
TEST_F(ChunkMeshEngineTest, APartFarIntoItsMeshStillShowsItsMaterialsColour) {
    PartArrays filler;
    for (int quad = 0; quad < 16'000; ++quad) filler.AddQuad({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1});
    const PartArrays shown = FacingSquare(2);
    const std::array views{filler.View(Material(kRed)), filler.View(Material(kRed)), shown.View(Material(kGreen))};
    ASSERT_NE(engine.CreateChunkMesh(-1, {-0.5f, -0.5f, 0}, views, true), 0);
    EXPECT_TRUE(PixelIs(RenderAndGrab(), PixelX(0), PixelY(0), kGreen));
}

// A frame of many vertices is issued in stretches, each waiting until the
// driver has drawn the one before it, so the driver never holds the whole
// frame's triangles; the picture is the same. A small frame never waits.
TEST_F(ChunkMeshEngineTest, ALargeFrameIsIssuedInStretchesAndStillDrawnWhole) {
    const PartArrays shown = FacingSquare(2);
    ASSERT_NE(Create(shown, Material(kGreen), {-0.5f, -0.5f, 0}), 0);
    EXPECT_TRUE(PixelIs(RenderAndGrab(), PixelX(0), PixelY(0), kGreen));
    EXPECT_EQ(engine.LastFrameDrawn().backlogWaits, 0);

    // Parts of 60,000 indices behind the square, four stretches of them, and
    // a red one in the last place drawn.
    PartArrays filler;
    for (int quad = 0; quad < 10'000; ++quad) filler.AddQuad({0, 0, -2}, {0, 0, -2}, {0, 0, -2}, {0, 0, 1});
    const PartArrays beside = FacingSquare(1);
    std::vector<ChunkMeshPartView> views(4 * kVerticesPerDrawStretch / filler.indices.size(),
                                         filler.View(Material(kBlue)));
    views.push_back(beside.View(Material(kRed)));
    ASSERT_NE(engine.CreateChunkMesh(-1, {0.75f, -0.25f, 0}, views, true), 0);
    const auto picture = RenderAndGrab();
    EXPECT_GE(engine.LastFrameDrawn().backlogWaits, 2);
    EXPECT_TRUE(PixelIs(picture, PixelX(0), PixelY(0), kGreen));
    EXPECT_TRUE(PixelIs(picture, PixelX(1), PixelY(0), kRed));
}

// Opaque chunk parts are drawn nearest first, yet a translucent part in
// front still shows every opaque thing behind it, near or far, chunk or not.
TEST_F(ChunkMeshEngineTest, TranslucentPartsShowWhatLiesBehindThemAtAnyDistance) {
    const int glass = engine.CreateMaterial(-1, engine.TextureHandle(MakeTexture(Solid({255, 0, 0, 128}))));
    ASSERT_TRUE(engine.SetMaterialBlending(glass, Blending::Alpha));
    ASSERT_NE(Create(FacingSquare(2), engine.MaterialHandle(glass), {-0.5f, -0.5f, 2}), 0);
    const struct {
        const char* behind;
        float depth;
        bool chunk;
    } cases[] = {{"a near chunk", -1, true}, {"a far chunk", -100, true}, {"a far entity", -100, false}};
    const Colour seenThroughGlass{128, 127, 0};
    for (const auto& c : cases) {
        const float half = c.depth < -50 ? 10.0f : 1.0f;
        int behind = 0;
        if (c.chunk) {
            behind = Create(FacingSquare(static_cast<int>(4 * half)), Material(kGreen), {-half, -half, c.depth});
        } else {
            behind = MakeQuadEntity(-1, half, MakeMaterial(kGreen));
            engine.PositionEntity(behind, {0, 0, c.depth});
        }
        ASSERT_NE(behind, 0) << c.behind;
        const auto picture = RenderAndGrab();
        EXPECT_TRUE(PixelIs(picture, PixelX(0), PixelY(0), seenThroughGlass, 6)) << c.behind;
        EXPECT_TRUE(PixelIs(picture, PixelX(0.8f), PixelY(0), kGreen)) << c.behind;
        if (c.chunk) engine.FreeChunkMesh(behind);
        else engine.FreeEntity(behind);
    }
}

TEST_F(ChunkMeshEngineTest, MalformedPartsAreRefused) {
    const Handle red = Material(kRed);
    PartArrays pastTheEnd = FacingSquare(1);
    pastTheEnd.indices.back() = 4;
    PartArrays brokenTriangle = FacingSquare(1);
    brokenTriangle.indices.pop_back();
    PartArrays tooMany = FacingSquare(1);
    tooMany.vertices.resize(world::kMaxPartVertices + 1);
    const PartArrays empty;
    const struct {
        const char* what;
        const PartArrays& part;
        Handle material;
    } cases[] = {
        {"an index past the vertices", pastTheEnd, red},
        {"a triangle without its third corner", brokenTriangle, red},
        {"more vertices than 16-bit indices reach", tooMany, red},
        {"nothing to draw", empty, red},
        {"no material", FacingSquare(1), 0},
        {"a stale material", FacingSquare(1), red + 1000},
    };
    for (const auto& c : cases) EXPECT_EQ(Create(c.part, c.material, {0, 0, 0}), 0) << c.what;

    ASSERT_EQ(Create(FacingSquare(1), red, {0, 0, 0}, true, 7), 7);
    EXPECT_EQ(Create(FacingSquare(1), red, {0, 0, 0}, true, 7), 0) << "a taken number";
}

// A white floor facing the camera and a cube in front of it, the sun from the
// upper right: the cube's shadow falls on the floor to its lower left.
TEST_F(ChunkMeshEngineTest, ShadowCastersCastInEveryShadowMode) {
    engine.SetAmbientLight({128, 128, 128});
    engine.SetSun({10, 0, 10}, kWhite);
    const Handle white = Material(kWhite);
    const struct {
        ShadowType type;
        bool casts;
        bool darker;
    } cases[] = {
        {ShadowType::None, true, false},     {ShadowType::Stencil, true, true},   {ShadowType::Texture, true, true},
        {ShadowType::Stencil, false, false}, {ShadowType::Texture, false, false},
    };
    for (const auto& c : cases) {
        engine.FreeChunkMesh(-1);
        engine.SetShadows(c.type, 30, {10, 10, 30}, 256);
        ASSERT_NE(Create(FacingSquare(20), white, {-5, -5, 0}, false), 0);
        ASSERT_NE(Create(Cube(2), white, {-0.5f, -0.5f, 1.5f}, c.casts), 0);
        const auto picture = RenderAndGrab();
        const int shadow = picture.at(PixelX(-2.2f), PixelY(0))[0];
        const int light = picture.at(PixelX(2.5f), PixelY(0))[0];
        const int type = static_cast<int>(c.type);
        EXPECT_GT(light, 200) << type;
        if (c.darker) EXPECT_LT(shadow, light / 2) << type;
        else EXPECT_EQ(shadow, light) << type << " casts " << c.casts;
    }
}

// Casters keep the buffers they were made with: one made before stencil
// shadows were switched on draws unshadowed until it is made again.
TEST_F(ChunkMeshEngineTest, ACasterMadeBeforeStencilShadowsWereOnStillDraws) {
    engine.SetAmbientLight({128, 128, 128});
    engine.SetSun({10, 0, 10}, kWhite);
    const Handle white = Material(kWhite);
    engine.SetShadows(ShadowType::None, 0, {0, 0, 0}, 0);
    ASSERT_NE(Create(FacingSquare(20), white, {-5, -5, 0}, false), 0);
    ASSERT_NE(Create(Cube(2), white, {-0.5f, -0.5f, 1.5f}, true), 0);
    engine.SetShadows(ShadowType::Stencil, 30, {10, 10, 30}, 0);
    const auto picture = RenderAndGrab();
    const int shadow = picture.at(PixelX(-2.2f), PixelY(0))[0];
    const int light = picture.at(PixelX(2.5f), PixelY(0))[0];
    EXPECT_GT(light, 200);
    EXPECT_EQ(shadow, light);
    EXPECT_GT(picture.at(PixelX(0), PixelY(0))[0], 100) << "the cube itself";
}

}  // namespace
}  // namespace voxmire::render::testing
