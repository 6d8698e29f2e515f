/*
 * Converts colours and images between the platform's types and Qt's, and makes the offscreen
 * images that layers draw into. An image's scale travels as the device pixel ratio in both
 * directions.
 */
#include "platform/ui/QtSupport.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/QtImage.h"

namespace platform {

QColor toQColor(const Color& color) {
    const auto c = color.components();
    // A colour without components becomes fully transparent.
    if (!c) return QColor(0, 0, 0, 0);
    auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(float(clamp(c->red)), float(clamp(c->green)), float(clamp(c->blue)), float(clamp(c->alpha)));
}

Color fromQColor(const QColor& color) {
    // The QColor may be held in another model, such as HSV, so it is converted before its channels
    // are read.
    const QColor rgb = color.toRgb();
    return Color::sRGB(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

QImage makeLayerImage(QSizeF pointSize, double scale) {
    // The small subtraction stops rounding noise from adding a pixel: 20.0000000001 stays 20,
    // while 20.6 becomes 21.
    const int w = std::max(0, int(std::ceil(pointSize.width() * scale - 1e-9)));
    const int h = std::max(0, int(std::ceil(pointSize.height() * scale - 1e-9)));
    // An empty size still gets one pixel, because a null QImage cannot be painted on.
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

Image imageFromLayer(const QImage& image) {
    return fromQImage(image, PixelFormat::rgba8Premultiplied, image.devicePixelRatio());
}

QImage layerFromImage(const Image& image) {
    QImage q = toQImage(image);
    if (!q.isNull()) q.setDevicePixelRatio(image.scale());
    return q;
}

}  // namespace platform
