#pragma once
// The window grid's geometry: how many columns, how large the thumbnails and how large the panel
// is for a number of windows in the room next to the Dock; and the fitting of a panel size into a
// screen's visible frame. Pure functions; the card and tray views read the same constants.
#include <vector>

#include "platform/graphics/Geometry.h"

namespace vantelle {

namespace WindowPreviewLayout {

inline constexpr double thumbnailAspectRatio = 0.6;
// Title row and margins under each thumbnail.
inline constexpr double cardChromeHeight = 30;
inline constexpr double gridSpacing = 8;
// 10 on each side of the tray.
inline constexpr double panelHorizontalPadding = 20;
// The header above the grid, with the application name or the type-search badge, and without.
inline constexpr double headerHeight = 50;
inline constexpr double headerlessHeight = 20;
inline constexpr int maximumColumns = 12;
// Columns are added before thumbnails shrink below this width (or the preferred one if smaller).
inline constexpr double comfortableThumbnailWidth = 160;
inline constexpr double minimumThumbnailWidth = 72;
// A panel this much taller than the room still counts as fitting: the room is often computed
// from the same sums in another order.
inline constexpr double heightTolerance = 1e-9;

struct Metrics {
    int columns = 1;
    int rows = 1;
    double thumbnailWidth = 0;
    double thumbnailHeight = 0;
    double gridHeight = 0;
    platform::Size panelSize;
    std::vector<double> rowHeights;

    friend bool operator==(const Metrics&, const Metrics&) = default;
};

// The grid for `itemCount` windows (at least one), starting from the preferred column count and
// adding columns up to 12 until the thumbnails are wide enough and the panel fits the height.
Metrics metrics(int itemCount, int preferredColumns, double preferredThumbnailWidth, bool showsApplicationName,
                platform::Size availableSize);

}  // namespace WindowPreviewLayout

namespace PreviewPanelSizing {

inline constexpr double screenMargin = 12;
inline constexpr platform::Size minimumFittedSize{320, 120};

// The requested size, no larger than the visible frame less 12 points (but that bound never below
// 320 × 120).
platform::Size fittedSize(platform::Size requested, const platform::Rect& visibleFrame);

}  // namespace PreviewPanelSizing

}  // namespace vantelle
