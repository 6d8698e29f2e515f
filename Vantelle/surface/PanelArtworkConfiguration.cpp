#include "Vantelle/surface/PanelArtworkConfiguration.h"

#include <charconv>
#include <cmath>

#include "Vantelle/core/AppSettings.h"

namespace vantelle {

PanelArtworkConfiguration::PanelArtworkConfiguration(const AppSettings& settings)
    : enabled(settings.backgroundImageEnabled.get()),
      alignment(settings.backgroundImageAlignment.get()),
      opacity(settings.backgroundImageOpacity.get()),
      thumbnailWidth(settings.thumbnailWidth.get()),
      edgeSoftening(settings.backgroundImageEdgeSoftening.get()),
      sizingMode(settings.backgroundImageSizingMode.get()),
      blendMode(settings.backgroundImageBlendMode.get()) {}

std::string decimalDescription(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string PanelArtworkConfiguration::renderKey() const {
    // std::round rounds halves away from zero.
    const long long softening = std::llround(edgeSoftening * 100);
    return decimalDescription(thumbnailWidth) + "-" + std::to_string(softening) + "-" + std::string(rawValue(blendMode)) + "-" +
           std::string(rawValue(sizingMode));
}

}  // namespace vantelle
