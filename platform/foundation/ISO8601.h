#pragma once
// ISO 8601 internet date-times (RFC 3339): "2025-01-31T09:05:00Z", "2025-01-31T10:00:00.1234567+01:00".
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/Clocks.h"

namespace platform {

// In UTC, whole seconds (the fraction is dropped): "2025-01-31T09:05:00Z".
std::string formatISO8601(Date date);

enum class ISO8601Fraction {
    required,  // "…:00.5Z": at least one fraction digit, any number of them
    none,      // "…:00Z": no fraction
};

// yyyy-MM-ddTHH:mm:ss[.f…](Z|±HH:MM), the whole text, fields in range.
std::optional<Date> parseISO8601(std::string_view text, ISO8601Fraction fraction);
// With fractional seconds, else without.
std::optional<Date> parseISO8601(std::string_view text);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long daysFromCivil(long long year, unsigned month, unsigned day);
void civilFromDays(long long days, long long& year, unsigned& month, unsigned& day);

}  // namespace platform
