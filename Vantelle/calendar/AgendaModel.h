#pragma once
// The values every agenda component shares, and the pure rules that pick the calendars a stored
// filter selects and the events an agenda shows. Plain values; any thread.
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Vantelle/calendar/AgendaApplication.h"
#include "platform/async/Clocks.h"
#include "platform/foundation/Calendar.h"
#include "platform/graphics/Color.h"

namespace vantelle {

// One calendar of either source.
struct AgendaCalendar {
    std::string id;     // unique within one snapshot; what filter lists store
    std::string title;  // "calendar · account", composed by the reader
    bool isMicrosoft = false;
    double red = 0, green = 0, blue = 0;  // 0 to 1
    std::optional<std::string> sourceName;

    // The colour in sRGB, opaque.
    platform::Color color() const { return platform::Color::sRGB(red, green, blue, 1); }
    // The badge beside events of a calendar foreign to the application; none when native.
    std::optional<std::string> externalSource(AgendaApplication application) const;

    friend bool operator==(const AgendaCalendar&, const AgendaCalendar&) = default;
};

// One event occurrence.
struct AgendaEvent {
    std::string id;  // unique per occurrence
    std::string calendarID;
    std::string title;  // never empty, at most 500 characters
    platform::Date start;
    platform::Date end;
    bool allDay = false;
    std::string location;  // empty when none, at most 300 characters

    bool isOngoing(platform::Date now) const;
    bool isStartingSoon(platform::Date now) const;

    friend bool operator==(const AgendaEvent&, const AgendaEvent&) = default;
};

// One read of a source; events in the source's order.
struct AgendaSnapshot {
    std::vector<AgendaCalendar> calendars;
    std::vector<AgendaEvent> events;
    friend bool operator==(const AgendaSnapshot&, const AgendaSnapshot&) = default;
};

struct AgendaProjection {
    AgendaProjection() = delete;

    inline static const std::string allToken = "*";
    inline static const std::string microsoftToken = "@microsoft";
    inline static const std::string nonMicrosoftToken = "@nonMicrosoft";
    static constexpr int minimumHours = 4;
    static constexpr int maximumHours = 168;

    // The calendar ids a stored filter list selects: a token wins over listed ids, "*" over
    // "@microsoft" over "@nonMicrosoft"; without a token the entries are taken literally.
    static std::unordered_set<std::string> selectedIDs(const std::vector<std::string>& selection,
                                                       const std::vector<AgendaCalendar>& calendars);

    // The events an agenda shows: selected calendars, ending after now, starting before
    // now + hours (clamped to 4…168), first of each id, by start then id.
    static std::vector<AgendaEvent> events(const std::vector<AgendaEvent>& events,
                                           const std::vector<std::string>& selection,
                                           const std::vector<AgendaCalendar>& calendars, int hours, platform::Date now);

    // The start of the day the event is listed under: the day of the later of its start and now.
    static platform::Date day(const AgendaEvent& event, platform::Date now,
                              const platform::Calendar& calendar = platform::Calendar::current());
};

}  // namespace vantelle
