#pragma once
// The processor of the panel background image. For now: the softening rule it shares with the
// settings.
namespace vantelle {

struct PanelArtworkProcessor {
    // Not finite gives 0.2; at or below 0 gives 0; otherwise min(value, 0.9) rounded to hundredths
    // (halves away from zero).
    static double validSoftening(double value);
};

}  // namespace vantelle
