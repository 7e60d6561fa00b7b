#pragma once
// Whether the window system can open the display it will be asked for. The
// window system ends the process when it cannot (no message a user could act
// on), so the program asks first and says which display could not be opened.

#include <memory>
#include <string>

namespace voxmire::platform {

// Opens the display the window system will use, as it would, and holds the
// connection until Release (or the end): an X server with no client left
// resets itself, and would refuse the window system's own connection for that
// moment if this one were closed before it.
class DisplayCheck {
public:
    DisplayCheck();
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck&) = delete;
    DisplayCheck& operator=(const DisplayCheck&) = delete;

    // Empty when the display can be opened (or the chosen window-system
    // platform needs none, or cannot be checked); otherwise which display
    // could not be opened, for example
    // "cannot open the display: the X display \":99\" (DISPLAY) cannot be reached".
    const std::string& problem() const { return problem_; }
    // Closes the held connection; call once the window system holds its own.
    void Release();

    struct Connection;  // defined where the display's client library is used

private:
    std::unique_ptr<Connection> connection_;
    std::string problem_;
};

}  // namespace voxmire::platform
