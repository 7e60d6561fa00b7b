#include "platform/display_check.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/dynamic_library.h"

namespace voxmire::platform {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The window-system platforms in the order the window system tries them: the
// chosen list, or a Wayland session's compositor before the X server.
std::vector<std::string> PlatformsToTry() {
    std::vector<std::string> platforms;
    if (const std::string chosen = Environment("QT_QPA_PLATFORM"); !chosen.empty()) {
        for (const QString& name : QString::fromStdString(chosen).split(';', Qt::SkipEmptyParts))
            platforms.push_back(name.section(':', 0, 0).trimmed().toStdString());
        return platforms;
    }
    if (!Environment("WAYLAND_DISPLAY").empty() || Environment("XDG_SESSION_TYPE") == "wayland")
        platforms.push_back("wayland");
    platforms.push_back("xcb");
    return platforms;
}

// Opening and closing a connection to the X server DISPLAY names, as the window system's X platform would.
std::string XProblem() {
    const std::string display = Environment("DISPLAY");
    if (display.empty()) return "DISPLAY is not set";
    const DynamicLibrary xcb("libxcb.so.1");
    const auto connect = xcb.function<void* (*)(const char*, int*)>("xcb_connect");
    const auto hasError = xcb.function<int (*)(void*)>("xcb_connection_has_error");
    const auto disconnect = xcb.function<void (*)(void*)>("xcb_disconnect");
    if (!connect || !hasError || !disconnect) return "the X library libxcb.so.1 cannot be loaded";
    void* connection = connect(display.c_str(), nullptr);
    const bool failed = connection == nullptr || hasError(connection) != 0;
    if (connection) disconnect(connection);
    return failed ? "the X display \"" + display + "\" (DISPLAY) cannot be reached" : std::string();
}

bool WaylandPlatformInstalled() {
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
    return !platforms.entryList({"*qwayland*"}, QDir::Files).isEmpty();
}

std::string WaylandProblem() {
    const std::string display = Environment("WAYLAND_DISPLAY");
    const std::string named = display.empty() ? "\"wayland-0\" (the default)" : "\"" + display + "\" (WAYLAND_DISPLAY)";
    if (!WaylandPlatformInstalled())
        return "the Wayland display " + named + " needs Qt's Wayland platform, not installed";
    const DynamicLibrary wayland("libwayland-client.so.0");
    const auto connect = wayland.function<void* (*)(const char*)>("wl_display_connect");
    const auto disconnect = wayland.function<void (*)(void*)>("wl_display_disconnect");
    if (!connect || !disconnect) return "the Wayland library libwayland-client.so.0 cannot be loaded";
    void* connection = connect(nullptr);
    if (!connection) return "the Wayland display " + named + " cannot be reached";
    disconnect(connection);
    return {};
}

}  // namespace

std::string UnopenableDisplayReason() {
#if defined(_WIN32) || defined(__APPLE__)
    return {};
#else
    std::string problems;
    for (const std::string& platform : PlatformsToTry()) {
        std::string problem;
        if (platform == "xcb") problem = XProblem();
        else if (platform == "wayland" || platform.starts_with("wayland-")) problem = WaylandProblem();
        else return {};  // offscreen, minimal and the others open no display this can check
        if (problem.empty()) return {};
        problems += (problems.empty() ? "" : "; ") + problem;
    }
    return "cannot open the display: " + problems;
#endif
}

}  // namespace voxmire::platform
