#include "Vantelle/surface/PanelArtworkProcessor.h"

#include <algorithm>
#include <cmath>

namespace vantelle {

double PanelArtworkProcessor::validSoftening(double value) {
    if (!std::isfinite(value)) return 0.2;
    if (value <= 0) return 0;
    return std::round(std::min(value, 0.9) * 100) / 100;
}

}  // namespace vantelle
