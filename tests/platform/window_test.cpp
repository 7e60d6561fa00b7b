// The window layer under Qt's offscreen platform: menus, the event pump, the
// held-key table, tool windows, and the dialog service's unattended answers.

#include "platform/dialogs.h"
#include "platform/image_io.h"
#include "platform/main_window.h"
#include "platform/painter.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/file_size_limit.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace voxmire::platform {
namespace {

// Looks through Qt's top-level widgets to reach the real window behind the wrapper under test.
// Gives null when there is none, so callers need an open window.
QMainWindow* TheMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w)) return m;
    return nullptr;
}

// The text must match exactly, and the first match wins. Gives null when no action carries it, so
// tests that trigger the result directly need an item added with that very text.
QAction* FindAction(const QString& text) {
    for (QAction* a : TheMainWindow()->findChildren<QAction*>())
        if (a->text() == text) return a;
    return nullptr;
}

// The order of the members matters: the window is built on the input state and writes to it, so
// input comes first and is destroyed last.
class WindowTest : public ::testing::Test {
protected:
    InputState input;
    MainWindow window{input};
    void SetUp() override { window.Open("Voxmire", 500, 500); }
};

TEST_F(WindowTest, MenuPicksArriveAsNumberedEventsOneAtATime) {
    const int file = window.AddMenu(-1, "File");
    const int sub = window.AddMenu(file, "Active World");
    window.AddItem(file, 0, "Quit");
    window.AddItem(file, 24, "Visible Chunkborders", true, false);
    window.AddItem(sub, 101, "Other World");
    ASSERT_GE(sub, 0);
    // Menu 99 was never handed out, so nothing is added and -1 comes back. As a parent, -1 instead
    // puts a menu at the top level, as for "File".
    EXPECT_EQ(window.AddMenu(99, "orphan"), -1);
    window.DiscardEvents();  // the layout's resize events

    // Picked in the reverse of the order they were added, so 101 followed by 24 proves that events
    // keep the order of picking.
    FindAction("Other World")->trigger();
    FindAction("Visible Chunkborders")->trigger();
    auto first = window.TakeEvent();
    auto second = window.TakeEvent();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->kind, WindowEvent::Kind::Menu);
    EXPECT_EQ(first->menuItem, 101);
    EXPECT_EQ(second->menuItem, 24);
    // Two picks give two events; the queue then answers with an empty optional.
    EXPECT_FALSE(window.TakeEvent());

    window.SetItemChecked(0, true);
    window.SetItemEnabled(101, false);
    EXPECT_TRUE(window.isItemChecked(0));
    EXPECT_FALSE(window.isItemEnabled(101));
    EXPECT_FALSE(window.hasItem(7));
}

// Closing only queues a request, and the window stays visible until the program acts on it.
TEST_F(WindowTest, CloseRequestBecomesAnEventAndTheWindowStays) {
    TheMainWindow()->close();
    auto event = window.TakeEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, WindowEvent::Kind::Close);
    EXPECT_TRUE(TheMainWindow()->isVisible());
    window.DiscardEvents();
    EXPECT_FALSE(window.TakeEvent());
}

// Each event carries a Qt key and a native code, and the table is asked by scan code. W, for
// instance, arrives as 25, which is evdev code 17 plus 8.
TEST_F(WindowTest, KeysAreHeldByScanCodeUntilReleased) {
    const struct {
        Qt::Key key;
        quint32 x11Code;  // evdev code + 8
        int scanCode;
    } cases[] = {
        {Qt::Key_W, 25, key::W},    {Qt::Key_Shift, 50, key::LeftShift}, {Qt::Key_Return, 36, key::Return},
        {Qt::Key_Up, 111, key::Up}, {Qt::Key_Left, 113, key::Left},      {Qt::Key_P, 33, key::P},
    };
    for (const auto& c : cases) {
        // sendEvent delivers before it returns, so the held state can be checked on the next line
        // without running the event loop.
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.x11Code, 0, 0);
        QApplication::sendEvent(TheMainWindow(), &press);
        EXPECT_TRUE(input.held(c.scanCode)) << c.scanCode;
        QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier, c.x11Code, 0, 0);
        QApplication::sendEvent(TheMainWindow(), &release);
        EXPECT_FALSE(input.held(c.scanCode)) << c.scanCode;
    }
}

TEST_F(WindowTest, OnlyAPressOnTheViewHoldsTheButtonAndAnyReleaseLetsGo) {
    window.AddItem(window.AddMenu(-1, "File"), 0, "Quit");
    QWidget* view = TheMainWindow()->centralWidget();
    QMenuBar* bar = TheMainWindow()->menuBar();
    ASSERT_TRUE(view && bar);
    auto send = [](QWidget* target, QEvent::Type type, QPoint at) {
        // Qt's set of held buttons includes the left one during its press but no longer during its
        // release, hence the two values.
        QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    // A press on the menu bar is not one for the 3D view.
    send(bar, QEvent::MouseButtonPress, {5, 5});
    EXPECT_FALSE(input.button(MouseButton::Primary));
    send(bar, QEvent::MouseButtonRelease, {5, 5});
    // A press on the view holds the button, at the pressed position, until released anywhere.
    send(view, QEvent::MouseButtonPress, {40, 30});
    EXPECT_TRUE(input.button(MouseButton::Primary));
    // The pointer is kept in device pixels while the event is in logical ones: at a ratio of 1.5,
    // (40, 30) would become (60, 45).
    EXPECT_EQ(input.pointerX, qRound(40 * view->devicePixelRatioF()));
    EXPECT_EQ(input.pointerY, qRound(30 * view->devicePixelRatioF()));
    // Sent to a different widget than the press; if only the view's releases counted, the button
    // would stay held.
    send(bar, QEvent::MouseButtonRelease, {5, 5});
    EXPECT_FALSE(input.button(MouseButton::Primary));
}

// Qt reports wheel turns in eighths of a degree, and 120 of them make one step. Smaller turns are
// summed until they reach a step, and the rest is carried over to later events.
TEST_F(WindowTest, SmallWheelTurnsAddUpToSteps) {
    QWidget* view = TheMainWindow()->centralWidget();
    auto turn = [&](int eighths) {
        QWheelEvent event(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, eighths),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
    };
    // Nine turns of 15 make 135: one step with 15 carried over. Three turns of -60 make -180: one
    // step back with -60 carried over.
    const struct {
        std::vector<int> turns;
        int steps;
    } cases[] = {
        {{120}, 1},
        {{-240}, -2},
        {{40, 40}, 0},
        {{40, 40, 40}, 1},
        {{15, 15, 15, 15, 15, 15, 15, 15, 15}, 1},
        {{-60, -60, -60}, -1},
    };
    for (const auto& c : cases) {
        // This clears only the counted steps; the carried part of a step is kept elsewhere and
        // survives the reset.
        input.wheel = 0;
        for (int eighths : c.turns) turn(eighths);
        EXPECT_EQ(input.wheel, c.steps) << c.turns.size() << " turns of " << c.turns[0];
        // Start each case from a whole step: turn back what is left over.
        int left = 0;
        for (int eighths : c.turns) left += eighths;
        // For {40, 40} this leaves 80, undone by a turn of -80; for three turns of -60 it leaves
        // -60, undone by one of 60. Without this the remainder would shift the next case's count.
        left -= c.steps * 120;
        if (left != 0) turn(-left);
    }
}

// The caller picks the numbers, and bars and texts are later reached through them alone.
TEST_F(WindowTest, ProgressWindowHoldsNumberedBarsAndTexts) {
    ToolWindow progress(window, "Importing custom blocks...", 500, 200);
    progress.AddProgressBar(100, 10, 10, 480, 20);
    progress.AddText(102, 10, 100, 480, 90, "Importing");
    progress.SetBarValue(100, 40);
    progress.SetText(102, "Trying to connect");
    EXPECT_EQ(progress.barValue(100), 40);
    progress.SetBarValue(100, -1);
    EXPECT_EQ(progress.barValue(100), -1);
    EXPECT_EQ(progress.text(102), "Trying to connect");
    // No bar has the number 7. The answer is the same -1 that a bar can hold as its value, so
    // barValue alone can't tell the two apart.
    EXPECT_EQ(progress.barValue(7), -1);
    progress.Show();
    EXPECT_TRUE(progress.isVisible());
    progress.Hide();
    EXPECT_FALSE(progress.isVisible());
}

// In unattended mode a box takes a queued answer only if it fits that kind of box, and otherwise
// its own default. Each of the six boxes is recorded in the order asked, including those that fell
// back to a default.
TEST(DialogService, UnattendedBoxesTakeFittingAnswersOrTheirDefaults) {
    DialogService dialogs(true);
    dialogs.QueueAnswer("yes");
    dialogs.ShowMessage("Saved", "Done");  // an OK box leaves the queued answer alone
    EXPECT_TRUE(dialogs.AskYesNo("Overwrite", "Really?"));
    // The "yes" was used up by the question before, so the queue is empty here.
    EXPECT_FALSE(dialogs.AskYesNo("Delete", "Really?"));  // default No

    dialogs.QueueAnswer("/tmp/house.cySch");
    EXPECT_EQ(dialogs.OpenFile("Load", "/tmp", "Schematic (*.cySch)"), std::filesystem::path("/tmp/house.cySch"));
    EXPECT_FALSE(dialogs.SaveFile("Save", "/tmp", "Schematic (*.cySch)"));  // default Cancel
    dialogs.QueueAnswer("cancel");
    EXPECT_FALSE(dialogs.OpenFile("Load", "/tmp", ""));

    const auto& r = dialogs.records();
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].kind, DialogKind::Message);
    EXPECT_EQ(r[0].title, "Saved");
    EXPECT_EQ(r[0].answer, "ok");
    EXPECT_EQ(r[1].answer, "yes");
    EXPECT_EQ(r[2].answer, "no");
    EXPECT_EQ(r[3].answer, "/tmp/house.cySch");
    EXPECT_EQ(r[4].answer, "cancel");
    EXPECT_EQ(r[4].kind, DialogKind::SaveFile);
}

// A text question takes a queued line of text (spaces and all); "cancel", a
// Yes/No answer or nothing queued give no text, and a Yes/No answer stays queued.
TEST(DialogService, UnattendedTextQuestionsTakeATypedLineOrCancel) {
    DialogService dialogs(true);
    dialogs.QueueAnswer("12, 150 -40");
    EXPECT_EQ(dialogs.AskText("Place at", "Corner block:"), std::optional<std::string>("12, 150 -40"));
    dialogs.QueueAnswer("cancel");
    EXPECT_FALSE(dialogs.AskText("Place at", "Corner block:"));
    EXPECT_FALSE(dialogs.AskText("Place at", "Corner block:"));  // nothing queued
    dialogs.QueueAnswer("yes");
    EXPECT_FALSE(dialogs.AskText("Place at", "Corner block:"));
    ASSERT_EQ(dialogs.unusedAnswers().size(), 1u);
    EXPECT_EQ(dialogs.unusedAnswers().front().answer, "yes");

    const auto& r = dialogs.records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].kind, DialogKind::Text);
    EXPECT_EQ(r[0].title, "Place at");
    EXPECT_EQ(r[0].text, "Corner block:");
    EXPECT_EQ(r[0].answer, "12, 150 -40");
    // A queued "cancel", an empty queue and a "yes" that doesn't fit all leave the same record.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(r[i].answer, "cancel");
}

// Alpha falls from 255 through 155 to 55 across the columns, so colours altered by partial
// transparency on the way to disk and back would show up in the comparison.
TEST(ImageFiles, PngRoundTripKeepsEveryChannel) {
    Rgba8Image image(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            auto* p = image.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 80);
            p[1] = static_cast<std::uint8_t>(y * 200);
            p[2] = 17;
            p[3] = static_cast<std::uint8_t>(255 - x * 100);
        }
    const auto file = std::filesystem::temp_directory_path() / "voxmire-roundtrip.png";
    ASSERT_TRUE(SavePng(image, file));
    const auto back = LoadImageFile(file);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 3);
    EXPECT_EQ(back->height, 2);
    EXPECT_EQ(back->pixels, image.pixels);
    // An image without pixels is refused, and a missing file loads as an empty optional.
    EXPECT_FALSE(SavePng(Rgba8Image(), file));
    EXPECT_FALSE(LoadImageFile(file.parent_path() / "voxmire-no-such.png"));
    std::filesystem::remove(file);
}

// A screenshot over an earlier one on a full disk: the earlier file stays whole.
TEST(ImageFiles, AFailedSaveKeepsTheOldPictureByteForByte) {
    const auto folder = std::filesystem::temp_directory_path() / "voxmire-picture-full-disk";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto file = folder / "shot.png";
    ASSERT_TRUE(SavePng(Rgba8Image(4, 4), file));
    // Opens the file anew on each call, so it returns what is on disk at that moment.
    auto read = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string old = read();
    Rgba8Image noise(64, 64);
    // Varied bytes keep the PNG from compressing to within the 100 bytes allowed below; a plain
    // picture might fit and save without trouble.
    for (std::size_t i = 0; i < noise.pixels.size(); ++i) noise.pixels[i] = static_cast<std::uint8_t>(i * 131 + i / 7);
    // The size limit plays the part of the full disk: writing stops after 100 bytes, and the save
    // has to report that it failed.
    EXPECT_EQ(voxmire::faults::RunUnderFileSizeLimit(100, [&] { return SavePng(noise, file); }),
              voxmire::faults::LimitedWrite::ReportedFailure);
    EXPECT_EQ(read(), old);
    // One entry means only shot.png remains, with no partly written file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(folder);
}

// Widens the bytes to int so that a failed comparison prints numbers rather than characters.
std::array<int, 4> PixelAt(const Rgba8Image& image, int x, int y) {
    const auto* p = image.at(x, y);
    return {p[0], p[1], p[2], p[3]};
}

TEST(Painter, BoxesOutlinesAndPicturesLandInThePicture) {
    Rgba8Image image(8, 8);
    {
        // The inner scope ends the painter before the pixels are read below.
        Painter painter(image);
        ASSERT_TRUE(painter.active());
        painter.FillBox(0, 0, 8, 8, {0, 0, 255, 255});
        painter.FillBox(0, 0, 4, 8, {255, 0, 0, 128}, DrawMode::Blend);
        painter.FillBox(6, 6, 2, 2, {0, 0, 0, 0});  // replace writes transparency too
        // The outline lies within its box: columns 4 to 7 and rows 0 to 3. So (7, 3) is its
        // corner, while (5, 1) keeps the blue beneath.
        painter.OutlineBox(4, 0, 4, 4, {0, 200, 0, 255});
        Rgba8Image dot(1, 1);
        dot.pixels = {9, 8, 7, 255};
        painter.DrawPicture(5, 5, dot);
        painter.Plot(3, 7, {1, 2, 3, 255});
        painter.Plot(99, 99, {1, 2, 3, 255});  // outside: ignored
    }
    // Red at alpha 128 over opaque blue gives 255 * 128 / 255 = 128 red and 255 * 127 / 255 = 127
    // blue, still opaque. The tolerance of 2 allows for rounding.
    const auto blended = PixelAt(image, 1, 5);
    EXPECT_NEAR(blended[0], 128, 2);
    EXPECT_NEAR(blended[2], 127, 2);
    EXPECT_EQ(blended[3], 255);
    EXPECT_EQ(PixelAt(image, 7, 7), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(image, 4, 0), (std::array<int, 4>{0, 200, 0, 255}));
    EXPECT_EQ(PixelAt(image, 7, 3), (std::array<int, 4>{0, 200, 0, 255}));
    EXPECT_EQ(PixelAt(image, 5, 1), (std::array<int, 4>{0, 0, 255, 255}));  // inside the outline
    EXPECT_EQ(PixelAt(image, 5, 5), (std::array<int, 4>{9, 8, 7, 255}));
    EXPECT_EQ(PixelAt(image, 3, 7), (std::array<int, 4>{1, 2, 3, 255}));

    // An image without pixels gives an inactive painter, which callers can detect through
    // active().
    Rgba8Image empty;
    EXPECT_FALSE(Painter(empty).active());
}

TEST(Painter, TextIsDrawnInItsColourBelowAndRightOfItsCorner) {
    Rgba8Image image(32, 32);
    {
        Painter painter(image);
        painter.DrawText(1, 1, "66", {"Palatino Linotype", 10}, {255, 0, 0, 255});
    }
    int red = 0;
    // Both start just outside the picture, so the first inked pixel replaces them. With no ink
    // they would pass the checks below, which is why the pixel count is checked as well.
    int minX = 32, minY = 32;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const auto* p = image.at(x, y);
            if (p[3] > 0) {
                // Red may be weaker at smoothed glyph edges, so any amount passes, but green and
                // blue must stay at zero.
                EXPECT_GT(p[0], 0);
                EXPECT_EQ(p[1], 0);
                EXPECT_EQ(p[2], 0);
                ++red;
                minX = std::min(minX, x);
                minY = std::min(minY, y);
            }
        }
    EXPECT_GT(red, 10);
    EXPECT_GE(minX, 1);
    EXPECT_GE(minY, 1);
    // Compares two sizes rather than exact heights, which depend on the font the system finds.
    EXPECT_GT(Painter::LineHeight({"Palatino Linotype", 25}), Painter::LineHeight({"Palatino Linotype", 5}));
}

// The second and third texts are recorded joined by a space, as "Tool Version 1"; the first is
// recorded as the title.
const AboutContent kAbout{"About the tool", "Tool", "Version 1", "Thanks to all.", "Palatino Linotype"};

TEST(DialogService, UnattendedAboutTakesACloseAnswerOnlyAndClosesByDefault) {
    DialogService dialogs(true);
    dialogs.QueueAnswer("close");
    dialogs.ShowAbout(kAbout);
    dialogs.QueueAnswer("/tmp/house.cySch");
    dialogs.ShowAbout(kAbout);  // a file answer is not for the About window
    // The path passed over by the About window is still queued, and the file dialog takes it.
    EXPECT_EQ(dialogs.OpenFile("Load", "/tmp", ""), std::filesystem::path("/tmp/house.cySch"));
    dialogs.QueueAnswer("close");
    EXPECT_FALSE(dialogs.OpenFile("Load", "/tmp", ""));  // nor "close" for a file dialog

    const auto& r = dialogs.records();
    ASSERT_EQ(r.size(), 4u);
    // Both windows leave the same record, whether "close" was queued or was only the default.
    for (int i : {0, 1}) {
        EXPECT_EQ(r[i].kind, DialogKind::About);
        EXPECT_EQ(r[i].title, "About the tool");
        EXPECT_EQ(r[i].text, "Tool Version 1");
        EXPECT_EQ(r[i].answer, "close");
    }
    EXPECT_EQ(r[3].answer, "cancel");
}

TEST(DialogService, UnattendedWebPagesAreWrittenDownNotOpened) {
    DialogService dialogs(true);
    ::testing::internal::CaptureStderr();
    dialogs.OpenWebPage("https://example.org/page#Version");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "web page: https://example.org/page#Version\n");
    // Opening a page is not a dialog, so it leaves no record.
    EXPECT_TRUE(dialogs.records().empty());
}

TEST(DialogService, AboutWindowEndsOnlyThroughItsCloseButton) {
    DialogService dialogs(false);
    bool openAfterCloseRequest = false;
    bool openAfterEscape = false;
    QString heading;
    QSize size;
    // ShowAbout doesn't return while its window is open, so the checks are queued beforehand and
    // run from inside its event loop.
    QTimer::singleShot(0, [&] {
        QDialog* about = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) about = d;
        ASSERT_NE(about, nullptr);
        size = about->size();
        // The heading is recognised by its place, 10 pixels from the left and top of its parent.
        for (QLabel* label : about->findChildren<QLabel*>())
            if (label->geometry().topLeft() == QPoint(10, 10)) heading = label->text();
        // Neither a close request nor Escape may end the window. What was seen is stored here and
        // checked once ShowAbout has returned.
        about->close();
        openAfterCloseRequest = about->isVisible();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(about, &escape);
        openAfterEscape = about->isVisible();
        // This click is what lets ShowAbout return; without it the test would wait forever.
        for (QPushButton* button : about->findChildren<QPushButton*>())
            if (button->text() == "Close") button->click();
    });
    dialogs.ShowAbout(kAbout);
    EXPECT_TRUE(openAfterCloseRequest);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(heading, "Tool");
    EXPECT_EQ(size, QSize(600, 350));
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].answer, "close");
}

}  // namespace
}  // namespace voxmire::platform

int main(int argc, char** argv) {
    // Must come before the Application is built, because Qt chooses its platform plugin at that
    // point. It replaces any value already set, so the tests need no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets need a living application object, so this one spans the whole test run.
    voxmire::platform::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
