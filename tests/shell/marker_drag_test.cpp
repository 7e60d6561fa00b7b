// The marker drag's arithmetic: step sizes by camera distance, moves, resizes
// with their limits, the bottom limits, the wheel, and the hover classes.

#include "shell/marker_drag.h"

#include <gtest/gtest.h>

namespace voxmire::shell {
namespace {

using Mode = InteractionMode;

// The pixel count per step does not fall steadily with distance: 0 and 1 give 80, 2 and 3 give the
// largest value, 100, and from 4 on it drops, ending at 5 from 22 on. The pairs 1/2, 3/4, 11/12
// and 21/22 sit on either side of a change, so moving one of those limits by a single unit fails
// here.
TEST(MarkerDrag, StepPixelsByCameraDistance) {
    const struct {
        int distance;
        int pixels;
    } cases[] = {{0, 80}, {1, 80},  {2, 100}, {3, 100}, {4, 50}, {6, 30},
                 {8, 20}, {11, 20}, {12, 10}, {21, 10}, {22, 5}, {400, 5}};
    for (const auto& c : cases) EXPECT_EQ(DragStepPixelsFor(c.distance), c.pixels) << c.distance;
}

// Starting a drag rounds the normal to whole components, so {0.9, 0.1, 0} becomes nx 1, nz 0.
// Marker area placement multiplies the pixels per step by 16, giving 1600 instead of 100 at
// distance 2 and 80 instead of 5 at distance 30. In return one step there covers 32 blocks
// sideways, and its vertical step of 0 rules out any change in height.
TEST(MarkerDrag, StartTakesTheFaceNormalAndTheStepsOfTheMode) {
    const struct {
        render::Vector3f normal;
        int distance;
        Mode mode;
        int nx, nz, pixels, horizontal, vertical;
    } cases[] = {
        {{0.9f, 0.1f, 0}, 2, Mode::SchematicSelection, 1, 0, 100, 1, 1},
        {{0, 0, -1}, 8, Mode::SchematicPlacement, 0, -1, 20, 1, 1},
        {{-1, 0, 0}, 2, Mode::MarkerAreaPlacement, -1, 0, 1600, 32, 0},
        {{0, 0, 1}, 30, Mode::MarkerAreaPlacement, 0, 1, 80, 32, 0},
        {{0, 1, 0}, 2, Mode::SchematicSelection, 0, 0, 100, 1, 1},  // the top: no drag
    };
    for (const auto& c : cases) {
        MarkerDrag drag;
        // Set to a value that starting the drag must leave alone. Hovering and dragging share this
        // struct, and the last check of the loop expects the 3 to be still there.
        drag.HoveredFace = 3;
        StartMarkerDrag(drag, c.normal, c.distance, c.mode);
        EXPECT_EQ(drag.normalX, c.nx);
        EXPECT_EQ(drag.normalZ, c.nz);
        EXPECT_EQ(drag.DragStepPixels, c.pixels);
        EXPECT_EQ(drag.HorizontalStep, c.horizontal);
        EXPECT_EQ(drag.VerticalStep, c.vertical);
        // A drag counts as active through its horizontal normal alone. The top face still gets its
        // 100 pixels and steps of 1, but with both normals 0 it stays inactive.
        EXPECT_EQ(drag.active(), c.nx != 0 || c.nz != 0);
        EXPECT_EQ(drag.HoveredFace, 3);
    }
}

// One call of MarkerDragStep on a freshly started drag, so nothing is gathered beforehand. dx and
// dy are mouse movement in pixels, wheel is in notches, and nx and nz are the normal of the
// grabbed face.
struct StepCase {
    const char* what;
    Mode mode;
    int nx, nz;
    bool shift;
    int dx, dy, wheel;
    MarkerBox before;
    MarkerBox after;
};

// Positions count 0.5 per block while scales count 1 per block plus a margin of 0.01. A move of
// one block therefore shifts the position by 0.5, and a resize by one block shifts the centre by
// 0.25 so that one face stays put. Growing x from 3.01 to 5.01 moves the centre from 10 to 9.5,
// and the far face remains at 10 + 3.01/4 = 9.5 + 5.01/4 = 10.7525.
TEST(MarkerDrag, StepMovesAndResizesWithinTheLimits) {
    // The bottom of a box is y - scale.y / 4 and must stay within 0 to 800, both for the new
    // height alone. With y 0.8 and scale 3.01, one step down gives 0.3 - 0.7525, below 0, so the
    // height is kept while the sideways step still happens. With y 1.25 and scale 3 it gives
    // exactly 0, which is allowed. A step needs more pixels than the step size: 10 of 10 moves
    // nothing, 11 moves one block and 25 moves two.
    const StepCase cases[] = {
        {"move along the grabbed face",
         Mode::SchematicSelection,
         1,
         0,
         false,
         25,
         0,
         0,
         {{10, 5, 10}, {3.01f, 3.01f, 3.01f}},
         {{10, 5, 9}, {3.01f, 3.01f, 3.01f}}},
        {"move up",
         Mode::SchematicSelection,
         0,
         1,
         false,
         0,
         -11,
         0,
         {{10, 5, 10}, {3.01f, 3.01f, 3.01f}},
         {{10, 5.5f, 10}, {3.01f, 3.01f, 3.01f}}},
        {"movement within the step is gathered",
         Mode::SchematicSelection,
         1,
         0,
         false,
         10,
         -10,
         0,
         {{10, 5, 10}, {3.01f, 3.01f, 3.01f}},
         {{10, 5, 10}, {3.01f, 3.01f, 3.01f}}},
        {"bottom below 0 keeps the height but moves sideways",
         Mode::SchematicSelection,
         0,
         1,
         false,
         11,
         11,
         0,
         {{10, 0.8f, 10}, {3.01f, 3.01f, 3.01f}},
         {{10.5f, 0.8f, 10}, {3.01f, 3.01f, 3.01f}}},
        {"bottom above 800 keeps the height",
         Mode::SchematicSelection,
         0,
         1,
         false,
         0,
         -11,
         0,
         {{10, 800.5f, 10}, {3.01f, 3.01f, 3.01f}},
         {{10, 800.5f, 10}, {3.01f, 3.01f, 3.01f}}},
        {"bottom exactly 0 is allowed",
         Mode::SchematicSelection,
         0,
         1,
         false,
         0,
         11,
         0,
         {{10, 1.25f, 10}, {3, 3, 3}},
         {{10, 0.75f, 10}, {3, 3, 3}}},
        {"grow across the grabbed face, the opposite face stays",
         Mode::SchematicSelection,
         0,
         1,
         true,
         -25,
         0,
         0,
         {{10, 5, 10}, {3.01f, 3.01f, 3.01f}},
         {{9.5f, 5, 10}, {5.01f, 3.01f, 3.01f}}},
        {"shrink to one block",
         Mode::SchematicSelection,
         1,
         0,
         true,
         11,
         0,
         0,
         {{10, 5, 10}, {2.01f, 3.01f, 2.01f}},
         {{10, 5, 9.75f}, {2.01f, 3.01f, 1.01f}}},
        {"not below one block",
         Mode::SchematicSelection,
         1,
         0,
         true,
         11,
         0,
         0,
         {{10, 5, 10}, {1.01f, 3.01f, 1.01f}},
         {{10, 5, 10}, {1.01f, 3.01f, 1.01f}}},
        {"grow to 254 blocks",
         Mode::SchematicSelection,
         0,
         -1,
         true,
         -11,
         0,
         0,
         {{10, 5, 10}, {253.01f, 3.01f, 3.01f}},
         {{10.25f, 5, 10}, {254.01f, 3.01f, 3.01f}}},
        {"not beyond 254 blocks",
         Mode::SchematicSelection,
         0,
         -1,
         true,
         -11,
         0,
         0,
         {{10, 5, 10}, {254.01f, 3.01f, 3.01f}},
         {{10, 5, 10}, {254.01f, 3.01f, 3.01f}}},
        {"lower the top",
         Mode::SchematicSelection,
         1,
         0,
         true,
         0,
         11,
         0,
         {{10, 5, 10}, {3.01f, 3.01f, 3.01f}},
         {{10, 4.75f, 10}, {3.01f, 2.01f, 3.01f}}},
        {"not below one block high",
         Mode::SchematicSelection,
         1,
         0,
         true,
         0,
         11,
         0,
         {{10, 5, 10}, {3.01f, 1.01f, 3.01f}},
         {{10, 5, 10}, {3.01f, 1.01f, 3.01f}}},
        {"marker area grows by a chunk",
         Mode::MarkerAreaPlacement,
         0,
         1,
         true,
         -1601,
         0,
         0,
         {{10, 100, 10}, {32.01f, 200.01f, 32.01f}},
         {{2, 100, 10}, {64.01f, 200.01f, 32.01f}}},
        {"marker area not below one chunk",
         Mode::MarkerAreaPlacement,
         0,
         1,
         true,
         1601,
         1601,
         0,
         {{10, 100, 10}, {32.01f, 200.01f, 32.01f}},
         {{10, 100, 10}, {32.01f, 200.01f, 32.01f}}},
        {"marker area moves a chunk and never in height",
         Mode::MarkerAreaPlacement,
         1,
         0,
         false,
         1601,
         1601,
         0,
         {{10, 100, 10}, {32.01f, 200.01f, 32.01f}},
         {{10, 100, -6}, {32.01f, 200.01f, 32.01f}}},
        {"shift-drag of a placement does nothing",
         Mode::SchematicPlacement,
         1,
         0,
         true,
         25,
         25,
         2,
         {{10, 5, 10}, {4.01f, 2.01f, 6.01f}},
         {{10, 5, 10}, {4.01f, 2.01f, 6.01f}}},
        {"wheel moves against the grabbed face",
         Mode::SchematicPlacement,
         1,
         0,
         false,
         0,
         0,
         2,
         {{10, 5, 10}, {3.01f, 3.01f, 3.01f}},
         {{9, 5, 10}, {3.01f, 3.01f, 3.01f}}},
        {"wheel resizes on the x face",
         Mode::SchematicSelection,
         1,
         0,
         true,
         0,
         0,
         1,
         {{10, 5, 10}, {3.01f, 3.01f, 3.01f}},
         {{9.75f, 5, 10}, {2.01f, 3.01f, 3.01f}}},
        {"wheel resizes on the z face",
         Mode::SchematicSelection,
         0,
         1,
         true,
         0,
         0,
         1,
         {{10, 5, 10}, {3.01f, 3.01f, 3.01f}},
         {{10, 5, 9.75f}, {3.01f, 3.01f, 4.01f}}},
        {"wheel resize within the limits",
         Mode::SchematicSelection,
         1,
         0,
         true,
         0,
         0,
         1,
         {{10, 5, 10}, {1.01f, 3.01f, 3.01f}},
         {{10, 5, 10}, {1.01f, 3.01f, 3.01f}}},
        {"drag and wheel in the same pass",
         Mode::SchematicSelection,
         1,
         0,
         false,
         11,
         0,
         1,
         {{10, 5, 10}, {3.01f, 3.01f, 3.01f}},
         {{9.5f, 5, 9.5f}, {3.01f, 3.01f, 3.01f}}},
    };
    // Start and step get the same mode, because the step sizes stored at the start depend on it.
    for (const auto& c : cases) {
        MarkerDrag drag;
        // Distance 2 gives marker areas 1600 pixels per step, which is why their cases move by
        // 1601. Distance 16 gives the other modes 10 pixels, which fits their movements of 11 and
        // 25.
        StartMarkerDrag(drag, {static_cast<float>(c.nx), 0, static_cast<float>(c.nz)},
                        c.mode == Mode::MarkerAreaPlacement ? 2 : 16, c.mode);
        // A copy, since the step changes the box in place and the table is const.
        MarkerBox box = c.before;
        MarkerDragStep(drag, box, c.dx, c.dy, c.wheel, c.shift, c.mode);
        // Scales such as 3.01f have no exact binary form, so adding and subtracting blocks can
        // differ in the last bits. The comparison allows for that, and all six components are
        // checked to catch a change on an axis that should have stayed.
        EXPECT_FLOAT_EQ(box.position.x, c.after.position.x) << c.what;
        EXPECT_FLOAT_EQ(box.position.y, c.after.position.y) << c.what;
        EXPECT_FLOAT_EQ(box.position.z, c.after.position.z) << c.what;
        EXPECT_FLOAT_EQ(box.scale.x, c.after.scale.x) << c.what;
        EXPECT_FLOAT_EQ(box.scale.y, c.after.scale.y) << c.what;
        EXPECT_FLOAT_EQ(box.scale.z, c.after.scale.z) << c.what;
    }
}

// Movement too small for a step is kept for the next call. Once one axis makes its step, both
// accumulators go back to 0, including the rest on the axis that did step and whatever the other
// axis had gathered.
TEST(MarkerDrag, AStepEmptiesBothAccumulatorsAndSmallMovementAddsUp) {
    MarkerDrag drag;
    StartMarkerDrag(drag, {1, 0, 0}, 16, Mode::SchematicSelection);  // 10 pixels per step
    MarkerBox box{{10, 5, 10}, {3.01f, 3.01f, 3.01f}};
    MarkerDragStep(drag, box, 6, 3, 0, false, Mode::SchematicSelection);
    EXPECT_EQ(drag.accumulatorX, 6);
    EXPECT_EQ(drag.accumulatorY, 3);
    EXPECT_FLOAT_EQ(box.position.z, 10);
    // 6 + 6 = 12 exceeds 10 and makes one step, which moves z by 0.5. The remaining 2 pixels are
    // dropped, not carried over.
    MarkerDragStep(drag, box, 6, 3, 0, false, Mode::SchematicSelection);
    EXPECT_EQ(drag.accumulatorX, 0);
    EXPECT_EQ(drag.accumulatorY, 0);
    EXPECT_FLOAT_EQ(box.position.z, 9.5f);
    EXPECT_FLOAT_EQ(box.position.y, 5);  // 6 / 10 is no vertical step
}

TEST(MarkerDrag, ClearingEndsTheDrag) {
    MarkerDrag drag;
    StartMarkerDrag(drag, {0, 0, 1}, 16, Mode::SchematicSelection);
    // Movement left over from this drag, which must not count towards the next one.
    drag.accumulatorX = 4;
    ClearMarkerDrag(drag);
    EXPECT_FALSE(drag.active());
    EXPECT_EQ(drag.accumulatorX, 0);
}

// The components are rounded first, then z is looked at before x, so {1, 0, -1} gives 4 for -z and
// not 2 for +x. The classes are 1 for -x, 2 for +x, 3 for +z, 4 for -z and 0 for no side face.
// Height plays no part: {0.4, 0.9, -0.4} rounds to nothing on x and z and gives 0.
TEST(MarkerDrag, HoverClassesByRoundedNormal) {
    const struct {
        render::Vector3f normal;
        int face;
    } cases[] = {{{0, 0, 1}, 3},  {{0.4f, 0, 0.6f}, 3},     {{1, 0, -1}, 4},
                 {{1, 0, 0}, 2},  {{-0.7f, 0.3f, 0.2f}, 1}, {{0, 1, 0}, 0},
                 {{0, -1, 0}, 0}, {{0, 0, 0}, 0},           {{0.4f, 0.9f, -0.4f}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(HoverClass(c.normal), c.face) << c.normal.x << "," << c.normal.y << "," << c.normal.z;
}

}  // namespace
}  // namespace voxmire::shell
