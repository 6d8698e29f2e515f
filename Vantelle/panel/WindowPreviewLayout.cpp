/*
 * Computes the grid by trying column counts in turn, each worked out in full by candidate, and
 * separately limits a panel size to the screen.
 */
#include "Vantelle/panel/WindowPreviewLayout.h"

#include <algorithm>
#include <cmath>

namespace vantelle {

namespace WindowPreviewLayout {

namespace {

Metrics candidate(int n, int columns, double preferredWidth, double header, platform::Size available) {
    Metrics m;
    m.columns = columns;
    // Rounds up, so 5 windows in 3 columns take 2 rows.
    m.rows = (n + columns - 1) / columns;
    const double verticalGaps = std::max(m.rows - 1, 0) * gridSpacing;
    const double horizontalGaps = std::max(columns - 1, 0) * gridSpacing;
    // The width at which all rows just fill the height. For 400 points, a header of 50 and 2 rows:
    // (400 - 50 - 8 - 60) / 2 / 0.6 = 235.
    const double byHeight =
        (available.height - header - verticalGaps - cardChromeHeight * m.rows) / m.rows / thumbnailAspectRatio;
    const double byWidth = std::min((available.width - panelHorizontalPadding - horizontalGaps) / columns, preferredWidth);
    // fmax/fmin: a NaN from a non-finite room or preference yields the other operand.
    m.thumbnailWidth = std::fmax(std::fmin(byHeight, byWidth), minimumThumbnailWidth);
    m.thumbnailHeight = m.thumbnailWidth * thumbnailAspectRatio;
    m.rowHeights.assign(std::size_t(m.rows), m.thumbnailHeight + cardChromeHeight);
    m.gridHeight = verticalGaps + m.rows * (m.thumbnailHeight + cardChromeHeight);
    m.panelSize = {horizontalGaps + columns * m.thumbnailWidth + panelHorizontalPadding, header + m.gridHeight};
    return m;
}

}  // namespace

Metrics metrics(int itemCount, int preferredColumns, double preferredThumbnailWidth, bool showsApplicationName,
                platform::Size availableSize) {
    const int n = std::max(itemCount, 1);
    const double header = showsApplicationName ? headerHeight : headerlessHeight;
    const int first = std::clamp(preferredColumns, 1, n);
    // A preferred count above the maximum is kept and is then the only one tried.
    const int last = first > maximumColumns ? first : std::min(n, maximumColumns);
    const double wanted = std::min(preferredThumbnailWidth, comfortableThumbnailWidth);
    // Four windows, 1 preferred column of width 240, no name, room 1000 × 300: one column falls to
    // the minimum of 72 and is too tall; two give 176.7, above 160, and a height of 300, so they
    // are used. The last count is returned even if it does not fit.
    for (int c = first;; ++c) {
        Metrics m = candidate(n, c, preferredThumbnailWidth, header, availableSize);
        const bool fits = m.thumbnailWidth >= wanted && m.panelSize.height <= availableSize.height + heightTolerance;
        if (fits || c >= last) return m;
    }
}

}  // namespace WindowPreviewLayout

namespace PreviewPanelSizing {

// A visible frame of 1440 × 900 bounds the size to 1428 × 888, so 1600 × 500 becomes 1428 × 500.
platform::Size fittedSize(platform::Size requested, const platform::Rect& visibleFrame) {
    return {std::min(requested.width, std::max(visibleFrame.width() - screenMargin, minimumFittedSize.width)),
            std::min(requested.height, std::max(visibleFrame.height() - screenMargin, minimumFittedSize.height))};
}

}  // namespace PreviewPanelSizing

}  // namespace vantelle
