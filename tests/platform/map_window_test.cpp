// The map window with the window system's own mouse events (offscreen): a
// click, a drag and a right click become events in blocks, a right drag pans,
// the wheel zooms about the pointer, the pointer line follows the pointer, and
// the drawing shows the picture, a marker area and the camera.

#include "platform/map_window.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/main_window.h"

namespace voxmire::platform {
namespace {

// Drives a real map window by sending Qt events to its canvas widget and reading back the queued
// map events or the drawn pixels. Members are destroyed in reverse order, so the map goes before
// its owner window, and the owner before the input state it was built with.
class MapWindowTest : public ::testing::Test {
protected:
    InputState input;
    MainWindow owner{input};
    std::unique_ptr<MapWindow> map;
    QWidget* canvas = nullptr;

    void SetUp() override {
        owner.Open("Voxmire", 500, 500);
        map = std::make_unique<MapWindow>(owner, "Map");
        map->Show();
        // 64 x 64 blocks from block (100, 200): the 640 x 640 canvas shows ten pixels a block.
        Rgba8Image picture(64, 64);
        // The left half is red and the right half blue, so blocks 100 to 131 along x are red and
        // 132 to 163 blue. A test can tell from a pixel's colour which half it shows.
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                std::uint8_t* p = picture.at(x, y);
                p[0] = x < 32 ? 200 : 20;
                p[1] = 20;
                p[2] = x < 32 ? 20 : 200;
                p[3] = 255;
            }
        map->SetPicture(picture, 100, 200);
        // The canvas is found by its object name because the window hands out no pointer to it.
        // The fixture does not own it.
        for (QWidget* w : QApplication::allWidgets())
            if (w->objectName() == "MapCanvas") canvas = w;
        ASSERT_NE(canvas, nullptr);
    }

    // Follows Qt's rules for mouse events: a move names no changed button but lists the held one,
    // and a release no longer lists the released button as held. sendEvent delivers before it
    // returns, so results can be checked at once.
    void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), canvas->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    }
    // The move through the midpoint makes the drag arrive in steps, as from a real mouse.
    void Drag(Qt::MouseButton button, QPoint from, QPoint to) {
        Mouse(QEvent::MouseButtonPress, button, from);
        Mouse(QEvent::MouseMove, button, (from + to) / 2);
        Mouse(QEvent::MouseMove, button, to);
        Mouse(QEvent::MouseButtonRelease, button, to);
    }
    // Sends two moves without any distance between press and release, so a move event alone must
    // not turn a click into a drag.
    void Click(Qt::MouseButton button, QPoint at) { Drag(button, at, at); }
};

// Compares corners by position, so a drag with its corners in another order does not match.
bool Same(const MapWindowEvent& a, const MapWindowEvent& b) {
    return a.kind == b.kind && a.x0 == b.x0 && a.z0 == b.z0 && a.x1 == b.x1 && a.z1 == b.z1;
}

TEST_F(MapWindowTest, ClicksDragsAndRightClicksBecomeEventsInBlocks) {
    using Kind = MapWindowEvent::Kind;
    // At ten pixels a block, pixel (55, 25) lies in column 5 and row 2, which is block (105, 202).
    Click(Qt::LeftButton, {55, 25});
    // Drawn from lower right to upper left, yet expected with the smaller corner first: (15, 15)
    // gives block (101, 201) and (95, 45) gives (109, 204).
    Drag(Qt::LeftButton, {95, 45}, {15, 15});
    Click(Qt::RightButton, {5, 5});
    const MapWindowEvent expected[] = {
        {Kind::Click, 105, 202, 105, 202},
        {Kind::Drag, 101, 201, 109, 204},
        {Kind::RemoveAt, 100, 200, 100, 200},
    };
    for (const MapWindowEvent& e : expected) {
        const auto got = map->TakeEvent();
        ASSERT_TRUE(got);
        EXPECT_TRUE(Same(*got, e)) << static_cast<int>(e.kind) << ": " << got->x0 << "," << got->z0 << " " << got->x1
                                   << "," << got->z1;
    }
    // The queue is empty after three events, so no gesture produced a second one.
    EXPECT_FALSE(map->TakeEvent());

    // A right drag pans without an event; a click then lands two blocks further on.
    Drag(Qt::RightButton, {300, 300}, {280, 300});
    EXPECT_FALSE(map->TakeEvent());
    Click(Qt::LeftButton, {55, 25});
    const auto panned = map->TakeEvent();
    ASSERT_TRUE(panned);
    // Dragging 20 pixels to the left moves the view two blocks along x, so pixel 55 now shows
    // block 107 instead of 105. z is unchanged.
    EXPECT_EQ(panned->x0, 107);
    EXPECT_EQ(panned->z0, 202);
}

TEST_F(MapWindowTest, TheWheelZoomsAboutThePointer) {
    // A wheel notch is 120 units, so this is three notches up at pixel (325, 325), the middle of
    // block (132, 232).
    QWheelEvent wheel(QPointF(325, 325), canvas->mapToGlobal(QPointF(325, 325)), QPoint(), QPoint(0, 3 * 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    Click(Qt::LeftButton, {325, 325});
    Click(Qt::LeftButton, {345, 325});
    // Events come out in the order they went in, and the two declarations run left to right, so
    // centre gets the first click.
    const auto centre = map->TakeEvent(), right = map->TakeEvent();
    ASSERT_TRUE(centre && right);
    EXPECT_EQ(centre->x0, 132) << "the block under the pointer stays under it";
    EXPECT_EQ(centre->z0, 232);
    // A block is now about 19.5 pixels wide, so 20 pixels to the right goes from 132.5 to about
    // 133.5.
    EXPECT_EQ(right->x0, 133) << "20 pixels are one block at 1.25^3 the zoom";
}

TEST_F(MapWindowTest, ThePointerLineNamesTheBlockUnderThePointer) {
    map->SetDescriber([](int x, int z) { return "at " + std::to_string(x) + "," + std::to_string(z); });
    // Pixel (123, 456) is column 12 and row 45, hence block (112, 245). No button is held, so
    // hovering alone must update the line.
    Mouse(QEvent::MouseMove, Qt::NoButton, {123, 456});
    bool found = false;
    // Searches all labels below the canvas's parent, so the test does not depend on where the line
    // is placed.
    for (QLabel* label : canvas->parentWidget()->findChildren<QLabel*>()) found |= label->text() == "at 112,245";
    EXPECT_TRUE(found);
}

TEST_F(MapWindowTest, TheDrawingShowsThePictureTheAreasAndTheCamera) {
    // Covers blocks 132 to 147 along x and 200 to 215 along z, all over the blue half of the
    // picture.
    map->SetMarkerAreas({{132, 200, 16, 16}});
    map->SetCamera({110, 250, 1, 0});
    const Rgba8Image drawn = map->Grab();
    ASSERT_EQ(drawn.width, 640);
    const auto at = [&drawn](int x, int y) {
        const std::uint8_t* p = drawn.at(x, y);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(100, 100), (std::array<int, 3>{200, 20, 20})) << "the picture's left half";
    EXPECT_EQ(at(500, 600), (std::array<int, 3>{20, 20, 200})) << "its right half";
    const auto area = at(400, 80);  // block 140, 208: inside the area
    // The picture has green 20 and blue 200 here; more green and less blue show a tint laid over
    // it.
    EXPECT_GT(area[1], 20 + 40) << "the area is drawn green over the picture";
    EXPECT_LT(area[2], 200);
    const auto camera = at(105, 505);  // the centre of block 110, 250
    // The picture below is already red at 200, so only a value above that proves the camera was
    // drawn.
    EXPECT_GT(camera[0], 200);
    EXPECT_LT(camera[2], 100) << "the camera is drawn red";
    // This is 15 pixels, or one and a half blocks, from the camera's centre, outside its own
    // block.
    const auto ahead = at(120, 505);
    EXPECT_GT(ahead[0], 200) << "its view direction, along +x";
}

}  // namespace
}  // namespace voxmire::platform
