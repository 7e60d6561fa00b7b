#include "shell/view_fill.h"

#include <gtest/gtest.h>

namespace voxmire::shell {
namespace {

TEST(ClaimablePositions, CountsEachSpiralPositionOnceAndKeepsTheCentre) {
    const struct {
        std::int64_t viewDistance;
        std::int64_t positions;
    } cases[] = {
        {1, 1},      // the centre only: no spiral index has eight more below the distance
        {9, 2},      // index 0, and the centre (index 1)
        {17, 8},     // indices 0-8: index 8 is index 0 again
        {150, 141},  // indices 0-141, one of them twice
        {600, 591},
    };
    for (const auto& c : cases) EXPECT_EQ(ClaimablePositions(c.viewDistance), c.positions) << c.viewDistance;
}

TEST(ViewFilled, OnlyWhenEveryPositionIsLoadedTakenAndBuiltAndNoSlotWaits) {
    const struct {
        FillFacts facts;
        bool filled;
    } cases[] = {
        {{141, 141, 141, false}, true},
        {{141, 141, 141, true}, false},         // a result still waits in a slot
        {{141, 140, 141, false}, false},        // a position not claimed yet
        {{141, 141, 139, false}, false},        // claimed but not handed over yet
        {{141, 141, 141, false, true}, false},  // taken, its build still to come
        {{0, 0, 0, false}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(ViewFilled(c.facts), c.filled);
}

}  // namespace
}  // namespace voxmire::shell
