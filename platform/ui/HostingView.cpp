/*
 * Hosts a root widget that fills it, and turns Qt's enter, move and leave events into tracking
 * calls, filtered by one tracking area and by whether the application is active. An event filter
 * on the hosted tree keeps mouse tracking on for widgets added later. Free helpers cover window
 * lookup, hit testing and tooltips.
 */
#include "platform/ui/HostingView.h"

#include <QChildEvent>
#include <QEnterEvent>
#include <QMouseEvent>

#include "platform/system/System.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Window.h"

namespace platform {

Window* windowOf(const QWidget* view) {
    if (!view) return nullptr;
    const QWidget* top = view->window();
    for (Window* w : Window::windows())
        if (w->qtWidget() == top) return w;
    return nullptr;
}

bool applicationIsActive() {
    // With no system set up the application counts as active; with one, having no frontmost
    // application counts as inactive.
    if (!hasSystem()) return true;
    auto front = system().workspace().frontmostApplication();
    return front && front->processIdentifier == system().systemInfo().processIdentifier();
}

void setHitTestTransparent(QWidget* view, bool transparent) {
    if (view) view->setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
}

bool isHitTestTransparent(const QWidget* view) { return view && view->testAttribute(Qt::WA_TransparentForMouseEvents); }

void setToolTip(QWidget* view, const std::string& text) {
    if (view) view->setToolTip(QString::fromStdString(text));
}

std::string toolTip(const QWidget* view) { return view ? view->toolTip().toStdString() : std::string(); }

std::string toolTipAt(const QWidget* root, QPointF point) {
    if (!root) return {};
    const QWidget* w = root->childAt(point.toPoint());
    // The point is over bare root or outside it, so only root's own tooltip can apply.
    if (!w) w = root;
    // The view under the point or the nearest ancestor with a tooltip, within root.
    for (; w; w = w == root ? nullptr : w->parentWidget())
        if (!w->toolTip().isEmpty()) return w->toolTip().toStdString();
    return {};
}

HostingView::HostingView(QWidget* rootView, QWidget* parent) : QWidget(parent), root_(rootView) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);  // never the first responder
    setMouseTracking(true);
    root_->setParent(this);
    root_->setFocusPolicy(Qt::NoFocus);
    // Must follow setParent: a widget without a parent is a window, and passMovesThrough returns
    // at once for windows.
    passMovesThrough(root_);
}

void HostingView::passMovesThrough(QObject* object) {
    auto* view = qobject_cast<QWidget*>(object);
    if (!view || view->isWindow()) return;
    // Qt delivers moves without a pressed button only to widgets that track the mouse; one that
    // ignores the move lets it rise to this view.
    view->setMouseTracking(true);
    // Installing the same filter again does not duplicate it, so a subtree may be visited twice.
    view->installEventFilter(this);
    for (QObject* child : view->children()) passMovesThrough(child);
}

bool HostingView::eventFilter(QObject*, QEvent* e) {
    if (e->type() == QEvent::ChildAdded) passMovesThrough(static_cast<QChildEvent*>(e)->child());
    // The event is only observed; the widget still receives it.
    return false;
}

void HostingView::addTrackingArea(TrackingArea area) { trackingArea_ = area; }

void HostingView::removeTrackingArea() {
    trackingArea_.reset();
    // If an area is added again while the pointer is here, the next move counts as a fresh entry.
    inside_ = false;
}

void HostingView::resetCursorRects() { addCursorRect(QRectF(rect()), CursorKind::arrow); }

void HostingView::addCursorRect(const QRectF&, CursorKind kind) {
    setCursor(kind == CursorKind::arrow ? Qt::ArrowCursor : Qt::ArrowCursor);
}

bool HostingView::reports(TrackingArea::Option kind) const {
    if (!trackingArea_ || !trackingArea_->has(kind)) return false;
    return trackingArea_->has(TrackingArea::activeAlways) || applicationIsActive();
}

void HostingView::resizeEvent(QResizeEvent*) {
    root_->setGeometry(rect());
    updateTrackingAreas();
    resetCursorRects();
}

bool HostingView::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::Enter: {
        const QPointF at = static_cast<QEnterEvent*>(e)->position();
        // Follows the pointer even when nothing is reported.
        inside_ = true;
        if (reports(TrackingArea::mouseEnteredAndExited)) mouseEntered(at);
        break;
    }
    case QEvent::MouseMove: {
        const auto* move = static_cast<QMouseEvent*>(e);
        // A move can come without an enter, as after removeTrackingArea, so the entry is made up
        // for first.
        if (!inside_) {
            inside_ = true;
            if (reports(TrackingArea::mouseEnteredAndExited)) mouseEntered(move->position());
        }
        if (reports(TrackingArea::mouseMoved)) mouseMoved(move->position());
        break;
    }
    case QEvent::Leave:
        if (inside_ && reports(TrackingArea::mouseEnteredAndExited)) mouseExited();
        inside_ = false;
        break;
    default: break;
    }
    // The base class must still see each event, since it dispatches to handlers such as
    // resizeEvent.
    return QWidget::event(e);
}

}  // namespace platform
