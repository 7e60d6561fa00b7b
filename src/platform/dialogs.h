#pragma once
// Modal message boxes and file dialogs. In an unattended run nothing is shown:
// every box is answered from the queue of scripted answers, or with its default
// (OK; No for a Yes/No box; Cancel for a file dialog), and written to standard
// error as one line. Every box and dialog is recorded either way, so tests and
// scripts can see what the user would have seen.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace voxmire::platform {

enum class DialogKind { Message, YesNo, OpenFile, SaveFile, OpenFolder, About, Text };

// A scripted answer with the frame pass that queued it (-1: none).
struct QueuedAnswer {
    std::string answer;
    std::int64_t frame = -1;
};

struct DialogRecord {
    DialogKind kind;
    std::string title;
    std::string text;    // message text, or the default path of a file dialog
    std::string answer;  // "ok", "yes", "no", "cancel" or the chosen path
};

// The About window's fixed content: a 600 x 350 window kept on top with a
// heading, a version line, the credits and a "Close" button, in `fontFamily`.
struct AboutContent {
    std::string title;
    std::string heading;
    std::string version;
    std::string credits;
    std::string fontFamily;
};

class DialogService {
public:
    explicit DialogService(bool unattended) : unattended_(unattended) {}

    bool unattended() const { return unattended_; }

    void ShowMessage(const std::string& title, const std::string& text);
    // true when the user answers Yes.
    bool AskYesNo(const std::string& title, const std::string& text);
    // filter in the window system's form, e.g. "Schematic (*.cySch *.gz)".
    std::optional<std::filesystem::path> OpenFile(const std::string& title, const std::filesystem::path& defaultPath,
                                                  const std::string& filter);
    std::optional<std::filesystem::path> SaveFile(const std::string& title, const std::filesystem::path& defaultPath,
                                                  const std::string& filter);

    // A line of text typed after `label`: none when cancelled.
    std::optional<std::string> AskText(const std::string& title, const std::string& label);

    // A folder dialog: the chosen existing folder, none when cancelled.
    std::optional<std::filesystem::path> OpenFolder(const std::string& title, const std::filesystem::path& defaultPath);

    // Runs the About window's own blocking loop until its "Close" button is
    // clicked; every other way of closing it is ignored. Unattended, a queued
    // "close" (or nothing) answers it at once.
    void ShowAbout(const AboutContent& content);

    // Opens the address with the default browser. An unattended run starts no
    // browser: it writes the address to standard error instead. Failure is not reported.
    void OpenWebPage(const std::string& url);

    // Answers for the next dialogs of an unattended run: "yes"/"no" answer a
    // Yes/No box, a path or "cancel" answers a file dialog, the text or "cancel"
    // a text question, "close" the About window. A message box has
    // only OK and takes no answer from the queue.
    void QueueAnswer(std::string answer, std::int64_t frame = -1) { answers_.push_back({std::move(answer), frame}); }
    // The answers no dialog took, in queue order. A dialog takes only the first
    // one and only when it fits, so one that fits none stays and keeps later ones waiting.
    const std::deque<QueuedAnswer>& unusedAnswers() const { return answers_; }

    const std::vector<DialogRecord>& records() const { return records_; }

private:
    std::optional<std::filesystem::path> askFile(DialogKind kind, const std::string& title,
                                                 const std::filesystem::path& defaultPath, const std::string& filter);
    std::optional<std::string> takeAnswer(bool (*fits)(const std::string&));
    void record(DialogKind kind, const std::string& title, const std::string& text, const std::string& answer);

    bool unattended_;
    std::deque<QueuedAnswer> answers_;
    std::vector<DialogRecord> records_;
};

}  // namespace voxmire::platform
