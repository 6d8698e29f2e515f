#pragma once
// The now-playing card's metrics (points).
namespace vantelle::MediaPreviewLayout {

inline constexpr double panelWidth = 440;
inline constexpr double panelHeight = 220;
inline constexpr double controlHorizontalPadding = 14;
inline constexpr double blackLeadBeforeText = 2;
inline constexpr double artworkOverlap = 12;
inline constexpr double artworkWidth = 232;

}  // namespace vantelle::MediaPreviewLayout
