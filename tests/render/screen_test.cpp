/*
 * Checks the frame around a scene: starting and stopping the engine, filling the screen with the
 * background and reading pixels back. The EngineTest cases work on an engine that is already
 * running, while the EngineLifecycle cases create their own so that they control when it starts.
 */
#include <gtest/gtest.h>

#include "engine_test_support.h"

namespace voxmire::render::testing {
namespace {

TEST_F(EngineTest, BackgroundColourFillsTheScreen) {
    // The channels differ within two of the colours, so swapped red and blue would show. Opposite
    // corners and the middle are sampled to catch a picture that is only partly filled.
    for (Colour colour : {Colour{100, 156, 251}, Colour{255, 255, 255}, Colour{10, 200, 30}}) {
        engine.SetCameraBackground(0, colour);
        const auto picture = RenderAndGrab();
        ASSERT_EQ(picture.width, kScreenWidth);
        ASSERT_EQ(picture.height, kScreenHeight);
        EXPECT_TRUE(PixelIs(picture, 0, 0, colour));
        EXPECT_TRUE(PixelIs(picture, kScreenWidth / 2, kScreenHeight / 2, colour));
        EXPECT_TRUE(PixelIs(picture, kScreenWidth - 1, kScreenHeight - 1, colour));
    }
}

TEST_F(EngineTest, GrabOfARectangleReachingPastTheScreenKeepsTheOutsideEmpty) {
    engine.SetCameraBackground(0, {200, 10, 10});
    engine.RenderFrame();
    // Starts 10 columns before the right edge and is 20 wide, so columns 0 to 9 come from the
    // screen and 10 to 19 lie outside, with alpha 0.
    const auto picture = engine.GrabScreen(kScreenWidth - 10, 5, 20, 8);
    ASSERT_EQ(picture.width, 20);
    ASSERT_EQ(picture.height, 8);
    EXPECT_TRUE(PixelIs(picture, 0, 0, {200, 10, 10}));
    EXPECT_TRUE(PixelIs(picture, 9, 7, {200, 10, 10}));
    EXPECT_EQ(picture.at(10, 0)[3], 0);
    EXPECT_TRUE(PixelIs(picture, 19, 7, {0, 0, 0}));
    EXPECT_EQ(engine.GrabScreen(0, 0, 0, 5).pixels.size(), 0u);
    // The corner is close to the largest int, where multiplying it by four channels would already
    // overflow.
    const auto far = engine.GrabScreen(2147483000, 2147483000, 4, 4);
    ASSERT_EQ(far.width, 4);
    EXPECT_EQ(far.at(3, 3)[3], 0) << "nothing of the screen lies there";
}

TEST(EngineLifecycle, ShutdownTwiceAndRestartWork) {
    Engine engine;
    ASSERT_TRUE(engine.Start()) << engine.StartProblem();
    ASSERT_TRUE(engine.OpenScreen(0, 64, 64));
    engine.Shutdown();
    engine.Shutdown();
    EXPECT_FALSE(engine.Started());
    ASSERT_TRUE(engine.Start()) << engine.StartProblem();
    EXPECT_TRUE(engine.OpenScreen(0, 64, 64));
}

// Calls on an engine that was not started report failure by their usual values, and a grab still
// has the size asked for, so callers need no special case.
TEST(EngineLifecycle, CallsBeforeStartFailQuietly) {
    Engine engine;
    EXPECT_FALSE(engine.OpenScreen(0, 64, 64));
    EXPECT_FALSE(engine.AddResourceFolder(std::filesystem::temp_directory_path()));
    EXPECT_EQ(engine.CreateCamera(-1), 0);
    engine.RenderFrame();
    EXPECT_EQ(engine.GrabScreen(0, 0, 4, 4).width, 4);
}

TEST_F(EngineTest, ResourceFolderMustExist) {
    TemporaryFolder folder;
    EXPECT_TRUE(engine.AddResourceFolder(folder.path()));
    EXPECT_FALSE(engine.AddResourceFolder(folder.path() / "missing"));
}

}  // namespace
}  // namespace voxmire::render::testing
