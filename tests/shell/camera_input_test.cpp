/*
 * Feeds made-up input states to the camera and mode-key functions and checks the motion or action
 * that comes out; the tests open no window. Movement keys and mouse look both write into a
 * FrameMotion, so the order of the two calls matters where they touch the same axis. Key releases
 * are the part that carries state from one call to the next. The Enter actions and the height
 * limits are checked as plain input-to-output pairs.
 */
#include "shell/camera_input.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace voxmire::shell {
namespace {

namespace key = platform::key;

platform::InputState Holding(std::initializer_list<int> keys) {
    platform::InputState in;
    for (int k : keys) in.keyHeld[k] = true;
    return in;
}

// Each row gives the motion of one frame: 0.15 for a held key, 1 with shift, and forward is a
// negative advance. Opposite keys do not cancel, one of them wins. The last column is the return
// value: true only for ctrl+S without shift during schematic placement, and then S must add no
// motion of its own.
TEST(MovementKeys, TableOfHeldKeysAndModes) {
    const struct {
        const char* name;
        std::initializer_list<int> keys;
        InteractionMode mode;
        float strafe, advance, moveY;
        bool inject;
    } cases[] = {
        {"nothing", {}, InteractionMode::FreeView, 0, 0, 0, false},
        {"A", {key::A}, InteractionMode::FreeView, -0.15f, 0, 0, false},
        {"left arrow with shift", {key::Left, key::LeftShift}, InteractionMode::FreeView, -1, 0, 0, false},
        {"D", {key::D}, InteractionMode::FreeView, 0.15f, 0, 0, false},
        {"A beats D", {key::A, key::D}, InteractionMode::FreeView, -0.15f, 0, 0, false},
        {"W", {key::W}, InteractionMode::FreeView, 0, -0.15f, 0, false},
        {"W beats S", {key::W, key::S}, InteractionMode::FreeView, 0, -0.15f, 0, false},
        {"S with shift", {key::S, key::LeftShift}, InteractionMode::FreeView, 0, 1, 0, false},
        {"E lifts", {key::E}, InteractionMode::FreeView, 0, 0, 0.15f, false},
        {"up arrow beats F", {key::Up, key::F}, InteractionMode::FreeView, 0, 0, 0.15f, false},
        {"F sinks fast", {key::F, key::LeftShift}, InteractionMode::FreeView, 0, 0, -1, false},
        {"ctrl S places", {key::S, key::LeftControl}, InteractionMode::SchematicPlacement, 0, 0, 0, true},
        {"ctrl S with shift moves",
         {key::S, key::LeftControl, key::LeftShift},
         InteractionMode::SchematicPlacement,
         0,
         1,
         0,
         false},
        {"ctrl S elsewhere moves", {key::S, key::LeftControl}, InteractionMode::SchematicSelection, 0, 0.15f, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh FrameMotion for each row, so no motion is carried over from the row before.
        FrameMotion m;
        EXPECT_EQ(ApplyMovementKeys(m, Holding(c.keys), c.mode), c.inject);
        EXPECT_FLOAT_EQ(m.strafe, c.strafe);
        EXPECT_FLOAT_EQ(m.advance, c.advance);
        EXPECT_FLOAT_EQ(m.moveY(), c.moveY);
    }
}

// Mouse travel is scaled by -0.2: 10 across and -5 down give -2 and 1. The mode decides whether
// that lands in the pan or in yaw and pitch.
TEST(MouseLook, PansWhileSelectingAndTurnsOtherwiseAndALiftReplacesThePan) {
    FrameMotion select;
    ApplyMouseLook(select, 10, -5, 2, InteractionMode::SchematicSelection);
    EXPECT_FLOAT_EQ(select.panX, -2);
    EXPECT_FLOAT_EQ(select.panY, 1);
    EXPECT_FLOAT_EQ(select.yaw, 0);
    EXPECT_FLOAT_EQ(select.wheelAdvance, 2);
    EXPECT_FLOAT_EQ(select.moveY(), 1);
    // The sink key replaces the pan's vertical part instead of adding to it: moveY goes from 1 to
    // -0.15, not to 0.85.
    ApplyMovementKeys(select, Holding({key::F}), InteractionMode::SchematicSelection);
    EXPECT_FLOAT_EQ(select.moveY(), -0.15f);

    FrameMotion look;
    ApplyMouseLook(look, 10, -5, 0, InteractionMode::FreeView);
    EXPECT_FLOAT_EQ(look.yaw, -2);
    EXPECT_FLOAT_EQ(look.pitch, 1);
    EXPECT_FLOAT_EQ(look.panX, 0);
}

TEST(ModeKeys, ReleasesAreSeenOnceAndEnterActsPerMode) {
    KeyReleases keys;
    auto in = Holding({key::Return, key::P});
    // The first update only records what is held. A release needs an earlier update that saw the
    // key down.
    EXPECT_FALSE(keys.Update(in)[key::Return]);
    in.keyHeld[key::Return] = false;
    const auto released = keys.Update(in);
    EXPECT_TRUE(released[key::Return]);
    EXPECT_FALSE(released[key::P]);
    // The update before this one already took in the key as up, so the same state reports nothing
    // more. Without that, Enter would act again on later frames.
    EXPECT_FALSE(keys.Update(in)[key::Return]);

    EXPECT_EQ(EnterActionFor(InteractionMode::FreeView), EnterAction::None);
    EXPECT_EQ(EnterActionFor(InteractionMode::SchematicSelection), EnterAction::CaptureSelection);
    EXPECT_EQ(EnterActionFor(InteractionMode::SchematicPlacement), EnterAction::MovePlacement);
    EXPECT_EQ(EnterActionFor(InteractionMode::MarkerAreaPlacement), EnterAction::ConfirmMarkerArea);

    // The height is kept within -50 to 450, and a value inside the range passes unchanged.
    EXPECT_EQ(ClampCameraHeight(451), 450);
    EXPECT_EQ(ClampCameraHeight(-50.5f), -50);
    EXPECT_EQ(ClampCameraHeight(12), 12);
}

}  // namespace
}  // namespace voxmire::shell
