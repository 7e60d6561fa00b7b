/*
 * Turns elapsed time into whole movement steps; credited_, which TicksForPass moves forward, also
 * sets the time NextPassAt returns.
 */
#include "shell/frame_pacing.h"

namespace voxmire::shell {

// Crediting starts one tick early, so a first pass at start already owes a step.
FramePacer::FramePacer(bool oneTickPerPass, Clock::time_point start)
    : oneTickPerPass_(oneTickPerPass), start_(start), credited_(start - kTick) {}

int FramePacer::TicksForPass(Clock::time_point now) {
    ++passes_;
    if (oneTickPerPass_) return 1;
    const auto owed = (now - credited_) / kTick;
    if (owed > kMostTicksPerPass) {
        credited_ = now;
        return kMostTicksPerPass;
    }
    // Whole ticks only: 40 ms pays 2 steps and leaves about 6.7 ms owed.
    credited_ += owed * kTick;
    return static_cast<int>(owed);
}

FramePacer::Clock::time_point FramePacer::Now(Clock::time_point real) const {
    return oneTickPerPass_ ? start_ + passes_ * kTick : real;
}

FramePacer::Clock::time_point FramePacer::NextPassAt(Clock::time_point now) const {
    if (oneTickPerPass_) return now;
    const Clock::time_point next = credited_ + kTick;
    return next > now ? next : now;
}

}  // namespace voxmire::shell
