#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <cerrno>

#include <signal.h>

namespace voxmire::platform {
namespace {

namespace fs = std::filesystem;

// A reaped process is gone; a zombie would still answer.
bool ProcessExists(int id) { return kill(id, 0) == 0 || errno != ESRCH; }

class ChildProcessTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("voxmire_child_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

struct ExitCase {
    const char* name;
    std::string script;
    int expected;
};
void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.name; }

class ChildExitCode : public testing::TestWithParam<ExitCase> {};

TEST_P(ChildExitCode, ReportedWhenFinished) {
    const ExitCase& c = GetParam();
    ChildProcess child("/bin/sh", {"-c", c.script}, fs::temp_directory_path());
    ASSERT_TRUE(child.started()) << child.error();
    ChildWaitResult result = child.Wait(10000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, c.expected);
    EXPECT_FALSE(child.Kill());  // already gone
}

INSTANTIATE_TEST_SUITE_P(Codes, ChildExitCode,
                         testing::Values(ExitCase{"Zero", "exit 0", 0}, ExitCase{"Three", "exit 3", 3},
                                         ExitCase{"Signal", "kill -TERM $$", 128 + SIGTERM}),
                         [](const testing::TestParamInfo<ExitCase>& info) { return info.param.name; });

TEST_F(ChildProcessTest, ArgumentsArriveWholeWithoutAShell) {
    // Each argument reaches the program as it is: spaces, quotes and "$" too.
    const std::string tricky = "a b \"c\" $HOME; rm -rf x";
    ChildProcess child("/bin/sh", {"-c", "printf '%s' \"$1\" > out.txt", "sh", tricky}, folder_);
    ASSERT_TRUE(child.started()) << child.error();
    ASSERT_TRUE(child.Wait(10000).finished);
    std::ifstream out(folder_ / "out.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()), tricky);
}

TEST_F(ChildProcessTest, RunsInTheWorkingDirectory) {
    ChildProcess child("/usr/bin/touch", {"made_here.png"}, folder_);
    ASSERT_TRUE(child.started()) << child.error();
    ChildWaitResult result = child.Wait(10000);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(fs::exists(folder_ / "made_here.png"));
}

TEST_F(ChildProcessTest, HangingProgramTimesOutAndIsKilled) {
    ChildProcess child("/bin/sleep", {"10"}, folder_);
    ASSERT_TRUE(child.started()) << child.error();
    EXPECT_FALSE(child.Wait(0).finished);
    EXPECT_FALSE(child.Wait(100).finished);
    EXPECT_TRUE(child.Kill());
    EXPECT_FALSE(ProcessExists(child.id()));
    ChildWaitResult after = child.Wait(0);
    EXPECT_TRUE(after.finished);
    EXPECT_EQ(after.exit_code, 128 + SIGKILL);
    EXPECT_FALSE(child.Kill());
}

TEST_F(ChildProcessTest, DroppedHandleKillsTheProgram) {
    int id = 0;
    {
        ChildProcess child("/bin/sleep", {"10"}, folder_);
        ASSERT_TRUE(child.started()) << child.error();
        id = child.id();
        EXPECT_TRUE(ProcessExists(id));
    }
    EXPECT_FALSE(ProcessExists(id));
}

TEST_F(ChildProcessTest, MovedHandleKeepsTheProgram) {
    ChildProcess first("/bin/sleep", {"10"}, folder_);
    ASSERT_TRUE(first.started()) << first.error();
    const int id = first.id();
    ChildProcess second(std::move(first));
    EXPECT_FALSE(first.started());
    EXPECT_TRUE(ProcessExists(id));
    EXPECT_EQ(second.id(), id);
    EXPECT_TRUE(second.Kill());
    EXPECT_FALSE(ProcessExists(id));
}

struct StartFailureCase {
    const char* name;
    std::string program;
    bool folder_exists;
};
void PrintTo(const StartFailureCase& c, std::ostream* out) { *out << c.name; }

class ChildStartFailure : public ChildProcessTest, public testing::WithParamInterface<StartFailureCase> {};

TEST_P(ChildStartFailure, NotStartedWithAReason) {
    const StartFailureCase& c = GetParam();
    const fs::path program = c.program.empty() ? folder_ / "tools" / "pingo.exe" : fs::path(c.program);
    const fs::path folder = c.folder_exists ? folder_ : folder_ / "missing";
    ChildProcess child(program, {"-pngpalette=40", "1.png"}, folder);
    EXPECT_FALSE(child.started());
    EXPECT_NE(child.error().find("cannot start"), std::string::npos) << child.error();
    EXPECT_FALSE(child.Wait(100).finished);
    EXPECT_FALSE(child.Kill());
}

INSTANTIATE_TEST_SUITE_P(Causes, ChildStartFailure,
                         testing::Values(StartFailureCase{"MissingProgram", "", true},
                                         StartFailureCase{"NotAProgram", "/etc/hostname", true},
                                         StartFailureCase{"MissingWorkingDirectory", "/bin/true", false}),
                         [](const testing::TestParamInfo<StartFailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace voxmire::platform
