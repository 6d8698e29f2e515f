#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// Between AppKit screen coordinates (origin at the bottom-left of the primary screen, y up,
// points) and the Qt global coordinates the program's windows are placed at (origin top-left,
// y down). The primary screen's top edge is the flip reference. Interactive runs show the
// simulated screen in a Qt window of their own; the driver tells where the primary screen's
// top-left corner lies in Qt coordinates (setQtOrigin), and windows land over it.
#include <optional>
#include <vector>

#include <QPointF>
#include <QRectF>

#include "platform/graphics/Geometry.h"

namespace platform {

struct ScreenInfo {
    Rect frame;         // AppKit coordinates
    Rect visibleFrame;  // without the menu bar and the Dock
    double backingScaleFactor = 1;
    friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

class ScreenMapping {
public:
    // screens: primary first; none behaves as one 1440 × 900 screen at the origin.
    explicit ScreenMapping(std::vector<ScreenInfo> screens, QPointF qtOrigin = {});

    const std::vector<ScreenInfo>& screens() const { return screens_; }
    const ScreenInfo& primary() const { return screens_.front(); }
    QPointF qtOrigin() const { return qtOrigin_; }

    QPointF toQt(Point p) const;
    Point fromQt(QPointF p) const;
    QRectF toQt(const Rect& r) const;
    Rect fromQt(const QRectF& r) const;

    // The screen holding most of rect (the first one it touches when it covers none), else the
    // primary.
    const ScreenInfo& screenFor(const Rect& rect) const;
    // The screen whose frame contains the point, if any.
    const ScreenInfo* screenAt(Point p) const;

    // What windows use: the override screens, else the installed machine's screens, else Qt's
    // screens; and the Qt origin set by the driver.
    static ScreenMapping current();
    static void setQtOrigin(QPointF origin);
    static void setScreensOverride(std::optional<std::vector<ScreenInfo>> screens);

private:
    std::vector<ScreenInfo> screens_;
    QPointF qtOrigin_;
};

}  // namespace platform
