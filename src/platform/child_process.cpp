/*
 * Starts a program without a visible window or, on POSIX, with its streams sent to the null
 * device, and owns it until it ends. The constructor either sets started_ or leaves a message in
 * error_; Wait and Kill then record the exit code once and set ended_, after which the system is
 * not asked again. Release kills a child that is still running and gives up ownership; the
 * destructor and move assignment go through it, so a child does not outlive its owner. Windows and
 * POSIX have separate bodies with the same states.
 */
#include "platform/child_process.h"
#include "platform/path_text.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdint>
#include <utility>

#ifdef _WIN32
#include "platform/windows_text.h"
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace voxmire::platform {

unsigned long CurrentProcessId() {
#ifdef _WIN32
    return static_cast<unsigned long>(GetCurrentProcessId());
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// The stale-file cleanup deletes a temporary file when this returns false, so a process that
// exists but may not be accessed counts as running. An id can be reused, so true only means that
// some process has it now.
bool ProcessRuns(unsigned long id) {
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    // A process can still be opened after it has ended while someone holds a handle to it, so
    // opening it proves nothing; a wait of zero that times out shows it is still running.
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
#else
    // To kill(), 0 means the caller's own process group, and a larger value would turn negative as
    // a pid_t and also address a group.
    if (id == 0 || id > static_cast<unsigned long>(INT32_MAX)) return false;
    // Signal 0 sends nothing and only checks the target.
    return kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
#endif
}

#ifdef _WIN32

namespace {

// Quotes one argument so that the C runtime's command-line splitting gives it
// back unchanged: backslashes double only where they precede a quote.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    // An empty argument needs quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // The extra backslash escapes the quote itself: one backslash before a quote becomes
        // three, and a quote alone gets one.
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // Trailing backslashes are doubled so that the last one does not escape the closing quote.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& working_directory) {
    std::wstring command_line;
    AppendQuoted(command_line, program.wstring());
    for (const std::string& argument : arguments) {
        command_line += L' ';
        AppendQuoted(command_line, ToWide(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    const std::wstring folder = working_directory.wstring();
    // CreateProcessW may write into the command line, hence the mutable buffer. With no folder
    // given, the child starts in the current one.
    if (!CreateProcessW(program.wstring().c_str(), command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
        error_ = "cannot start " + PathUtf8(program) + ": " + SystemErrorText(GetLastError());
        return;
    }
    // The process handle stays open: Wait and Kill need it, and the exit code can be read through
    // it after the child ends.
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    id_ = static_cast<int>(info.dwProcessId);
    started_ = true;
}

ChildWaitResult ChildProcess::Wait(int timeout_ms) {
    if (!started_) return {};
    if (!ended_) {
        // A negative timeout becomes 0, a single check; cast directly, -1 would be INFINITE.
        if (WaitForSingleObject(static_cast<HANDLE>(process_), static_cast<DWORD>(std::max(timeout_ms, 0))) !=
            WAIT_OBJECT_0) {
            return {};
        }
        DWORD code = 0;
        GetExitCodeProcess(static_cast<HANDLE>(process_), &code);
        exit_code_ = static_cast<int>(code);
        ended_ = true;
    }
    return {true, exit_code_};
}

bool ChildProcess::Kill() {
    if (!started_ || ended_) return false;
    TerminateProcess(static_cast<HANDLE>(process_), kKilledExitCode);
    // TerminateProcess only requests the end, so this wait makes sure the child is gone before
    // Kill returns.
    WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE);
    exit_code_ = kKilledExitCode;
    ended_ = true;
    return true;
}

void ChildProcess::Release() {
    if (!started_) return;
    Kill();
    CloseHandle(static_cast<HANDLE>(process_));
    process_ = nullptr;
    started_ = false;
}

// The source loses started_ and the handle, so its destructor neither kills the child nor closes
// the handle.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : started_(std::exchange(other.started_, false)),
      ended_(other.ended_),
      exit_code_(other.exit_code_),
      id_(std::exchange(other.id_, 0)),
      error_(std::move(other.error_)),
      process_(std::exchange(other.process_, nullptr)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // Ends the child owned so far before its handle is overwritten; the self-assignment check
        // keeps an object from killing its own child.
        Release();
        started_ = std::exchange(other.started_, false);
        ended_ = other.ended_;
        exit_code_ = other.exit_code_;
        id_ = std::exchange(other.id_, 0);
        error_ = std::move(other.error_);
        process_ = std::exchange(other.process_, nullptr);
    }
    return *this;
}

#else

namespace {

// A normal exit keeps its code; death by a signal gives 128 plus its number, so SIGKILL (9) gives
// 137.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Only async-signal-safe calls may run between fork and exec; the child
// reports a failure as its errno through the pipe and ends.
[[noreturn]] void FailInChild(int report_fd) {
    // Saved first because write() may itself change errno.
    int error = errno;
    ssize_t ignored = write(report_fd, &error, sizeof error);
    (void)ignored;
    // Unlike exit(), this runs no exit handlers and does not flush stdio buffers copied from the
    // parent.
    _exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           const std::filesystem::path& working_directory) {
    std::error_code ec;
    // Made absolute first: the child changes folder before it starts the program.
    const std::string program_path = std::filesystem::absolute(program, ec).string();
    if (ec) {
        error_ = "cannot start " + program.string() + ": " + ec.message();
        return;
    }
    const std::string folder = working_directory.string();
    std::vector<std::string> argument_texts;
    argument_texts.reserve(arguments.size() + 1);
    argument_texts.push_back(program_path);
    argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
    // The pointers refer into argument_texts, which must not change until exec. All of this is
    // built before fork because allocating memory in the child is not async-signal-safe.
    std::vector<char*> argv;
    for (std::string& text : argument_texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    int report[2];
    // Close-on-exec makes a successful exec close the child's write end, which the parent sees as
    // end of file.
    if (pipe2(report, O_CLOEXEC) != 0) {
        error_ = std::string("cannot start ") + program_path + ": " + std::strerror(errno);
        return;
    }
    const int null_device = open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        // The copies made by dup2 do not inherit close-on-exec, so they last into the program. If
        // the null device could not be opened, the child keeps the parent's streams.
        if (null_device >= 0) {
            dup2(null_device, STDIN_FILENO);
            dup2(null_device, STDOUT_FILENO);
            dup2(null_device, STDERR_FILENO);
        }
        if (!folder.empty() && chdir(folder.c_str()) != 0) FailInChild(report[1]);
        execv(program_path.c_str(), argv.data());
        FailInChild(report[1]);
    }
    const int fork_error = errno;
    // Must come before the read below: while the parent holds its own write end, the pipe never
    // reaches end of file and the read would block after a successful exec.
    close(report[1]);
    if (null_device >= 0) close(null_device);
    if (pid < 0) {
        close(report[0]);
        error_ = std::string("cannot start ") + program_path + ": " + std::strerror(fork_error);
        return;
    }
    // The pipe closes without data when exec succeeds.
    int child_error = 0;
    ssize_t got;
    do {
        got = read(report[0], &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    // A whole errno value means that changing folder or exec failed. The child is reaped here,
    // since started_ stays false and no later call would do it.
    if (got == static_cast<ssize_t>(sizeof child_error)) {
        int status = 0;
        waitpid(pid, &status, 0);
        error_ = std::string("cannot start ") + program_path + ": " + std::strerror(child_error);
        return;
    }
    pid_ = pid;
    id_ = static_cast<int>(pid);
    started_ = true;
}

// Polls about every 2 ms and checks the child before the deadline, so a timeout of 0 still makes
// one check. With 5 ms, the checks fall at about 0, 2, 4 and 6 ms.
ChildWaitResult ChildProcess::Wait(int timeout_ms) {
    if (!started_) return {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ended_) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exit_code_ = ExitCodeOf(status);
            ended_ = true;
            break;
        }
        if (done < 0 && errno != EINTR) {
            // Somebody else reaped it; its exit code is lost.
            exit_code_ = -1;
            ended_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {true, exit_code_};
}

bool ChildProcess::Kill() {
    // Once the child is reaped, its id may belong to another process, so no signal may be sent
    // after ended_ is set.
    if (!started_ || ended_) return false;
    kill(pid_, SIGKILL);
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid_, &status, 0);
    } while (done < 0 && errno == EINTR);
    // A child that exited by itself just before the signal keeps its own exit code.
    exit_code_ = done == pid_ ? ExitCodeOf(status) : -1;
    ended_ = true;
    return true;
}

void ChildProcess::Release() {
    if (!started_) return;
    Kill();
    started_ = false;
    pid_ = -1;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : started_(std::exchange(other.started_, false)),
      ended_(other.ended_),
      exit_code_(other.exit_code_),
      id_(std::exchange(other.id_, 0)),
      error_(std::move(other.error_)),
      pid_(std::exchange(other.pid_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        Release();
        started_ = std::exchange(other.started_, false);
        ended_ = other.ended_;
        exit_code_ = other.exit_code_;
        id_ = std::exchange(other.id_, 0);
        error_ = std::move(other.error_);
        pid_ = std::exchange(other.pid_, -1);
    }
    return *this;
}

#endif

ChildProcess::~ChildProcess() { Release(); }

}  // namespace voxmire::platform
