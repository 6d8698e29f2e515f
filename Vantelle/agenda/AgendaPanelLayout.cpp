/*
 * Adds up headers, rows and gaps for the agenda list and fits the sum into a panel.
 * contentHeight() takes each row from rowHeight(); size() and requiresScrolling() work from such a
 * total, and availableHeight() gives the room that caps size(). The constants have to match what
 * the list draws, or the panel comes out too tall or too short.
 */
#include "Vantelle/agenda/AgendaPanelLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "platform/graphics/TextMeasurer.h"

namespace vantelle {

namespace {
constexpr double dayHeaderHeight = 21;
constexpr double itemSpacing = 8;
constexpr double rowChrome = 40;
constexpr double locationHeight = 18;
constexpr double titleWidth = 323;
constexpr double titleWidthBesideBadge = 295;
constexpr double minimumTitleBesideBadge = 20;
}  // namespace

double AgendaPanelLayout::rowHeight(const AgendaEvent& event, bool hasExternalSource) {
    const auto font = platform::Font::system(14, platform::FontWeight::semibold);
    const auto& measurer = platform::TextMeasurer::current();
    const auto m = measurer.metrics(font);
    const double line = std::ceil(m.ascender - m.descender + m.leading);
    const double measured = std::ceil(
        measurer.boundingSize(event.title, font, hasExternalSource ? titleWidthBesideBadge : titleWidth).height);
    // Keeps the title between one and two lines: with a 17-point line, a measured 51 becomes 34
    // and an empty title still takes 17.
    double title = std::min(std::max(measured, line), 2 * line);
    if (hasExternalSource) title = std::max(title, minimumTitleBesideBadge);
    return title + rowChrome + (event.location.empty() ? 0 : locationHeight);
}

double AgendaPanelLayout::contentHeight(const std::vector<AgendaEvent>& events, platform::Date now,
                                        const std::vector<AgendaCalendar>& calendars, AgendaApplication application) {
    if (events.empty()) return 0;
    std::set<double> days;
    double rows = 0;
    for (const auto& event : events) {
        // Start-of-day values in a set count each header once, whatever the order of the events.
        days.insert(AgendaProjection::day(event, now).timeIntervalSince1970);
        bool external = false;
        for (const auto& calendar : calendars)
            if (calendar.id == event.calendarID) {
                external = calendar.externalSource(application).has_value();
                break;
            }
        rows += rowHeight(event, external);
    }
    const double d = double(days.size());
    // 3 events over 2 days give 42 for headers and 4 gaps of 8.
    return dayHeaderHeight * d + rows + itemSpacing * (d + double(events.size()) - 1);
}

platform::Size AgendaPanelLayout::size(double contentHeight, double availableHeight, bool hasError) {
    const double total = contentHeight + chromeHeight + (hasError ? errorHeight : 0);
    // The room wins over the minimum: content 200 gives 264, raised to 360, then cut to 300 if
    // only 300 fits.
    const double clamped = std::clamp(total, standardHeight, maximumHeight);
    // A NaN room compares false: it takes no points from the panel.
    const double height = availableHeight < 1 ? 1 : std::fmin(clamped, availableHeight);
    return {width, height};
}

bool AgendaPanelLayout::requiresScrolling(double contentHeight, double panelHeight, bool hasError) {
    const double viewport = std::max(panelHeight - chromeHeight - (hasError ? errorHeight : 0), 0.0);
    // One point of overflow is tolerated: a 360 panel without an error has a viewport of 296, so
    // 297 stays still and 298 scrolls.
    return contentHeight > viewport + 1;
}

double AgendaPanelLayout::availableHeight(const platform::Rect& visible, const platform::Rect& screen,
                                          const platform::Rect& anchor, double dockDistance) {
    const double bottom = std::abs(anchor.minY() - screen.minY());
    const double left = std::abs(anchor.minX() - screen.minX());
    const double right = std::abs(screen.maxX() - anchor.maxX());
    // The edge nearest the icon counts as the Dock's, ties going to the bottom. With the visible
    // top at 1055, the icon's top at 70 and a distance of 10, 1055 - 80 - 6 = 969 remains.
    if (bottom <= left && bottom <= right) {
        const double h = visible.maxY() - std::max(visible.minY() + 6, anchor.maxY() + dockDistance) - 6;
        return h < 1 || std::isnan(h) ? 1 : h;
    }
    const double h = visible.height() - 12;
    return h < 1 || std::isnan(h) ? 1 : h;
}

}  // namespace vantelle
