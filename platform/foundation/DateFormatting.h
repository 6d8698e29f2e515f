#pragma once
// Dates as text: the user-facing styles in a locale and zone (ICU), the HTTP date, and the
// default text form of a date.
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/Clocks.h"
#include "platform/foundation/Locale.h"

namespace platform {

// The date part, as Date.FormatStyle names it: numeric "1/31/2025", abbreviated "Jan 31, 2025",
// longForm "January 31, 2025", complete "Friday, January 31, 2025".
enum class DateStyle { omitted, numeric, abbreviated, longForm, complete };
// The time part: shortened "9:05 AM", standard "9:05:00 AM", complete with the zone.
enum class TimeStyle { omitted, shortened, standard, complete };

// Both parts omitted gives the empty text.
std::string formatDate(Date date, DateStyle dateStyle, TimeStyle timeStyle, const Locale& locale = Locale::current(),
                       const TimeZone& zone = TimeZone::current());

// The fields of an ICU skeleton ("EEE", "EEEEMMMd") in the locale's order and punctuation.
std::string formatDateFields(Date date, std::string_view skeleton, const Locale& locale = Locale::current(),
                             const TimeZone& zone = TimeZone::current());

// "Fri"
inline std::string abbreviatedWeekday(Date date, const Locale& locale = Locale::current(),
                                      const TimeZone& zone = TimeZone::current()) {
    return formatDateFields(date, "EEE", locale, zone);
}
// Wide weekday, abbreviated month and day: "Friday, Jan 31", "Freitag, 31. Jan."
inline std::string weekdayMonthDay(Date date, const Locale& locale = Locale::current(),
                                   const TimeZone& zone = TimeZone::current()) {
    return formatDateFields(date, "EEEEMMMd", locale, zone);
}

// The default text form, in UTC: "2025-01-31 14:05:09 +0000".
std::string dateDescription(Date date);

// "EEE, dd MMM yyyy HH:mm:ss zzz" in en_US_POSIX and UTC ("Fri, 31 Jan 2025 09:05:00 GMT"); the
// whole text must match.
std::optional<Date> parseHTTPDate(std::string_view text);
std::string formatHTTPDate(Date date);

}  // namespace platform
