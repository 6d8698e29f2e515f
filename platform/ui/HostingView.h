#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// The hosting view of a declarative root (NSHostingView) and the view facilities that go with
// it: a tracking area (NSTrackingArea) that reports the pointer entering, moving over and leaving
// the view, first-mouse and first-responder answers, the view's cursor rectangle, and views that
// hit-testing passes through.
//
// The root view fills the hosting view. Pointer moves that the views below leave unhandled reach
// the hosting view, so its tracking sees every move over the content; a view that takes a move
// (a drag) keeps it. A tracking area without
// activeAlways reports only while this application is active; with it, also while another
// application is (the machine's pointer moves are delivered either way).
#include <cstdint>
#include <optional>
#include <string>

#include <QWidget>

#include "platform/system/OwnWindows.h"

namespace platform {

class Window;

struct TrackingArea {
    enum Option : std::uint32_t {
        mouseEnteredAndExited = 1u << 0,
        mouseMoved = 1u << 1,
        cursorUpdate = 1u << 2,
        activeWhenFirstResponder = 1u << 4,
        activeInKeyWindow = 1u << 5,
        activeInActiveApp = 1u << 6,
        activeAlways = 1u << 7,
        inVisibleRect = 1u << 9,
    };
    QRectF rect;
    std::uint32_t options = 0;
    bool has(Option o) const { return (options & o) != 0; }
};

// The platform window a widget is shown in, if any.
Window* windowOf(const QWidget* view);
// Whether this application is the machine's active one.
bool applicationIsActive();

// hitTest → nil: the view never takes pointer events; they go to what lies under it.
void setHitTestTransparent(QWidget* view, bool transparent = true);
bool isHitTestTransparent(const QWidget* view);

// A tooltip (the `help` modifier, NSView.toolTip); the text of the topmost view at a point of
// root that has one, for tests and for the pointer's resting place.
void setToolTip(QWidget* view, const std::string& text);
std::string toolTip(const QWidget* view);
std::string toolTipAt(const QWidget* root, QPointF point);

class HostingView : public QWidget {
public:
    // Takes the root view as its child, filling the hosting view.
    explicit HostingView(QWidget* rootView, QWidget* parent = nullptr);
    QWidget* rootView() const { return root_; }

    // ---- NSView answers.
    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool acceptsFirstMouse() const { return true; }

    // ---- Tracking: the area updateTrackingAreas() installed, if any.
    const std::optional<TrackingArea>& trackingArea() const { return trackingArea_; }
    void addTrackingArea(TrackingArea area);
    void removeTrackingArea();
    // Called when the view's size or place changes; the default does nothing.
    virtual void updateTrackingAreas() {}
    // Whether the pointer is inside the tracking area now.
    bool pointerInside() const { return inside_; }

    // ---- Cursor rectangles: re-established for the whole bounds.
    virtual void resetCursorRects();
    void addCursorRect(const QRectF& rect, CursorKind kind);

protected:
    // Tracking-area callbacks (screen-free: the event's point is in the view's coordinates).
    virtual void mouseEntered(QPointF) {}
    virtual void mouseMoved(QPointF) {}
    virtual void mouseExited() {}

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool reports(TrackingArea::Option kind) const;
    // Every view of the tree takes pointer moves and passes on the ones it leaves, so the hosting
    // view sees them (Qt drops moves at a view that does not track them).
    void passMovesThrough(QObject* object);
    QWidget* root_;
    std::optional<TrackingArea> trackingArea_;
    bool inside_ = false;
};

}  // namespace platform
