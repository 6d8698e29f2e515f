#pragma once
// The background-image settings as one value: what the artwork store compares, and the key that
// names the renders they need.
#include <string>

#include "Vantelle/surface/PanelArtworkEnumerations.h"

namespace vantelle {

class AppSettings;

struct PanelArtworkConfiguration {
    bool enabled = false;
    PanelImageAlignment alignment = PanelImageAlignment::bottomRight;
    double opacity = 1;
    double thumbnailWidth = 240;  // the preferred card width, points
    double edgeSoftening = 0.2;
    PanelImageSizingMode sizingMode = PanelImageSizingMode::shrinkOnly;
    PanelImageBlendMode blendMode = PanelImageBlendMode::normal;

    explicit PanelArtworkConfiguration(const AppSettings& settings);
    PanelArtworkConfiguration() = default;

    // Width-softening-blend-sizing, e.g. 240.0-20-normal-shrinkOnly. Alignment, opacity and the
    // enabled flag change only the drawing, so they are not part of it.
    std::string renderKey() const;

    friend bool operator==(const PanelArtworkConfiguration&, const PanelArtworkConfiguration&) = default;
};

// A double in its shortest round-trip form, whole values with ".0" (240 → "240.0").
std::string decimalDescription(double value);

}  // namespace vantelle
