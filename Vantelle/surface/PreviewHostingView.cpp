/*
 * Covers the whole view with one tracking area and turns its pointer events into key-window
 * requests, an arrow cursor and calls of the two optional callbacks.
 */
#include "Vantelle/surface/PreviewHostingView.h"

#include "platform/ui/Cursor.h"
#include "platform/ui/Window.h"

namespace vantelle {

PreviewHostingView::PreviewHostingView(QWidget* rootView, QWidget* parent) : platform::HostingView(rootView, parent) {
    updateTrackingAreas();
}

void PreviewHostingView::updateTrackingAreas() {
    // Removed first, so repeated updates don't pile up areas that would report each event several
    // times.
    removeTrackingArea();
    using O = platform::TrackingArea;
    addTrackingArea({QRectF(rect()), O::mouseEnteredAndExited | O::mouseMoved | O::activeAlways | O::inVisibleRect});
}

void PreviewHostingView::resetCursorRects() {
    platform::HostingView::resetCursorRects();
    addCursorRect(QRectF(rect()), platform::CursorKind::arrow);
}

void PreviewHostingView::mouseEntered(QPointF) {
    if (platform::Window* w = platform::windowOf(this)) w->makeKey();
    platform::Cursor::setArrow();
}

void PreviewHostingView::mouseMoved(QPointF) {
    platform::Window* w = platform::windowOf(this);
    // Another window may have become key since the pointer entered; the check avoids a request on
    // every move.
    if (w && !w->isKeyWindow()) w->makeKey();
    platform::Cursor::setArrow();
    if (onPointerMoved) onPointerMoved();
}

void PreviewHostingView::mouseExited() {
    platform::Cursor::setArrow();
    if (onPointerExited) onPointerExited();
}

}  // namespace vantelle
