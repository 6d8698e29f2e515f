#pragma once
// How bright the panel's surface is under a piece of text, and the rule that picks white or
// near-black text from it (with hysteresis, so text on a surface of middling brightness keeps
// its colour).
#include <optional>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace vantelle {

struct PreviewTextContrast {
    struct RGB {
        double red = 0, green = 0, blue = 0;
        friend bool operator==(const RGB&, const RGB&) = default;
    };

    // The light-text thresholds: dark text turns light below the first, light text turns dark
    // again at or above the second.
    static constexpr double darkToLightThreshold = 0.16;
    static constexpr double lightToDarkThreshold = 0.22;

    // Average red, green and blue (0…1) of a region of the image (pixel grid, top-left origin),
    // drawn into an 8 × 8 bitmap; absent when the region misses the image.
    static std::optional<RGB> sample(const platform::Image& image, const platform::Rect& region);
    // Relative luminance of an sRGB colour (components not clamped).
    static double luminance(double red, double green, double blue);
    // The surface colour over `rgb`: the tint in the window background colour (device RGB, white
    // when it does not convert) and the smoke, at the transparency's opacities.
    static RGB composite(RGB rgb, const platform::Color& windowBackground, double transparency);
    // Whether text over the sampled average `rgb` is white; `previous` is the last decision for
    // the same place.
    static bool usesLightText(RGB rgb, const platform::Color& windowBackground, double transparency,
                              std::optional<bool> previous);
    // The same decision for a composite luminance.
    static bool usesLightText(double luminance, std::optional<bool> previous);
};

}  // namespace vantelle
