/*
 * Paints a translucent rounded panel in three passes: a tinted base, a white sheen and a light
 * rim. The setters store a value and schedule a repaint, and mouse events pass through to what
 * lies beneath.
 */
#include "platform/ui/GlassView.h"

#include <QLinearGradient>
#include <QPainter>

#include "platform/ui/Appearance.h"
#include "platform/ui/Drawing.h"

namespace platform {

GlassView::GlassView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlassView::setStyle(Style style) {
    if (style == style_) return;
    style_ = style;
    update();
}

void GlassView::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

void GlassView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    const QPainterPath shape = continuousRoundedRectPath(bounds, cornerRadius_);
    const bool clear = style_ == Style::clear;
    QColor base = systemQColor(SystemColor::windowBackground);
    base.setAlphaF(clear ? 0.18 : 0.55);
    p.fillPath(shape, base);
    QLinearGradient sheen(bounds.topLeft(), bounds.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, clear ? 70 : 50));
    // Past the last stop the gradient stays transparent, so the lower half shows only the base.
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    p.fillPath(shape, sheen);
    p.setPen(QPen(QColor(255, 255, 255, clear ? 110 : 80), 1));
    // A pen is centred on its path, so the half-point inset keeps the rim inside the widget; the
    // radius shrinks equally, 20 to 19.5, to stay parallel.
    p.drawPath(continuousRoundedRectPath(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius_ - 0.5));
}

}  // namespace platform
