#pragma once
// Conversion between AppKit screen coordinates (origin at the bottom-left of the primary screen,
// y up) and accessibility / window-server coordinates (origin at the top-left of the primary
// screen, y down). The flip is against the primary (first) screen's top edge: that is where the
// accessibility origin lies, also when another display sits above the primary one.
#include <optional>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/system/Workspace.h"

namespace vantelle::ScreenCoordinates {

// The top edge the flip uses: the first screen's maximum y; none without screens.
std::optional<double> referenceTop(const std::vector<platform::Screen>& screens);

// With no screens every conversion returns its input unchanged. The forms without a screen list
// read the machine's screens.
platform::Point appKitToAX(platform::Point point);
platform::Point appKitToAX(platform::Point point, const std::vector<platform::Screen>& screens);
platform::Rect appKitToAX(const platform::Rect& rect);
platform::Rect appKitToAX(const platform::Rect& rect, const std::vector<platform::Screen>& screens);

platform::Point axToAppKit(platform::Point point);
platform::Point axToAppKit(platform::Point point, const std::vector<platform::Screen>& screens);
platform::Rect axToAppKit(const platform::Rect& rect);
platform::Rect axToAppKit(const platform::Rect& rect, const std::vector<platform::Screen>& screens);

}  // namespace vantelle::ScreenCoordinates
