/*
 * Builds shape paths, pens and gradients for QPainter and composes effects in offscreen layers.
 * The draw functions follow one pattern: create a Layer at the painter's pixel scale, let the
 * caller draw into it in the painter's own coordinates, change the pixels by mask or blur where
 * needed, then draw the result back. A Layer has at most one open painter, and its operations
 * close it before they change or hand out the image. Fills, strokes and images go straight to the
 * target painter.
 */
#include "platform/ui/Drawing.h"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QPaintDevice>

#include "platform/graphics/Blur.h"
#include "platform/ui/QtSupport.h"

namespace platform {

// ---- Shapes -----------------------------------------------------------------------------------

namespace {

// Control points of one continuous corner, in multiples of the radius: a point (a, b) lies a
// radii back along the incoming side and b radii along the outgoing side from the corner.
constexpr double kReach = 1.52866483;
struct CornerPoint {
    double a, b;
};
// Three cubic segments make one corner, each starting where the one before ended and the first
// starting at (kReach, 0). The table is symmetric: reading it backwards with a and b swapped gives
// the same numbers, so the corner looks alike from both sides. A change to one entry needs the
// same change to its mirror.
constexpr CornerPoint kCurves[3][3] = {
    {{1.08849323, 0}, {0.86840689, 0}, {0.63149399, 0.07491100}},
    {{0.37282392, 0.16906013}, {0.16906013, 0.37282392}, {0.07491100, 0.63149399}},
    {{0, 0.86840689}, {0, 1.08849323}, {0, kReach}},
};

}  // namespace

// The radius picks one of four outlines. In a 100 by 40 rectangle half the short side is 20:
// radius 0 gives a plain rectangle, 10 reaches 15.3 along each side and gets the long corners, 14
// would reach 21.4 and falls back to circular arcs, and 20 or more gives a capsule.
QPainterPath continuousRoundedRectPath(const QRectF& rect, double radius) {
    QPainterPath path;
    const QRectF r = rect.normalized();
    const double half = std::min(r.width(), r.height()) / 2;
    radius = std::max(0.0, radius);
    if (radius <= 0) {
        path.addRect(r);
        return path;
    }
    if (radius >= half) return capsulePath(r);
    if (radius * kReach > half) {
        // No room for the long corners: circular arcs look the same at this size.
        path.addRoundedRect(r, radius, radius);
        return path;
    }
    struct Corner {
        QPointF c, u, v;  // corner, direction of the incoming side, direction of the outgoing side
    };
    const Corner corners[4] = {
        {r.topRight(), {1, 0}, {0, 1}},
        {r.bottomRight(), {0, 1}, {-1, 0}},
        {r.bottomLeft(), {-1, 0}, {0, -1}},
        {r.topLeft(), {0, -1}, {1, 0}},
    };
    auto at = [&](const Corner& k, CornerPoint p) { return k.c - k.u * (p.a * radius) + k.v * (p.b * radius); };
    path.moveTo(at(corners[0], {kReach, 0}));
    for (const Corner& k : corners) {
        // For the first corner this line has no length; for the others it draws the straight side
        // from the previous corner. closeSubpath() adds the last side.
        path.lineTo(at(k, {kReach, 0}));
        for (const auto& curve : kCurves) path.cubicTo(at(k, curve[0]), at(k, curve[1]), at(k, curve[2]));
    }
    path.closeSubpath();
    return path;
}

QPainterPath capsulePath(const QRectF& rect) {
    QPainterPath path;
    const QRectF r = rect.normalized();
    // Half the short side makes the short ends full half circles; a square becomes a circle.
    const double radius = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// The radius shrinks with the rectangle so that the curves stay concentric: radius 10 inset by 2
// becomes 8. A size that would turn negative stops at 0, as when a width of 3 is inset by 2, so
// the rectangle never flips over.
RoundedShape RoundedShape::insetBy(double d) const {
    RoundedShape s = *this;
    s.rect = rect.adjusted(d, d, -d, -d);
    if (s.rect.width() < 0) s.rect.setWidth(0);
    if (s.rect.height() < 0) s.rect.setHeight(0);
    s.radius = std::max(0.0, radius - d);
    return s;
}

// Ellipses and capsules ignore both radius and style; only rounded rectangles use them.
QPainterPath RoundedShape::path() const {
    QPainterPath p;
    switch (kind) {
    case Kind::ellipse: p.addEllipse(rect); return p;
    case Kind::capsule: return capsulePath(rect);
    case Kind::roundedRect:
        if (style == CornerStyle::continuous) return continuousRoundedRectPath(rect, radius);
        if (radius <= 0) {
            p.addRect(rect);
            return p;
        }
        {
            // Arcs larger than half the short side would overlap, so the radius stops there.
            const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
            p.addRoundedRect(rect, r, r);
        }
        return p;
    }
    return p;
}

// ---- Fills and strokes ----------------------------------------------------------------------

QPen makePen(const Color& color, const StrokeStyle& style) {
    QPen pen(toQColor(color));
    pen.setWidthF(style.lineWidth);
    // A non-cosmetic pen scales with the painter's transform, as the shapes do.
    pen.setCosmetic(false);
    switch (style.cap) {
    case LineCap::butt: pen.setCapStyle(Qt::FlatCap); break;
    case LineCap::round: pen.setCapStyle(Qt::RoundCap); break;
    case LineCap::square: pen.setCapStyle(Qt::SquareCap); break;
    }
    switch (style.join) {
    case LineJoin::miter: pen.setJoinStyle(Qt::MiterJoin); break;
    case LineJoin::round: pen.setJoinStyle(Qt::RoundJoin); break;
    case LineJoin::bevel: pen.setJoinStyle(Qt::BevelJoin); break;
    }
    // Qt counts miter limits in half line widths; the platform counts the miter length over
    // the line width.
    pen.setMiterLimit(style.miterLimit / 2);
    if (!style.dash.empty() && style.lineWidth > 0) {
        // Qt counts dash lengths in line widths and wants pairs; an odd list repeats, as on the
        // platform.
        QList<qreal> pattern;
        // With a line width of 2, a dash list of just 6 becomes 3 and is then doubled to 3, 3: six
        // units on, six off. Negative lengths count as 0.
        for (double d : style.dash) pattern.push_back(std::max(d, 0.0) / style.lineWidth);
        if (pattern.size() % 2 == 1) pattern.append(pattern);
        pen.setDashPattern(pattern);
        pen.setDashOffset(style.dashPhase / style.lineWidth);
    }
    return pen;
}

void fill(QPainter& painter, const QPainterPath& path, const Color& color, double opacity) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Multiplied rather than replaced, so an opacity already set on the painter still counts: 0.5
    // within 0.5 paints at 0.25.
    painter.setOpacity(painter.opacity() * opacity);
    painter.fillPath(path, toQColor(color));
    painter.restore();
}

void fill(QPainter& painter, const RoundedShape& shape, const Color& color, double opacity) {
    fill(painter, shape.path(), color, opacity);
}

void stroke(QPainter& painter, const QPainterPath& path, const Color& color, const StrokeStyle& style) {
    // Qt draws a pen of width 0 as a one-pixel line, so an empty stroke has to stop here.
    if (style.lineWidth <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.strokePath(path, makePen(color, style));
    painter.restore();
}

void strokeBorder(QPainter& painter, const RoundedShape& shape, const Color& color, const StrokeStyle& style) {
    if (style.lineWidth <= 0) return;
    // A stroke is centred on its path. Insetting by half the width puts its outer edge on the
    // shape's edge: a width of 2 covers the outermost 2 units inside.
    stroke(painter, shape.insetBy(style.lineWidth / 2).path(), color, style);
}

void strokeBorder(QPainter& painter, const RoundedShape& shape, const Color& color, double lineWidth) {
    StrokeStyle style;
    style.lineWidth = lineWidth;
    strokeBorder(painter, shape, color, style);
}

// ---- Gradients ------------------------------------------------------------------------------

QLinearGradient LinearGradient::qtGradient(const QRectF& rect) const {
    // Start and end are fractions of the rectangle. In one at (10, 20) of size 100 by 40, the unit
    // point (0.5, 1) lands at (60, 60).
    auto point = [&](QPointF unit) { return QPointF(rect.left() + unit.x() * rect.width(), rect.top() + unit.y() * rect.height()); };
    QLinearGradient g(point(startPoint), point(endPoint));
    g.setSpread(QGradient::PadSpread);
    // Colour and alpha are interpolated separately, without premultiplying.
    g.setInterpolationMode(QGradient::ComponentInterpolation);
    QGradientStops qstops;
    for (const auto& s : stops) qstops.push_back({std::clamp(s.location, 0.0, 1.0), toQColor(s.color)});
    // Qt wants stops in ascending order. Clamping can put several at the same location, and the
    // stable sort keeps those in the order given.
    std::stable_sort(qstops.begin(), qstops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    g.setStops(qstops);
    return g;
}

// The gradient is laid out over unitRect, not over the path's bounds, so several paths can share
// one continuous gradient.
void fill(QPainter& painter, const QPainterPath& path, const LinearGradient& gradient, const QRectF& unitRect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, QBrush(gradient.qtGradient(unitRect)));
    painter.restore();
}

void fill(QPainter& painter, const QRectF& rect, const LinearGradient& gradient) {
    painter.save();
    painter.fillRect(rect, QBrush(gradient.qtGradient(rect)));
    painter.restore();
}

// ---- Layers ---------------------------------------------------------------------------------

double painterScale(const QPainter& painter) {
    double dpr = 1;
    if (const QPaintDevice* device = painter.device()) dpr = device->devicePixelRatioF();
    const QTransform t = painter.worldTransform();
    // The lengths of the transformed unit axes give the scale without being misled by rotation. A
    // transform that doubles sizes on a display with ratio 2 gives 4 pixels per unit.
    const double sx = std::hypot(t.m11(), t.m12());
    const double sy = std::hypot(t.m21(), t.m22());
    // The larger axis decides, so neither loses detail. A transform collapsed to zero counts as 1.
    const double s = std::max(sx, sy);
    return dpr * (s > 0 ? s : 1);
}

namespace {
// Grows the rectangle outwards to whole pixels. At scale 2 a span from 10.3 to 20.2 becomes 10 to
// 20.5, so nothing at the edges is cut off and the image has a whole number of pixels.
QRectF alignedToPixels(const QRectF& r, double scale) {
    const double x1 = std::floor(r.left() * scale) / scale, y1 = std::floor(r.top() * scale) / scale;
    const double x2 = std::ceil(r.right() * scale) / scale, y2 = std::ceil(r.bottom() * scale) / scale;
    return QRectF(x1, y1, x2 - x1, y2 - y1);
}
}  // namespace

Layer::Layer(const QRectF& bounds, double scale) : scale_(scale > 0 ? scale : 1) {
    bounds_ = alignedToPixels(bounds.normalized(), scale_);
    image_ = makeLayerImage(bounds_.size(), scale_);
}

// A painter points at its image object, so it ends before the image moves.
Layer::Layer(Layer&& other) noexcept : bounds_(other.bounds_), scale_(other.scale_) {
    other.end();
    image_ = std::move(other.image_);
}

Layer& Layer::operator=(Layer&& other) noexcept {
    if (this != &other) {
        end();
        other.end();
        bounds_ = other.bounds_;
        scale_ = other.scale_;
        image_ = std::move(other.image_);
    }
    return *this;
}
Layer::~Layer() { end(); }

// Opens the painter on first use and shifts it so that callers draw in the target's coordinates,
// not the image's. The reference is valid only until something calls end(), which includes
// image(), mask(), blur() and drawInto(); a later call gives a fresh painter with default state.
QPainter& Layer::painter() {
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(&image_);
        painter_->setRenderHint(QPainter::Antialiasing, true);
        painter_->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter_->setRenderHint(QPainter::TextAntialiasing, true);
        painter_->translate(-bounds_.topLeft());
    }
    return *painter_;
}

// QImage takes one painter at a time, so this comes before another painter is opened on the image
// or the image is replaced. Calling it twice does no harm.
void Layer::end() {
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
}

const QImage& Layer::image() {
    end();
    return image_;
}

void Layer::mask(const std::function<void(QPainter&)>& drawMask) {
    end();
    Layer m(bounds_, scale_);
    drawMask(m.painter());
    m.end();
    QPainter p(&image_);
    // DestinationIn multiplies the content's alpha by the mask's and ignores the mask's colours.
    // Content of alpha 0.8 under a mask of 0.5 ends at 0.4, and where the mask draws nothing the
    // content is erased.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // This painter has no shift, so the origin is the image's corner; both layers are built from
    // the same bounds and scale.
    p.drawImage(QPointF(0, 0), m.image_);
}

void Layer::maskWithGradient(const LinearGradient& gradient, const QRectF& rect) {
    mask([&](QPainter& p) { p.fillRect(rect, QBrush(gradient.qtGradient(rect))); });
}

void Layer::maskWithPath(const QPainterPath& path, bool antialiased) {
    mask([&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing, antialiased);
        p.fillPath(path, Qt::white);
    });
}

void Layer::blur(double radius) {
    end();
    if (radius <= 0 || image_.isNull()) return;
    QImage out(image_.size(), QImage::Format_ARGB32_Premultiplied);
    // The new image starts with a ratio of 1 and would be drawn too large on a scaled display.
    out.setDevicePixelRatio(scale_);
    // Every channel is blurred the same way, so the byte order does not matter.
    gaussianBlur(image_.constBits(), std::size_t(image_.bytesPerLine()), out.bits(), std::size_t(out.bytesPerLine()),
                 image_.width(), image_.height(), radius * scale_);
    image_ = std::move(out);
}

void Layer::multiplyOpacity(double opacity) {
    end();
    QPainter p(&image_);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // Only the alpha of the black matters in this mode.
    p.fillRect(QRectF(QPointF(0, 0), bounds_.size()), QColor::fromRgbF(0, 0, 0, float(std::clamp(opacity, 0.0, 1.0))));
}

// Keeps the shape and drops the colours: SourceIn paints the shadow colour through the copied
// alpha, then the copy is blurred. A colour of alpha 0.3 over coverage 0.5 leaves 0.15. This
// layer's own image stays as it is, so it can still be drawn on top.
Layer Layer::shadow(const Color& color, double radius) const {
    Layer s(bounds_, scale_);
    s.end();
    s.image_ = image_.copy();
    s.image_.setDevicePixelRatio(scale_);
    {
        QPainter p(&s.image_);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), bounds_.size()), toQColor(color));
    }
    s.blur(radius);
    return s;
}

void Layer::drawInto(QPainter& target, double opacity, QPointF offset, QPainter::CompositionMode mode) {
    end();
    target.save();
    target.setOpacity(target.opacity() * opacity);
    target.setCompositionMode(mode);
    target.setRenderHint(QPainter::SmoothPixmapTransform, true);
    target.drawImage(bounds_.topLeft() + offset, image_);
    target.restore();
}

QRectF Layer::padded(const QRectF& bounds, double radius) {
    // Leaves room for the blur to fade out beyond the bounds. Radius 2.5 gives 7.5, rounded up to
    // 8, plus 1: 9 units on each side.
    const double pad = std::ceil(3 * std::max(radius, 0.0)) + 1;
    return bounds.adjusted(-pad, -pad, pad, pad);
}

// Opacity is applied once to the flattened content, so overlapping shapes in a group at 0.5 don't
// show through one another.
void drawGroup(QPainter& painter, const QRectF& bounds, double opacity, const DrawFn& content) {
    Layer layer(bounds, painterScale(painter));
    content(layer.painter());
    layer.drawInto(painter, opacity);
}

void drawClipped(QPainter& painter, const QPainterPath& clip, bool antialiased, const DrawFn& content) {
    // A painter's clip path has hard edges and needs no layer. Smooth edges are made below by
    // masking a layer with the filled path instead.
    if (!antialiased) {
        painter.save();
        painter.setClipPath(clip, Qt::IntersectClip);
        content(painter);
        painter.restore();
        return;
    }
    Layer layer(clip.boundingRect(), painterScale(painter));
    content(layer.painter());
    layer.maskWithPath(clip, true);
    layer.drawInto(painter);
}

void drawBlurred(QPainter& painter, const QRectF& bounds, double radius, const DrawFn& content, bool opaque) {
    // Opaque content gets no padding, so its blur can't spread beyond the bounds, give or take the
    // rounding to pixels.
    Layer layer(opaque ? bounds : Layer::padded(bounds, radius), painterScale(painter));
    if (opaque) {
        QPainter& p = layer.painter();
        p.save();
        p.setClipRect(bounds);
        content(p);
        p.restore();
    } else {
        content(layer.painter());
    }
    layer.blur(radius);
    layer.drawInto(painter);
}

void drawWithShadow(QPainter& painter, const QRectF& bounds, const Color& color, double radius, QPointF offset,
                    const DrawFn& content) {
    Layer layer(Layer::padded(bounds, radius), painterScale(painter));
    content(layer.painter());
    Layer shadow = layer.shadow(color, radius);
    // The shadow goes first so that the content covers it. The offset moves the finished shadow
    // image, which is why the padding doesn't have to include it.
    shadow.drawInto(painter, 1, offset);
    layer.drawInto(painter);
}

void drawMasked(QPainter& painter, const QRectF& bounds, const DrawFn& content, const DrawFn& mask) {
    Layer layer(bounds, painterScale(painter));
    content(layer.painter());
    // The mask callback draws in the same coordinates as the content.
    layer.mask(mask);
    layer.drawInto(painter);
}

// ---- Images ---------------------------------------------------------------------------------

QRectF imageRect(QSizeF imageSize, const QRectF& frame, ContentMode mode) {
    if (mode == ContentMode::stretch || imageSize.width() <= 0 || imageSize.height() <= 0) return frame;
    const double sx = frame.width() / imageSize.width();
    const double sy = frame.height() / imageSize.height();
    // An image of 200 by 100 in a frame of 100 by 100 has ratios 0.5 and 1. Fitting takes 0.5 and
    // gives 100 by 50; filling takes 1 and gives 200 by 100, which overhangs by 50 on the left and
    // right.
    const double s = mode == ContentMode::fill ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF size(imageSize.width() * s, imageSize.height() * s);
    return QRectF(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2, size.width(), size.height());
}

void drawImage(QPainter& painter, const QImage& image, const QRectF& frame, ContentMode mode, bool highQuality) {
    if (image.isNull()) return;
    const QSizeF size = image.deviceIndependentSize();
    const QRectF target = imageRect(size, frame, mode);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, highQuality);
    // Only fill can overhang the frame, so only fill needs the clip.
    if (mode == ContentMode::fill) painter.setClipRect(frame, Qt::IntersectClip);
    // The source rectangle is in pixels, while the target was worked out from the logical size:
    // 200 pixels at ratio 2 count as 100 units.
    painter.drawImage(target, image, QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.restore();
}

void drawImage(QPainter& painter, const Image& image, const QRectF& frame, ContentMode mode, bool highQuality) {
    if (image.isEmpty()) return;
    drawImage(painter, layerFromImage(image), frame, mode, highQuality);
}

}  // namespace platform
