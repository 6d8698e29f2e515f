/*
 * Defines how the background image is placed, sized and blended, with the stateless arithmetic
 * that follows from each choice. Sizing and blend mode shape the renders: their raw texts enter
 * the cache key, and usesNativeRaster settles how many renders are made. Alignment matters only
 * when drawing, through origin.
 */
#pragma once
// How the panel background image is placed, sized and blended.
#include <array>
#include <cstdint>

#include "Vantelle/core/RawEnum.h"
#include "platform/graphics/Geometry.h"

namespace vantelle {

enum class PanelImageAlignment { topLeft, topRight, bottomLeft, bottomRight, center };
enum class PanelImageSizingMode { original, stretch, enlargeOnly, shrinkOnly };
enum class PanelImageBlendMode { normal, ignoreLightBackground };

template <>
struct RawEnumTraits<PanelImageAlignment> {
    static constexpr std::array<RawEnumCase<PanelImageAlignment>, 5> cases{{
        {PanelImageAlignment::topLeft, "topLeft", "Top left"},
        {PanelImageAlignment::topRight, "topRight", "Top right"},
        {PanelImageAlignment::bottomLeft, "bottomLeft", "Bottom left"},
        {PanelImageAlignment::bottomRight, "bottomRight", "Bottom right"},
        {PanelImageAlignment::center, "center", "Center"},
    }};
};

template <>
struct RawEnumTraits<PanelImageSizingMode> {
    // These raw texts are part of the cache file names: after a change to one, prepareNow finds no
    // match, renders again and deletes the old files.
    static constexpr std::array<RawEnumCase<PanelImageSizingMode>, 4> cases{{
        {PanelImageSizingMode::original, "original", "Original size"},
        {PanelImageSizingMode::stretch, "stretch", "Stretch"},
        {PanelImageSizingMode::enlargeOnly, "enlargeOnly", "Enlarge only"},
        {PanelImageSizingMode::shrinkOnly, "shrinkOnly", "Shrink only"},
    }};
};

template <>
struct RawEnumTraits<PanelImageBlendMode> {
    static constexpr std::array<RawEnumCase<PanelImageBlendMode>, 2> cases{{
        {PanelImageBlendMode::normal, "normal", "Normal"},
        {PanelImageBlendMode::ignoreLightBackground, "ignoreLightBackground", "Ignore light background"},
    }};
};

// The explanatory text under the blend picker.
constexpr std::string_view detail(PanelImageBlendMode mode) {
    return mode == PanelImageBlendMode::normal
               ? "Keep the original image colors and background."
               : "Make white and light areas transparent, retaining darker and colored details.";
}

// Modes rendered once at the image's own pixel width rather than per column count.
constexpr bool usesNativeRaster(PanelImageSizingMode mode) {
    // For these modes prepareNow makes a single render, numbered 0, which resultOf hands out for
    // 1, 2 and 3 columns.
    return mode == PanelImageSizingMode::original || mode == PanelImageSizingMode::enlargeOnly;
}

// The lower-left corner of the image inside the panel (origin at the panel's lower left, y up).
inline platform::Point origin(PanelImageAlignment alignment, platform::Size imageSize, platform::Size panelSize) {
    // Negative when the image is larger than the panel, which it then overhangs. A 100 × 50 image
    // in a 400 × 300 panel gives dx 300 and dy 250, so center is {150, 125}.
    double dx = panelSize.width - imageSize.width;
    double dy = panelSize.height - imageSize.height;
    switch (alignment) {
        case PanelImageAlignment::topLeft: return {0, dy};
        case PanelImageAlignment::topRight: return {dx, dy};
        case PanelImageAlignment::bottomLeft: return {0, 0};
        case PanelImageAlignment::bottomRight: return {dx, 0};
        case PanelImageAlignment::center: return {dx / 2, dy / 2};
    }
    return {0, 0};
}

struct PremultipliedPixel {
    std::uint8_t red, green, blue, alpha;
    friend bool operator==(const PremultipliedPixel&, const PremultipliedPixel&) = default;
};

// Light-background removal subtracts what all four channels share.
constexpr PremultipliedPixel pixel(PanelImageBlendMode mode, PremultipliedPixel p) {
    if (mode == PanelImageBlendMode::normal) return p;
    // m is no larger than any channel, so no subtraction wraps. Opaque white becomes fully
    // transparent, opaque black stays, and 200, 120, 80, 255 becomes 120, 40, 0, 175.
    // PanelArtworkProcessor::render repeats this arithmetic in place, so change both together.
    std::uint8_t m = std::min(std::min(p.red, p.green), std::min(p.blue, p.alpha));
    return {static_cast<std::uint8_t>(p.red - m), static_cast<std::uint8_t>(p.green - m),
            static_cast<std::uint8_t>(p.blue - m), static_cast<std::uint8_t>(p.alpha - m)};
}

}  // namespace vantelle
