#pragma once
// Hosts the panel's content view: tracks the pointer over the panel (also while another
// application is active), keeps the arrow cursor, makes the panel the key window under the
// pointer and reports pointer moves and exits. It never becomes the first responder (type search
// takes the keys) but takes the first click of an inactive panel.
#include <functional>
#include <optional>

#include "platform/ui/HostingView.h"

namespace vantelle {

class PreviewHostingView : public platform::HostingView {
public:
    // Takes the root view as its child, filling it.
    explicit PreviewHostingView(QWidget* rootView, QWidget* parent = nullptr);

    const std::optional<platform::TrackingArea>& pointerTrackingArea() const { return trackingArea(); }
    std::function<void()> onPointerMoved;
    std::function<void()> onPointerExited;

    bool acceptsFirstResponder() const override { return false; }
    bool acceptsFirstMouse() const override { return true; }
    void updateTrackingAreas() override;
    void resetCursorRects() override;

protected:
    void mouseEntered(QPointF) override;
    void mouseMoved(QPointF) override;
    void mouseExited() override;
};

}  // namespace vantelle
