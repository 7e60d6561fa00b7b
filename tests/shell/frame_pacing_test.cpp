#include "shell/frame_pacing.h"

#include <gtest/gtest.h>

namespace voxmire::shell {
namespace {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

// Ticks handed out over one second of passes at a steady frame time.
int TicksInOneSecond(Clock::duration frameTime) {
    const Clock::time_point start{};
    FramePacer pacer(false, start);
    int ticks = 0;
    for (Clock::time_point now = start + frameTime; now <= start + 1s; now += frameTime)
        ticks += pacer.TicksForPass(now);
    return ticks;
}

TEST(FramePacing, TheSameTicksASecondAtEveryFrameRate) {
    // 240, 60, 25, 7 and 3 frames a second: the camera makes 60 steps a second at each (within a step).
    for (Clock::duration frameTime : {Clock::duration(4167us), Clock::duration(16667us), Clock::duration(40ms),
                                      Clock::duration(142857us), Clock::duration(333333us)})
        EXPECT_NEAR(TicksInOneSecond(frameTime), 60, 1) << std::chrono::duration<double>(frameTime).count();
}

TEST(FramePacing, CapsTheFrameRateAndBoundsALongPass) {
    const Clock::time_point start{};
    FramePacer pacer(false, start);
    EXPECT_EQ(pacer.TicksForPass(start), 1);
    // A quick pass waits for the next tick before the next one starts.
    EXPECT_EQ(pacer.NextPassAt(start + 2ms), start + FramePacer::kTick);
    EXPECT_EQ(pacer.TicksForPass(start + FramePacer::kTick), 1);
    // A pass that took ten seconds (a dialog) moves the camera at most a second's worth.
    EXPECT_EQ(pacer.TicksForPass(start + 10s), FramePacer::kMostTicksPerPass);
    EXPECT_EQ(pacer.TicksForPass(start + 10s + FramePacer::kTick), 1);
    // A slow pass does not wait at all.
    EXPECT_EQ(pacer.NextPassAt(start + 11s), start + 11s);
}

TEST(FramePacing, UnattendedRunsCountOneTickAPassAsTheirClockAndNeverWait) {
    const Clock::time_point start{};
    FramePacer pacer(true, start);
    int pass = 0;
    for (Clock::duration later : {Clock::duration(0), Clock::duration(1ms), Clock::duration(5s)}) {
        EXPECT_EQ(pacer.TicksForPass(start + later), 1);
        EXPECT_EQ(pacer.NextPassAt(start + later), start + later);
        EXPECT_EQ(pacer.Now(start + later), start + ++pass * FramePacer::kTick) << "the clock counts passes";
    }
    FramePacer real(false, start);
    EXPECT_EQ(real.Now(start + 5s), start + 5s);
}

}  // namespace
}  // namespace voxmire::shell
