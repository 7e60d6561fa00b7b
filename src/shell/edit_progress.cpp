#include "shell/edit_progress.h"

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
    last_ = clock_();
}

EditProgress::~EditProgress() { tool_->Hide(); }

void EditProgress::Report(int64_t done, int64_t total) {
    const auto now = clock_();
    if (now - last_ <= kEditProgressInterval || total <= 0) return;
    last_ = now;
    const int percent = static_cast<int>(done * 100 / total);
    tool_->SetBarValue(kEditProgressBar, percent);
    tool_->SetText(kEditProgressText, EditProgressText(percent));
    ++updates_;
    window_.ProcessPendingEvents();
}

}  // namespace voxmire::shell
