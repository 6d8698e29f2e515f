#pragma once
// A screen as the display badges and the display restriction see it: its 1-based position in the
// screen list, its name and its frame in accessibility coordinates, flipped against the first
// screen's top edge (where the accessibility origin lies).
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/system/Workspace.h"

namespace vantelle {

struct WindowDisplayInfo {
    int number = 0;
    std::string name;
    platform::Rect frame;

    // Stores origin (minX, primaryTop − maxY) of the AppKit frame, with the same size.
    WindowDisplayInfo(int number, std::string name, const platform::Rect& appKitFrame, double primaryTop);

    // The machine's screens in order; empty when there is none.
    static std::vector<WindowDisplayInfo> current();
    static std::vector<WindowDisplayInfo> current(const std::vector<platform::Screen>& screens);

    // The display a window overlaps most; the earlier one on equal areas. Nothing for a null,
    // infinite or empty frame, or when no display overlaps it with a positive area.
    static std::optional<WindowDisplayInfo> matching(const platform::Rect& windowFrame,
                                                     const std::vector<WindowDisplayInfo>& displays);

    friend bool operator==(const WindowDisplayInfo&, const WindowDisplayInfo&) = default;
};

}  // namespace vantelle
