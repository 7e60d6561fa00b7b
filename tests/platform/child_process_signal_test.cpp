// What only a POSIX system reports: a program ended by a signal.
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <csignal>

namespace voxmire::platform {
namespace {

TEST(ChildProcessSignal, AProgramEndedByASignalReportsItsNumberAbove128) {
    ChildProcess child("/bin/sh", {"-c", "kill -TERM $$"}, std::filesystem::temp_directory_path());
    ASSERT_TRUE(child.started()) << child.error();
    const ChildWaitResult result = child.Wait(60'000);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exit_code, 128 + SIGTERM);
}

}  // namespace
}  // namespace voxmire::platform
