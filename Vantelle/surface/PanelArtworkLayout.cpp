/*
 * Turns a render's pixel size into points, choosing between its native width and 80 % of the
 * panel's width, and derives the height from the chosen width.
 */
#include "Vantelle/surface/PanelArtworkLayout.h"

#include <algorithm>
#include <cmath>

namespace vantelle::PanelArtworkLayout {

platform::Size displaySize(platform::Size pixelSize, double panelWidth, double backingScale, PanelImageSizingMode sizingMode) {
    // Written as a negation so that NaN is caught too.
    if (!(pixelSize.width > 0) || !(pixelSize.height > 0)) return platform::Size::zero();
    const double scale = std::isfinite(backingScale) && backingScale > 0 ? backingScale : 1;
    const double native = pixelSize.width / scale;
    const double target = 0.8 * std::max(panelWidth, 0.0);
    double width = native;
    switch (sizingMode) {
        case PanelImageSizingMode::original: width = native; break;
        case PanelImageSizingMode::stretch: width = target; break;
        // With 1000 × 500 pixels at scale 2 and a 400 point panel, native is 500 and target 320:
        // enlargeOnly gives 500 × 250, shrinkOnly 320 × 160.
        case PanelImageSizingMode::enlargeOnly: width = native > target ? native : target; break;
        case PanelImageSizingMode::shrinkOnly: width = target < native ? target : native; break;
    }
    return {width, pixelSize.height * width / pixelSize.width};
}

}  // namespace vantelle::PanelArtworkLayout
