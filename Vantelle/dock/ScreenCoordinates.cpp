#include "Vantelle/dock/ScreenCoordinates.h"

#include "platform/system/System.h"

namespace vantelle::ScreenCoordinates {

using platform::Point;
using platform::Rect;
using platform::Screen;

namespace {

std::vector<Screen> machineScreens() { return platform::system().workspace().screens(); }

// The flip is its own inverse, in both directions.
Point flip(Point p, const std::vector<Screen>& screens) {
    auto top = referenceTop(screens);
    if (!top) return p;
    return {p.x, *top - p.y};
}

Rect flip(const Rect& r, const std::vector<Screen>& screens) {
    auto top = referenceTop(screens);
    if (!top || r.isNull()) return r;
    return {r.minX(), *top - r.maxY(), r.width(), r.height()};
}

}  // namespace

std::optional<double> referenceTop(const std::vector<Screen>& screens) {
    if (screens.empty()) return std::nullopt;
    return screens.front().frame.maxY();
}

Point appKitToAX(Point point) { return flip(point, machineScreens()); }
Point appKitToAX(Point point, const std::vector<Screen>& screens) { return flip(point, screens); }
Rect appKitToAX(const Rect& rect) { return flip(rect, machineScreens()); }
Rect appKitToAX(const Rect& rect, const std::vector<Screen>& screens) { return flip(rect, screens); }

Point axToAppKit(Point point) { return flip(point, machineScreens()); }
Point axToAppKit(Point point, const std::vector<Screen>& screens) { return flip(point, screens); }
Rect axToAppKit(const Rect& rect) { return flip(rect, machineScreens()); }
Rect axToAppKit(const Rect& rect, const std::vector<Screen>& screens) { return flip(rect, screens); }

}  // namespace vantelle::ScreenCoordinates
