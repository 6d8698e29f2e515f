/*
 * Does day and clock arithmetic by loading an instant into an ICU Gregorian calendar, changing or
 * reading its fields, and converting back to seconds. The calendars are cached per thread and zone
 * and are reused between calls, so an operation must load its own instant and finish reading
 * before the next one starts. Instants that are not finite or lie beyond a fixed limit are turned
 * away before ICU sees them. Hours and shorter units are plain arithmetic on seconds, while days,
 * months and years go through ICU so that zone changes are respected.
 */
#include "platform/foundation/Calendar.h"

#include <unicode/gregocal.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <stdexcept>

#include "platform/foundation/IcuSupport.h"

namespace platform {

namespace {

// Far beyond distantPast/distantFuture, well inside what ICU's calendar can represent.
constexpr double kLimitSeconds = 1e12;

// The finite test also rejects NaN; the limit itself is still accepted, in both directions.
bool usable(Date d) {
    return std::isfinite(d.timeIntervalSince1970) && std::fabs(d.timeIntervalSince1970) <= kLimitSeconds;
}

// ICU calendars are mutable and not to be shared across threads, and costly to build: each
// thread keeps one per zone, and every operation starts by setting its instant.
icu::Calendar& calendarFor(const TimeZone& zone) {
    // The whole cache is dropped once it holds more than 16 zones, which destroys calendars handed
    // out earlier on this thread. Don't keep the returned reference across a call for another
    // zone.
    thread_local std::map<std::string, std::unique_ptr<icu::Calendar>> cache;
    auto found = cache.find(zone.identifier());
    if (found == cache.end()) {
        if (cache.size() > 16) cache.clear();
        UErrorCode status = U_ZERO_ERROR;
        // The ICU constructor adopts the zone, hence release().
        auto cal = std::make_unique<icu::GregorianCalendar>(icu_support::icuTimeZone(zone).release(), status);
        if (U_FAILURE(status)) throw std::runtime_error("ICU calendar unavailable");
        found = cache.emplace(zone.identifier(), std::move(cal)).first;
    }
    icu::Calendar& cal = *found->second;
    // The options are set again on each call because settingTime changes the skipped-time option
    // on this same cached object.
    cal.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    cal.setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
    return cal;
}

struct At {
    icu::Calendar* cal;
    double fractionMs = 0;  // below ICU's millisecond resolution, added back where time is kept
};

At at(const TimeZone& zone, Date d) {
    double ms = d.timeIntervalSince1970 * 1000.0;
    // Floor rather than truncation keeps the fraction from being negative before 1970: -1.5 ms
    // becomes -2 with a fraction of 0.5.
    double whole = std::floor(ms);
    At result{&calendarFor(zone), ms - whole};
    UErrorCode status = U_ZERO_ERROR;
    result.cal->setTime(whole, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU rejected a date");
    return result;
}

std::optional<Date> timeOf(icu::Calendar& cal, double extraMs = 0) {
    UErrorCode status = U_ZERO_ERROR;
    // Fields changed with set() are resolved into an instant here, under the wall-time options in
    // force.
    UDate ms = cal.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return Date{(ms + extraMs) / 1000.0};
}

int field(icu::Calendar& cal, UCalendarDateFields f) {
    UErrorCode status = U_ZERO_ERROR;
    int v = cal.get(f, status);
    return U_SUCCESS(status) ? v : 0;
}

std::optional<Date> settingTime(const TimeZone& zone, Date d, int hour, int minute, int second) {
    if (!usable(d)) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    At a = at(zone, d);
    // A time inside a gap moves to the gap's end: with clocks going from 02:00 to 03:00, a request
    // for 02:30 gives 03:00. This must be set before getTime resolves the fields.
    a.cal->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    a.cal->set(UCAL_HOUR_OF_DAY, hour);
    a.cal->set(UCAL_MINUTE, minute);
    a.cal->set(UCAL_SECOND, second);
    // Milliseconds are cleared and the fraction in a is left out, so the result falls on a whole
    // second.
    a.cal->set(UCAL_MILLISECOND, 0);
    return timeOf(*a.cal);
}

}  // namespace

Calendar::Calendar(TimeZone timeZone) : timeZone_(std::move(timeZone)) {}

Date Calendar::startOfDay(Date date) const {
    // settingTime gives none for an unusable date, and the date itself is then returned.
    if (auto start = settingTime(timeZone_, date, 0, 0, 0)) return *start;
    return date;
}

std::optional<DateInterval> Calendar::dateInterval(CalendarComponent component, Date date) const {
    if (!usable(date)) return std::nullopt;
    switch (component) {
        case CalendarComponent::hour:
        case CalendarComponent::minute: {
            // Whole milliseconds, so the start is an exact instant.
            At a = at(timeZone_, date);
            // Subtracts the time already spent in the unit. At 10:25:30.500 the hour began 30500 +
            // 1500000 = 1530500 ms earlier. Using local fields puts the start on the local hour
            // even in zones with a half-hour offset.
            double intoUnitMs = field(*a.cal, UCAL_SECOND) * 1000.0 + field(*a.cal, UCAL_MILLISECOND);
            if (component == CalendarComponent::hour) intoUnitMs += field(*a.cal, UCAL_MINUTE) * 60000.0;
            UErrorCode status = U_ZERO_ERROR;
            UDate nowMs = a.cal->getTime(status);
            if (U_FAILURE(status)) return std::nullopt;
            double length = component == CalendarComponent::hour ? 3600.0 : 60.0;
            return DateInterval{Date{(nowMs - intoUnitMs) / 1000.0}, length};
        }
        case CalendarComponent::day: {
            Date start = startOfDay(date);
            auto next = dateByAdding(CalendarComponent::day, 1, start);
            if (!next) return std::nullopt;
            // Taking the start of day again matters when this day began late. If midnight was
            // skipped and the day starts at 01:00, adding a day gives 01:00 tomorrow; this brings
            // it back to 00:00, for a length of 23 hours.
            Date end = startOfDay(*next);
            return DateInterval{start, end.timeIntervalSince(start)};
        }
        default:
            return std::nullopt;
    }
}

std::optional<Date> Calendar::dateByAdding(CalendarComponent component, int value, Date date) const {
    if (!usable(date)) return std::nullopt;
    switch (component) {
        // The product is computed in double, so a large value cannot overflow int.
        case CalendarComponent::hour: return date.addingTimeInterval(value * 3600.0);
        case CalendarComponent::minute: return date.addingTimeInterval(value * 60.0);
        case CalendarComponent::second: return date.addingTimeInterval(value);
        case CalendarComponent::day:
        case CalendarComponent::month:
        case CalendarComponent::year: {
            UCalendarDateFields f = component == CalendarComponent::day     ? UCAL_DATE
                                    : component == CalendarComponent::month ? UCAL_MONTH
                                                                            : UCAL_YEAR;
            At a = at(timeZone_, date);
            UErrorCode status = U_ZERO_ERROR;
            // ICU pins the day when the target month is shorter: 31 January plus one month is 28
            // February, or 29 in a leap year.
            a.cal->add(f, value, status);
            if (U_FAILURE(status)) return std::nullopt;
            auto result = timeOf(*a.cal, a.fractionMs);
            // The start was in range, but a large value can carry the result past the limit, so it
            // is tested again.
            if (!result || !usable(*result)) return std::nullopt;
            return result;
        }
        default:
            return std::nullopt;
    }
}

std::optional<Date> Calendar::dateBySettingHour(int hour, int minute, int second, Date date) const {
    return settingTime(timeZone_, date, hour, minute, second);
}

int Calendar::component(CalendarComponent component, Date date) const {
    if (!usable(date)) return 0;
    At a = at(timeZone_, date);
    switch (component) {
        case CalendarComponent::era: return field(*a.cal, UCAL_ERA);
        case CalendarComponent::year: return field(*a.cal, UCAL_YEAR);
        // ICU counts months from 0, so January becomes 1 here.
        case CalendarComponent::month: return field(*a.cal, UCAL_MONTH) + 1;
        case CalendarComponent::day: return field(*a.cal, UCAL_DATE);
        case CalendarComponent::hour: return field(*a.cal, UCAL_HOUR_OF_DAY);
        case CalendarComponent::minute: return field(*a.cal, UCAL_MINUTE);
        case CalendarComponent::second: return field(*a.cal, UCAL_SECOND);
        case CalendarComponent::weekday: return field(*a.cal, UCAL_DAY_OF_WEEK);
    }
    return 0;
}

bool Calendar::isDateInSameDay(Date a, Date b) const {
    if (!usable(a) || !usable(b)) return false;
    auto day = [&](Date d) {
        At x = at(timeZone_, d);
        // The era is compared because year numbers repeat across it: 1 BC and 1 AD both have year
        // 1. The fields are copied into an array since the second call loads its date into the
        // same cached calendar.
        return std::array<int, 4>{field(*x.cal, UCAL_ERA), field(*x.cal, UCAL_YEAR), field(*x.cal, UCAL_MONTH),
                                  field(*x.cal, UCAL_DATE)};
    };
    return day(a) == day(b);
}

}  // namespace platform
