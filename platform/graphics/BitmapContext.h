#pragma once
// A drawing surface over a zero-filled bitmap: 8 bits per component, 4 bytes per pixel, device
// RGB, premultiplied alpha last, bytes R, G, B, A in memory. User space has its origin at the
// bottom-left with y growing upwards, one unit per pixel; images are drawn upright.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace platform {

enum class InterpolationQuality { none, low, medium, high };

class BitmapContext {
public:
    // Absent when a side is not positive, bytesPerRow < 4 × width, or the bitmap would exceed
    // 1 GiB. bytesPerRow 0 means 4 × width.
    static std::unique_ptr<BitmapContext> create(int width, int height, std::size_t bytesPerRow = 0);
    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    int width() const;
    int height() const;
    std::size_t bytesPerRow() const;

    // none/low sample the nearest pixel; medium filters; high also averages when shrinking.
    void setInterpolationQuality(InterpolationQuality quality);
    InterpolationQuality interpolationQuality() const;

    // Draws the image scaled into rect (user space), source-over.
    void draw(const Image& image, const Rect& rect);
    void fill(const Rect& rect, const Color& color);
    void clear(const Rect& rect);

    void saveGState();
    void restoreGState();
    // Intersects the clip with rect (user space).
    void clip(const Rect& rect);

    // The bitmap's rows, top row first; drawing must not run while they are written.
    std::uint8_t* data();
    const std::uint8_t* data() const;

    // A copy of the current pixels (RGBA); absent only if the copy cannot be made.
    std::optional<Image> makeImage() const;

private:
    struct Impl;
    explicit BitmapContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
