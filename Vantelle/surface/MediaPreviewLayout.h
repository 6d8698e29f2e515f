#pragma once
// The now-playing card's metrics (points) and the styles of its artwork fade and progress glow.
#include <array>

#include "platform/graphics/Color.h"

namespace vantelle {

namespace MediaPreviewLayout {

inline constexpr double panelWidth = 440;
inline constexpr double panelHeight = 220;
inline constexpr double controlHorizontalPadding = 14;
inline constexpr double blackLeadBeforeText = 2;
inline constexpr double artworkOverlap = 12;
inline constexpr double artworkWidth = 232;

struct MaskStop {
    platform::Color color;
    double location;
};
// The artwork's horizontal opacity mask, leading to trailing edge of the 232-point area.
inline constexpr std::array<MaskStop, 8> artworkMaskStops{{
    {platform::Color::white(1), 0},
    {platform::Color::white(1), 0.753448275862069},
    {platform::Color::white(1, 0.96), 0.7913793103448276},
    {platform::Color::white(1, 0.84), 0.8387931034482758},
    {platform::Color::white(1, 0.62), 0.8862068965517241},
    {platform::Color::white(1, 0.35), 0.9336206896551725},
    {platform::Color::white(1, 0.12), 0.971551724137931},
    {platform::Color::clear(), 1},
}};

}  // namespace MediaPreviewLayout

namespace MediaProgressGlowStyle {
inline constexpr double innerOpacity = 0.95;
inline constexpr double innerRadius = 3;
inline constexpr double outerOpacity = 0.58;
inline constexpr double outerRadius = 7;
}  // namespace MediaProgressGlowStyle

}  // namespace vantelle
