#include "engine_test_support.h"

#include <random>
#include <string>

namespace voxmire::render::testing {

void EngineTest::SetUp() {
    ASSERT_TRUE(engine.Start());
    ASSERT_TRUE(engine.OpenScreen(0, kScreenWidth, kScreenHeight));
    ASSERT_EQ(engine.CreateCamera(0), 0);
    ASSERT_TRUE(engine.CameraExists(0));
}

void EngineTest::TearDown() { engine.Shutdown(); }

platform::Rgba8Image EngineTest::RenderAndGrab() {
    engine.RenderFrame();
    return engine.GrabScreen();
}

::testing::AssertionResult PixelIs(const platform::Rgba8Image& picture, int x, int y, Colour expected,
                                   int tolerance) {
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is outside the "
                                             << picture.width << "x" << picture.height << " picture";
    }
    const std::uint8_t* p = picture.at(x, y);
    const int want[3] = {expected.r, expected.g, expected.b};
    for (int c = 0; c < 3; ++c) {
        if (std::abs(p[c] - want[c]) > tolerance) {
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is RGB(" << int(p[0]) << ", " << int(p[1]) << ", "
                   << int(p[2]) << "), expected RGB(" << want[0] << ", " << want[1] << ", " << want[2] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

TemporaryFolder::TemporaryFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("voxmire-render-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace voxmire::render::testing
