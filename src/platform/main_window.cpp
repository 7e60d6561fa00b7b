/*
 * Runs the main window, its menus, the 3D view and small tool windows on Qt, and turns Qt events
 * into state that a polling frame loop can read. An application-wide event filter writes keys,
 * buttons, pointer and wheel straight into the shared InputState, while close, resize and menu
 * commands wait in a queue that TakeEvent empties one at a time. Both advance only while Qt
 * processes events, so the loop has to keep calling TakeEvent or ProcessPendingEvents. The
 * Application must exist before Open and outlive the open window.
 */
#include "platform/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>

#include <deque>
#include <map>

namespace voxmire::platform {

struct Application::Impl {
    QApplication app;
    // QApplication keeps references to argc and argv, so both must live as long as this object.
    Impl(int& argc, char** argv) : app(argc, argv) {}
};

Application::Application(int& argc, char** argv) : impl_(std::make_unique<Impl>(argc, argv)) {}
Application::~Application() = default;

namespace {

// DirectInput scan code of a key event. On X11 the native code is the evdev
// code + 8, and evdev codes equal the PC scan codes for the main block; the
// cursor keys are extended codes and come from the key itself.
int ScanCodeOf(const QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Up: return key::Up;
        case Qt::Key_Down: return key::Down;
        case Qt::Key_Left: return key::Left;
        case Qt::Key_Right: return key::Right;
        default: break;
    }
#ifdef _WIN32
    const int native = static_cast<int>(e->nativeScanCode()) & 0xFF;
    if (native > 0) return native;
#else
    // For example, W arrives as 25 on X11, and 25 - 8 = 17 = 0x11, which is key::W. Codes from
    // 0x59 up fall through to the lookups by Qt key below.
    const int native = static_cast<int>(e->nativeScanCode()) - 8;
    if (native > 0 && native < 0x59) return native;
#endif
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return key::Return;
    if (e->key() == Qt::Key_Escape) return key::Escape;
    if (e->key() == Qt::Key_Shift) return key::LeftShift;
    if (e->key() == Qt::Key_Control) return key::LeftControl;
    // Last resort: Qt's own name for the key, such as "Space", which ScanCodeFromName accepts in
    // any case. If that fails too, -1 is dropped by the range check in eventFilter.
    const QString text = QKeySequence(e->key()).toString();
    if (auto code = ScanCodeFromName(text.toStdString())) return *code;
    return -1;
}

// Index into InputState::buttonHeld. MouseButton starts at 1, so 0 is free to mean a button that
// is not tracked, and the caller can test the result as a condition.
int ButtonIndex(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return static_cast<int>(MouseButton::Primary);
        case Qt::RightButton: return static_cast<int>(MouseButton::Secondary);
        case Qt::MiddleButton: return static_cast<int>(MouseButton::Middle);
        default: return 0;
    }
}

// The engine draws into this widget's native window; Qt must not paint it.
class ViewWidget : public QWidget {
public:
    explicit ViewWidget(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Without tracking, Qt reports moves only while a button is down, and the pointer position
        // would go stale between clicks.
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
    }
    // Goes together with WA_PaintOnScreen: with no paint engine, Qt has no means of drawing over
    // the engine's picture.
    QPaintEngine* paintEngine() const override { return nullptr; }
};

}  // namespace

// A QObject so that it can serve as the application's event filter and as the context of the menu
// connections, which end with it. It holds the caller's InputState by reference, so that object
// must outlive the MainWindow.
struct MainWindow::Impl : QObject {
    InputState& input;
    QMainWindow* window = nullptr;
    ViewWidget* view = nullptr;
    std::map<int, QMenu*> menus;
    std::map<int, QAction*> items;
    std::deque<WindowEvent> events;
    bool captured = false;
    QPoint lastPointer;    // in the view's own (device-independent) pixels
    int wheelEighths = 0;  // wheel turn not yet a whole step (touchpads, fine wheels)

    explicit Impl(InputState& in) : input(in) {}

    // Returning true stops an event and false lets Qt deliver it as usual. Only the main window's
    // close is stopped; everything else is merely observed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Close:
                if (watched == window) {
                    events.push_back({WindowEvent::Kind::Close});
                    // The close is reported, not carried out: the window stays until the program
                    // calls Close.
                    event->ignore();
                    return true;
                }
                break;
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* ke = static_cast<QKeyEvent*>(event);
                // A key held down produces repeated release and press pairs, which would make
                // keyHeld flicker.
                if (ke->isAutoRepeat()) return false;
                const int code = ScanCodeOf(ke);
                // The state is set rather than counted, so it does no harm when the same key event
                // passes again on its way to a parent widget.
                if (code >= 0 && code < 256) input.keyHeld[code] = event->type() == QEvent::KeyPress;
                return false;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease: {
                auto* me = static_cast<QMouseEvent*>(event);
                const bool press = event->type() == QEvent::MouseButtonPress;
                // Only a press on the 3D view is one for the view: a press on the
                // menu bar or a dialog must not capture the mouse. Any release counts.
                if (press && watched != view) return false;
                // Brings the pointer position up to date before the button shows as held, so a
                // click is read at the place where it happened.
                if (press) onPointerMoved(me->position().toPoint());
                if (const int i = ButtonIndex(me->button())) input.buttonHeld[i] = press;
                return false;
            }
            case QEvent::MouseMove:
                if (watched == view) onPointerMoved(static_cast<QMouseEvent*>(event)->position().toPoint());
                return false;
            case QEvent::Wheel:
                if (watched == view) onWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
                return false;
            case QEvent::Resize:
                if (watched == view) events.push_back({WindowEvent::Kind::Resize});
                return false;
            case QEvent::WindowActivate: input.keyboardActive = true; return false;
            case QEvent::WindowDeactivate:
                if (watched == window) {
                    input.keyboardActive = false;
                    // Later key releases go to whichever window is active then, so a key still
                    // marked as held here would stay down.
                    input.keyHeld.fill(false);
                }
                return false;
            default: break;
        }
        return false;
    }

    // One step is 120 eighths of a degree; smaller turns add up to steps.
    void onWheel(int eighths) {
        // Three turns of 50 add up to 150: one step is counted and 30 stays for the next turn.
        // Division and remainder both round toward zero, so -150 likewise gives -1 step and keeps
        // -30.
        wheelEighths += eighths;
        input.wheel += wheelEighths / 120;
        wheelEighths %= 120;
    }

    void onPointerMoved(QPoint p) {
        // Motion adds up in the view's own pixels until it is discarded, while the pointer below
        // is in device pixels. At a ratio of 2, a move from x = 10 to x = 15 adds 5 to motionX and
        // sets pointerX to 30.
        input.motionX += p.x() - lastPointer.x();
        input.motionY += p.y() - lastPointer.y();
        // The pointer position in the engine's pixels, which are device pixels.
        const qreal ratio = view->devicePixelRatioF();
        input.pointerX = qRound(p.x() * ratio);
        input.pointerY = qRound(p.y() * ratio);
        lastPointer = p;
        if (captured) {
            // Keep the hidden pointer in the middle so relative motion never stops at a screen edge.
            const QPoint centre(view->width() / 2, view->height() / 2);
            // In an 800 x 600 view the centre is (400, 300) and the limit 200. A pointer at (550,
            // 360) is 150 + 60 = 210 away and is sent back. lastPointer takes the centre first, so
            // the move event caused by setPos adds no motion of its own.
            if ((p - centre).manhattanLength() > view->width() / 4) {
                lastPointer = centre;
                QCursor::setPos(view->mapToGlobal(centre));
            }
        }
    }
};

MainWindow::MainWindow(InputState& input) : impl_(std::make_unique<Impl>(input)) {}

MainWindow::~MainWindow() { Close(); }

void MainWindow::Open(const std::string& title, int innerWidth, int innerHeight) {
    // While a window is open, a second call changes nothing, not even the title.
    if (impl_->window) return;
    auto* w = new QMainWindow();
    w->setWindowTitle(QString::fromStdString(title));
    // Close deletes the window itself, so Qt must not do so as well.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    impl_->view = new ViewWidget(w);
    w->setCentralWidget(impl_->view);
    w->resize(innerWidth, innerHeight);
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        w->move(area.center() - QPoint(innerWidth / 2, innerHeight / 2));
        // Without a window manager "maximised" is only a flag: give the window the screen.
        w->resize(area.size());
    }
    // One filter for the whole application sees the events of the window and
    // the view once each (a filter on them as well would count a wheel turn twice).
    qApp->installEventFilter(impl_.get());
    // Set before the window is shown, because the filter compares the receivers of events with
    // this pointer.
    impl_->window = w;
    w->showMaximized();
    w->move(0, 0);
    // Lets the showing and resizing take effect, then has winId create the native window if there
    // is none yet. The resize events gathered on the way are dropped, so the caller starts with an
    // empty queue and should ask for the view's size itself.
    QApplication::processEvents();
    impl_->view->winId();
    impl_->events.clear();
}

void MainWindow::Close() {
    if (!impl_->window) return;
    // The filter goes first, since deleting the window sends events that would otherwise reach it
    // with the window half destroyed. The view, menus and actions are children of the window and
    // die with it, so the pointers to them are cleared afterwards.
    qApp->removeEventFilter(impl_.get());
    delete impl_->window;
    impl_->window = nullptr;
    impl_->view = nullptr;
    impl_->menus.clear();
    impl_->items.clear();
    impl_->events.clear();
}

bool MainWindow::isOpen() const { return impl_->window != nullptr; }

// 0 means that there is no view.
std::uintptr_t MainWindow::viewNativeId() const {
    return impl_->view ? static_cast<std::uintptr_t>(impl_->view->winId()) : 0;
}
// In device pixels, as the engine draws: at a device-pixel ratio of 2 the view
// covers twice its width in pixels.
int MainWindow::viewWidth() const {
    return impl_->view ? qRound(impl_->view->width() * impl_->view->devicePixelRatioF()) : 0;
}
int MainWindow::viewHeight() const {
    return impl_->view ? qRound(impl_->view->height() * impl_->view->devicePixelRatioF()) : 0;
}

int MainWindow::AddMenu(int parentMenu, const std::string& title) {
    if (!impl_->window) return -1;
    // Menus are never removed one by one, so the count is always an unused number: the first menu
    // gets 0, the next 1. A failed call returns -1 and uses up no number.
    const int id = static_cast<int>(impl_->menus.size());
    QMenu* menu = nullptr;
    if (parentMenu < 0) {
        menu = impl_->window->menuBar()->addMenu(QString::fromStdString(title));
    } else {
        auto it = impl_->menus.find(parentMenu);
        if (it == impl_->menus.end()) return -1;
        menu = it->second->addMenu(QString::fromStdString(title));
    }
    impl_->menus[id] = menu;
    return id;
}

// An unknown menu is ignored. The item number is what the Menu event carries and what the other
// item calls look up; if it is used twice, they reach the action added last.
void MainWindow::AddItem(int menu, int item, const std::string& text, bool checkable, bool checked) {
    auto it = impl_->menus.find(menu);
    if (it == impl_->menus.end()) return;
    QAction* action = it->second->addAction(QString::fromStdString(text));
    action->setCheckable(checkable);
    action->setChecked(checked);
    // Qt has already flipped a checkable action when it emits triggered, so the handler flips it
    // back: an unchecked item is checked by the click, unchecked here, and changes for good only
    // through SetItemChecked. setChecked does not emit triggered, so the handler does not call
    // itself.
    QObject::connect(action, &QAction::triggered, impl_.get(), [this, item] {
        // The program sets check marks itself when it handles the command.
        if (auto a = impl_->items.find(item); a != impl_->items.end() && a->second->isCheckable())
            a->second->setChecked(!a->second->isChecked());
        impl_->events.push_back({WindowEvent::Kind::Menu, item});
    });
    impl_->items[item] = action;
}

void MainWindow::AddSeparator(int menu) {
    if (auto it = impl_->menus.find(menu); it != impl_->menus.end()) it->second->addSeparator();
}

void MainWindow::SetItemChecked(int item, bool checked) {
    if (auto it = impl_->items.find(item); it != impl_->items.end()) {
        // Qt ignores a check mark on an action that is not checkable, so an item added as a plain
        // one becomes checkable here, even when checked is false.
        it->second->setCheckable(true);
        it->second->setChecked(checked);
    }
}

void MainWindow::SetItemEnabled(int item, bool enabled) {
    if (auto it = impl_->items.find(item); it != impl_->items.end()) it->second->setEnabled(enabled);
}

bool MainWindow::isItemChecked(int item) const {
    auto it = impl_->items.find(item);
    return it != impl_->items.end() && it->second->isChecked();
}

bool MainWindow::isItemEnabled(int item) const {
    auto it = impl_->items.find(item);
    return it != impl_->items.end() && it->second->isEnabled();
}

bool MainWindow::hasItem(int item) const { return impl_->items.count(item) != 0; }

std::optional<WindowEvent> MainWindow::TakeEvent() {
    QApplication::processEvents();
    if (impl_->events.empty()) return std::nullopt;
    WindowEvent e = impl_->events.front();
    impl_->events.pop_front();
    return e;
}

void MainWindow::ProcessPendingEvents() { QApplication::processEvents(); }

// Events are processed first so that those still waiting in the window system are dropped too
// instead of turning up in the next TakeEvent. Changes they make to InputState remain.
void MainWindow::DiscardEvents() {
    QApplication::processEvents();
    impl_->events.clear();
}

void MainWindow::CaptureMouse(bool capture) {
    // Ignoring a call that changes nothing keeps grabMouse and releaseMouse paired.
    if (!impl_->view || impl_->captured == capture) return;
    impl_->captured = capture;
    if (capture) {
        impl_->view->setCursor(Qt::BlankCursor);
        impl_->view->grabMouse();
    } else {
        impl_->view->releaseMouse();
        impl_->view->unsetCursor();
    }
}

// Takes device pixels and converts them for Qt: at a ratio of 1.5, x = 300 is 200 in the view.
// lastPointer is set before the pointer moves, so the jump is not counted as motion.
void MainWindow::MovePointerTo(int x, int y) {
    if (!impl_->view) return;
    const qreal ratio = impl_->view->devicePixelRatioF();
    const QPoint inView(qRound(x / ratio), qRound(y / ratio));
    impl_->lastPointer = inView;
    impl_->input.pointerX = x;
    impl_->input.pointerY = y;
    QCursor::setPos(impl_->view->mapToGlobal(inView));
}

struct ToolWindow::Impl {
    MainWindow& owner;
    QWidget* window = nullptr;
    std::map<int, QProgressBar*> bars;
    std::map<int, QLabel*> texts;
    explicit Impl(MainWindow& o) : owner(o) {}
};

// Null while the main window is not open.
QWidget* OwnerWidget(MainWindow& owner) { return owner.impl_->window; }

ToolWindow::ToolWindow(MainWindow& owner, const std::string& title, int width, int height)
    : impl_(std::make_unique<Impl>(owner)) {
    // Qt::Tool makes this a window of its own although it has a parent. If the owner is not open
    // the parent is null, and CentreOverOwner falls back to the screen.
    impl_->window = new QWidget(owner.impl_->window, Qt::Tool | Qt::WindowStaysOnTopHint);
    impl_->window->setWindowTitle(QString::fromStdString(title));
    impl_->window->setFixedSize(width, height);
}

ToolWindow::~ToolWindow() { delete impl_->window; }

void ToolWindow::AddProgressBar(int control, int x, int y, int width, int height) {
    auto* bar = new QProgressBar(impl_->window);
    bar->setRange(0, 100);
    bar->setGeometry(x, y, width, height);
    bar->setTextVisible(false);
    impl_->bars[control] = bar;
}

void ToolWindow::AddText(int control, int x, int y, int width, int height, const std::string& text) {
    auto* label = new QLabel(QString::fromStdString(text), impl_->window);
    label->setGeometry(x, y, width, height);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    impl_->texts[control] = label;
}

void ToolWindow::SetBarValue(int control, int value) {
    if (auto it = impl_->bars.find(control); it != impl_->bars.end()) {
        // setValue ignores a number outside the range and would leave the old fill standing, hence
        // the reset.
        if (value < 0 || value > 100) it->second->reset();
        else it->second->setValue(value);
    }
}

void ToolWindow::SetText(int control, const std::string& text) {
    if (auto it = impl_->texts.find(control); it != impl_->texts.end())
        it->second->setText(QString::fromStdString(text));
}

// An unknown control reads as -1.
int ToolWindow::barValue(int control) const {
    auto it = impl_->bars.find(control);
    return it == impl_->bars.end() ? -1 : it->second->value();
}

std::string ToolWindow::text(int control) const {
    auto it = impl_->texts.find(control);
    return it == impl_->texts.end() ? std::string() : it->second->text().toStdString();
}

void ToolWindow::SetBarsVisible(bool visible) {
    for (auto& [control, bar] : impl_->bars) bar->setVisible(visible);
}

// isHidden looks at the bar's own state, so hiding the whole tool window does not count as hiding
// its bars. With no bars the answer is true.
bool ToolWindow::barsVisible() const {
    for (const auto& [control, bar] : impl_->bars)
        if (bar->isHidden()) return false;
    return true;
}

void ToolWindow::CentreOverOwner(int dx, int dy) {
    QWidget* parent = impl_->window->parentWidget();
    const QRect area = parent ? parent->geometry()
                              : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                               : QRect(0, 0, 1024, 768));
    // An owner of 1000 x 800 at (0, 0) has its centre at (499, 399). A 200 x 100 window then goes
    // to (399, 349), and an offset of (0, 20) makes that (399, 369).
    const QPoint topLeft = area.center() - QPoint(impl_->window->width() / 2, impl_->window->height() / 2);
    impl_->window->move(topLeft + QPoint(dx, dy));
}

void ToolWindow::Show() {
    impl_->window->show();
    impl_->window->raise();
    // Makes the window appear even if the caller goes straight on to long work. Other waiting
    // events are handled too, so input state and the event queue can change during Show and Hide.
    QApplication::processEvents();
}

void ToolWindow::Hide() {
    impl_->window->hide();
    QApplication::processEvents();
}

bool ToolWindow::isVisible() const { return impl_->window->isVisible(); }

bool OpenWebAddress(const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }

}  // namespace voxmire::platform
