#pragma once
// Tests that draw text on pictures need the window system's application
// object; this makes the one a test program may have, on first use. Without
// a display it uses Qt's offscreen platform.

#include "platform/main_window.h"

#include <cstdlib>

namespace voxmire::testing {

inline void EnsureApplication() {
    static int argc = 1;
    static char name[] = "voxmire_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static platform::Application application(argc, argv);
}

}  // namespace voxmire::testing
