/*
 * Asks the operating system for the kernel and user time charged to the calling thread and gives
 * either platform's answer as nanoseconds.
 */
#include "platform/thread_cpu.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

namespace voxmire::platform {

int64_t ThreadCpuNanoseconds() {
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    auto ticks = [](const FILETIME& t) {
        // The high half is widened before the shift, as a 32-bit value can't be shifted by 32.
        return (static_cast<int64_t>(t.dwHighDateTime) << 32) | static_cast<int64_t>(t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 100;  // 100 ns ticks
#else
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
#endif
}

}  // namespace voxmire::platform
