/*
 * Decides which events an agenda shows and under which day. events() resolves the stored filter
 * through selectedIDs(), drops what lies outside the window or the selection or repeats an id, and
 * sorts the rest; day() gives an event its heading. Time is judged against the `now` passed in, so
 * one agenda should use one value throughout.
 */
#include "Vantelle/calendar/AgendaModel.h"

#include <algorithm>

namespace vantelle {

std::optional<std::string> AgendaCalendar::externalSource(AgendaApplication application) const {
    bool native = application == AgendaApplication::outlook ? isMicrosoft : !isMicrosoft;
    if (native) return std::nullopt;
    if (sourceName && !sourceName->empty()) return sourceName;
    return std::string(isMicrosoft ? "Exchange" : "Apple Calendar");
}

// The end is exclusive, so an event whose start equals its end is never ongoing.
bool AgendaEvent::isOngoing(platform::Date now) const { return !allDay && start <= now && now < end; }

// Both limits count: at 10:00, starts from 10:00 to 11:00 qualify, and an event starting right now
// can be ongoing as well.
bool AgendaEvent::isStartingSoon(platform::Date now) const {
    return !allDay && now <= start && start <= now.addingTimeInterval(3600);
}

std::unordered_set<std::string> AgendaProjection::selectedIDs(const std::vector<std::string>& selection,
                                                              const std::vector<AgendaCalendar>& calendars) {
    auto has = [&](const std::string& token) {
        return std::find(selection.begin(), selection.end(), token) != selection.end();
    };
    std::unordered_set<std::string> ids;
    auto pick = [&](auto keep) {
        ids.reserve(calendars.size());
        for (const auto& c : calendars)
            if (keep(c)) ids.insert(c.id);
        return ids;
    };
    if (has(allToken)) return pick([](const AgendaCalendar&) { return true; });
    if (has(microsoftToken)) return pick([](const AgendaCalendar& c) { return c.isMicrosoft; });
    if (has(nonMicrosoftToken)) return pick([](const AgendaCalendar& c) { return !c.isMicrosoft; });
    // Ids are not checked against `calendars`; an empty filter selects nothing.
    ids.insert(selection.begin(), selection.end());
    return ids;
}

std::vector<AgendaEvent> AgendaProjection::events(const std::vector<AgendaEvent>& events,
                                                  const std::vector<std::string>& selection,
                                                  const std::vector<AgendaCalendar>& calendars, int hours,
                                                  platform::Date now) {
    auto selected = selectedIDs(selection, calendars);
    std::vector<AgendaEvent> result;
    if (selected.empty()) return result;
    hours = std::clamp(hours, minimumHours, maximumHours);
    platform::Date windowEnd = now.addingTimeInterval(hours * 3600.0);
    // The views point into the input events, which stay put; views into `result` could dangle when
    // it grows.
    std::unordered_set<std::string_view> seen;
    for (const auto& e : events) {
        // At 10:00 with `hours` 2, clamped to 4, an event starting at 14:00 is out, as is one
        // ending at 10:00.
        if (!(e.end > now) || !(e.start < windowEnd)) continue;
        if (!selected.contains(e.calendarID)) continue;
        // Tested last, so an occurrence rejected above does not use up its id.
        if (!seen.insert(e.id).second) continue;
        result.push_back(e);
    }
    std::stable_sort(result.begin(), result.end(), [](const AgendaEvent& a, const AgendaEvent& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.id < b.id;
    });
    return result;
}

platform::Date AgendaProjection::day(const AgendaEvent& event, platform::Date now, const platform::Calendar& calendar) {
    return calendar.startOfDay(std::max(event.start, now));
}

}  // namespace vantelle
