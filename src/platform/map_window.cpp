/*
 * Shows a top-down world picture in a tool window and turns mouse gestures over it into events in
 * whole blocks. MapView converts between canvas pixels and blocks: MapCanvas paints the picture,
 * the areas and the camera through it, and reads the pointer through its inverse. Finished
 * gestures go into a deque that Impl owns and the canvas only points to; TakeEvent removes them
 * oldest first, and injected events join the same queue. The setters store new state in the canvas
 * and ask for a repaint, so drawing itself happens in paintEvent.
 */
#include "platform/map_window.h"

#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <deque>

namespace voxmire::platform {

namespace {

constexpr int kCanvasSize = 640;
// A press that moves less than this many pixels is a click, not a drag.
constexpr int kClickSlack = 4;

// The picture in blocks on the canvas: canvas point = (block - view) * zoom.
struct MapView {
    // The block position at the canvas's top-left corner. With viewX 100 and zoom 2, block 110
    // lands on pixel 20, and BlockX(20) gives 110 back. Both inverses divide by zoom, so it must
    // stay above zero.
    double viewX = 0, viewZ = 0;
    double zoom = 1;  // canvas pixels per block
    QPointF ToCanvas(double blockX, double blockZ) const { return {(blockX - viewX) * zoom, (blockZ - viewZ) * zoom}; }
    double BlockX(double px) const { return viewX + px / zoom; }
    double BlockZ(double py) const { return viewZ + py / zoom; }
};

class MapCanvas : public QWidget {
public:
    QImage image;
    int originX = 0, originZ = 0;
    MapView view;
    MapCamera camera;
    bool cameraKnown = false;
    std::vector<MapRectangle> areas;
    // Borrowed from MapWindow::Impl; while it is null, gestures queue nothing.
    std::deque<MapWindowEvent>* events = nullptr;
    std::function<std::string(int, int)> describe;
    QLabel* status = nullptr;

    explicit MapCanvas(QWidget* parent) : QWidget(parent) {
        setObjectName("MapCanvas");
        setFixedSize(kCanvasSize, kCanvasSize);
        // Without tracking, Qt reports moves only while a button is held, and the status line
        // would not follow a free pointer.
        setMouseTracking(true);
    }

    // Takes the smaller of the two scales so the whole picture fits, then centres it. A 1280 by
    // 320 picture gets zoom 0.5 and viewZ = originZ + 160 - 640, which leaves 240 empty pixels
    // above it and as many below.
    void Fit() {
        if (image.isNull()) return;
        view.zoom =
            std::min(static_cast<double>(width()) / image.width(), static_cast<double>(height()) / image.height());
        view.viewX = originX + image.width() / 2.0 - width() / (2 * view.zoom);
        view.viewZ = originZ + image.height() / 2.0 - height() / (2 * view.zoom);
    }

    // Floors instead of casting, because a cast rounds towards zero: -0.5 belongs to block -1, but
    // a cast would give block 0.
    std::pair<int, int> BlockUnder(QPointF p) const {
        return {static_cast<int>(std::floor(view.BlockX(p.x()))), static_cast<int>(std::floor(view.BlockZ(p.y())))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(12, 12, 16));
        if (!image.isNull()) {
            // One picture pixel covers one block, so the picture's size times the zoom is its size
            // on the canvas.
            const QPointF topLeft = view.ToCanvas(originX, originZ);
            painter.drawImage(QRectF(topLeft, QSizeF(image.width() * view.zoom, image.height() * view.zoom)), image);
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(40, 255, 40), 1.5));
        painter.setBrush(QColor(40, 255, 40, 80));
        for (const MapRectangle& area : areas)
            painter.drawRect(
                QRectF(view.ToCanvas(area.x, area.z), QSizeF(area.sizeX * view.zoom, area.sizeZ * view.zoom)));
        if (dragging_) {
            painter.setPen(QPen(QColor(255, 230, 0), 1.5, Qt::DashLine));
            painter.setBrush(Qt::NoBrush);
            // A drag up or to the left gives a negative width or height, which normalized() turns
            // round.
            painter.drawRect(QRectF(pressAt_, pointerAt_).normalized());
        }
        if (cameraKnown) {
            // Half a block is added so that whole coordinates land in the middle of their block,
            // not on its corner.
            const QPointF at = view.ToCanvas(camera.x + 0.5, camera.z + 0.5);
            const double length = std::hypot(camera.directionX, camera.directionZ);
            painter.setPen(QPen(QColor(255, 40, 40), 2.5));
            if (length > 1e-6)
                painter.drawLine(at, at + QPointF(camera.directionX / length * 18, camera.directionZ / length * 18));
            painter.setBrush(QColor(255, 40, 40));
            painter.drawEllipse(at, 5, 5);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        pressAt_ = pointerAt_ = event->position();
        lastPan_ = event->position();
        moved_ = false;
        pressed_ = event->button();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        pointerAt_ = event->position();
        // Stays set until the next press, so a drag that returns to its start is still a drag. The
        // distance is |dx| + |dy|: 2 and 2 is still a click, 3 and 2 is not.
        if ((pointerAt_ - pressAt_).manhattanLength() > kClickSlack) moved_ = true;
        if (pressed_ == Qt::RightButton || pressed_ == Qt::MiddleButton) {
            const QPointF delta = event->position() - lastPan_;
            // Subtracting makes the picture follow the pointer: a pull of 10 pixels to the right
            // at zoom 2 lowers viewX by 5 blocks.
            view.viewX -= delta.x() / view.zoom;
            view.viewZ -= delta.y() / view.zoom;
            lastPan_ = event->position();
        }
        dragging_ = pressed_ == Qt::LeftButton && moved_;
        if (describe && status) {
            const auto [x, z] = BlockUnder(pointerAt_);
            status->setText(QString::fromStdString(describe(x, z)));
        }
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // A second button pressed during a gesture takes over pressed_, so the first button's
        // release is ignored here.
        if (event->button() != pressed_) return;
        const auto [x0, z0] = BlockUnder(pressAt_);
        const auto [x1, z1] = BlockUnder(event->position());
        if (pressed_ == Qt::LeftButton && events) {
            // The corners are sorted, so a drag in any direction gives the same rectangle, with
            // both end blocks included.
            if (moved_)
                events->push_back({MapWindowEvent::Kind::Drag, std::min(x0, x1), std::min(z0, z1), std::max(x0, x1),
                                   std::max(z0, z1)});
            else events->push_back({MapWindowEvent::Kind::Click, x0, z0, x0, z0});
        } else if (pressed_ == Qt::RightButton && !moved_ && events) {
            // Queued without looking at the areas, so the taker has to find out whether one covers
            // this block.
            events->push_back({MapWindowEvent::Kind::RemoveAt, x0, z0, x0, z0});
        }
        pressed_ = Qt::NoButton;
        dragging_ = false;
        update();
    }

    void wheelEvent(QWheelEvent* event) override {
        // Qt reports 120 for one notch of a common wheel; finer devices send less and get a
        // fraction of the 1.25 step.
        const double steps = event->angleDelta().y() / 120.0;
        const QPointF at = event->position();
        // Read before the zoom changes. From view 0 and zoom 1, one notch at pixel 320 keeps block
        // 320 there: viewX becomes 320 - 320 / 1.25 = 64.
        const double blockX = view.BlockX(at.x()), blockZ = view.BlockZ(at.y());
        view.zoom = std::clamp(view.zoom * std::pow(1.25, steps), 1.0 / 64, 64.0);
        // The block under the pointer stays under it.
        view.viewX = blockX - at.x() / view.zoom;
        view.viewZ = blockZ - at.y() / view.zoom;
        update();
    }

private:
    QPointF pressAt_, pointerAt_, lastPan_;
    Qt::MouseButton pressed_ = Qt::NoButton;
    bool moved_ = false;
    bool dragging_ = false;
};

}  // namespace

struct MapWindow::Impl {
    // The widgets are raw pointers because Qt's parent owns them: the canvas, the bar and both
    // labels are children of the window.
    QWidget* window = nullptr;
    MapCanvas* canvas = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* status = nullptr;
    QLabel* notice = nullptr;
    std::deque<MapWindowEvent> events;
};

MapWindow::MapWindow(MainWindow& owner, const std::string& title) : impl_(std::make_unique<Impl>()) {
    impl_->window = new QWidget(OwnerWidget(owner), Qt::Tool);
    impl_->window->setWindowTitle(QString::fromStdString(title));
    // The 3D view keeps the keyboard until the user clicks into the map.
    impl_->window->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(impl_->window);
    impl_->canvas = new MapCanvas(impl_->window);
    impl_->canvas->events = &impl_->events;
    impl_->bar = new QProgressBar(impl_->window);
    impl_->bar->setRange(0, 100);
    impl_->status = new QLabel(
        "Left click: fly there. Left drag: mark an area. Right drag: pan. Wheel: zoom. Right click on an area: remove "
        "it.",
        impl_->window);
    impl_->status->setWordWrap(true);
    impl_->notice = new QLabel(impl_->window);
    impl_->notice->setWordWrap(true);
    // The canvas writes into this label, so the first pointer move after a describer is set
    // replaces the help text.
    impl_->canvas->status = impl_->status;
    layout->addWidget(impl_->canvas);
    layout->addWidget(impl_->bar);
    layout->addWidget(impl_->status);
    layout->addWidget(impl_->notice);
    impl_->window->adjustSize();
}

// Takes the child widgets along, and runs before impl_ frees the deque the canvas points to.
MapWindow::~MapWindow() { delete impl_->window; }

void MapWindow::Show() {
    impl_->window->show();
    impl_->window->raise();
}

bool MapWindow::isVisible() const { return impl_->window->isVisible(); }

void MapWindow::SetProgress(int percent) { impl_->bar->setValue(std::clamp(percent, 0, 100)); }

void MapWindow::SetPicture(const Rgba8Image& picture, int originX, int originZ) {
    MapCanvas& canvas = *impl_->canvas;
    // Compared before the old picture is replaced; a refresh of the same place then keeps the
    // user's pan and zoom.
    const bool samePlace = !canvas.image.isNull() && canvas.image.width() == picture.width &&
                           canvas.image.height() == picture.height && canvas.originX == originX &&
                           canvas.originZ == originZ;
    // A QImage built over foreign memory only refers to it, so copy() is needed for the canvas to
    // keep the pixels after the caller's picture is gone.
    canvas.image =
        QImage(picture.pixels.data(), picture.width, picture.height, picture.width * 4, QImage::Format_RGBA8888).copy();
    canvas.originX = originX;
    canvas.originZ = originZ;
    if (!samePlace) canvas.Fit();
    impl_->bar->hide();
    canvas.update();
}

void MapWindow::SetCamera(const MapCamera& camera) {
    // Skips needless repaints; cameraKnown lets the first camera through even if it equals the
    // default one.
    if (impl_->canvas->cameraKnown && impl_->canvas->camera == camera) return;
    impl_->canvas->camera = camera;
    impl_->canvas->cameraKnown = true;
    impl_->canvas->update();
}

void MapWindow::SetMarkerAreas(const std::vector<MapRectangle>& areas) {
    if (impl_->canvas->areas == areas) return;
    impl_->canvas->areas = areas;
    impl_->canvas->update();
}

void MapWindow::SetDescriber(std::function<std::string(int, int)> describe) {
    // Used from the next pointer move on; the label is not refreshed here.
    impl_->canvas->describe = std::move(describe);
}

void MapWindow::SetNotice(const std::string& text) { impl_->notice->setText(QString::fromStdString(text)); }

std::optional<MapWindowEvent> MapWindow::TakeEvent() {
    if (impl_->events.empty()) return std::nullopt;
    // Copied out first, since pop_front destroys the element that front() refers to.
    const MapWindowEvent event = impl_->events.front();
    impl_->events.pop_front();
    return event;
}

// The corners are not sorted here as they are for a mouse drag, so the caller passes the smaller
// ones first.
void MapWindow::Inject(const MapWindowEvent& event) { impl_->events.push_back(event); }

// Renders the canvas through paintEvent, overlays included. The size comes from the grabbed image,
// which can exceed the canvas size on a scaled screen, and rows are copied singly because a QImage
// row may be padded.
Rgba8Image MapWindow::Grab() const {
    const QImage grabbed = impl_->canvas->grab().toImage().convertToFormat(QImage::Format_RGBA8888);
    Rgba8Image picture(grabbed.width(), grabbed.height());
    for (int y = 0; y < grabbed.height(); ++y)
        std::copy_n(grabbed.constScanLine(y), static_cast<std::size_t>(grabbed.width()) * 4, picture.at(0, y));
    return picture;
}

}  // namespace voxmire::platform
