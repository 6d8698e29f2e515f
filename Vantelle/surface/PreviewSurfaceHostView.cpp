#include "Vantelle/surface/PreviewSurfaceHostView.h"

#include <QPainterPath>
#include <QRegion>

#include "platform/ui/Drawing.h"

namespace vantelle {

PreviewSurfaceHostView::PreviewSurfaceHostView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void PreviewSurfaceHostView::layoutSubviews() {
    for (QObject* child : children())
        if (auto* view = qobject_cast<QWidget*>(child)) view->setGeometry(rect());
}

void PreviewSurfaceHostView::resizeEvent(QResizeEvent*) {
    const QPainterPath corners = platform::continuousRoundedRectPath(QRectF(rect()), cornerRadius);
    setMask(QRegion(corners.toFillPolygon().toPolygon()));
    layoutSubviews();
}

}  // namespace vantelle
