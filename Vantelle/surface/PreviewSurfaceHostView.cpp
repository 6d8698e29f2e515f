#include "Vantelle/surface/PreviewSurfaceHostView.h"

#include <QPainterPath>
#include <QRegion>

#include "platform/ui/Drawing.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/Window.h"

namespace vantelle {

PreviewSurfaceHostView::PreviewSurfaceHostView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void PreviewSurfaceHostView::layoutSubviews() {
    for (QObject* child : children())
        if (auto* view = qobject_cast<QWidget*>(child)) view->setGeometry(rect());
}

void PreviewSurfaceHostView::resizeEvent(QResizeEvent*) {
    // Clipped to the rounded bounds (widget masks are whole pixels; the surfaces inside draw their
    // own smooth corners).
    const QPainterPath corners = platform::continuousRoundedRectPath(QRectF(rect()), cornerRadius);
    setMask(QRegion(corners.toFillPolygon().toPolygon()));
    layoutSubviews();
    // The panel's shadow follows the rounded, possibly transparent content.
    if (platform::Window* w = platform::windowOf(this)) w->invalidateShadow();
}

}  // namespace vantelle
