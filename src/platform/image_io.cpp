/*
 * Turns an Rgba8Image into an encoded picture file and back, with Qt doing the encoding and
 * decoding. Both save functions end in SaveEncoded, which encodes in memory first, so a format Qt
 * cannot write fails before the target file is touched. Loading converts whatever Qt decoded to R,
 * G, B, A bytes, so callers meet a single pixel layout.
 */
#include "platform/image_io.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstring>
#include <string>

#include "platform/atomic_file.h"

namespace voxmire::platform {

namespace {

// Encoded in memory, then written as a new file renamed over the old one.
bool SaveEncoded(const Rgba8Image& image, const std::filesystem::path& file, const std::string& format) {
    if (image.width <= 0 || image.height <= 0 || format.empty()) return false;
    // The QImage only borrows the pixels and does not copy them; the stride of width * 4 says that
    // rows are packed without padding.
    const QImage q(image.pixels.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !q.save(&buffer, format.c_str())) return false;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    return static_cast<bool>(WriteFileAtomically(file, std::span(data, static_cast<std::size_t>(bytes.size()))));
}

}  // namespace

bool SavePng(const Rgba8Image& image, const std::filesystem::path& file) { return SaveEncoded(image, file, "PNG"); }

bool SaveImageFile(const Rgba8Image& image, const std::filesystem::path& file) {
    const std::u8string extension = file.extension().u8string();
    std::string format(extension.begin(), extension.end());
    // extension() keeps the dot: ".jpg" becomes "jpg", while a name without an extension stays
    // empty, which SaveEncoded refuses.
    if (!format.empty()) format.erase(0, 1);
    return SaveEncoded(image, file, format);
}

std::optional<Rgba8Image> LoadImageFile(const std::filesystem::path& file) {
    QImage q;
    const std::u8string name = file.u8string();
    if (!q.load(QString::fromUtf8(reinterpret_cast<const char*>(name.data()), static_cast<qsizetype>(name.size()))))
        return std::nullopt;
    q = q.convertToFormat(QImage::Format_RGBA8888);
    Rgba8Image out(q.width(), q.height());
    for (int y = 0; y < q.height(); ++y)
        std::memcpy(out.at(0, y), q.constScanLine(y), static_cast<std::size_t>(q.width()) * 4);
    return out;
}

}  // namespace voxmire::platform
