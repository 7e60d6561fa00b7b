#pragma once
// The program's single main window with its menu bar and the 3D view, small
// tool windows (progress bars and texts), and the window-event pump. Events
// are handed to the frame loop one at a time, as the loop asks for them.

#include "platform/input.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace voxmire::platform {

// The window system's application object; create exactly one before any window.
class Application {
public:
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct WindowEvent {
    enum class Kind { Close, Menu, Resize };
    Kind kind;
    int menuItem = 0;  // for Menu: the item number
};

class MainWindow {
public:
    explicit MainWindow(InputState& input);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window with the requested inner size, centred on the screen,
    // shows it maximised and then moves it to screen position (0, 0).
    void Open(const std::string& title, int innerWidth, int innerHeight);
    void Close();
    bool isOpen() const;

    // The 3D view covers the whole inner area; the engine draws into this native window.
    std::uintptr_t viewNativeId() const;
    // The 3D view's size in device pixels (the engine's pixels).
    int viewWidth() const;
    int viewHeight() const;

    // Menu bar. A menu is named by the number AddMenu returns; parent -1 is the bar.
    int AddMenu(int parentMenu, const std::string& title);
    void AddItem(int menu, int item, const std::string& text, bool checkable = false, bool checked = false);
    void AddSeparator(int menu);
    void SetItemChecked(int item, bool checked);
    void SetItemEnabled(int item, bool enabled);
    bool isItemChecked(int item) const;
    bool isItemEnabled(int item) const;
    bool hasItem(int item) const;

    // Takes one pending event without waiting (window-system events are
    // processed first, so input state is current afterwards).
    std::optional<WindowEvent> TakeEvent();
    // Processes every pending window-system event, keeping the program's events queued.
    void ProcessPendingEvents();
    // Drops every queued event of the program (used before long modal work).
    void DiscardEvents();

    // Mouse capture for looking around: cursor hidden, relative motion only.
    void CaptureMouse(bool capture);
    // Moves the pointer to a position inside the 3D view.
    void MovePointerTo(int x, int y);

private:
    friend class ToolWindow;
    friend QWidget* OwnerWidget(MainWindow& owner);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The main window's widget, for the other windows of the platform that stay above it.
QWidget* OwnerWidget(MainWindow& owner);

// A small window above the main window with numbered progress bars and texts.
class ToolWindow {
public:
    ToolWindow(MainWindow& owner, const std::string& title, int width, int height);
    ~ToolWindow();
    ToolWindow(const ToolWindow&) = delete;
    ToolWindow& operator=(const ToolWindow&) = delete;

    void AddProgressBar(int control, int x, int y, int width, int height);
    void AddText(int control, int x, int y, int width, int height, const std::string& text);
    // A value outside 0..100 shows an empty bar.
    void SetBarValue(int control, int value);
    void SetText(int control, const std::string& text);
    int barValue(int control) const;
    std::string text(int control) const;

    // Hides or shows every progress bar of the window.
    void SetBarsVisible(bool visible);
    bool barsVisible() const;

    // Centres the window over its owner, then moves it by (dx, dy).
    void CentreOverOwner(int dx, int dy);
    void Show();
    void Hide();
    bool isVisible() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Opens a web address with the default browser; false when nothing could open it.
bool OpenWebAddress(const std::string& url);

}  // namespace voxmire::platform
