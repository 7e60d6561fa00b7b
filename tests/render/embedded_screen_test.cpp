// The screen inside the program's main window, as the shell opens it.

#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "platform/input.h"
#include "platform/main_window.h"

namespace voxmire::render::testing {
namespace {

// The application is created once for the suite, while window and engine are members built anew
// for each test, so no screen size or background carries over.
class EmbeddedScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static storage keeps argc, the name and the argv array valid after this function
        // returns, for as long as the application exists.
        static int argc = 1;
        static char name[] = "voxmire_render_embedded_tests";
        static char* argv[] = {name, nullptr};
        application = new platform::Application(argc, argv);
    }
    static void TearDownTestSuite() {
        delete application;
        application = nullptr;
    }

    void SetUp() override {
        window.Open("Voxmire", 500, 400);
        window.ProcessPendingEvents();
        // EngineTest opens its screen with 0 in place of a window id, so an id of 0 has to stop
        // the setup here.
        ASSERT_NE(window.viewNativeId(), 0u);
        ASSERT_TRUE(engine.Start());
        ASSERT_TRUE(engine.OpenScreen(window.viewNativeId(), window.viewWidth(), window.viewHeight()));
        ASSERT_EQ(engine.CreateCamera(0), 0);
    }

    // The engine goes before the window it draws into.
    void TearDown() override {
        engine.Shutdown();
        window.Close();
    }

    static platform::Application* application;
    // Members are built in declaration order, so input must stand before window, whose constructor
    // takes it.
    platform::InputState input;
    platform::MainWindow window{input};
    Engine engine;
};

platform::Application* EmbeddedScreenTest::application = nullptr;

TEST_F(EmbeddedScreenTest, ScreenCoversTheViewAndShowsTheBackground) {
    EXPECT_EQ(engine.ScreenWidth(), window.viewWidth());
    EXPECT_EQ(engine.ScreenHeight(), window.viewHeight());
    engine.SetCameraBackground(0, {100, 156, 251});
    engine.RenderFrame();
    window.ProcessPendingEvents();
    const auto picture = engine.GrabScreen();
    ASSERT_EQ(picture.width, window.viewWidth());
    EXPECT_TRUE(PixelIs(picture, 0, 0, {100, 156, 251}));
    // Together with (0, 0), the opposite corner catches a background that fills just part of the
    // view.
    EXPECT_TRUE(PixelIs(picture, picture.width - 1, picture.height - 1, {100, 156, 251}));
}

TEST_F(EmbeddedScreenTest, ResizedScreenRendersAtItsNewSize) {
    const int width = window.viewWidth() / 2;
    const int height = window.viewHeight() / 2;
    engine.ResizeScreen(width, height);
    engine.SetCameraBackground(0, {10, 200, 30});
    engine.RenderFrame();
    auto picture = engine.GrabScreen();
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    EXPECT_TRUE(PixelIs(picture, width - 1, height - 1, {10, 200, 30}));
    EXPECT_TRUE(PixelIs(picture, 0, 0, {10, 200, 30}));

    engine.ResizeScreen(window.viewWidth(), window.viewHeight());
    // No frame is rendered between the resize and this grab, so the background must already show
    // at the new size. The tested pixel lies in the last column, outside the earlier half-width
    // screen.
    picture = engine.GrabScreen();
    EXPECT_EQ(picture.width, window.viewWidth());
    EXPECT_TRUE(PixelIs(picture, picture.width - 1, 0, {10, 200, 30}));
}

}  // namespace
}  // namespace voxmire::render::testing
