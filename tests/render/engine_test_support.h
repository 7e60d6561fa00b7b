#pragma once
// A started engine with a small screen of its own and camera 0, for tests that
// render for real and look at the pixels.

#include <gtest/gtest.h>

#include <filesystem>

#include "render/engine.h"

namespace voxmire::render::testing {

// Plain colours the pixel tests draw with and look for.
inline constexpr Colour kBlack{0, 0, 0};
inline constexpr Colour kWhite{255, 255, 255};
inline constexpr Colour kRed{255, 0, 0};
inline constexpr Colour kGreen{0, 255, 0};
inline constexpr Colour kBlue{0, 0, 255};
inline constexpr Colour kYellow{255, 255, 0};
inline constexpr Colour kCyan{0, 255, 255};
inline constexpr Colour kMagenta{255, 0, 255};

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 240;

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Renders one frame and grabs the whole screen.
    platform::Rgba8Image RenderAndGrab();

    Engine engine;
};

// Camera 0 at (0, 0, 10) looking at the origin, full white ambient light and
// no other light, so a textured surface shows its texture's exact colours.
// With the default 45 degree view, the plane z = 0 spans x = +-5.52 and
// y = +-4.14 on screen.
class SceneTest : public EngineTest {
protected:
    void SetUp() override;

    // The screen pixel showing the point (x, y, 0).
    static int PixelX(float x);
    static int PixelY(float y);

    // A square in the plane z = 0 facing +z (towards the camera), with texture
    // v running downwards. Returns the mesh number.
    int MakeQuadMesh(int number, float halfSize);
    int MakeTexture(const platform::Rgba8Image& picture);
    int MakeMaterial(Colour colour);
    int MakeQuadEntity(int number, float halfSize, int material);
    // Forty translucent layers over the whole screen: a frame the driver takes a while to draw.
    void CoverWithVeils();
};

// A 4 x 4 picture whose quadrants have the given colours.
platform::Rgba8Image Quadrants(Colour topLeft, Colour topRight, Colour bottomLeft, Colour bottomRight);
platform::Rgba8Image Solid(Colour colour, int width = 4, int height = 4);

// Whether the pixel (x, y) has the colour, each channel within tolerance.
::testing::AssertionResult PixelIs(const platform::Rgba8Image& picture, int x, int y, Colour expected,
                                   int tolerance = 3);

// Pixels whose colour differs by more than 40 in some channel; pictures of the same size.
int DifferingPixels(const platform::Rgba8Image& a, const platform::Rgba8Image& b);
// Pixels brighter than near-black.
int LitPixels(const platform::Rgba8Image& picture);

// A folder of its own under the system's temporary folder, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace voxmire::render::testing
