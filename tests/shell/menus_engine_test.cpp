// Menu commands that reload the chunk geometry or switch the engine's
// shadows, on a started engine.

#include "render/engine_test_support.h"
#include "shell/menus.h"
#include "support/qt_application.h"

#include <gtest/gtest.h>

namespace voxmire::shell {
namespace {

namespace item = menu_item;

// Starts a real engine with a screen before the menus are built. The fatal assertions end the
// set-up at the first failure, and the test body is then skipped, so no command runs on an engine
// that did not start.
class MenusOnEngine : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        services.window.Open("Voxmire", 500, 500);
        ASSERT_TRUE(services.engine.Start());
        ASSERT_TRUE(services.engine.OpenScreen(0, render::testing::kScreenWidth, render::testing::kScreenHeight));
        BuildMenus(app, services);
    }

    AppState app;
    Services services{true};
};

TEST_F(MenusOnEngine, ShadowItemsSwitchTheEngineCheckOneItemAndLiftThePause) {
    const struct {
        int chosen;
        std::int64_t shadows;
        render::ShadowType type;
    } cases[] = {{item::ShadowsAdvanced, 2, render::ShadowType::Texture},
                 {item::ShadowsSimple, 1, render::ShadowType::Stencil},
                 {item::ShadowsNone, 0, render::ShadowType::None}};
    for (const auto& c : cases) {
        // Set again for each command, because the one before has lifted the pause. This shows that
        // switching shadows off lifts it as well.
        app.streaming.SetPaused(true);  // as set with P
        HandleMenuCommand(app, services, c.chosen);
        EXPECT_EQ(app.prefs.Shadows, c.shadows);
        EXPECT_EQ(services.engine.Shadows(), c.type);
        EXPECT_FALSE(app.streaming.Paused());
        // Looks at the whole group, so an old check mark left behind fails as surely as a missing
        // new one.
        for (int number : {item::ShadowsNone, item::ShadowsSimple, item::ShadowsAdvanced})
            EXPECT_EQ(services.window.isItemChecked(number), number == c.chosen) << c.chosen;
    }
}

TEST_F(MenusOnEngine, AReloadForgetsEveryLoadedChunkAndEveryClaim) {
    // A chunk claimed far away, unloaded, and one claimed where the camera is, still being read.
    const std::string farKey = world::ChunkKeyText(world::CameraChunkCorner(5000), world::CameraChunkCorner(0));
    // The far chunk gets an id under the key of its corner before the camera is published there
    // and the claim is made.
    app.streaming.ChunkIds().Set(farKey, 12);
    app.streaming.PublishCamera(5000, 0, 0);
    ASSERT_TRUE(app.streaming.Claim(1));
    app.streaming.PublishCamera(0, 0, 0);
    // Moving the camera from x 5000 back to 0 puts the first claim out of range, so exactly one
    // chunk is unloaded. The claim made next is then the one that counts as loaded.
    ASSERT_EQ(app.streaming.UnloadFarChunks(nullptr), 1);
    ASSERT_TRUE(app.streaming.Claim(0));
    ASSERT_EQ(app.streaming.LoadedCount(), 1);
    HandleMenuCommand(app, services, item::VisibleChunkborders);
    EXPECT_EQ(app.prefs.VisibleChunkBorders, 1);
    EXPECT_TRUE(services.window.isItemChecked(item::VisibleChunkborders));
    EXPECT_TRUE(app.streaming.LoadedChunksNow().empty());
    EXPECT_EQ(app.streaming.LoadedCount(), 0);
    // The claim made with 0 was still in progress. The reload must mark it as cancelled in
    // addition to emptying the list, or its late result could bring back a chunk built for the old
    // settings.
    EXPECT_TRUE(app.streaming.Cancelled(0));
}

TEST_F(MenusOnEngine, SurfaceFromInsideTogglesItsCheckMark) {
    // Set after the menus were built, so the check marks seen below come from the command itself
    // and not from the build.
    app.prefs.DrawBothNormals = 1;
    for (bool expected : {false, true}) {
        HandleMenuCommand(app, services, item::SurfaceVisibleFromInside);
        EXPECT_EQ(app.prefs.DrawBothNormals != 0, expected);
        EXPECT_EQ(services.window.isItemChecked(item::SurfaceVisibleFromInside), expected);
    }
}

}  // namespace
}  // namespace voxmire::shell
