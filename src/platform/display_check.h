#pragma once
// Whether the window system can open the display it will be asked for. The
// window system ends the process when it cannot (no message a user could act
// on), so the program asks first and says which display could not be opened.

#include <string>

namespace voxmire::platform {

// Empty when the display the window system will use can be opened (or the
// chosen window-system platform needs none, or cannot be checked); otherwise
// which display could not be opened, for example
// "cannot open the display: the X display \":99\" (DISPLAY) cannot be reached".
std::string UnopenableDisplayReason();

}  // namespace voxmire::platform
