/*
 * Converts between instants and ISO 8601 text using integer calendar arithmetic, with no time zone
 * database or C library calendar. Both directions meet at a count of days since 1970-01-01:
 * formatting splits seconds into days and a second of the day, and parsing builds the same sum and
 * subtracts the zone offset. Parsing is strict, and any deviation yields none.
 */
#include "platform/foundation/ISO8601.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace platform {

long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so a leap day falls at the end and January and February belong
    // to the year before. For 1970-01-01 this gives y 1969, era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: y = -1
    // gives era -1 and yoe 399, keeping yoe within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The fraction 153/5 spreads the 31 and 30 day months from March on: March starts at day 0,
    // April at 31, May at 61.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void civilFromDays(long long z, long long& year, unsigned& month, unsigned& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On the last day of an era, doe 146096
    // becomes 146096 - 100 + 4 - 1 = 145999, giving year 399; dividing directly would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<long long>(yoe) + era * 400 + (month <= 2);
}

std::string formatISO8601(Date date) {
    double s = date.timeIntervalSince1970;
    if (std::isnan(s)) s = 0;
    // Clamping comes before the cast to an integer, which is undefined for infinities and values
    // out of range.
    s = std::fmax(Date::distantPast().timeIntervalSince1970, std::fmin(s, Date::distantFuture().timeIntervalSince1970));
    long long whole = static_cast<long long>(std::floor(s));
    // Rounds down for times before 1970 too: whole = -1 gives day -1 and second 86399, which
    // prints as 1969-12-31T23:59:59Z.
    long long days = whole >= 0 ? whole / 86400 : -((-whole + 86399) / 86400);
    long long secondOfDay = whole - days * 86400;
    long long year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", year, month, day, secondOfDay / 3600,
                  secondOfDay / 60 % 60, secondOfDay % 60);
    return buffer;
}

namespace {

// Reads exactly count digits, with no sign or space accepted, and leaves out untouched on failure.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : lengths[m - 1];
}

}  // namespace

std::optional<Date> parseISO8601(std::string_view t, ISO8601Fraction fraction) {
    int year, month, day, hour, minute, second;
    // yyyy-MM-ddTHH:mm:ss
    if (t.size() < 20) return std::nullopt;
    if (!digits(t, 0, 4, year) || t[4] != '-' || !digits(t, 5, 2, month) || t[7] != '-' || !digits(t, 8, 2, day) ||
        t[10] != 'T' || !digits(t, 11, 2, hour) || t[13] != ':' || !digits(t, 14, 2, minute) || t[16] != ':' ||
        !digits(t, 17, 2, second))
        return std::nullopt;
    // The month is checked before daysInMonth() uses it as an array index. A leap second written
    // as :60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;

    std::size_t i = 19;
    double fractionSeconds = 0;
    if (fraction == ISO8601Fraction::required) {
        if (i >= t.size() || t[i] != '.') return std::nullopt;
        std::size_t start = ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == start) return std::nullopt;
        // "0." + the digits reads as the fraction exactly as a decimal would.
        std::string text = "0." + std::string(t.substr(start, std::min<std::size_t>(i - start, 30)));
        // from_chars ignores the locale, so the decimal point is always a dot. Digits after the
        // thirtieth are accepted but not read, being far below what a double can hold.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fractionSeconds);
        if (ec != std::errc()) return std::nullopt;
    }

    int offsetSeconds = 0;
    if (i >= t.size()) return std::nullopt;
    if (t[i] == 'Z') {
        ++i;
    } else if (t[i] == '+' || t[i] == '-') {
        int oh, om;
        if (!digits(t, i + 1, 2, oh) || i + 3 >= t.size() || t[i + 3] != ':' || !digits(t, i + 4, 2, om)) return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (t[i] == '-' ? -1 : 1);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;

    long long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // Local time minus its offset is UTC: 10:00:00+01:00 subtracts 3600 and gives 09:00:00Z.
    long long whole = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return Date{static_cast<double>(whole) + fractionSeconds};
}

std::optional<Date> parseISO8601(std::string_view text) {
    // At most one form can match, because the character after the seconds is either a dot or the
    // start of the zone.
    if (auto d = parseISO8601(text, ISO8601Fraction::required)) return d;
    return parseISO8601(text, ISO8601Fraction::none);
}

}  // namespace platform
