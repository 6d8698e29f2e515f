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

// A strong blur kept at a fraction of the resolution, for a picture that is drawn scaled up
// smoothly (bilinear): each image pixel stands for a block of factor × factor source pixels and
// holds the blur at the block's centre, and the blur leaves out the spread that the scaling up
// adds, so the drawn picture is the Gaussian of sigma. Costs about one read of the region.
struct ReducedBlur {
    Image image;
    // The source pixels the image covers: the region (integral, clipped to the source) grown
    // outwards to whole blocks and one block more a side, so that smooth scaling finds a real
    // neighbour at the region's edges; it may overhang the source, whose edges repeat.
    Rect region;
    int factor = 1;
};

// Blocks of about sigma / reducedBlurDivisor pixels; below 2 the factor is 1 and the image is
// the full-resolution region blur above, region for region.
constexpr double reducedBlurDivisor = 2.5;
int reducedBlurFactor(double sigma);
std::optional<ReducedBlur> gaussianBlurReduced(const std::uint8_t* src, std::size_t srcBytesPerRow, int width, int height,
                                               PixelFormat format, double sigma, const Rect& region);

}  // namespace platform
