/*
 * Computes when and how the panel frame slides, and which pointer positions keep the panel open.
 */
#include "Vantelle/panel/PreviewPanelAnimations.h"

#include <algorithm>
#include <cmath>

namespace vantelle {

namespace PreviewSlideAnimation {

// Starts fast and slows to a stop: 0.5 gives 0.75, while 0 and 1 map to themselves.
double eased(double p) { return 1 - (1 - p) * (1 - p); }

double travel(const platform::Rect& a, const platform::Rect& b) {
    const double centres = std::hypot(b.midX() - a.midX(), b.midY() - a.midY());
    // A resize in place counts as travel too. The centre distance stays first because std::max
    // keeps a NaN only in that place, and shouldSlide relies on it.
    return std::max({centres, std::abs(b.width() - a.width()), std::abs(b.height() - a.height())});
}

platform::Rect frame(const platform::Rect& a, const platform::Rect& b, double progress) {
    // Clamped, so a late tick with progress 1.2 stops at the destination.
    const double q = eased(std::clamp(progress, 0.0, 1.0));
    return {a.minX() + q * (b.minX() - a.minX()), a.minY() + q * (b.minY() - a.minY()),
            a.width() + q * (b.width() - a.width()), a.height() + q * (b.height() - a.height())};
}

bool shouldSlide(const platform::Rect& from, const platform::Rect& to, bool reduceMotion,
                 std::optional<platform::Rect> screenFrame) {
    if (reduceMotion) return false;
    // A start frame wholly off the given screen does not slide; without a screen this test is
    // skipped.
    if (screenFrame && !screenFrame->intersects(from)) return false;
    // A NaN travel compares false: a non-finite frame never slides.
    return travel(from, to) >= minimumTravel;
}

}  // namespace PreviewSlideAnimation

namespace PreviewInteractionGeometry {

platform::Rect protectedRegion(const platform::Rect& anchor, const platform::Rect& preview) {
    return anchor.united(preview);
}

bool keepsPanel(platform::Point pointer, const platform::Rect& panelFrame,
                std::optional<platform::Rect> slideDestination, const platform::Rect& anchorFrame) {
    // During a slide the destination counts as well, so a pointer already waiting there keeps the
    // panel.
    const platform::Rect covered = slideDestination ? panelFrame.united(*slideDestination) : panelFrame;
    const platform::Rect p = covered.insetBy(-previewMargin, -previewMargin);
    const platform::Rect a = anchorFrame.insetBy(-anchorMargin, -anchorMargin);
    // The union also covers the gap between anchor and panel, so the pointer can cross it.
    return p.contains(pointer) || a.contains(pointer) || protectedRegion(a, p).contains(pointer);
}

}  // namespace PreviewInteractionGeometry

}  // namespace vantelle
