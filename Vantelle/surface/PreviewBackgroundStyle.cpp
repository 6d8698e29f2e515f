#include "Vantelle/surface/PreviewBackgroundStyle.h"

#include <algorithm>
#include <cmath>

namespace vantelle {

double PreviewBackgroundStyle::clampedTransparency(double transparency) {
    if (!std::isfinite(transparency)) return 0.7;
    if (transparency <= 0) return 0;
    return std::min(transparency, 1.0);
}

// Two straight pieces that meet at t = 0.5 (radius 11.5 points, tint 0.21): the lower half blurs
// and tints hard, the upper half opens up towards a faint blur and no tint.
double PreviewBackgroundStyle::blurRadius(double transparency) {
    const double t = clampedTransparency(transparency);
    if (t <= 0) return 18;
    if (t < 0.5) return 5 + 13 * (1 - t);
    return 2.94 + 17.12 * (1 - t);
}

double PreviewBackgroundStyle::tintOpacity(double transparency) {
    const double t = clampedTransparency(transparency);
    if (t <= 0) return 1;
    if (t < 0.5) return 1 - 1.58 * t;
    return 0.42 * (1 - t);
}

double PreviewBackgroundStyle::smokeAlpha(double transparency) {
    const double t = clampedTransparency(transparency);
    return 0.06 * t - 0.032 * std::max(2 * (t - 0.5), 0.0);
}

}  // namespace vantelle
