#pragma once
// Frame pacing: the camera moves by fixed steps, one step for each tick of
// 1/60 s that passed, and frames are presented at most once a tick. So the
// camera's speed is the same on a machine that draws 200 frames a second and
// on one that draws 5. Unattended runs, whose actions are timed in frames, may
// count one tick a pass instead, and run on that count as their clock, so
// that they never depend on machine speed.

#include <chrono>

namespace voxmire::shell {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kTick = std::chrono::microseconds(16'667);
    // A long pass (a menu command, a dialog) moves the camera no further than a second would.
    static constexpr int kMostTicksPerPass = 60;

    // oneTickPerPass: every pass counts as one tick and nothing waits.
    FramePacer(bool oneTickPerPass, Clock::time_point start);

    // The movement steps this pass owes: the ticks since the last pass, the
    // fraction of a tick carried on to the next.
    int TicksForPass(Clock::time_point now);
    // The loop's clock: the real time, or one tick for each pass so far.
    Clock::time_point Now(Clock::time_point real) const;
    // The time the next pass may start (the frame cap); `now` when none is due.
    Clock::time_point NextPassAt(Clock::time_point now) const;

private:
    bool oneTickPerPass_;
    Clock::time_point start_;
    Clock::rep passes_ = 0;
    Clock::time_point credited_;  // time up to which ticks have been handed out
};

}  // namespace voxmire::shell
