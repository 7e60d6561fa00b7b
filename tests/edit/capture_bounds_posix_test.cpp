// Capture where its file cannot go, as only a POSIX system makes it: an output
// that is a FIFO, a box held about once in memory, a write past the file-size
// limit reported instead of ending the tool.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "edit/capture_bounds_fixture.h"

namespace voxmire::edit {
namespace {

namespace fs = std::filesystem;
using testing::CaptureBounds;
using testing::ToolRun;

TEST_F(CaptureBounds, AFifoAsTheOutputIsRefusedAndStaysAFifo) {
    const fs::path fifo = folder() / "pipe.cySch";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ToolRun run = Tool(CaptureOfChunk(StoredChunk(false), fifo));
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
}

// The resident memory of the process, in bytes (VmRSS).
int64_t ResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return 0;
}

// A capture holds its box about once: the grid becomes the payload in place and
// the compressed block takes only the pages it fills. Measured as the peak
// resident memory of a child process that runs one capture of 200 million cells.
TEST_F(CaptureBounds, ACaptureHoldsItsBoxAboutOnce) {
    const fs::path out = folder() / "large.cySch";
    const std::vector<std::string> args = {
        "capture",       worldFolder.string(), "0", "0", "0", "1000", "200", "1000", out.string(),
        "--definitions", definitions.string()};
    const int64_t cells = int64_t{1000} * 200 * 1000;
    const int64_t before = ResidentBytes();
    const pid_t child = fork();
    if (child == 0) _exit(Tool(args).code);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const int64_t peak = int64_t{usage.ru_maxrss} * 1024;
    EXPECT_LT(peak - before, cells + cells / 2) << "peak " << peak << " bytes, " << before << " before the capture";
    EXPECT_TRUE(fs::is_regular_file(out));
}

// The real program in a child whose files may not grow past 64 bytes, with the
// signal that limit raises at its default (ending the process): the tool says
// that the write failed and exits with 1.
TEST_F(CaptureBounds, AWritePastTheFileSizeLimitIsReportedNotFatal) {
    const fs::path out = folder() / "limited.cySch";
    std::vector<std::string> args = CaptureOfChunk(StoredChunk(false), out);
    args.insert(args.begin(), VOXMIRE_TOOL_BINARY);
    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{64, 64};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        dup2(errPipe[1], STDERR_FILENO);
        close(errPipe[0]);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(4);
    }
    close(errPipe[1]);
    std::string err;
    char buffer[256];
    for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(n));
    close(errPipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find("error: cannot write " + out.string()), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace voxmire::edit
