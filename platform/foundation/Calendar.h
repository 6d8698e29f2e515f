#pragma once
// A Gregorian calendar in one time zone, over ICU. Dates are instants; the zone decides days and
// wall-clock times. Operations that can fail (non-finite dates, impossible times) give none.
#include <optional>

#include "platform/async/Clocks.h"
#include "platform/foundation/Locale.h"

namespace platform {

enum class CalendarComponent { era, year, month, day, hour, minute, second, weekday };

struct DateInterval {
    Date start;
    double duration = 0;  // seconds
    Date end() const { return start.addingTimeInterval(duration); }
    bool contains(Date d) const { return d >= start && d <= end(); }
    friend bool operator==(const DateInterval&, const DateInterval&) = default;
};

class Calendar {
public:
    explicit Calendar(TimeZone timeZone = TimeZone::current());
    // The user's calendar in the current time zone.
    static Calendar current() { return Calendar(TimeZone::current()); }

    const TimeZone& timeZone() const { return timeZone_; }

    // The first instant of the day that contains `date`. Where midnight does not exist (a
    // daylight-saving change at 00:00) that is the first valid time of the day. A non-finite
    // date comes back unchanged.
    Date startOfDay(Date date) const;

    // The interval of the hour (or day, minute) that contains `date`.
    std::optional<DateInterval> dateInterval(CalendarComponent component, Date date) const;

    // Calendar arithmetic: days and larger keep the wall-clock time (a day can be 23 or 25
    // hours long); hours and smaller are exact elapsed time.
    std::optional<Date> dateByAdding(CalendarComponent component, int value, Date date) const;

    // The same day at the given wall-clock time. A time that does not exist that day (skipped by
    // a daylight-saving change) moves to the next valid time; a repeated time takes its first
    // occurrence. Out-of-range fields give none.
    std::optional<Date> dateBySettingHour(int hour, int minute, int second, Date date) const;

    // The component's value in this zone: hour 0–23, minute 0–59, weekday 1 (Sunday) – 7, …
    // A non-finite date gives 0.
    int component(CalendarComponent component, Date date) const;

    bool isDateInSameDay(Date a, Date b) const;

private:
    TimeZone timeZone_;
};

}  // namespace platform
