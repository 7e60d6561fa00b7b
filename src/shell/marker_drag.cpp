/*
 * Turns mouse movement and wheel steps into whole steps of the selection marker. PressOnMarker
 * stores the grabbed face and the step sizes in MarkerDrag, DragMarker then runs MarkerDragStep
 * once a pass on a copy of the box and sends only the difference to the engine, and HoverMarker
 * looks after the highlight on its own. Positions are in scene units and scales in blocks, two
 * blocks to a unit. This is why a move by one block adds 0.5, and why a resize by one block shifts
 * the centre by 0.25, which keeps one face where it was.
 */
#include "shell/marker_drag.h"

#include "render/scene.h"
#include "render/template_meshes.h"
#include "shell/frame_loop.h"

#include <cmath>
#include <cstdlib>

namespace voxmire::shell {

namespace {

// The hovered face's number is added to this id, so the engine's marker entities must be numbered
// without gaps from here on.
constexpr int kFirstHoverEntity = render::kMarkerEntities[1];
constexpr int kLargestSizeInSteps = 255;
constexpr float kHighestBottom = 800;

int RoundedInt(float v) { return static_cast<int>(std::lround(v)); }

bool Resizes(InteractionMode mode) {
    return mode == InteractionMode::SchematicSelection || mode == InteractionMode::MarkerAreaPlacement;
}

// The scale is the size in blocks plus 0.01, so a box of exactly one step still passes the lower
// bound: 1.01 against 1.
bool WithinSizeRange(float scale, int step) {
    return scale >= static_cast<float>(step) && scale <= static_cast<float>(kLargestSizeInSteps * step);
}

}  // namespace

int DragStepPixelsFor(int cameraDistance) {
    const int d = cameraDistance / 2;
    if (d == 0) return 80;
    // The integer division makes the steps coarse: distance 7 gives d = 3, 10 / 3 = 3 and so 30
    // pixels. From distance 22 on it gives 0, which the lower limit of 5 raises, so the result can
    // serve as a divisor in MarkerDragStep.
    const int pixels = (10 / d) * 10;
    return pixels < 5 ? 5 : pixels;
}

void StartMarkerDrag(MarkerDrag& drag, render::Vector3f hitNormal, int cameraDistance, InteractionMode mode) {
    drag.normalX = RoundedInt(hitNormal.x);
    drag.normalZ = RoundedInt(hitNormal.z);
    drag.DragStepPixels = DragStepPixelsFor(cameraDistance);
    if (mode == InteractionMode::MarkerAreaPlacement) {
        drag.HorizontalStep = 32;  // one chunk
        // A step of 0 makes the vertical terms in MarkerDragStep vanish, so a marker area keeps
        // its height and its level.
        drag.VerticalStep = 0;
        // One step now covers 32 blocks, so it needs more mouse movement: 30 pixels become 30 * 32
        // / 2 = 480.
        drag.DragStepPixels = drag.DragStepPixels * 32 / 2;
    } else {
        drag.HorizontalStep = 1;
        drag.VerticalStep = 1;
    }
}

void ClearMarkerDrag(MarkerDrag& drag) {
    drag.normalX = drag.normalZ = 0;
    drag.accumulatorX = drag.accumulatorY = 0;
}

// Changes only the box and the gathered movement. A step that would break a limit is refused as a
// whole, not cut down to the limit.
void MarkerDragStep(MarkerDrag& drag, MarkerBox& box, int dx, int dy, int wheel, bool leftShift, InteractionMode mode) {
    const float h = static_cast<float>(drag.HorizontalStep);
    const float v = static_cast<float>(drag.VerticalStep);
    const float nx = static_cast<float>(drag.normalX);
    const float nz = static_cast<float>(drag.normalZ);
    const bool resize = leftShift && Resizes(mode);
    // Shift-dragging a placement does nothing: the schematic's size is fixed.
    const bool move = !leftShift;

    drag.accumulatorX += dx;
    drag.accumulatorY += dy;
    const int limit = drag.DragStepPixels;
    // The movement must exceed the limit, not just reach it. With a limit of 30, a gathered 65
    // gives two steps and -65 gives minus two, since the division rounds towards zero. Both sums
    // then start again from 0, so the remaining 5 pixels are not carried over.
    if (std::abs(drag.accumulatorX) > limit || std::abs(drag.accumulatorY) > limit) {
        const float kx = static_cast<float>(drag.accumulatorX / limit);
        const float ky = static_cast<float>(drag.accumulatorY / limit);
        drag.accumulatorX = drag.accumulatorY = 0;
        if (resize) {
            // The mouse works along the grabbed face: on a Z face a sideways drag changes the X
            // size, on an X face the Z size.
            const float sx = box.scale.x - std::abs(nz) * h * kx;
            const float sz = box.scale.z - std::abs(nx) * h * kx;
            if (WithinSizeRange(sx, drag.HorizontalStep) && WithinSizeRange(sz, drag.HorizontalStep)) {
                box.scale.x = sx;
                box.scale.z = sz;
                box.position.x += nz * 0.25f * h * kx;
                box.position.z += -nx * 0.25f * h * kx;
            }
            const float sy = box.scale.y - v * ky;
            // Keeps at least one step of height. The centre sinks by half of what the height
            // loses, so the bottom stays and the top moves.
            if (sy >= v) {
                box.scale.y = sy;
                box.position.y += -0.25f * v * ky;
            }
        } else if (move) {
            box.position.x += nz * 0.5f * h * kx;
            box.position.z += -nx * 0.5f * h * kx;
            // A quarter of the scale is half the height in scene units: a centre at 10 with scale
            // 8 has its bottom at 8. Only the vertical part is refused outside the range; the
            // sideways move above has already been made.
            const float bottom = box.position.y - box.scale.y / 4 - 0.5f * v * ky;
            if (bottom >= 0 && bottom <= kHighestBottom) box.position.y += -0.5f * v * ky;
        }
    }

    if (wheel == 0) return;
    const float w = static_cast<float>(wheel);
    if (resize) {
        const float sx = box.scale.x - nx * h * w;
        const float sz = box.scale.z + nz * h * w;
        if (WithinSizeRange(sx, drag.HorizontalStep) && WithinSizeRange(sz, drag.HorizontalStep)) {
            box.scale.x = sx;
            box.scale.z = sz;
            box.position.x += -0.25f * h * w * nx;
            box.position.z += -0.25f * h * w * nz;
        }
    } else if (move) {
        // A positive wheel step pushes the box away from the grabbed side: with a normal of +X it
        // moves towards -X.
        box.position.x += -0.5f * h * w * nx;
        box.position.z += -0.5f * h * w * nz;
    }
}

int HoverClass(render::Vector3f normal) {
    const int x = RoundedInt(normal.x);
    const int z = RoundedInt(normal.z);
    // Z is tested first, so a slanted normal whose X and Z both round to 1 counts as the +Z face.
    if (z > 0) return 3;
    if (z < 0) return 4;
    if (x > 0) return 2;
    if (x < 0) return 1;
    return 0;
}

void PressOnMarker(MarkerDrag& drag, render::Engine& engine, const std::optional<render::PickHit>& hit,
                   InteractionMode mode) {
    if (!hit || mode == InteractionMode::FreeView) {
        ClearMarkerDrag(drag);
        return;
    }
    const render::Vector3f node = engine.NodePosition(render::kMarkerNode);
    const render::Vector3f rounded{std::round(node.x), std::round(node.y), std::round(node.z)};
    StartMarkerDrag(drag, hit->normal, CameraDistanceTo(engine, rounded), mode);
}

void DragMarker(MarkerDrag& drag, render::Engine& engine, int dx, int dy, int wheel, bool leftShift,
                InteractionMode mode) {
    // The first marker entity's scale stands for the whole marker. MarkerDragStep leaves untouched
    // values exactly as they were, so the plain comparisons below are enough to skip needless
    // engine calls.
    const MarkerBox before{engine.NodePosition(render::kMarkerNode), engine.EntityScale(render::kMarkerEntities[0])};
    MarkerBox after = before;
    MarkerDragStep(drag, after, dx, dy, wheel, leftShift, mode);
    if (after.scale.x != before.scale.x || after.scale.y != before.scale.y || after.scale.z != before.scale.z)
        render::ScaleMarkers(engine, after.scale);
    const render::Vector3f move{after.position.x - before.position.x, after.position.y - before.position.y,
                                after.position.z - before.position.z};
    if (move.x != 0 || move.y != 0 || move.z != 0)
        engine.MoveNode(render::kMarkerNode, move, render::MoveMode::Relative);
}

void HoverMarker(MarkerDrag& drag, render::Engine& engine, int pointerX, int pointerY) {
    const auto hit = engine.Pick(pointerX, pointerY, kMarkerPickMask);
    const auto setLook = [&](int material) {
        engine.SetEntityMaterial(kFirstHoverEntity + drag.HoveredFace, engine.MaterialHandle(material));
    };
    if (!hit) {
        if (drag.HoveredFace != 0) setLook(render::kMarkerMaterial);
        drag.HoveredFace = 0;
        return;
    }
    const int face = HoverClass(hit->normal);
    if (face == drag.HoveredFace) return;
    // setLook reads HoveredFace at the moment it is called: the old face has to get its normal
    // look before the number changes, and the new one its highlight after.
    setLook(render::kMarkerMaterial);
    drag.HoveredFace = face;
    setLook(render::kMarkerActiveMaterial);
}

}  // namespace voxmire::shell
