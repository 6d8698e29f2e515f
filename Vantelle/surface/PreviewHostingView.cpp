#include "Vantelle/surface/PreviewHostingView.h"

#include <QEvent>

#include "platform/ui/Cursor.h"
#include "platform/ui/Window.h"

namespace vantelle {

PreviewHostingView::PreviewHostingView(QWidget* rootView, QWidget* parent) : QWidget(parent), root_(rootView) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    root_->setParent(this);
    root_->setMouseTracking(true);
    root_->installEventFilter(this);
}

void PreviewHostingView::resizeEvent(QResizeEvent*) { root_->setGeometry(rect()); }

void PreviewHostingView::pointerEntered() {
    // The panel takes the keys under the pointer, and the pointer keeps the arrow.
    for (platform::Window* w : platform::Window::windows())
        if (w->qtWidget() == window()) {
            if (!w->isKeyWindow()) w->makeKey();
            platform::Cursor::invalidateCursorRects(*w);
        }
    platform::Cursor::setArrow();
}

bool PreviewHostingView::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter: pointerEntered(); break;
    case QEvent::MouseMove:
        if (onPointerMoved) onPointerMoved();
        break;
    case QEvent::Leave:
        if (onPointerExited) onPointerExited();
        break;
    default: break;
    }
    return false;
}

}  // namespace vantelle
