#pragma once
// The world map's window: a picture of the world seen from above that the
// user pans (right or middle button held) and zooms (wheel), with the camera
// and the marker areas drawn over it. A left click, a left-button drag and a
// right click on a marker area become events the frame loop takes, in whole
// blocks; scripts inject the same events. A progress bar shows while the
// picture is built; a line under the map names the chunk under the pointer.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image.h"
#include "platform/main_window.h"

namespace voxmire::platform {

struct MapWindowEvent {
    enum class Kind { Click, Drag, RemoveAt };
    Kind kind = Kind::Click;
    // Blocks: the clicked block (x0, z0), or the first and last block of a dragged rectangle.
    int x0 = 0, z0 = 0, x1 = 0, z1 = 0;
};

// A rectangle of blocks: its corner block and its size.
struct MapRectangle {
    double x = 0, z = 0, sizeX = 0, sizeZ = 0;
    bool operator==(const MapRectangle&) const = default;
};

// The camera in blocks, and its view direction across the map.
struct MapCamera {
    double x = 0, z = 0;
    double directionX = 1, directionZ = 0;
    bool operator==(const MapCamera&) const = default;
};

class MapWindow {
public:
    MapWindow(MainWindow& owner, const std::string& title);
    ~MapWindow();
    MapWindow(const MapWindow&) = delete;
    MapWindow& operator=(const MapWindow&) = delete;

    void Show();
    bool isVisible() const;

    // 0-100 while the picture is built; the bar hides once a picture is set.
    void SetProgress(int percent);
    // The map, its pixel (0, 0) showing block (originX, originZ); the view fits
    // it whole, unless a picture of the same place and size was shown before.
    void SetPicture(const Rgba8Image& picture, int originX, int originZ);
    void SetCamera(const MapCamera& camera);
    void SetMarkerAreas(const std::vector<MapRectangle>& areas);
    // The text under the map for the block under the pointer, and a text of its own (a message) when set.
    void SetDescriber(std::function<std::string(int blockX, int blockZ)> describe);
    void SetNotice(const std::string& text);

    std::optional<MapWindowEvent> TakeEvent();
    // A scripted action: queued as a person's click, drag or right click would be.
    void Inject(const MapWindowEvent& event);
    // The map's drawing area as it shows now.
    Rgba8Image Grab() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace voxmire::platform
