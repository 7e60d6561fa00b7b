#pragma once
// A 2D picture in memory: what the drawing layer paints, what the engine
// uploads as a texture and what a screen grab returns.

#include <cstdint>
#include <vector>

namespace voxmire::platform {

struct Rgba8Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // rows top to bottom, 4 bytes a pixel: R, G, B, A

    Rgba8Image() = default;
    Rgba8Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 4, 0) {}

    std::uint8_t* at(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const std::uint8_t* at(int x, int y) const { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

}  // namespace voxmire::platform
