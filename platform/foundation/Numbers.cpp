/*
 * Turns numbers into text and text into numbers along two separate paths. The locale-free path
 * rests on std::to_chars and std::from_chars, and its readers accept a text only if the conversion
 * consumed it to the end. The localized path builds an ICU number formatter for the given locale,
 * and falls back to plain digits when ICU reports a failure. The functions keep no state between
 * calls.
 */
#include "platform/foundation/Numbers.h"

#include <unicode/numberformatter.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/foundation/IcuSupport.h"

namespace platform {

std::string doubleDescription(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation of the shortest round-trip digits; at most ~330 characters for any double.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) return "nan";
    std::string text(buffer, end);
    // Whole values come out of to_chars without a point: 60.0 gives "60" and becomes "60.0" here.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::optional<double> parseDouble(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view body = text;
    // from_chars takes a minus sign but no plus, so one leading plus is removed first; "++2" is
    // refused just below.
    if (body.front() == '+') body.remove_prefix(1);
    if (body.empty() || body.front() == '+') return std::nullopt;
    double value = 0;
    // from_chars ignores the C locale, so "1.5" reads the same under any setlocale().
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so "12abc" ends early and is refused
    // by the comparison with the end.
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInt64(std::string_view text, int radix) {
    std::string_view body = text;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    if (body.empty() || body.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, radix);
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parseUInt64(std::string_view text, int radix) {
    std::string_view body = text;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    // The minus is refused here, so "-1" gives none instead of a huge unsigned value.
    if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, radix);
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return value;
}

std::string formatDecimal(double value, int fractionDigits, const Locale& locale) {
    // Digit counts outside the range are pulled in, not refused: -1 acts as 0 and 25 as 20.
    fractionDigits = std::clamp(fractionDigits, 0, 20);
    UErrorCode status = U_ZERO_ERROR;
    // With two digits, 0.125 gives 0.12 and 0.375 gives 0.38, as ties go to the even digit.
    auto formatter = icu::number::NumberFormatter::withLocale(icu_support::icuLocale(locale))
                         .precision(icu::number::Precision::fixedFraction(fractionDigits))
                         .roundingMode(UNUM_ROUND_HALFEVEN);
    auto result = formatter.formatDouble(value, status);
    icu::UnicodeString text = result.toString(status);
    // ICU calls do nothing once the status holds a failure, so this one check covers both
    // formatting and toString.
    if (U_FAILURE(status)) return doubleDescription(value);
    return icu_support::toUTF8(text);
}

std::string formatInteger(std::int64_t value, const Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto result = icu::number::NumberFormatter::withLocale(icu_support::icuLocale(locale)).formatInt(value, status);
    icu::UnicodeString text = result.toString(status);
    if (U_FAILURE(status)) return std::to_string(value);
    return icu_support::toUTF8(text);
}

}  // namespace platform
