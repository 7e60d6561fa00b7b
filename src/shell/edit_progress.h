#pragma once
// The progress window of a long edit: 400 x 200 pixels, centred, above the
// main window, with a bar and a text. It is redrawn at most every 500 ms, so
// that showing progress costs the edit next to nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/main_window.h"
#include "world/edit_transaction.h"

namespace voxmire::shell {

inline constexpr int kEditProgressBar = 100;
inline constexpr int kEditProgressText = 101;
inline constexpr std::chrono::milliseconds kEditProgressInterval{500};

// "Saving cube...42%": the text both long edits show while they run.
std::string EditProgressText(int percent);

class EditProgress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    EditProgress(
        platform::MainWindow& window, const std::string& title, const std::string& text,
        Clock clock = [] { return std::chrono::steady_clock::now(); });
    ~EditProgress();
    EditProgress(const EditProgress&) = delete;
    EditProgress& operator=(const EditProgress&) = delete;

    // Cells done of all; shows the percentage when 500 ms have passed since the last update.
    void Report(int64_t done, int64_t total);
    // Says that the edit waits for a world database another program holds (also on standard error).
    void ReportWaiting(std::chrono::milliseconds waited, std::chrono::milliseconds limit);
    // An edit's wait for a busy world, `limit` long, shown in this window.
    world::BusyWait BusyWait(std::chrono::seconds limit);

    int updates() const { return updates_; }
    const platform::ToolWindow& window() const { return *tool_; }

private:
    platform::MainWindow& window_;
    std::unique_ptr<platform::ToolWindow> tool_;
    Clock clock_;
    std::chrono::steady_clock::time_point last_;
    int updates_ = 0;
};

}  // namespace voxmire::shell
