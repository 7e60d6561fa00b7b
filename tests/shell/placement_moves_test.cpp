// The rules behind the placement and selection keys and "Place at…": nudges
// along the axis nearest the view, the mirror across the view, the corner of a
// turned box about its centre, and the typed corner's checks.
#include "shell/placement_moves.h"

#include <gtest/gtest.h>

namespace voxmire::shell {
namespace {

using edit::BlockPosition;

TEST(PlacementMoves, NudgesFollowTheAxisNearestTheView) {
    const struct {
        render::Vector3f view;
        BlockPosition forward, right;  // back and left are their opposites
    } cases[] = {
        {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}},
        {{-1, -0.3f, 0.2f}, {-1, 0, 0}, {0, 0, -1}},
        {{0, 0, -1}, {0, 0, -1}, {1, 0, 0}},  // the camera's start: right is +x
        {{-0.2f, -0.9f, 0.4f}, {0, 0, 1}, {-1, 0, 0}},
        {{0.70f, 0, -0.71f}, {0, 0, -1}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.view.x) + " " + std::to_string(c.view.z));
        for (const int blocks : {1, kChunkNudgeBlocks}) {
            const auto times = [&](BlockPosition p, int sign) {
                return BlockPosition{p.x * blocks * sign, p.height * blocks * sign, p.z * blocks * sign};
            };
            EXPECT_EQ(NudgeStep(c.view, Nudge::Forward, blocks), times(c.forward, 1));
            EXPECT_EQ(NudgeStep(c.view, Nudge::Back, blocks), times(c.forward, -1));
            EXPECT_EQ(NudgeStep(c.view, Nudge::Right, blocks), times(c.right, 1));
            EXPECT_EQ(NudgeStep(c.view, Nudge::Left, blocks), times(c.right, -1));
            EXPECT_EQ(NudgeStep(c.view, Nudge::Up, blocks), (BlockPosition{0, blocks, 0}));
            EXPECT_EQ(NudgeStep(c.view, Nudge::Down, blocks), (BlockPosition{0, -blocks, 0}));
        }
    }
}

TEST(PlacementMoves, MirrorIsAlongTheViewsLeftRightAxis) {
    EXPECT_EQ(MirrorAcrossView({0.9f, -0.4f, 0.3f}), edit::Mirror::Z);
    EXPECT_EQ(MirrorAcrossView({-1, 0, 0}), edit::Mirror::Z);
    EXPECT_EQ(MirrorAcrossView({0.1f, 0, -0.9f}), edit::Mirror::X);
    EXPECT_EQ(MirrorAcrossView({-0.5f, 0.2f, 0.6f}), edit::Mirror::X);
}

// A turned box keeps its centre to within half a block, and turning back finds the first corner.
TEST(PlacementMoves, ATurnedBoxKeepsItsCentreAndTurningBackItsCorner) {
    const BlockPosition corner{-7, 40, 12};
    const struct {
        edit::BoxSize before, after;
    } cases[] = {{{5, 3, 8}, {8, 3, 5}}, {{4, 2, 4}, {4, 2, 4}}, {{1, 6, 10}, {10, 6, 1}}, {{6, 1, 9}, {9, 1, 6}}};
    for (const auto& c : cases) {
        const BlockPosition turned = KeepCentre(corner, c.before, c.after);
        const auto centre2 = [](int32_t first, int32_t size) { return 2 * first + size - 1; };  // twice the centre
        EXPECT_LE(std::abs(centre2(turned.x, c.after.x) - centre2(corner.x, c.before.x)), 1);
        EXPECT_LE(std::abs(centre2(turned.z, c.after.z) - centre2(corner.z, c.before.z)), 1);
        EXPECT_EQ(turned.height, corner.height);
        EXPECT_EQ(KeepCentre(turned, c.after, c.before), corner);
    }
}

TEST(PlacementMoves, ATypedCornerIsThreeWholeNumbersThatKeepTheBoxInTheWorld) {
    const edit::BoxSize size{5, 3, 8};
    const struct {
        const char* text;
        std::optional<BlockPosition> corner;
        const char* problemHas;
    } cases[] = {
        {"10 20 -30", BlockPosition{10, 20, -30}, ""},
        {" 10, 20,-30 ", BlockPosition{10, 20, -30}, ""},
        {"+4\t0\t7", BlockPosition{4, 0, 7}, ""},
        {"10 797 0", BlockPosition{10, 797, 0}, ""},
        {"ten 20 30", std::nullopt, "\"ten\" is not a number"},
        {"10 20 30m", std::nullopt, "\"30m\" is not a number"},
        {"10 nan 30", std::nullopt, "\"nan\" is not a number"},
        {"10 20", std::nullopt, "three numbers"},
        {"1 2 3 4", std::nullopt, "three numbers"},
        {"", std::nullopt, "three numbers"},
        {"1.5 20 30", std::nullopt, "x must be"},
        {"10 798 0", std::nullopt, "height must be"},  // the box is 3 blocks high: 800 rows
        {"10 -1 0", std::nullopt, "height must be"},
        {"0 0 99999999", std::nullopt, "z must be"},
    };
    for (const auto& c : cases) {
        const TypedCorner typed = ParseTypedCorner(c.text, size);
        EXPECT_EQ(typed.corner, c.corner) << c.text;
        if (c.corner) EXPECT_EQ(typed.problem, "") << c.text;
        else EXPECT_NE(typed.problem.find(c.problemHas), std::string::npos) << c.text << ": " << typed.problem;
    }
}

}  // namespace
}  // namespace voxmire::shell
