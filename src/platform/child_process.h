#pragma once
// Running an outside program (the PNG optimiser) without a window: start it
// with its arguments in a working folder, wait a bounded time, kill it if it
// hangs. Arguments go to the program one by one, never through a shell.

#include <filesystem>
#include <string>
#include <vector>

namespace voxmire::platform {

struct ChildWaitResult {
    bool finished = false;  // false: still running when the wait ran out
    // The program's exit code; 128 + signal number when a signal ended it.
    int exit_code = 0;
};

// The system's id of this process.
unsigned long CurrentProcessId();

// Whether a process with this id runs; when that cannot be told, it is taken to run.
bool ProcessRuns(unsigned long id);

// The exit code of a program ended by ChildProcess::Kill, on every system (as
// POSIX reports SIGKILL).
inline constexpr int kKilledExitCode = 128 + 9;

class ChildProcess {
public:
    // Starts `program` (a path, not searched for) with `arguments` in
    // `working_directory`, with no window and its standard streams on the null
    // device. Check started() afterwards.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 const std::filesystem::path& working_directory);
    // A child still running when its handle goes is killed, so none is left
    // behind unwatched.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return started_; }
    // Why starting failed (empty when it did not).
    const std::string& error() const { return error_; }
    // The system's process id; 0 when not started.
    int id() const { return id_; }

    // Waits up to timeout_ms (0: just looks) for the program to end.
    ChildWaitResult Wait(int timeout_ms);

    // Ends the program at once and waits for it to be gone; false when it was
    // not running.
    bool Kill();

private:
    void Release();

    bool started_ = false;
    bool ended_ = false;
    int exit_code_ = 0;
    int id_ = 0;
    std::string error_;
#ifdef _WIN32
    void* process_ = nullptr;
#else
    int pid_ = -1;
#endif
};

}  // namespace voxmire::platform
