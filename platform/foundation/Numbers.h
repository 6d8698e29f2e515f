#pragma once
// Numbers as text: the locale-free forms that are written into ids, scripts and keys, strict
// readers, and the localized forms shown to the user.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Locale.h"

namespace platform {

// The shortest decimal text that reads back as the same double, in fixed notation and with at
// least one fraction digit: "1700000000.0", "12.5", "60.00000000000001", "-0.0". Not finite:
// "nan", "inf", "-inf".
std::string doubleDescription(double value);

// The whole text as a decimal number ("1.5", "-5", "1e3", "+2"); no white space, no hex.
// "inf" and "nan" read as such (callers that need a finite value check); a value beyond the
// range of a double gives none.
std::optional<double> parseDouble(std::string_view text);
// The whole text as an integer in the radix, an optional sign first ("-" only where the type
// is signed); out of range gives none.
std::optional<std::int64_t> parseInt64(std::string_view text, int radix = 10);
std::optional<std::uint64_t> parseUInt64(std::string_view text, int radix = 10);

// In the locale's digits and separators: exactly `fractionDigits` fraction digits, rounding
// half to even ("1.50" in en_US, "1,50" in de_DE).
std::string formatDecimal(double value, int fractionDigits, const Locale& locale = Locale::current());
// A localized integer with the locale's grouping ("1,234" in en_US, "1.234" in de_DE).
std::string formatInteger(std::int64_t value, const Locale& locale = Locale::current());

}  // namespace platform
