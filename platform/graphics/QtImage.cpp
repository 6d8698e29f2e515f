#include "platform/graphics/QtImage.h"

#include <QImage>
#include <QtGlobal>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "BGRA images map to ARGB32 on little-endian machines only");

namespace platform {

static QImage::Format qtFormat(PixelFormat format) {
    // On little-endian machines ARGB32 is stored as bytes B, G, R, A.
    return format == PixelFormat::rgba8Premultiplied ? QImage::Format_RGBA8888_Premultiplied
                                                     : QImage::Format_ARGB32_Premultiplied;
}

QImage toQImage(const Image& image) {
    if (image.isEmpty()) return QImage();
    const QImage view(image.data(), image.width(), image.height(), qsizetype(image.bytesPerRow()),
                      qtFormat(image.pixelFormat()));
    return view.copy();
}

QImage toSharedQImage(const Image& image) {
    if (image.isEmpty()) return QImage();
    // The pixels never change after creation, so a QImage may read them for as long as it holds a
    // reference to them.
    auto* keeper = new Image(image);
    return QImage(keeper->data(), keeper->width(), keeper->height(), qsizetype(keeper->bytesPerRow()),
                  qtFormat(keeper->pixelFormat()), [](void* held) { delete static_cast<Image*>(held); }, keeper);
}

Image fromQImage(const QImage& image, PixelFormat format, double scale) {
    if (image.isNull()) return Image::fromPixels(0, 0, format, {}, 0, scale);
    const QImage converted = image.convertToFormat(qtFormat(format));
    return Image::copyOf(converted.constBits(), converted.width(), converted.height(),
                         std::size_t(converted.bytesPerLine()), format, scale);
}

}  // namespace platform
