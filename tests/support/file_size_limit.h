#pragma once
// Fault injection for writers: runs a write in a child process whose files may
// not grow past a few bytes (RLIMIT_FSIZE), so that every write fails part-way
// as on a full disk. The signal the limit raises is ignored: the writes fail
// with EFBIG, as they would with ENOSPC.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace voxmire::faults {

enum class LimitedWrite { ReportedSuccess, ReportedFailure, Crashed };

inline LimitedWrite RunUnderFileSizeLimit(rlim_t limitBytes, const std::function<bool()>& write) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        _exit(write() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return LimitedWrite::Crashed;
    if (WEXITSTATUS(status) == 0) return LimitedWrite::ReportedSuccess;
    return WEXITSTATUS(status) == 1 ? LimitedWrite::ReportedFailure : LimitedWrite::Crashed;
}

}  // namespace voxmire::faults
