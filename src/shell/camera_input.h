#pragma once
// What the keyboard and mouse ask of the camera and the interaction modes in
// one pass of the frame loop. Pure rules over the input table, so they can be
// checked without a window; the frame loop carries them out.

#include "platform/input.h"
#include "shell/app_state.h"

#include <array>

namespace voxmire::shell {

// Camera motion of one pass, in scene units and degrees; cleared every pass.
struct FrameMotion {
    float strafe = 0;
    float lift = 0;
    bool liftSet = false;  // a lift key replaces the mouse's pan y
    float advance = 0;
    float panX = 0;
    float panY = 0;
    float yaw = 0;
    float pitch = 0;
    float wheelAdvance = 0;

    // The camera's move along its own axes (x right, y up, z back).
    float moveX() const { return strafe + panX; }
    float moveY() const { return liftSet ? lift : panY; }
    float moveZ() const { return advance + wheelAdvance; }
};

inline constexpr float kMouseLookFactor = 0.2f;
inline constexpr float kWalkStep = 0.15f;
inline constexpr float kRunStep = 1.0f;
inline constexpr float kLowestCameraHeight = -50.0f;
inline constexpr float kHighestCameraHeight = 450.0f;
inline constexpr int kClosestMarkerDistance = 5;

// Looking around with the captured mouse: panning in SchematicSelection,
// turning in the other modes; the wheel always advances.
void ApplyMouseLook(FrameMotion& motion, int dx, int dy, int wheel, InteractionMode mode);

// The movement keys. Returns true when Left Ctrl + S in SchematicPlacement asks
// to write the schematic into the world (S then does not move the camera).
bool ApplyMovementKeys(FrameMotion& motion, const platform::InputState& input, InteractionMode mode);

// The movement keys' steps for the ticks of 1/60 s this pass stands for.
void ScaleKeyMotion(FrameMotion& motion, int ticks);

// What releasing Enter asks for in each mode (nothing in FreeView).
enum class EnterAction { None, CaptureSelection, MovePlacement, ConfirmMarkerArea };
EnterAction EnterActionFor(InteractionMode mode);

// Keys that went up since the previous pass.
struct KeyReleases {
    std::array<bool, 256> previous{};
    // Compares with the previous pass and remembers this one.
    std::array<bool, 256> Update(const platform::InputState& input);
};

// The height clamp of the free-flying camera.
float ClampCameraHeight(float height);

}  // namespace voxmire::shell
