#pragma once
// The processor of the panel background image. For now: the softening rule it shares with the
// settings.
#include <algorithm>
#include <cmath>

namespace vantelle {

struct PanelArtworkProcessor {
    // Not finite gives 0.2; at or below 0 gives 0; otherwise min(value, 0.9) rounded to hundredths
    // (halves away from zero).
    // Inline: the settings model (a lower layer) uses it without linking the processor.
    static double validSoftening(double value) {
        if (!std::isfinite(value)) return 0.2;
        if (value <= 0) return 0;
        return std::round(std::min(value, 0.9) * 100) / 100;
    }
};

}  // namespace vantelle
