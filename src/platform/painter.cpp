/*
 * Draws onto an Rgba8Image in place, through a QPainter on a QImage that shares its pixels. The
 * constructor starts the painter and the destructor ends it; when it could not start, the drawing
 * methods return without doing anything. The QPainter keeps its settings between calls, so each
 * drawing method sets the composition mode it needs, and the rounded shapes switch antialiasing
 * off again when done. The static text measurements need no Painter, but build their font as
 * DrawText does, so their results match what is drawn.
 */
#include "platform/painter.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace voxmire::platform {

namespace {

QColor ToQColor(Rgba c) { return QColor(c.r, c.g, c.b, c.a); }

QFont ToQFont(const FontSpec& font) {
    // No face: the drawing layer's default font.
    QFont qfont;
    if (!font.face.empty()) {
        qfont = QFont(QString::fromStdString(font.face));
        // Steers Qt to a serif font when the named face is not installed.
        qfont.setStyleHint(QFont::Serif);
    }
    // Qt accepts only point sizes above zero.
    qfont.setPointSize(font.pointSize > 0 ? font.pointSize : 1);
    return qfont;
}

}  // namespace

struct Painter::Impl {
    // Wraps the picture's own pixels, so drawing lands in it without copies.
    QImage image;
    // Declared after the image so that it is destroyed first: a QPainter must not outlive what it
    // paints on.
    QPainter painter;
};

Painter::Painter(Rgba8Image& target) : impl_(std::make_unique<Impl>()) {
    // Leaves the painter inactive, which active() reports and the drawing methods check.
    if (target.width <= 0 || target.height <= 0) return;
    impl_->image = QImage(target.pixels.data(), target.width, target.height, target.width * 4, QImage::Format_RGBA8888);
    impl_->painter.begin(&impl_->image);
}

Painter::~Painter() {
    if (impl_->painter.isActive()) impl_->painter.end();
}

bool Painter::active() const { return impl_->painter.isActive(); }

void Painter::FillBox(int x, int y, int width, int height, Rgba colour, DrawMode mode) {
    if (!active()) return;
    impl_->painter.setCompositionMode(mode == DrawMode::Replace ? QPainter::CompositionMode_Source
                                                                : QPainter::CompositionMode_SourceOver);
    impl_->painter.fillRect(x, y, width, height, ToQColor(colour));
}

void Painter::FillRoundedBox(int x, int y, int width, int height, int radius, Rgba colour, DrawMode mode) {
    if (!active()) return;
    impl_->painter.setCompositionMode(mode == DrawMode::Replace ? QPainter::CompositionMode_Source
                                                                : QPainter::CompositionMode_SourceOver);
    impl_->painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, width, height), radius, radius);
    impl_->painter.fillPath(path, ToQColor(colour));
    impl_->painter.setRenderHint(QPainter::Antialiasing, false);
}

void Painter::OutlineRoundedBox(int x, int y, int width, int height, int radius, Rgba colour) {
    if (!active() || width <= 0 || height <= 0) return;
    impl_->painter.setCompositionMode(QPainter::CompositionMode_Source);
    impl_->painter.setRenderHint(QPainter::Antialiasing, true);
    impl_->painter.setPen(QPen(ToQColor(colour), 1));
    impl_->painter.setBrush(Qt::NoBrush);
    // A one-pixel pen is centred on its path, so the path runs through pixel centres: x 10 and
    // width 5 give 10.5 to 14.5, which covers pixels 10 to 14.
    impl_->painter.drawRoundedRect(QRectF(x + 0.5, y + 0.5, width - 1, height - 1), radius, radius);
    impl_->painter.setRenderHint(QPainter::Antialiasing, false);
}

void Painter::OutlineBox(int x, int y, int width, int height, Rgba colour) {
    if (!active() || width <= 0 || height <= 0) return;
    // The four strips overlap at the corners. Replacing keeps a half-transparent colour even
    // there, where blending would lay it on twice.
    impl_->painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QColor c = ToQColor(colour);
    impl_->painter.fillRect(x, y, width, 1, c);
    impl_->painter.fillRect(x, y + height - 1, width, 1, c);
    impl_->painter.fillRect(x, y, 1, height, c);
    impl_->painter.fillRect(x + width - 1, y, 1, height, c);
}

void Painter::DrawText(int x, int y, const std::string& utf8Text, const FontSpec& font, Rgba colour) {
    if (!active()) return;
    impl_->painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    impl_->painter.setFont(ToQFont(font));
    impl_->painter.setPen(ToQColor(colour));
    QString text = QString::fromUtf8(utf8Text.data(), static_cast<int>(utf8Text.size()));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QFontMetrics metrics(impl_->painter.font());
    // Qt places text by its baseline, so the ascent is added to each line's top. Empty lines
    // survive the split and still move the next line down by a full height.
    int lineTop = y;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        impl_->painter.drawText(x, lineTop + metrics.ascent(), line);
        lineTop += metrics.height();
    }
}

void Painter::DrawPicture(int x, int y, const Rgba8Image& picture) {
    if (!active() || picture.width <= 0 || picture.height <= 0) return;
    impl_->painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Refers to the picture's pixels without copying, which is enough because it is used only
    // within this call.
    const QImage source(picture.pixels.data(), picture.width, picture.height, picture.width * 4,
                        QImage::Format_RGBA8888);
    impl_->painter.drawImage(x, y, source);
}

void Painter::Plot(int x, int y, Rgba colour) {
    // Points outside the picture are dropped, so callers may plot shapes that cross its edge.
    if (!active() || x < 0 || y < 0 || x >= impl_->image.width() || y >= impl_->image.height()) return;
    impl_->painter.setCompositionMode(QPainter::CompositionMode_Source);
    impl_->painter.fillRect(x, y, 1, 1, ToQColor(colour));
}

int Painter::LineHeight(const FontSpec& font) { return QFontMetrics(ToQFont(font)).height(); }

// Measures the text as a single line; unlike DrawText it does not split at line breaks, so pass
// lines one at a time.
int Painter::TextWidth(const std::string& utf8Text, const FontSpec& font) {
    return QFontMetrics(ToQFont(font)).horizontalAdvance(QString::fromStdString(utf8Text));
}

}  // namespace voxmire::platform
