#pragma once
// The agenda panel's size in list mode: the list's content height computed (never measured from
// laid-out views) so the panel can be sized before the list is drawn, the panel size and the
// scrolling need for that height, and the height that fits beside the Dock. Pure functions.
#include <vector>

#include "Vantelle/calendar/AgendaApplication.h"
#include "Vantelle/calendar/AgendaModel.h"
#include "platform/async/Clocks.h"
#include "platform/graphics/Geometry.h"

namespace vantelle {

struct AgendaPanelLayout {
    AgendaPanelLayout() = delete;

    static constexpr double width = 400;
    static constexpr double standardHeight = 360;
    static constexpr double maximumHeight = 1080;
    static constexpr double listWidth = 368;
    // 16 top padding, 20 header, 12 spacing, 16 bottom padding.
    static constexpr double chromeHeight = 64;
    // The error line under the list.
    static constexpr double errorHeight = 54;

    // One event row: its title (one or two lines of the semibold 14-point system font, at
    // least 20 points beside a source badge) plus 40, plus 18 with a location.
    static double rowHeight(const AgendaEvent& event, bool hasExternalSource);
    // Day headers of 21 points, the rows, and 8 points between consecutive items; 0 for none.
    static double contentHeight(const std::vector<AgendaEvent>& events, platform::Date now,
                                const std::vector<AgendaCalendar>& calendars, AgendaApplication application);
    // Width 400; content + 64 (+ 54 with an error) within 360 … 1080, then at most the room
    // (1 when less than a point is available).
    static platform::Size size(double contentHeight, double availableHeight, bool hasError);
    static bool requiresScrolling(double contentHeight, double panelHeight, bool hasError);
    // Screen coordinates (bottom-left origin): the visible frame, the frame, the Dock icon.
    static double availableHeight(const platform::Rect& visible, const platform::Rect& screen,
                                  const platform::Rect& anchor, double dockDistance);
};

}  // namespace vantelle
