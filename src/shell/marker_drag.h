#pragma once
// Shaping the selection marker with the mouse: dragging a side face moves the
// box, Shift-dragging resizes it, the wheel works along the grabbed face, and
// the face under the free cursor is highlighted. The arithmetic works on a
// plain box so that it can be checked without a window; the engine calls
// around it are thin.

#include "render/engine.h"
#include "shell/app_state.h"

#include <optional>

namespace voxmire::shell {

// Rays cast at the marker test only entities of this pick mask.
inline constexpr std::uint32_t kMarkerPickMask = 2;

// The marker as the drag sees it: node position (its centre) and the face
// entities' scale (size in blocks + 0.01).
struct MarkerBox {
    render::Vector3f position;
    render::Vector3f scale;
};

struct MarkerDrag {
    int normalX = 0;  // rounded X and Z of the grabbed face's normal; both 0: no drag
    int normalZ = 0;
    int DragStepPixels = 80;
    int HorizontalStep = 1;
    int VerticalStep = 1;
    int accumulatorX = 0;  // mouse movement gathered towards the next step
    int accumulatorY = 0;
    int HoveredFace = 0;  // 0-4, highlighted: entity 1004 + HoveredFace

    bool active() const { return normalX != 0 || normalZ != 0; }
};

// Pixels of mouse movement per marker step for a camera this far (rounded
// units) from the marker: 100 at 2-3 units, falling to 5 beyond 21; 80 when
// closer than 2.
int DragStepPixelsFor(int cameraDistance);

// A press hit the marker with this face normal while `mode` is active. The
// hovered face is kept.
void StartMarkerDrag(MarkerDrag& drag, render::Vector3f hitNormal, int cameraDistance, InteractionMode mode);

// No drag: the press missed the marker or no mode is active.
void ClearMarkerDrag(MarkerDrag& drag);

// One pass of a held drag with this pass's mouse movement and wheel steps.
void MarkerDragStep(MarkerDrag& drag, MarkerBox& box, int dx, int dy, int wheel, bool leftShift, InteractionMode mode);

// The marker face a picked normal belongs to: 3 for +Z, 4 for -Z, 2 for +X,
// 1 for -X, 0 for the top, bottom or no normal.
int HoverClass(render::Vector3f normal);

// --- On the engine ---

// The frame loop's press on the marker: starts a drag when a mode is active and
// the press hit an entity, otherwise clears it.
void PressOnMarker(MarkerDrag& drag, render::Engine& engine, const std::optional<render::PickHit>& hit,
                   InteractionMode mode);

// Reads the marker from the engine, runs the step and applies the change.
void DragMarker(MarkerDrag& drag, render::Engine& engine, int dx, int dy, int wheel, bool leftShift,
                InteractionMode mode);

// Highlights the marker face under the pointer (pick mask 2) and returns the
// previous one to the normal look.
void HoverMarker(MarkerDrag& drag, render::Engine& engine, int pointerX, int pointerY);

}  // namespace voxmire::shell
