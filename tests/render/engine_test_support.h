#pragma once
// A started engine with a small screen of its own and camera 0, for tests that
// render for real and look at the pixels.

#include <gtest/gtest.h>

#include <filesystem>

#include "render/engine.h"

namespace voxmire::render::testing {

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

// Whether the pixel (x, y) has the colour, each channel within tolerance.
::testing::AssertionResult PixelIs(const platform::Rgba8Image& picture, int x, int y, Colour expected,
                                   int tolerance = 3);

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
