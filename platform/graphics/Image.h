#pragma once
// An immutable bitmap shared by reference: copies share the pixels, and nothing writes to them
// after creation. 8 bits per component, 4 bytes per pixel, premultiplied alpha, in RGBA or BGRA
// byte order. Rows may be padded (bytesPerRow ≥ 4 × width).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {

enum class PixelFormat : std::uint8_t {
    rgba8Premultiplied,  // bytes R, G, B, A in memory
    bgra8Premultiplied,  // bytes B, G, R, A in memory
};

// One pixel's premultiplied components, whatever the byte order of its image.
struct Pixel {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend constexpr bool operator==(const Pixel&, const Pixel&) = default;
};

class Image {
public:
    // A 0 × 0 image.
    Image() = default;

    // Takes the bytes; throws std::invalid_argument when they do not hold width × height pixels at
    // bytesPerRow, or when a dimension is negative or the scale not positive.
    static Image fromPixels(int width, int height, PixelFormat format, std::vector<std::uint8_t> bytes,
                            std::size_t bytesPerRow, double scale = 1.0);
    // Copies the rows out of a caller's buffer (same checks, minus the buffer length).
    static Image copyOf(const std::uint8_t* data, int width, int height, std::size_t bytesPerRow,
                        PixelFormat format, double scale = 1.0);
    // Every pixel the same; handy for solid fills and tests.
    static Image filled(int width, int height, Pixel pixel,
                        PixelFormat format = PixelFormat::rgba8Premultiplied, double scale = 1.0);

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    PixelFormat pixelFormat() const { return format_; }
    // Pixels per point.
    double scale() const { return scale_; }
    Size pixelSize() const { return {double(width_), double(height_)}; }
    Size pointSize() const { return {width_ / scale_, height_ / scale_}; }
    // bytesPerRow × height: what a cache budget counts.
    std::size_t byteCount() const { return bytesPerRow_ * std::size_t(height_); }
    bool isEmpty() const { return width_ == 0 || height_ == 0; }

    // The first byte of row 0 (rows run top to bottom); null for an empty image.
    const std::uint8_t* data() const { return data_; }
    const std::uint8_t* row(int y) const { return data_ + std::size_t(y) * bytesPerRow_; }
    // Unchecked beyond an assertion; x in [0, width), y in [0, height).
    Pixel pixel(int x, int y) const;

    // The part inside rect (pixel coordinates, top-left origin), made integral and clipped to
    // the image; absent when nothing is left. Shares the pixels.
    std::optional<Image> cropping(const Rect& rect) const;
    // Same pixels, another pixels-per-point.
    Image withScale(double scale) const;
    // Same pixels in the other byte order (shares when already in that order).
    Image converted(PixelFormat format) const;
    // Tightly packed copy of the pixels (bytesPerRow = 4 × width), in this image's byte order.
    std::vector<std::uint8_t> packedBytes() const;

    bool sharesPixelsWith(const Image& other) const { return storage_ && storage_ == other.storage_; }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> storage_;
    const std::uint8_t* data_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::size_t bytesPerRow_ = 0;
    PixelFormat format_ = PixelFormat::rgba8Premultiplied;
    double scale_ = 1.0;
};

// An image with a size in points (the application-level image). A zero size means the point
// size equals the pixel size.
struct SizedImage {
    Image image;
    Size size;

    Size pointSize() const { return size == Size::zero() ? image.pixelSize() : size; }
};

}  // namespace platform
