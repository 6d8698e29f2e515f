#pragma once
// Gaussian blur of 8-bit, 4-channel premultiplied pixels (RGBA or BGRA alike: every channel is
// blurred the same way). The image is extended by repeating its edge pixels, blurred, and cropped
// back, so the size is unchanged and edges do not darken. sigma is in pixels (the blur radius).
// Accurate to within 2/255 of an exact Gaussian at every sigma; multi-threaded.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace platform {

// Blurs width × height pixels from src into dst (which may not overlap src). sigma ≤ 0 copies.
void gaussianBlur(const std::uint8_t* src, std::size_t srcBytesPerRow, std::uint8_t* dst,
                  std::size_t dstBytesPerRow, int width, int height, double sigma);

// The number of threads a blur runs on (the caller's included).
int gaussianBlurThreadCount();

// The blurred image, same size, format and scale.
Image gaussianBlur(const Image& image, double sigma);

// The part of the blurred image inside region (pixel coordinates, top-left origin; made integral
// and clipped to the image): the whole image is blurred first, so the region's edges see their
// real neighbours. Only the pixels the region needs are computed. Absent when nothing overlaps.
std::optional<Image> gaussianBlur(const Image& image, double sigma, const Rect& region);
std::optional<Image> gaussianBlur(const std::uint8_t* src, std::size_t srcBytesPerRow, int width, int height,
                                  PixelFormat format, double sigma, const Rect& region);

}  // namespace platform
