#pragma once
// CPU time of the calling thread, for the streaming workers' own account of
// what they cost (a still view must cost them nothing).

#include <cstdint>

namespace voxmire::platform {

// User and system time the calling thread has used, in nanoseconds; 0 where the system cannot tell.
int64_t ThreadCpuNanoseconds();

}  // namespace voxmire::platform
