/*
 * Turns pictures into PNG bytes in memory and back. Both encoders go through EncodeRgb, which
 * checks the picture and owns the libpng structures, while WriteRgb makes the calls that may jump
 * out on an error and AppendToBuffer collects the bytes. Decoding uses libpng's simplified
 * interface, which reports failure by return value, and checks the declared size before it
 * allocates the pixels.
 */
#include "platform/png_codec.h"

#include <algorithm>

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace voxmire::platform {

namespace {

void AppendToBuffer(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the result vector that EncodeRgb registered with png_set_write_fn.
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// Runs the libpng calls; on a libpng error it returns false through the jump
// buffer. Only plain values live in this frame, so the jump skips no destructor.
bool WriteRgb(png_structp png, png_infop info, const Rgba8Image& picture, png_color_16* transparent) {
    // Returns zero when first called; a later libpng error jumps back here with another value, so
    // this must precede the calls that can fail.
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Has to be set before png_write_info, which writes the chunks that precede the pixels.
    if (transparent) png_set_tRNS(png, info, nullptr, 0, transparent);
    png_write_info(png, info);
    // The rows carry a fourth byte per pixel that the file does not keep.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < picture.height; ++y) png_write_row(png, const_cast<png_bytep>(picture.at(0, y)));
    png_write_end(png, nullptr);
    return true;
}

// An RGB PNG, with `transparent` declared when given.
std::vector<std::uint8_t> EncodeRgb(const Rgba8Image& picture, png_color_16* transparent) {
    std::vector<std::uint8_t> out;
    // The row loop trusts width and height, so the buffer must match them exactly: 2 by 3 pixels
    // need 24 bytes.
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 4)
        return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return out;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return out;
    }
    png_set_write_fn(png, &out, AppendToBuffer, NoFlush);
    const bool written = WriteRgb(png, info, picture, transparent);
    png_destroy_write_struct(&png, &info);
    // Drops the bytes written before the error, so the caller gets a whole PNG or nothing.
    if (!written) out.clear();
    return out;
}

}  // namespace

std::vector<std::uint8_t> EncodePngWithTransparentColour(const Rgba8Image& picture, std::uint8_t red,
                                                         std::uint8_t green, std::uint8_t blue) {
    // The colour matches by value, so even opaque pixels that happen to have it become transparent
    // when decoded.
    png_color_16 transparent{};
    transparent.red = red;
    transparent.green = green;
    transparent.blue = blue;
    return EncodeRgb(picture, &transparent);
}

std::vector<std::uint8_t> EncodePng(const Rgba8Image& picture) { return EncodeRgb(picture, nullptr); }

std::optional<Rgba8Image> DecodePng(std::span<const std::uint8_t> bytes, int maxEdge) {
    // The length is tested first because the signature check reads eight bytes.
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::nullopt;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    // The caller can lower the limit but not raise it: 10000 becomes 4096, and zero or less
    // refuses every picture.
    const auto limit = static_cast<png_uint_32>(std::clamp(maxEdge, 0, kMaxDecodedPngEdge));
    if (image.width == 0 || image.height == 0 || image.width > limit || image.height > limit) {
        png_image_free(&image);
        return std::nullopt;
    }
    image.format = PNG_FORMAT_RGBA;
    Rgba8Image picture(static_cast<int>(image.width), static_cast<int>(image.height));
    // A row stride of 0 means tightly packed rows, which is width * 4 bytes for this format.
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

}  // namespace voxmire::platform
