#pragma once
// The 2D drawing layer: boxes, rounded boxes, outlines, text and pictures
// drawn in place on an Rgba8Image, which then becomes a texture or the status
// overlay. Text needs the window system's application object to exist.

#include "platform/image.h"

#include <cstdint>
#include <memory>
#include <string>

namespace voxmire::platform {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct FontSpec {
    std::string face;  // empty: the default font; a missing face gets the nearest installed one
    int pointSize = 10;
};

enum class DrawMode {
    Replace,  // the drawn pixels take the colour, alpha included
    Blend,    // the colour is blended over what is there by its alpha
};

class Painter {
public:
    // Drawing starts at once and ends when the painter goes; `target` must outlive it.
    explicit Painter(Rgba8Image& target);
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // false when drawing could not start (an empty picture).
    bool active() const;

    void FillBox(int x, int y, int width, int height, Rgba colour, DrawMode mode = DrawMode::Replace);
    void FillRoundedBox(int x, int y, int width, int height, int radius, Rgba colour, DrawMode mode = DrawMode::Blend);
    // A one-pixel rounded outline just inside the box, in the colour as it is (alpha included).
    void OutlineRoundedBox(int x, int y, int width, int height, int radius, Rgba colour);
    // A one-pixel outline just inside the box.
    void OutlineBox(int x, int y, int width, int height, Rgba colour);
    // Text with its top-left corner at (x, y) and no background; "\r\n" and
    // "\n" start new lines.
    void DrawText(int x, int y, const std::string& utf8Text, const FontSpec& font, Rgba colour);
    void DrawPicture(int x, int y, const Rgba8Image& picture);
    void Plot(int x, int y, Rgba colour);

    // The height of one line of text in the font, and the width of a text, in pixels.
    static int LineHeight(const FontSpec& font);
    static int TextWidth(const std::string& utf8Text, const FontSpec& font);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace voxmire::platform
