#pragma once
// Conversions between Image and QImage for the Qt-based parts of the platform layer (drawing,
// rendering). Declared with an incomplete QImage so this header pulls in no Qt header.
#include "platform/graphics/Image.h"

class QImage;

namespace platform {

// A QImage sharing nothing with the image (deep copy), in the matching premultiplied format.
QImage toQImage(const Image& image);
// A read-only QImage over the image's own pixels, which it keeps alive: no copy, for drawing.
QImage toSharedQImage(const Image& image);
// Any QImage to an Image in the given byte order; null QImages give a 0 × 0 image.
Image fromQImage(const QImage& image, PixelFormat format = PixelFormat::rgba8Premultiplied, double scale = 1.0);

}  // namespace platform
