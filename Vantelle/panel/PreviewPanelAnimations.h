#pragma once
// The panel's motion: the fade-in of a new panel, the slide between Dock icons, the content
// cross-fade, the fade-out, and the region that keeps a panel open while the pointer travels from
// the Dock icon to it. Pure rules; the controller runs them on the panel window.
#include <optional>
#include <string_view>

#include "platform/graphics/Geometry.h"

namespace vantelle {

namespace PreviewAppearanceAnimation {
// The animation key on the panel content view's layer that a re-presentation removes.
inline constexpr std::string_view key = "Vantelle.appearance.scale";
inline constexpr double duration = 0.15;
inline constexpr double reducedMotionDuration = 0.06;
}  // namespace PreviewAppearanceAnimation

namespace PreviewCrossFadeAnimation {
inline constexpr std::string_view key = "transition";
inline constexpr double duration = 0.12;
inline constexpr double reducedMotionDuration = 0.06;
}  // namespace PreviewCrossFadeAnimation

namespace PreviewFadeOutAnimation {
inline constexpr double duration = 0.09;
inline constexpr double reducedMotionDuration = 0.05;
}  // namespace PreviewFadeOutAnimation

namespace PreviewSlideAnimation {
inline constexpr double frameInterval = 1.0 / 120.0;
inline constexpr double duration = 0.2;
// Anything that moves or resizes by less does not slide.
inline constexpr double minimumTravel = 1;

double eased(double progress);
// The largest of the centres' distance and the changes of width and height.
double travel(const platform::Rect& from, const platform::Rect& to);
// The frame at a progress (clamped to 0…1), with eased interpolation of origin and size.
platform::Rect frame(const platform::Rect& from, const platform::Rect& to, double progress);
// No slide under Reduce Motion, nor from a frame that lies off the given screen, nor for less
// than a point of travel.
bool shouldSlide(const platform::Rect& from, const platform::Rect& to, bool reduceMotion,
                 std::optional<platform::Rect> screenFrame);
}  // namespace PreviewSlideAnimation

namespace PreviewInteractionGeometry {
// Around the panel (and the frame it slides to).
inline constexpr double previewMargin = 6;
// Around the Dock icon.
inline constexpr double anchorMargin = 8;
// The first test after the pointer left, and the polling interval after that.
inline constexpr double hideDelay = 0.14;
inline constexpr double hidePollInterval = 0.05;

// The union of both rectangles, which also covers the gap between the icon and the panel.
platform::Rect protectedRegion(const platform::Rect& anchor, const platform::Rect& preview);
// Whether the pointer keeps a panel at `panelFrame` (sliding to `slideDestination`) open next to
// the icon at `anchorFrame` (screen coordinates).
bool keepsPanel(platform::Point pointer, const platform::Rect& panelFrame,
                std::optional<platform::Rect> slideDestination, const platform::Rect& anchorFrame);
}  // namespace PreviewInteractionGeometry

}  // namespace vantelle
