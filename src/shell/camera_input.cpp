/*
 * Turns one pass's input into a FrameMotion without touching the engine or the window. Mouse look
 * and movement keys fill separate fields, so the key steps can be scaled afterwards while the
 * mouse motion is left as it was measured. Key releases and the Enter action are worked out apart
 * from the motion.
 */
#include "shell/camera_input.h"

#include <algorithm>

namespace voxmire::shell {

namespace key = platform::key;

void ApplyMouseLook(FrameMotion& motion, int dx, int dy, int wheel, InteractionMode mode) {
    motion.wheelAdvance = static_cast<float>(wheel);
    if (mode == InteractionMode::SchematicSelection) {
        motion.panX = -static_cast<float>(dx) * kMouseLookFactor;
        motion.panY = -static_cast<float>(dy) * kMouseLookFactor;
    } else {
        motion.yaw = -static_cast<float>(dx) * kMouseLookFactor;
        motion.pitch = -static_cast<float>(dy) * kMouseLookFactor;
    }
}

bool ApplyMovementKeys(FrameMotion& motion, const platform::InputState& input, InteractionMode mode) {
    const bool shift = input.held(key::LeftShift);
    const float step = shift ? kRunStep : kWalkStep;
    bool inject = false;

    // Opposite keys do not cancel out: with A and D both held, A wins.
    if (input.held(key::A) || input.held(key::Left)) motion.strafe = -step;
    else if (input.held(key::D) || input.held(key::Right)) motion.strafe = step;

    if (input.held(key::W)) {
        motion.advance = -step;
    } else if (input.held(key::S)) {
        // With Left Shift also held, S moves the camera back at the run step and nothing is
        // written. The keys are tested as held, not as released; the frame loop leaves placement
        // mode when this returns true, so keeping them down does not write the schematic again.
        if (!shift && mode == InteractionMode::SchematicPlacement && input.held(key::LeftControl)) {
            motion.advance = 0;
            inject = true;
        } else {
            motion.advance = step;
        }
    }

    if (input.held(key::Up) || input.held(key::R) || input.held(key::E)) {
        motion.lift = step;
        motion.liftSet = true;
    } else if (input.held(key::Down) || input.held(key::F)) {
        motion.lift = -step;
        motion.liftSet = true;
    }
    return inject;
}

// Must run after ApplyMovementKeys and once per pass: 0.15 over 3 ticks becomes 0.45.
void ScaleKeyMotion(FrameMotion& motion, int ticks) {
    const float factor = static_cast<float>(ticks);
    motion.strafe *= factor;
    motion.advance *= factor;
    motion.lift *= factor;
}

std::array<bool, 256> KeyReleases::Update(const platform::InputState& input) {
    std::array<bool, 256> released{};
    // A release is a key held in the previous table and up in this one. A second call in the same
    // pass would compare the table with itself and report nothing.
    for (std::size_t i = 0; i < released.size(); ++i) released[i] = previous[i] && !input.keyHeld[i];
    previous = input.keyHeld;
    return released;
}

EnterAction EnterActionFor(InteractionMode mode) {
    switch (mode) {
        case InteractionMode::SchematicSelection: return EnterAction::CaptureSelection;
        case InteractionMode::SchematicPlacement: return EnterAction::MovePlacement;
        case InteractionMode::MarkerAreaPlacement: return EnterAction::ConfirmMarkerArea;
        case InteractionMode::FreeView: break;
    }
    return EnterAction::None;
}

float ClampCameraHeight(float height) { return std::clamp(height, kLowestCameraHeight, kHighestCameraHeight); }

}  // namespace voxmire::shell
