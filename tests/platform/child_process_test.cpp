// Starting, waiting for and killing programs, with a program of the tests' own
// (tests/support/child_program.cpp) so that every system runs the same cases.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/path_text.h"
#include "platform/system_paths.h"

namespace voxmire::platform {
namespace {

namespace fs = std::filesystem;

// The test program lies beside this one, in the build as in the Windows package test.
fs::path ChildProgram() { return ProgramFolder() / VOXMIRE_CHILD_PROGRAM_NAME; }

// Gives each test a working folder named after the test itself, so child programs have a known
// place to run and write in. Tests with the same name would share it.
class ChildProcessTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("voxmire_child_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The name is the same on every run, so files left by an interrupted run must be cleared
        // before the folder is made again.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // Windows may keep a finished program's working folder in use for a moment.
        std::error_code error;
        // Tries up to 100 times with 50 ms pauses, about five seconds in all. The error_code
        // overload reports a busy folder instead of throwing, which is what lets the loop try
        // again.
        for (int attempt = 0; attempt < 100; ++attempt) {
            fs::remove_all(folder_, error);
            if (!error) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Reached only when every attempt failed; a folder left behind fails the test instead of
        // passing unnoticed.
        ADD_FAILURE() << "cannot remove " << folder_ << ": " << error.message();
    }

    std::string Read(const fs::path& file) const {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path folder_;
};

// 200 checks that a code above 127 comes back unchanged. The 60,000 ms wait is only an upper
// bound, and once the end has been seen Kill has nothing to do and returns false.
TEST_F(ChildProcessTest, ExitCodesAreReportedWhenFinished) {
    for (const int code : {0, 3, 200}) {
        ChildProcess child(ChildProgram(), {"exit", std::to_string(code)}, folder_);
        ASSERT_TRUE(child.started()) << child.error();
        const ChildWaitResult result = child.Wait(60'000);
        EXPECT_TRUE(result.finished) << code;
        EXPECT_EQ(result.exit_code, code);
        EXPECT_FALSE(child.Kill()) << "already gone";
    }
}

// Each argument reaches the program as it is, in the working folder given:
// spaces, quotes, backslashes before quotes and at the end, "$", names outside ASCII.
TEST_F(ChildProcessTest, ArgumentsArriveWholeWithoutAShellInTheWorkingFolder) {
    const std::string texts[] = {
        "a b \"c\" $HOME; rm -rf x", "C:\\Program Files\\", "\\\"quoted\\\"", "tab\there", "Wörld 世界", "",
    };
    for (const std::string& text : texts) {
        // The output name is relative, so finding the file in folder_ also proves that the working
        // folder took effect. The name itself carries a space and a non-ASCII character through
        // the argument list.
        ChildProcess child(ChildProgram(), {"write", "out ✓.txt", text}, folder_);
        ASSERT_TRUE(child.started()) << child.error();
        const ChildWaitResult result = child.Wait(60'000);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(Read(folder_ / Utf8Path("out ✓.txt")), text);
    }
}

// A wait that times out leaves the program running: Wait(0) only polls, and Wait(100) gives up
// after a tenth of a second. Kill then succeeds once.
TEST_F(ChildProcessTest, HangingProgramTimesOutAndIsKilled) {
    ChildProcess child(ChildProgram(), {"sleep", "60"}, folder_);
    ASSERT_TRUE(child.started()) << child.error();
    EXPECT_FALSE(child.Wait(0).finished);
    EXPECT_FALSE(child.Wait(100).finished);
    EXPECT_TRUE(child.Kill());
    // Checked straight after Kill with no pause, so Kill may return only when the process is
    // really gone.
    EXPECT_FALSE(ProcessRuns(static_cast<unsigned long>(child.id())));
    // The handle still answers after a kill: it reports finished with the reserved exit code, even
    // with no time to wait.
    const ChildWaitResult after = child.Wait(0);
    EXPECT_TRUE(after.finished);
    EXPECT_EQ(after.exit_code, kKilledExitCode);
    EXPECT_FALSE(child.Kill());
}

TEST_F(ChildProcessTest, DroppedHandleKillsTheProgram) {
    unsigned long id = 0;
    {
        ChildProcess child(ChildProgram(), {"sleep", "60"}, folder_);
        ASSERT_TRUE(child.started()) << child.error();
        // The id is copied out because the handle no longer exists when the process is looked up
        // after the block.
        id = static_cast<unsigned long>(child.id());
        EXPECT_TRUE(ProcessRuns(id));
    }
    EXPECT_FALSE(ProcessRuns(id));
}

TEST_F(ChildProcessTest, MovedHandleKeepsTheProgram) {
    ChildProcess first(ChildProgram(), {"sleep", "60"}, folder_);
    ASSERT_TRUE(first.started()) << first.error();
    // Read before the move, since afterwards only the second handle stands for the program.
    const int id = first.id();
    ChildProcess second(std::move(first));
    // The emptied handle must report not started while the process lives on, so that ownership,
    // and the duty to kill, rests with one handle.
    EXPECT_FALSE(first.started());
    EXPECT_TRUE(ProcessRuns(static_cast<unsigned long>(id)));
    EXPECT_EQ(second.id(), id);
    EXPECT_TRUE(second.Kill());
    EXPECT_FALSE(ProcessRuns(static_cast<unsigned long>(id)));
}

TEST_F(ChildProcessTest, ProgramsThatCannotStartAreNotStartedWithAReason) {
    std::ofstream(folder_ / "notes.exe") << "not a program";
    struct Case {
        const char* name;
        fs::path program;
        fs::path folder;
    };
    // Each case breaks one thing: no file at the path, a text file in place of a program, and a
    // valid program with a folder that does not exist.
    const Case cases[] = {
        {"missing program", folder_ / "tools" / "pingo.exe", folder_},
        {"not a program", folder_ / "notes.exe", folder_},
        {"missing working folder", ChildProgram(), folder_ / "missing"},
    };
    for (const Case& c : cases) {
        ChildProcess child(c.program, {"-pngpalette=40", "1.png"}, c.folder);
        EXPECT_FALSE(child.started()) << c.name;
        EXPECT_NE(child.error().find("cannot start"), std::string::npos) << c.name << ": " << child.error();
        // Wait and Kill may be called on a handle that never started; they report not finished and
        // nothing killed.
        EXPECT_FALSE(child.Wait(100).finished) << c.name;
        EXPECT_FALSE(child.Kill()) << c.name;
    }
}

}  // namespace
}  // namespace voxmire::platform
