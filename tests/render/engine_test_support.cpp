/*
 * Sets up an engine with a screen and a camera, builds simple textured squares in front of it, and
 * judges the grabbed pictures pixel by pixel. Scene helpers build on one another: a solid picture
 * becomes a texture, the texture a material, and the material joins a new mesh in an entity. They
 * pass on the numbers the engine returns, since -1 may be given as the requested number. The pixel
 * mapping holds just for the camera placed by the scene's setup.
 */
#include "engine_test_support.h"

#include <cstdlib>
#include <random>
#include <string>

namespace voxmire::render::testing {

void EngineTest::SetUp() {
    ASSERT_TRUE(engine.Start()) << engine.StartProblem();
    ASSERT_TRUE(engine.OpenScreen(0, kScreenWidth, kScreenHeight));
    ASSERT_EQ(engine.CreateCamera(0), 0);
    ASSERT_TRUE(engine.CameraExists(0));
}

void EngineTest::TearDown() { engine.Shutdown(); }

platform::Rgba8Image EngineTest::RenderAndGrab() {
    engine.RenderFrame();
    return engine.GrabScreen();
}

void SceneTest::SetUp() {
    EngineTest::SetUp();
    // A failed ASSERT in the base setup returns from that function alone, so without this check
    // the calls below would run on an engine that may have no screen or camera.
    if (HasFatalFailure()) return;
    engine.MoveCamera(0, {0, 0, 10}, MoveMode::Absolute);
    engine.CameraLookAt(0, {0, 0, 0});
    engine.SetAmbientLight({255, 255, 255});
    engine.SetCameraBackground(0, {0, 0, 0});
}

namespace {
constexpr float kHalfHeightAtOrigin = 4.1421356f;  // 10 * tan(22.5 degrees)
// Widened by the 320:240 aspect ratio, 4.142 becomes about 5.523. Both constants depend on the
// camera distance of 10 set in SetUp and must change with it.
constexpr float kHalfWidthAtOrigin = kHalfHeightAtOrigin * kScreenWidth / kScreenHeight;
}  // namespace

int SceneTest::PixelX(float x) {
    // The origin lands in column 160. For x = 2 the sum is 160 + 57.9, cut to column 217.
    return static_cast<int>(kScreenWidth / 2.f + x / kHalfWidthAtOrigin * (kScreenWidth / 2.f));
}

int SceneTest::PixelY(float y) {
    // Rows count downwards while y points up, hence the minus: y = 2 gives 120 - 57.9, row 62.
    return static_cast<int>(kScreenHeight / 2.f - y / kHalfHeightAtOrigin * (kScreenHeight / 2.f));
}

int SceneTest::MakeQuadMesh(int number, float halfSize) {
    const int mesh = engine.CreateMesh(number);
    const Colour white{255, 255, 255, 255};
    const Vector3f facing{0, 0, 1};
    engine.AddMeshVertex(mesh, {-halfSize, -halfSize, 0}, 0, 1, white, facing);
    engine.AddMeshVertex(mesh, {halfSize, -halfSize, 0}, 1, 1, white, facing);
    engine.AddMeshVertex(mesh, {halfSize, halfSize, 0}, 1, 0, white, facing);
    engine.AddMeshVertex(mesh, {-halfSize, halfSize, 0}, 0, 0, white, facing);
    // Indices follow the order in which the vertices were added. Both triangles share the diagonal
    // 0-2 and run counter-clockwise seen from +z, so they face the same way.
    engine.AddMeshTriangle(mesh, 0, 1, 2);
    engine.AddMeshTriangle(mesh, 0, 2, 3);
    EXPECT_TRUE(engine.FinishMesh(mesh));
    return mesh;
}

int SceneTest::MakeTexture(const platform::Rgba8Image& picture) {
    const int texture = engine.CreateTexture(-1, picture.width, picture.height);
    // EXPECT is used in the helpers that return a number, because ASSERT needs a void function.
    // After a failure the helper therefore carries on.
    EXPECT_NE(texture, 0);
    EXPECT_TRUE(engine.UploadTexture(texture, picture));
    return texture;
}

int SceneTest::MakeMaterial(Colour colour) {
    const int material = engine.CreateMaterial(-1, engine.TextureHandle(MakeTexture(Solid(colour))));
    EXPECT_NE(material, 0);
    return material;
}

int SceneTest::MakeQuadEntity(int number, float halfSize, int material) {
    const int mesh = MakeQuadMesh(-1, halfSize);
    const int entity = engine.CreateEntity(number, engine.MeshHandle(mesh), engine.MaterialHandle(material));
    EXPECT_TRUE(engine.EntityExists(entity));
    return entity;
}

void SceneTest::CoverWithVeils() {
    const int veil = engine.CreateMaterial(-1, engine.TextureHandle(MakeTexture(Solid({255, 0, 0, 20}))));
    ASSERT_TRUE(engine.SetMaterialBlending(veil, Blending::Alpha));
    for (int layer = 0; layer < 40; ++layer) {
        const int quad = MakeQuadEntity(-1, 8, veil);
        // The layers recede from z = 0 to z = -3.9, 13.9 from the camera, where the view reaches
        // about 7.68 sideways. The half size of 8 still covers that.
        engine.PositionEntity(quad, {0, 0, -0.1f * static_cast<float>(layer)});
    }
}

platform::Rgba8Image Quadrants(Colour topLeft, Colour topRight, Colour bottomLeft, Colour bottomRight) {
    platform::Rgba8Image picture(4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            // Row and column 2 start the lower and right halves: (3, 0) takes topRight and (1, 2)
            // takes bottomLeft.
            const Colour c = y < 2 ? (x < 2 ? topLeft : topRight) : (x < 2 ? bottomLeft : bottomRight);
            std::uint8_t* p = picture.at(x, y);
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
    return picture;
}

platform::Rgba8Image Solid(Colour colour, int width, int height) {
    platform::Rgba8Image picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = picture.at(x, y);
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
            p[3] = colour.a;
        }
    }
    return picture;
}

::testing::AssertionResult PixelIs(const platform::Rgba8Image& picture, int x, int y, Colour expected, int tolerance) {
    // A point outside the picture becomes a readable test failure instead of a read beyond the
    // pixel data.
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is outside the " << picture.width
                                             << "x" << picture.height << " picture";
    }
    const std::uint8_t* p = picture.at(x, y);
    const int want[3] = {expected.r, expected.g, expected.b};
    for (int c = 0; c < 3; ++c) {
        // Alpha is not compared. With a tolerance of 3, a wanted 100 accepts 97 to 103.
        if (std::abs(p[c] - want[c]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is RGB(" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2])
                   << "), expected RGB(" << want[0] << ", " << want[1] << ", " << want[2] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

int DifferingPixels(const platform::Rgba8Image& a, const platform::Rgba8Image& b) {
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(a.at(x, y)[c] - b.at(x, y)[c]) > 40) {
                    ++count;
                    // Leaving the channel loop counts a pixel once, however many of its channels
                    // differ.
                    break;
                }
    return count;
}

// Sums the three colour channels, so (20, 20, 20) stays dark at exactly 60 and (21, 20, 20) counts
// as lit.
int LitPixels(const platform::Rgba8Image& picture) {
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            count += picture.at(x, y)[0] + picture.at(x, y)[1] + picture.at(x, y)[2] > 60;
    return count;
}

TemporaryFolder::TemporaryFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("voxmire-render-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing a filesystem error, which
    // would end the program if it left a destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace voxmire::render::testing
