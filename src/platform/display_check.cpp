/*
 * Tries to connect to the display the way the window system would, loading the X or Wayland client
 * library at run time so that the program need not link to either. The constructor walks the
 * candidate platforms in order; each opener returns an empty string and hands over its connection,
 * or returns the reason it failed. The first success ends the search, and the reasons are reported
 * only when every candidate tried has failed.
 */
#include "platform/display_check.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>

#include <cstdlib>
#include <vector>

#include "platform/dynamic_library.h"

namespace voxmire::platform {

// An open connection to a display and how to close it.
struct DisplayCheck::Connection {
    DynamicLibrary library;
    void* handle = nullptr;
    void (*close)(void*) = nullptr;
    // The body runs before the members are destroyed, so the library is still loaded when its own
    // `close` function is called.
    ~Connection() {
        if (handle && close) close(handle);
    }
};

namespace {

using Connection = std::unique_ptr<DisplayCheck::Connection>;

// An unset variable and an empty one give the same result.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The window-system platforms in the order the window system tries them: the
// chosen list, or a Wayland session's compositor before the X server.
std::vector<std::string> PlatformsToTry() {
    std::vector<std::string> platforms;
    if (const std::string chosen = Environment("QT_QPA_PLATFORM"); !chosen.empty()) {
        // Keeps the platform name and drops its options: "wayland;xcb:name=value" gives "wayland"
        // and "xcb".
        for (const QString& name : QString::fromStdString(chosen).split(';', Qt::SkipEmptyParts))
            platforms.push_back(name.section(':', 0, 0).trimmed().toStdString());
        return platforms;
    }
    if (!Environment("WAYLAND_DISPLAY").empty() || Environment("XDG_SESSION_TYPE") == "wayland")
        platforms.push_back("wayland");
    platforms.push_back("xcb");
    return platforms;
}

// A connection to the X server DISPLAY names, as the window system's X platform opens it.
std::string OpenX(Connection& opened) {
    const std::string display = Environment("DISPLAY");
    if (display.empty()) return "DISPLAY is not set";
    auto x = std::make_unique<DisplayCheck::Connection>();
    x->library = DynamicLibrary("libxcb.so.1");
    const auto connect = x->library.function<void* (*)(const char*, int*)>("xcb_connect");
    const auto hasError = x->library.function<int (*)(void*)>("xcb_connection_has_error");
    x->close = x->library.function<void (*)(void*)>("xcb_disconnect");
    // A library that did not load yields null for each function, so this one test covers both a
    // missing library and a missing symbol.
    if (!connect || !hasError || !x->close) return "the X library libxcb.so.1 cannot be loaded";
    x->handle = connect(display.c_str(), nullptr);
    // Returning here destroys `x`, which also disconnects a connection in error; xcb wants those
    // released too.
    if (x->handle == nullptr || hasError(x->handle) != 0)
        return "the X display \"" + display + "\" (DISPLAY) cannot be reached";
    opened = std::move(x);
    return {};
}

bool WaylandPlatformInstalled() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
    return !platforms.entryList({"*qwayland*"}, QDir::Files).isEmpty();
}

std::string OpenWayland(Connection& opened) {
    const std::string display = Environment("WAYLAND_DISPLAY");
    const std::string named = display.empty() ? "\"wayland-0\" (the default)" : "\"" + display + "\" (WAYLAND_DISPLAY)";
    // Checked before connecting, since a reachable compositor is no use to Qt without its platform
    // plugin.
    if (!WaylandPlatformInstalled())
        return "the Wayland display " + named + " needs Qt's Wayland platform, not installed";
    auto wayland = std::make_unique<DisplayCheck::Connection>();
    wayland->library = DynamicLibrary("libwayland-client.so.0");
    const auto connect = wayland->library.function<void* (*)(const char*)>("wl_display_connect");
    wayland->close = wayland->library.function<void (*)(void*)>("wl_display_disconnect");
    if (!connect || !wayland->close) return "the Wayland library libwayland-client.so.0 cannot be loaded";
    // With a null name the library reads WAYLAND_DISPLAY itself and falls back to "wayland-0" when
    // it is unset, in line with the text in `named`.
    wayland->handle = connect(nullptr);
    if (!wayland->handle) return "the Wayland display " + named + " cannot be reached";
    opened = std::move(wayland);
    return {};
}

}  // namespace

// Checks nothing on Windows and macOS, where problem_ stays empty. Elsewhere, if Wayland fails but
// X opens, the Wayland reason is dropped and the X connection is held.
DisplayCheck::DisplayCheck() {
#if !defined(_WIN32) && !defined(__APPLE__)
    std::string problems;
    for (const std::string& platform : PlatformsToTry()) {
        std::string problem;
        if (platform == "xcb") problem = OpenX(connection_);
        else if (platform == "wayland" || platform.starts_with("wayland-")) problem = OpenWayland(connection_);
        else return;  // offscreen, minimal and the others open no display this can check
        if (problem.empty()) return;
        problems += (problems.empty() ? "" : "; ") + problem;
    }
    problem_ = "cannot open the display: " + problems;
#endif
}

// Defined here because destroying the unique_ptr needs the complete Connection type, which the
// header only declares.
DisplayCheck::~DisplayCheck() = default;

void DisplayCheck::Release() { connection_.reset(); }

}  // namespace voxmire::platform
