/*
 * Draws images and solid colours into a block of bytes that the context owns, using Qt's raster
 * painter. create() checks the sizes, allocates the bytes and wraps them in a QImage, so painting
 * writes straight into the memory that data() and makeImage() read. The drawing methods share one
 * QPainter, opened on first use and kept open, which is how a clip or saved state carries over
 * from call to call. Rectangles arrive with y growing upwards and are flipped on the way to the
 * painter.
 */
#include "platform/graphics/BitmapContext.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

#include "platform/graphics/QtImage.h"

namespace platform {
namespace {
constexpr std::size_t maxContextBytes = std::size_t(1) << 30;
}

struct BitmapContext::Impl {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    InterpolationQuality quality = InterpolationQuality::medium;
    QImage surface;  // a view over bytes
    // Declared after surface and bytes because members are destroyed in reverse order: the painter
    // must go before the image it paints on, and the image before its memory.
    std::unique_ptr<QPainter> painter;

    QPainter& paint() {
        if (!painter) painter = std::make_unique<QPainter>(&surface);
        return *painter;
    }
    // User space (bottom-left origin) to the bitmap's rows (top-left origin).
    QRectF toDevice(const Rect& r) const {
        const Rect s = r.standardized();
        // The top edge in user space becomes the device y: with height 100, a rect spanning y 10
        // to 30 starts at row 70 and is 20 rows high.
        return QRectF(s.minX(), height - s.maxY(), s.width(), s.height());
    }
};

BitmapContext::BitmapContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
BitmapContext::~BitmapContext() {
    if (impl_->painter) impl_->painter->end();
}

std::unique_ptr<BitmapContext> BitmapContext::create(int width, int height, std::size_t bytesPerRow) {
    if (width <= 0 || height <= 0) return nullptr;
    if (bytesPerRow == 0) bytesPerRow = std::size_t(width) * 4;
    if (bytesPerRow / 4 < std::size_t(width)) return nullptr;
    // Dividing the limit avoids multiplying first, so the product used for the allocation below
    // cannot overflow.
    if (bytesPerRow > maxContextBytes / std::size_t(height)) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->width = width;
    impl->height = height;
    impl->bytesPerRow = bytesPerRow;
    impl->bytes.assign(bytesPerRow * std::size_t(height), 0);
    // This QImage constructor neither copies nor owns the buffer, so bytes must not be resized or
    // reassigned afterwards.
    impl->surface = QImage(impl->bytes.data(), width, height, qsizetype(bytesPerRow),
                           QImage::Format_RGBA8888_Premultiplied);
    if (impl->surface.isNull()) return nullptr;
    return std::unique_ptr<BitmapContext>(new BitmapContext(std::move(impl)));
}

int BitmapContext::width() const { return impl_->width; }
int BitmapContext::height() const { return impl_->height; }
std::size_t BitmapContext::bytesPerRow() const { return impl_->bytesPerRow; }

void BitmapContext::setInterpolationQuality(InterpolationQuality quality) { impl_->quality = quality; }
InterpolationQuality BitmapContext::interpolationQuality() const { return impl_->quality; }

void BitmapContext::draw(const Image& image, const Rect& rect) {
    if (image.isEmpty() || rect.isEmpty() || rect.isInfinite()) return;
    const QRectF target = impl_->toDevice(rect);
    QImage source = toQImage(image);
    QPainter& p = impl_->paint();
    const bool smooth = impl_->quality == InterpolationQuality::medium || impl_->quality == InterpolationQuality::high;
    if (impl_->quality == InterpolationQuality::high) {
        // Filtered sampling alone skips pixels when shrinking a lot; average them down first.
        const QSize size(std::max(1, int(std::lround(target.width()))), std::max(1, int(std::lround(target.height()))));
        // Shrinking on one side is enough: a 400 × 100 source for a 100 × 200 target is resampled
        // to 100 × 200 here, then drawn about one to one.
        if (size.width() < source.width() || size.height() < source.height())
            source = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // Set on each draw, since the shared painter keeps the hint from the previous one.
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(target, source);
}

void BitmapContext::fill(const Rect& rect, const Color& color) {
    if (rect.isEmpty()) return;
    const auto c = color.components();
    if (!c) return;
    QPainter& p = impl_->paint();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.fillRect(rect.isInfinite() ? QRectF(0, 0, impl_->width, impl_->height) : impl_->toDevice(rect),
               QColor::fromRgbF(float(c->red), float(c->green), float(c->blue), float(c->alpha)));
}

void BitmapContext::clear(const Rect& rect) {
    if (rect.isEmpty()) return;
    QPainter& p = impl_->paint();
    // Clear mode zeroes the covered pixels; painting a transparent colour source-over would leave
    // them unchanged.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(rect.isInfinite() ? QRectF(0, 0, impl_->width, impl_->height) : impl_->toDevice(rect), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void BitmapContext::saveGState() { impl_->paint().save(); }
void BitmapContext::restoreGState() { impl_->paint().restore(); }

void BitmapContext::clip(const Rect& rect) {
    QPainter& p = impl_->paint();
    // Intersecting with an unbounded area changes nothing, so the current clip stays.
    if (rect.isInfinite()) return;
    p.setClipRect(rect.isNull() ? QRectF() : impl_->toDevice(rect), Qt::IntersectClip);
}

std::uint8_t* BitmapContext::data() { return impl_->bytes.data(); }
const std::uint8_t* BitmapContext::data() const { return impl_->bytes.data(); }

std::optional<Image> BitmapContext::makeImage() const {
    return Image::copyOf(impl_->bytes.data(), impl_->width, impl_->height, impl_->bytesPerRow,
                         PixelFormat::rgba8Premultiplied);
}

}  // namespace platform
