// Where the panel goes and how large the grid is.
#include <cmath>

#include "Vantelle/dock/ScreenCoordinates.h"
#include "Vantelle/panel/PreviewPanelController.h"

namespace vantelle {

namespace {
// Inside the visible frame when clamping.
constexpr double edgeInset = 6;
// The room assumed when there is no screen at all.
constexpr platform::Size roomWithoutScreen{1428, 888};
// A floor for the grid's room: on a very small visible frame, subtracting the margin could leave
// almost nothing or a negative size.
constexpr platform::Size minimumRoom{180, 120};
}  // namespace

WindowPreviewLayout::Metrics PreviewPanelController::windowLayout(int itemCount, const platform::Rect& anchorAXFrame) const {
    const auto anchor = ScreenCoordinates::axToAppKit(anchorAXFrame, screens());
    const auto s = screen(anchor);
    platform::Size room = s ? platform::Size{s->visibleFrame.width() - PreviewPanelSizing::screenMargin,
                                             s->visibleFrame.height() - PreviewPanelSizing::screenMargin}
                            : roomWithoutScreen;
    room.width = std::fmax(room.width, minimumRoom.width);
    room.height = std::fmax(room.height, minimumRoom.height);
    return WindowPreviewLayout::metrics(itemCount, previewsPerRow.get(), requestedThumbnailWidth, showsTrayHeader(), room);
}

// The origin is worked out from the fitted size, not the requested one, because centring and
// clamping both depend on the final width and height.
platform::Rect PreviewPanelController::presentationFrame(platform::Size size, const DockTarget& target) const {
    const auto anchor = ScreenCoordinates::axToAppKit(target.anchorFrame, screens());
    const auto s = screen(anchor);
    const platform::Rect visible = s ? s->visibleFrame : platform::Rect::zero();
    const platform::Size fitted = PreviewPanelSizing::fittedSize(size, visible);
    return {origin(fitted, target.anchorFrame), fitted};
}

// The screen edge nearest the anchor decides the side; a tie goes to the bottom, then to the left.
// On a 1440 by 900 screen, an anchor from x 700 to 750 and y 5 to 55 has distances 5, 700 and 690,
// so a panel 400 wide is centred above it at x 525.
platform::Point PreviewPanelController::origin(platform::Size size, const platform::Rect& anchorAXFrame) const {
    const platform::Rect a = ScreenCoordinates::axToAppKit(anchorAXFrame, screens());
    const auto s = screen(a);
    const platform::Rect f = s ? s->frame : platform::Rect::zero();
    const platform::Rect v = s ? s->visibleFrame : platform::Rect::zero();
    const double w = size.width, h = size.height;

    const double bottom = std::abs(a.minY() - f.minY());
    const double left = std::abs(a.minX() - f.minX());
    const double right = std::abs(f.maxX() - a.maxX());

    double x, y;
    if (bottom <= left && bottom <= right) {
        x = a.midX() - w / 2;
        y = a.maxY() + dockDistance;
        // Without enough room above, the panel goes below the anchor.
        if (v.maxY() < y + h) y = a.minY() - h - dockDistance;
    } else if (left <= right) {
        x = a.maxX() + dockDistance;
        y = a.midY() - h / 2;
    } else {
        x = a.minX() - w - dockDistance;
        y = a.midY() - h / 2;
    }
    // fmax/fmin: an anchor that is not finite ends at the insets instead of reaching the window.
    x = std::fmax(x, v.minX() + edgeInset);
    // The upper limit is applied last and wins when the panel is too wide: for a visible range of
    // 0 to 400 and a width of 420, x becomes -26 and the overhang is on the left.
    x = std::fmin(x, v.maxX() - w - edgeInset);
    y = std::fmax(y, v.minY() + edgeInset);
    y = std::fmin(y, v.maxY() - h - edgeInset);
    return {x, y};
}

}  // namespace vantelle
