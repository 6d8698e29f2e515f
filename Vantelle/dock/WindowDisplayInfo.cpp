/*
 * Builds numbered displays from the screen list and picks the one a window covers most. current()
 * flips the AppKit frames into top-left coordinates, and matching() intersects a window frame with
 * them, so that frame must be in the same coordinates. Nothing is kept between calls, so a list
 * stays as it was when the screens were read.
 */
#include "Vantelle/dock/WindowDisplayInfo.h"

#include <utility>

#include "platform/system/System.h"

namespace vantelle {

using platform::Rect;

// With primaryTop 900, a screen whose maxY is 1100 gets y = -200: it reaches 200 points above the
// first screen.
WindowDisplayInfo::WindowDisplayInfo(int number, std::string name, const Rect& appKitFrame, double primaryTop)
    : number(number),
      name(std::move(name)),
      frame(appKitFrame.minX(), primaryTop - appKitFrame.maxY(), appKitFrame.width(), appKitFrame.height()) {}

std::vector<WindowDisplayInfo> WindowDisplayInfo::current() {
    return current(platform::system().workspace().screens());
}

std::vector<WindowDisplayInfo> WindowDisplayInfo::current(const std::vector<platform::Screen>& screens) {
    std::vector<WindowDisplayInfo> displays;
    if (screens.empty()) return displays;
    const double top = screens.front().frame.maxY();
    displays.reserve(screens.size());
    for (std::size_t i = 0; i < screens.size(); ++i)
        displays.emplace_back(int(i + 1), screens[i].localizedName, screens[i].frame, top);
    return displays;
}

std::optional<WindowDisplayInfo> WindowDisplayInfo::matching(const Rect& windowFrame,
                                                             const std::vector<WindowDisplayInfo>& displays) {
    // Written as negated comparisons so that a NaN size is turned away too.
    if (windowFrame.isNull() || windowFrame.isInfinite() || !(windowFrame.width() > 0) || !(windowFrame.height() > 0))
        return std::nullopt;
    const WindowDisplayInfo* best = nullptr;
    double bestArea = 0;
    for (const auto& display : displays) {
        const Rect overlap = display.frame.intersection(windowFrame);
        if (overlap.isEmpty()) continue;
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            best = &display;
            bestArea = area;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace vantelle
