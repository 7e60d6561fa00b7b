/*
 * Puts modal questions to the user through Qt, or answers them from a queue in an unattended run.
 * Either way a question is first reduced to an answer string, which goes to record and is only
 * then turned into the caller's bool, text or path. The queue and the list of records are the
 * shared state. Since takeAnswer looks at nothing but the front of the queue, scripted answers
 * must be queued in the order their dialogs come up.
 */
#include "platform/dialogs.h"
#include "platform/path_text.h"

#include "platform/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace voxmire::platform {

namespace {

bool IsYesNo(const std::string& a) { return a == "yes" || a == "no"; }
bool IsCloseAnswer(const std::string& a) { return a == "close"; }
// Takes whatever is not one of the fixed words "yes", "no", "ok" and "close", so "cancel" and an
// empty string pass as well. A "yes" meant for a later Yes/No box is therefore not mistaken for a
// path.
bool IsPathOrTextAnswer(const std::string& a) { return !IsYesNo(a) && a != "ok" && !IsCloseAnswer(a); }

// One line on standard error per box: newlines in the text are shown as \n.
std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// Null when no window of the program is active; the dialog then opens without a parent.
QWidget* ActiveParent() { return QApplication::activeWindow(); }

// A dialog that only its own button ends: the close request and Escape are ignored.
class ButtonOnlyDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
    // QDialog turns Escape into a call of reject(), so the empty body keeps exec() running.
    // accept() is not overridden, which leaves the Close button a way out.
    void reject() override {}
};

QLabel* CentredText(QWidget* parent, const std::string& text, int x, int y, int width, int height,
                    const std::string& family, int points) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setGeometry(x, y, width, height);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setFont(QFont(QString::fromStdString(family), points));
    return label;
}

}  // namespace

// Removes the front answer only when `fits` accepts it; otherwise the queue stays as it was and
// the caller falls back to its default. With "/tmp/a.gz" then "yes" queued, a Yes/No box gets
// nothing and answers "no", the next file dialog takes the path, and the Yes/No box after that
// takes "yes".
std::optional<std::string> DialogService::takeAnswer(bool (*fits)(const std::string&)) {
    if (answers_.empty() || !fits(answers_.front().answer)) return std::nullopt;
    // Moved out first, because pop_front destroys the element it came from.
    std::string a = std::move(answers_.front().answer);
    answers_.pop_front();
    return a;
}

// Callers come here once the answer is settled, so records_ follows the order in which boxes were
// answered. The line on standard error is written only when unattended, with title and text folded
// by OneLine.
void DialogService::record(DialogKind kind, const std::string& title, const std::string& text,
                           const std::string& answer) {
    records_.push_back({kind, title, text, answer});
    if (unattended_)
        std::fprintf(stderr, "dialog: %s: %s -> %s\n", OneLine(title).c_str(), OneLine(text).c_str(), answer.c_str());
}

void DialogService::ShowMessage(const std::string& title, const std::string& text) {
    if (!unattended_)
        QMessageBox::information(ActiveParent(), QString::fromStdString(title), QString::fromStdString(text),
                                 QMessageBox::Ok);
    record(DialogKind::Message, title, text, "ok");
}

bool DialogService::AskYesNo(const std::string& title, const std::string& text) {
    std::string answer;
    if (unattended_) {
        answer = takeAnswer(IsYesNo).value_or("no");
    } else {
        const auto pressed =
            QMessageBox::question(ActiveParent(), QString::fromStdString(title), QString::fromStdString(text),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // Only Yes counts as consent. No is also the default button, so pressing Enter straight
        // away declines.
        answer = pressed == QMessageBox::Yes ? "yes" : "no";
    }
    record(DialogKind::YesNo, title, text, answer);
    return answer == "yes";
}

std::optional<std::string> DialogService::AskText(const std::string& title, const std::string& label) {
    std::string answer;
    if (unattended_) {
        answer = takeAnswer(IsPathOrTextAnswer).value_or("cancel");
    } else {
        bool accepted = false;
        const QString typed = QInputDialog::getText(ActiveParent(), QString::fromStdString(title),
                                                    QString::fromStdString(label), QLineEdit::Normal, {}, &accepted);
        // `accepted` tells a cancelled box from an empty text confirmed with OK, which comes back
        // as an empty string and not as nullopt.
        answer = accepted ? typed.toStdString() : "cancel";
    }
    record(DialogKind::Text, title, label, answer);
    if (answer == "cancel") return std::nullopt;
    return answer;
}

void DialogService::ShowAbout(const AboutContent& content) {
    std::string answer = "close";
    if (unattended_) {
        answer = takeAnswer(IsCloseAnswer).value_or("close");
    } else {
        // The dialog lives on the stack, and the labels and button are its children, so all of
        // them go when this branch ends.
        ButtonOnlyDialog window(ActiveParent(), Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint);
        window.setWindowTitle(QString::fromStdString(content.title));
        window.setFixedSize(600, 350);
        CentredText(&window, content.heading, 10, 10, 580, 35, content.fontFamily, 16);
        CentredText(&window, content.version, 10, 40, 580, 15, content.fontFamily, 10);
        CentredText(&window, content.credits, 10, 100, 580, 250, content.fontFamily, 12);
        // Created after the labels so that it lies above them: the credits label covers y 100 to
        // 350, which includes the button's y 315 to 340, and would otherwise take its clicks.
        auto* close = new QPushButton(QStringLiteral("Close"), &window);
        close->setGeometry(250, 315, 100, 25);
        QObject::connect(close, &QPushButton::clicked, &window, &QDialog::accept);
        window.exec();
    }
    record(DialogKind::About, content.title, content.heading + " " + content.version, answer);
}

// Adds nothing to records_ in either mode, unlike the dialogs.
void DialogService::OpenWebPage(const std::string& url) {
    if (unattended_) std::fprintf(stderr, "web page: %s\n", url.c_str());
    else OpenWebAddress(url);
}

std::optional<std::filesystem::path> DialogService::OpenFile(const std::string& title,
                                                             const std::filesystem::path& defaultPath,
                                                             const std::string& filter) {
    return askFile(DialogKind::OpenFile, title, defaultPath, filter);
}

std::optional<std::filesystem::path> DialogService::SaveFile(const std::string& title,
                                                             const std::filesystem::path& defaultPath,
                                                             const std::string& filter) {
    return askFile(DialogKind::SaveFile, title, defaultPath, filter);
}

std::optional<std::filesystem::path> DialogService::OpenFolder(const std::string& title,
                                                               const std::filesystem::path& defaultPath) {
    return askFile(DialogKind::OpenFolder, title, defaultPath, {});
}

// Shared by the three path dialogs; `kind` picks the Qt call and labels the record. The filter is
// not used for a folder and is not recorded.
std::optional<std::filesystem::path> DialogService::askFile(DialogKind kind, const std::string& title,
                                                            const std::filesystem::path& defaultPath,
                                                            const std::string& filter) {
    std::string answer;
    if (unattended_) {
        answer = takeAnswer(IsPathOrTextAnswer).value_or("cancel");
    } else if (kind == DialogKind::OpenFolder) {
        const QString chosen = QFileDialog::getExistingDirectory(ActiveParent(), QString::fromStdString(title),
                                                                 QString::fromStdString(PathUtf8(defaultPath)));
        // Qt returns an empty string when the user cancels, which becomes the same "cancel" word a
        // script would queue.
        answer = chosen.isEmpty() ? "cancel" : chosen.toStdString();
    } else {
        // The open and save functions have the same signature, so one pointer serves both. Default
        // arguments do not carry over to a call through a pointer, hence the explicit nullptr and
        // Options() below.
        const auto ask = kind == DialogKind::OpenFile ? &QFileDialog::getOpenFileName : &QFileDialog::getSaveFileName;
        const QString chosen =
            ask(ActiveParent(), QString::fromStdString(title), QString::fromStdString(PathUtf8(defaultPath)),
                QString::fromStdString(filter), nullptr, QFileDialog::Options());
        answer = chosen.isEmpty() ? "cancel" : chosen.toStdString();
    }
    record(kind, title, PathUtf8(defaultPath), answer);
    if (answer == "cancel") return std::nullopt;
    return Utf8Path(answer);
}

}  // namespace voxmire::platform
