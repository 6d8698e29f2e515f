#include "Vantelle/surface/PreviewBackdropView.h"

#include <QPainter>
#include <cmath>

#include "Vantelle/surface/PreviewBackgroundStyle.h"
#include "platform/graphics/QtImage.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Window.h"

namespace vantelle {

namespace {
platform::Window* windowOf(const QWidget* view) {
    for (platform::Window* w : platform::Window::windows())
        if (w->qtWidget() == view->window()) return w;
    return nullptr;
}
}  // namespace

PreviewBackdropView::PreviewBackdropView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void PreviewBackdropView::setTransparency(double transparency) {
    transparency_ = transparency;
    if (transparency == 0) setCapturedImage(std::nullopt, std::nullopt);
    updateScreenPosition();
    update();
    if (onTransparencyChanged) onTransparencyChanged();
}

void PreviewBackdropView::setCapturedImage(std::optional<platform::Image> image, std::optional<platform::Rect> screenFrame) {
    if (!(transparency_ > 0)) image.reset();
    image_ = std::move(image);
    capturedScreenFrame_ = screenFrame.value_or(screenRect());
    if (onCapturedImageChanged) onCapturedImageChanged(image_, capturedScreenFrame_);
    updateScreenPosition();
}

void PreviewBackdropView::updateScreenPosition() { update(); }

platform::Rect PreviewBackdropView::screenRect() const {
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    if (platform::Window* w = windowOf(this)) {
        const QPoint offset = mapTo(window(), QPoint(0, 0));
        return w->convertToScreen(bounds.translated(offset));
    }
    return {0, 0, bounds.width(), bounds.height()};
}

void PreviewBackdropView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds = rect();
    const double t = PreviewBackgroundStyle::clampedTransparency(transparency_);
    const platform::Rect on = screenRect();
    const bool showsCapture = t > 0 && image_ && capturedScreenFrame_.contains(on);
    if (showsCapture) {
        const QImage picture = platform::toQImage(*image_);
        const QRectF target(capturedScreenFrame_.minX() - on.minX(), on.maxY() - capturedScreenFrame_.maxY(),
                            capturedScreenFrame_.width(), capturedScreenFrame_.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, picture);
    } else if (t > 0) {
        // The system blur material, as a frosted flat surface: what lies behind stays unread.
        QColor frost = platform::systemQColor(platform::SystemColor::windowBackground);
        frost.setAlphaF(0.82);
        p.fillRect(bounds, frost);
    }
    QColor tint = platform::systemQColor(platform::SystemColor::windowBackground);
    tint.setAlphaF(std::clamp(PreviewBackgroundStyle::tintOpacity(t), 0.0, 1.0));
    p.fillRect(bounds, tint);
    p.fillRect(bounds, QColor(0, 0, 0, int(std::lround(255 * std::clamp(PreviewBackgroundStyle::smokeAlpha(t), 0.0, 1.0)))));
}

}  // namespace vantelle
