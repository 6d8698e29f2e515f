/*
 * Builds bitmaps over a shared, immutable byte buffer and reads, crops or reorders them without
 * altering it. The factories check the layout first and all end in fromPixels, the one place that
 * installs storage. Cropping and rescaling copy the small Image value and change only its view
 * fields, so no pixels are copied, while a change of byte order goes through a packed copy into a
 * new buffer.
 */
#include "platform/graphics/Image.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace platform {
namespace {

void checkLayout(int width, int height, std::size_t bytesPerRow, double scale) {
    if (width < 0 || height < 0) throw std::invalid_argument("Image: negative dimension");
    // Written as !(scale > 0) so that NaN, which fails the comparison, is rejected too.
    if (!(scale > 0) || !std::isfinite(scale)) throw std::invalid_argument("Image: scale must be positive");
    // Dividing here and in the next check avoids a product that could wrap around.
    if (bytesPerRow / 4 < std::size_t(width)) throw std::invalid_argument("Image: bytesPerRow < 4 × width");
    if (height > 0 && bytesPerRow > std::numeric_limits<std::size_t>::max() / std::size_t(height))
        throw std::invalid_argument("Image: size overflows");
}

}  // namespace

Image Image::fromPixels(int width, int height, PixelFormat format, std::vector<std::uint8_t> bytes,
                        std::size_t bytesPerRow, double scale) {
    checkLayout(width, height, bytesPerRow, scale);
    // The last row must carry its padding as well: 2 pixels by 3 rows at 12 bytes per row needs 36
    // bytes, though the last pixel ends at 32.
    if (bytes.size() < bytesPerRow * std::size_t(height))
        throw std::invalid_argument("Image: buffer shorter than bytesPerRow × height");
    Image image;
    image.width_ = width;
    image.height_ = height;
    image.bytesPerRow_ = bytesPerRow;
    image.format_ = format;
    image.scale_ = scale;
    // An image with a zero side keeps its dimensions but gets no storage, so data() stays null.
    if (width > 0 && height > 0) {
        auto storage = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
        image.data_ = storage->data();
        image.storage_ = std::move(storage);
    }
    return image;
}

Image Image::copyOf(const std::uint8_t* data, int width, int height, std::size_t bytesPerRow,
                    PixelFormat format, double scale) {
    checkLayout(width, height, bytesPerRow, scale);
    const std::size_t packed = std::size_t(width) * 4;
    std::vector<std::uint8_t> bytes(packed * std::size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(bytes.data() + std::size_t(y) * packed, data + std::size_t(y) * bytesPerRow, packed);
    return fromPixels(width, height, format, std::move(bytes), packed, scale);
}

Image Image::filled(int width, int height, Pixel pixel, PixelFormat format, double scale) {
    // The clamp keeps a negative width from becoming a huge std::size_t before checkLayout can
    // reject it.
    checkLayout(width, height, std::size_t(std::max(width, 0)) * 4, scale);
    const std::uint8_t quad[4] = {format == PixelFormat::rgba8Premultiplied ? pixel.r : pixel.b, pixel.g,
                                  format == PixelFormat::rgba8Premultiplied ? pixel.b : pixel.r, pixel.a};
    std::vector<std::uint8_t> bytes(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 4) std::memcpy(bytes.data() + i, quad, 4);
    return fromPixels(width, height, format, std::move(bytes), std::size_t(width) * 4, scale);
}

Pixel Image::pixel(int x, int y) const {
    assert(x >= 0 && x < width_ && y >= 0 && y < height_);
    const std::uint8_t* p = row(y) + std::size_t(x) * 4;
    if (format_ == PixelFormat::rgba8Premultiplied) return {p[0], p[1], p[2], p[3]};
    return {p[2], p[1], p[0], p[3]};
}

std::optional<Image> Image::cropping(const Rect& rect) const {
    const Rect bounds{0, 0, double(width_), double(height_)};
    // Rounding outwards comes before clipping: x from 1.5 to 3.5 becomes 1 to 4, and a
    // 3-pixel-wide image cuts that to 1 to 3.
    const Rect area = rect.integral().intersection(bounds);
    // A rect that only touches the border yields a zero-width or zero-height area that is not
    // null, hence isEmpty.
    if (area.isEmpty()) return std::nullopt;
    Image image = *this;
    const int x = int(area.minX()), y = int(area.minY());
    image.width_ = int(area.width());
    image.height_ = int(area.height());
    // bytesPerRow_ stays that of the source, so row() still steps correctly; the shared storage_
    // keeps the whole source buffer alive for even a tiny crop.
    image.data_ = data_ + std::size_t(y) * bytesPerRow_ + std::size_t(x) * 4;
    return image;
}

Image Image::withScale(double scale) const {
    if (!(scale > 0) || !std::isfinite(scale)) throw std::invalid_argument("Image: scale must be positive");
    Image image = *this;
    image.scale_ = scale;
    return image;
}

Image Image::converted(PixelFormat format) const {
    if (format == format_) return *this;
    std::vector<std::uint8_t> bytes = packedBytes();
    for (std::size_t i = 0; i < bytes.size(); i += 4) std::swap(bytes[i], bytes[i + 2]);
    return fromPixels(width_, height_, format, std::move(bytes), std::size_t(width_) * 4, scale_);
}

std::vector<std::uint8_t> Image::packedBytes() const {
    const std::size_t packed = std::size_t(width_) * 4;
    std::vector<std::uint8_t> bytes(packed * std::size_t(height_));
    for (int y = 0; y < height_; ++y) std::memcpy(bytes.data() + std::size_t(y) * packed, row(y), packed);
    return bytes;
}

}  // namespace platform
