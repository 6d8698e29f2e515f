#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// Drawing helpers over QPainter for the views: rounded rectangles with continuous corners,
// capsules and circles; fills with opacity; centred, inside and dashed strokes; linear gradients;
// offscreen layers for compositing groups, alpha masks, anti-aliased clips, Gaussian blur and
// drop shadows; images drawn to fill, fit or stretch.
//
// Coordinates are the painter's (top-left origin, points). Offscreen layers are rendered at the
// painter's device scale, so a view drawn at scale 2 blurs and masks at full resolution.
#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

namespace platform {

// ---- Shapes -----------------------------------------------------------------------------------

enum class CornerStyle { circular, continuous };

// A rectangle with rounded corners; a capsule (radius half the shorter side) and an ellipse are
// special cases.
struct RoundedShape {
    enum class Kind { roundedRect, capsule, ellipse };
    Kind kind = Kind::roundedRect;
    QRectF rect;
    double radius = 0;
    CornerStyle style = CornerStyle::continuous;

    static RoundedShape rectangle(const QRectF& r) { return {Kind::roundedRect, r, 0, CornerStyle::circular}; }
    static RoundedShape roundedRect(const QRectF& r, double radius, CornerStyle style = CornerStyle::continuous) {
        return {Kind::roundedRect, r, radius, style};
    }
    static RoundedShape capsule(const QRectF& r, CornerStyle style = CornerStyle::continuous) {
        return {Kind::capsule, r, 0, style};
    }
    static RoundedShape circle(const QRectF& r) { return {Kind::ellipse, r, 0, CornerStyle::circular}; }

    // The same shape shrunk by d on every side, corners following (radius − d).
    RoundedShape insetBy(double d) const;
    QPainterPath path() const;
};

// A rounded rectangle whose corners blend into the sides with continuous curvature (the
// platform's "continuous" corner curve). Corners longer than the sides allow fall back to
// circular arcs.
QPainterPath continuousRoundedRectPath(const QRectF& rect, double radius);
QPainterPath capsulePath(const QRectF& rect);

// ---- Fills and strokes ----------------------------------------------------------------------

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

struct StrokeStyle {
    double lineWidth = 1;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    double miterLimit = 10;
    std::vector<double> dash;  // on, off, … lengths in points; empty: solid
    double dashPhase = 0;
};

QPen makePen(const Color& color, const StrokeStyle& style);

void fill(QPainter& painter, const QPainterPath& path, const Color& color, double opacity = 1);
void fill(QPainter& painter, const RoundedShape& shape, const Color& color, double opacity = 1);
// Centred on the outline.
void stroke(QPainter& painter, const QPainterPath& path, const Color& color, const StrokeStyle& style);
// Inside the outline only (the shape's border drawn inward), so the stroke never leaves the shape.
void strokeBorder(QPainter& painter, const RoundedShape& shape, const Color& color, const StrokeStyle& style);
void strokeBorder(QPainter& painter, const RoundedShape& shape, const Color& color, double lineWidth);

// ---- Gradients ------------------------------------------------------------------------------

struct GradientStop {
    Color color;
    double location = 0;  // 0 … 1
};

// A linear gradient between two unit points of the rectangle it fills ((0, 0) top-leading,
// (1, 1) bottom-trailing); colours are padded beyond the ends.
struct LinearGradient {
    std::vector<GradientStop> stops;
    QPointF startPoint{0.5, 0};
    QPointF endPoint{0.5, 1};

    static LinearGradient leadingToTrailing(std::vector<GradientStop> stops) {
        return {std::move(stops), {0, 0.5}, {1, 0.5}};
    }
    static LinearGradient topToBottom(std::vector<GradientStop> stops) { return {std::move(stops), {0.5, 0}, {0.5, 1}}; }

    QLinearGradient qtGradient(const QRectF& rect) const;
};

void fill(QPainter& painter, const QPainterPath& path, const LinearGradient& gradient, const QRectF& unitRect);
void fill(QPainter& painter, const QRectF& rect, const LinearGradient& gradient);

// ---- Offscreen layers -----------------------------------------------------------------------

// The pixels per point the painter draws at (device pixel ratio × the transform's scale).
double painterScale(const QPainter& painter);

// An offscreen, transparent surface covering `bounds` in the coordinates of the painter it will
// be drawn into (bounds are widened to whole device pixels). painter() draws in those same
// coordinates. Layers are how groups composite, masks apply, and blur and shadows are made.
class Layer {
public:
    Layer(const QRectF& bounds, double scale);
    Layer(Layer&&) noexcept;
    Layer& operator=(Layer&&) noexcept;
    ~Layer();

    QPainter& painter();
    // Ends drawing; every operation below does it first.
    void end();

    const QRectF& bounds() const { return bounds_; }
    double scale() const { return scale_; }
    const QImage& image();

    // Multiplies every pixel's alpha by the mask's alpha at that place. The mask is drawn by
    // `drawMask` (same coordinates); what it leaves empty becomes transparent.
    void mask(const std::function<void(QPainter&)>& drawMask);
    // Mask of a gradient filling rect (outside rect: transparent).
    void maskWithGradient(const LinearGradient& gradient, const QRectF& rect);
    // Mask of a filled path, anti-aliased or with hard edges.
    void maskWithPath(const QPainterPath& path, bool antialiased = true);
    // Gaussian blur, sigma = radius points (scaled to pixels). Edges repeat what lies at the
    // layer's border: pad the bounds (Layer::padded) for a blur that fades out.
    void blur(double radius);
    void multiplyOpacity(double opacity);
    // The layer's alpha filled with color, blurred with radius: the shadow the content casts.
    Layer shadow(const Color& color, double radius) const;

    // Draws the layer at its bounds, translated by offset, at the given opacity.
    void drawInto(QPainter& target, double opacity = 1, QPointF offset = {},
                  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

    // bounds grown on every side by enough for a blur of radius to fade out (3 sigma).
    static QRectF padded(const QRectF& bounds, double radius);

private:
    QRectF bounds_;
    double scale_ = 1;
    QImage image_;
    std::unique_ptr<QPainter> painter_;
};

using DrawFn = std::function<void(QPainter&)>;

// Draws `content` as one compositing group at the given opacity (overlaps do not show through).
void drawGroup(QPainter& painter, const QRectF& bounds, double opacity, const DrawFn& content);
// Draws `content` clipped to path; an anti-aliased clip goes through a layer and a mask, a hard
// one through the painter's clip.
void drawClipped(QPainter& painter, const QPainterPath& clip, bool antialiased, const DrawFn& content);
// Draws `content` (which lies within bounds) blurred with radius. Not opaque: the blur spreads
// past bounds and fades out. Opaque: edges are clamped and the result stays within bounds.
void drawBlurred(QPainter& painter, const QRectF& bounds, double radius, const DrawFn& content, bool opaque = false);
// Draws `content` with a drop shadow of color, radius and offset beneath it.
void drawWithShadow(QPainter& painter, const QRectF& bounds, const Color& color, double radius, QPointF offset,
                    const DrawFn& content);
// Draws `content` masked by the alpha of `mask` (both within bounds).
void drawMasked(QPainter& painter, const QRectF& bounds, const DrawFn& content, const DrawFn& mask);

// ---- Images ---------------------------------------------------------------------------------

enum class ContentMode { fill, fit, stretch };

// Where an image of that aspect goes in frame: fill covers the frame (centred, cropped by the
// caller's clip), fit lies inside it (centred), stretch is the frame.
QRectF imageRect(QSizeF imageSize, const QRectF& frame, ContentMode mode);

// Draws the image in frame; a filled image is clipped to frame. High quality filters when scaling.
void drawImage(QPainter& painter, const QImage& image, const QRectF& frame, ContentMode mode, bool highQuality = true);
void drawImage(QPainter& painter, const Image& image, const QRectF& frame, ContentMode mode, bool highQuality = true);

}  // namespace platform
