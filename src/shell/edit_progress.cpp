/*
 * Shows a long edit's progress from within the edit's own calls. Each update that is shown sets
 * the bar and the text, then handles pending window events, so the windows can redraw while the
 * edit keeps the thread busy. The window appears on construction and is hidden on destruction.
 */
#include "shell/edit_progress.h"

#include <algorithm>
#include <iostream>

namespace voxmire::shell {

std::string EditProgressText(int percent) { return "Saving cube..." + std::to_string(percent) + "%"; }

EditProgress::EditProgress(platform::MainWindow& window, const std::string& title, const std::string& text, Clock clock)
    : window_(window),
      tool_(std::make_unique<platform::ToolWindow>(window, title, 400, 200)),
      clock_(std::move(clock)) {
    tool_->AddProgressBar(kEditProgressBar, 10, 10, 380, 15);
    tool_->AddText(kEditProgressText, 10, 30, 380, 50, text);
    tool_->SetBarValue(kEditProgressBar, 0);
    tool_->CentreOverOwner(0, 0);
    tool_->Show();
    window_.ProcessPendingEvents();
    // Starting the interval here means an edit that ends within 500 ms never redraws the bar.
    last_ = clock_();
}

EditProgress::~EditProgress() { tool_->Hide(); }

void EditProgress::Report(int64_t done, int64_t total) {
    const auto now = clock_();
    // Skipped reports are not kept, so the last percentage shown may be below 100. The test of
    // total also guards the division below.
    if (now - last_ <= kEditProgressInterval || total <= 0) return;
    last_ = now;
    // Multiplying first keeps the fraction: 1 of 3 gives 33, where dividing first would give 0.
    const int percent = static_cast<int>(done * 100 / total);
    tool_->SetBarValue(kEditProgressBar, percent);
    tool_->SetText(kEditProgressText, EditProgressText(percent));
    ++updates_;
    window_.ProcessPendingEvents();
}

void EditProgress::ReportWaiting(std::chrono::milliseconds waited, std::chrono::milliseconds limit) {
    const std::string seconds = std::to_string(waited.count() / 1000) + " of " + std::to_string(limit.count() / 1000);
    // A limit of 0 is counted as 1 ms to avoid dividing by zero.
    tool_->SetBarValue(kEditProgressBar, static_cast<int>(waited.count() * 100 / std::max<int64_t>(limit.count(), 1)));
    tool_->SetText(kEditProgressText,
                   "The world is in use by another program (is the game running?). Waiting: " + seconds + " s");
    std::cerr << "voxmire: waiting: the world database is in use by another program (" << seconds << " s)\n";
    ++updates_;
    window_.ProcessPendingEvents();
}

world::BusyWait EditProgress::BusyWait(std::chrono::seconds limit) {
    world::BusyWait wait;
    wait.limit = limit;
    // The callback keeps a pointer to this object, which must outlive the returned BusyWait.
    wait.waiting = [this](std::chrono::milliseconds waited, std::chrono::milliseconds longest) {
        ReportWaiting(waited, longest);
    };
    return wait;
}

}  // namespace voxmire::shell
