// Starting the engine where no X server can be reached: a plain failure the
// program reports, never a crash.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "render/engine.h"

namespace voxmire::render {
namespace {

class NoDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* display = std::getenv("DISPLAY")) saved_ = display;
        setenv("DISPLAY", ":4711", 1);  // no server listens there
    }
    void TearDown() override {
        if (saved_) setenv("DISPLAY", saved_->c_str(), 1);
        else unsetenv("DISPLAY");
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(NoDisplay, StartFailsAndLeavesNothingRunning) {
    Engine engine;
    EXPECT_FALSE(engine.Start());
    EXPECT_FALSE(engine.Started());
    EXPECT_FALSE(engine.OpenScreen(0, 64, 64));
    EXPECT_FALSE(engine.Start()) << "a second attempt fails the same way";
}

}  // namespace
}  // namespace voxmire::render
