#include "platform/image_io.h"

#include <QImage>
#include <QString>

#include <cstring>

namespace voxmire::platform {

bool SavePng(const Rgba8Image& image, const std::filesystem::path& file) {
    if (image.width <= 0 || image.height <= 0) return false;
    QImage q(image.pixels.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
    return q.save(QString::fromStdString(file.string()), "PNG");
}

bool SaveImageFile(const Rgba8Image& image, const std::filesystem::path& file) {
    if (image.width <= 0 || image.height <= 0) return false;
    const QImage q(image.pixels.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
    return q.save(QString::fromStdString(file.string()));
}

std::optional<Rgba8Image> LoadImageFile(const std::filesystem::path& file) {
    QImage q;
    if (!q.load(QString::fromStdString(file.string()))) return std::nullopt;
    q = q.convertToFormat(QImage::Format_RGBA8888);
    Rgba8Image out(q.width(), q.height());
    for (int y = 0; y < q.height(); ++y)
        std::memcpy(out.at(0, y), q.constScanLine(y), static_cast<std::size_t>(q.width()) * 4);
    return out;
}

}  // namespace voxmire::platform
