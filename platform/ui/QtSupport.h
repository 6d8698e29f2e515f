#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// Conversions between the platform's value types and Qt's, for views drawn with QPainter.
// Rectangles convert as they are: no flip (views draw in top-left coordinates).
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Fonts.h"

namespace platform {

QColor toQColor(const Color& color);
Color fromQColor(const QColor& color);

inline QRectF toQRectF(const Rect& r) { return {r.minX(), r.minY(), r.width(), r.height()}; }
inline Rect fromQRectF(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }
inline QPointF toQPointF(Point p) { return {p.x, p.y}; }
inline Point fromQPointF(QPointF p) { return {p.x(), p.y()}; }
inline QSizeF toQSizeF(Size s) { return {s.width, s.height}; }
inline Size fromQSizeF(QSizeF s) { return {s.width(), s.height()}; }

// The Qt font for a platform font (Inter or the monospace family, pixel size = points).
QFont toQFont(const Font& font);
int toQtWeight(FontWeight weight);

// A premultiplied ARGB image of size × scale pixels with that device pixel ratio, cleared to
// transparent: the surface every offscreen layer draws into.
QImage makeLayerImage(QSizeF pointSize, double scale);

// The QImage's pixels as an Image (RGBA) that keeps the image's scale.
Image imageFromLayer(const QImage& image);
// An Image as a QImage whose device pixel ratio is the image's scale.
QImage layerFromImage(const Image& image);

}  // namespace platform
