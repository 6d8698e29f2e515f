/*
 * Checks conversions between points in time, counted in seconds since 1970, and text: the default
 * description, ISO 8601, HTTP dates and the styles shown to users, plus localized decimals and
 * integers. Tables drive much of it: a case struct holds an input with its expected output, a
 * parameterised fixture hands it to one test body, and std::nullopt marks text the reader must
 * refuse. Current locale and time zone are state shared by the tests, so those that set either one
 * reset it before the next test starts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "platform/foundation/DateFormatting.h"
#include "platform/foundation/ISO8601.h"
#include "platform/foundation/Numbers.h"
#include "tests/support/CasePrinting.h"

using namespace platform;

namespace {

using vantelletest::PrintTo;

// Friday 2025-01-31 09:05:00 UTC, 10:05 in Berlin.
const Date kFriday{1738314300};
const char* kNarrowSpace = "\u202F";  // CLDR puts a narrow no-break space before AM/PM

// GoogleTest runs TearDown even when an assertion ends the test body early, so tests on this
// fixture may switch locale and zone without resetting them by hand.
class CurrentValuesRestored : public ::testing::Test {
protected:
    void TearDown() override {
        Locale::resetCurrent();
        TimeZone::resetCurrent();
    }
};

// --- Default text form ---------------------------------------------------------------------------

struct DescriptionCase {
    // Counted from 1970-01-01 00:00 UTC; negative values lie before that moment, and a fraction is
    // allowed.
    double seconds;
    const char* text;
};

class DateDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DateDescription, IsUtcWithOffset) {
    // Berlin is one hour ahead in January, so a description that followed the current zone would
    // give 15:05:09 for the first case, not 14:05:09.
    TimeZone::setCurrent(*TimeZone::named("Europe/Berlin"));  // must not matter
    EXPECT_EQ(dateDescription(Date{GetParam().seconds}), GetParam().text);
    // EXPECT_EQ carries on after a mismatch, so this reset is reached even when the text is wrong.
    TimeZone::resetCurrent();
}

// A fraction is cut, not rounded: .999 still gives second 09. One second before zero must step
// back to 23:59:59 of the previous day, and the value for the year 4001 is far beyond what 32 bits
// can hold.
INSTANTIATE_TEST_SUITE_P(Cases, DateDescription,
                         ::testing::Values(DescriptionCase{1738332309, "2025-01-31 14:05:09 +0000"},
                                           DescriptionCase{1738332309.999, "2025-01-31 14:05:09 +0000"},
                                           DescriptionCase{0, "1970-01-01 00:00:00 +0000"},
                                           DescriptionCase{-1, "1969-12-31 23:59:59 +0000"},
                                           DescriptionCase{64092211200.0, "4001-01-01 00:00:00 +0000"}));

// --- ISO 8601 ------------------------------------------------------------------------------------

TEST(ISO8601Writer, WritesUtcWholeSeconds) {
    EXPECT_EQ(formatISO8601(kFriday), "2025-01-31T09:05:00Z");
    EXPECT_EQ(formatISO8601(Date{1738314300.75}), "2025-01-31T09:05:00Z");
    // 605100 seconds are 7 days (604800) and 5 minutes (300), which carries the date over the end
    // of January to 7 February, 09:10.
    EXPECT_EQ(formatISO8601(Date{kFriday.timeIntervalSince1970 + 605100}), "2025-02-07T09:10:00Z");
    EXPECT_EQ(formatISO8601(Date{-1}), "1969-12-31T23:59:59Z");
    // The year 2000 is divisible by 400, so it has a 29 February although other full centuries do
    // not.
    EXPECT_EQ(formatISO8601(Date{951782400}), "2000-02-29T00:00:00Z");
}

struct ReadCase {
    const char* text;
    // With none the text must not carry fractional seconds, with required it must; neither setting
    // accepts the other form.
    ISO8601Fraction fraction;
    std::optional<double> seconds;
};

// The table below registers as Cases/ISO8601Reader, so the plain TESTs that use the same suite
// name form a suite of their own and get no parameter.
class ISO8601Reader : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ISO8601Reader, ReadsInternetDateTimes) {
    const auto& c = GetParam();
    auto d = parseISO8601(c.text, c.fraction);
    // Both sides must agree on having a value before either is read; the ASSERT leaves the
    // function otherwise, so *c.seconds below is never taken from an empty optional.
    ASSERT_EQ(d.has_value(), c.seconds.has_value()) << c.text;
    if (d) {
        // Near 1.7 billion, neighbouring doubles are about 0.00000024 apart, so a fraction such as
        // .1234567 cannot be held exactly. EXPECT_DOUBLE_EQ tolerates up to four such steps.
        EXPECT_DOUBLE_EQ(d->timeIntervalSince1970, *c.seconds) << c.text;
    }
}

constexpr double kTen = 1738317600;  // 2025-01-31T10:00:00Z
using F = ISO8601Fraction;

// An offset is subtracted to reach UTC: 10:00 at +01:00 is 09:00Z (kTen - 3600), and 10:00 at
// -05:30 is 15:30Z (kTen + 19800). The refused texts pin down the strictness: an offset needs its
// colon, a month two digits, a fraction at least one digit after the point, and hour 24 or 29
// February 2025 do not pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, ISO8601Reader,
    ::testing::Values(ReadCase{"2025-01-31T10:00:00Z", F::none, kTen},
                      ReadCase{"2025-01-31T10:00:00Z", F::required, std::nullopt},
                      ReadCase{"2025-01-31T10:00:00.0000000Z", F::required, kTen},
                      ReadCase{"2025-01-31T10:00:00.0000000Z", F::none, std::nullopt},
                      ReadCase{"2025-01-31T10:00:00.1234567Z", F::required, kTen + 0.1234567},
                      ReadCase{"2025-01-31T10:00:00.5Z", F::required, kTen + 0.5},
                      ReadCase{"2025-01-31T10:00:00+01:00", F::none, kTen - 3600},
                      ReadCase{"2025-01-31T10:00:00.0000000-05:30", F::required, kTen + 19800},
                      ReadCase{"2024-02-29T10:00:00Z", F::none, 1709200800},
                      ReadCase{"2025-02-29T10:00:00Z", F::none, std::nullopt},
                      ReadCase{"2025-01-31T10:00:00", F::none, std::nullopt},
                      ReadCase{"2025-01-31T24:00:00Z", F::none, std::nullopt},
                      ReadCase{"2025-13-01T10:00:00Z", F::none, std::nullopt},
                      ReadCase{"2025-01-31 10:00:00Z", F::none, std::nullopt},
                      ReadCase{"2025-01-31T10:00:00Z ", F::none, std::nullopt},
                      ReadCase{"2025-01-31T10:00:00.Z", F::required, std::nullopt},
                      ReadCase{"2025-01-31T10:00:00+0100", F::none, std::nullopt},
                      ReadCase{"2025-1-31T10:00:00Z", F::none, std::nullopt},
                      ReadCase{"", F::none, std::nullopt}));

// With no fraction argument both forms are accepted, but seconds stay mandatory, so 10:00Z is
// refused.
TEST(ISO8601Reader, TriesFractionsFirstThenWithout) {
    EXPECT_EQ(parseISO8601("2025-01-31T10:00:00Z")->timeIntervalSince1970, kTen);
    // 0.25 is exact in binary, so plain equality works here where .1234567 needed a tolerance.
    EXPECT_EQ(parseISO8601("2025-01-31T10:00:00.250Z")->timeIntervalSince1970, kTen + 0.25);
    EXPECT_FALSE(parseISO8601("2025-01-31T10:00Z"));
}

// The writer drops fractions downwards, so reading back yields the floor: 1738314300.9 returns as
// 1738314300. The other values are whole and come back unchanged, including -86401, which lies
// before 1970.
TEST(ISO8601Reader, RoundTripsTheWriter) {
    for (double s : {0.0, 1738314300.0, -86401.0, 951782400.0, 4102444799.0, 1738314300.9}) {
        auto back = parseISO8601(formatISO8601(Date{s}));
        ASSERT_TRUE(back) << s;
        EXPECT_EQ(back->timeIntervalSince1970, std::floor(s));
    }
}

// --- HTTP date -------------------------------------------------------------------------------------

struct HTTPDateCase {
    const char* text;
    std::optional<double> seconds;
};

class HTTPDate : public ::testing::TestWithParam<HTTPDateCase> {};

TEST_P(HTTPDate, ReadsTheWholeText) {
    Locale::setCurrent(Locale("de_DE"));  // the fixed POSIX locale decides, not the user's
    auto d = parseHTTPDate(GetParam().text);
    // The reset has to come before the ASSERT, which returns on failure and would leave the German
    // locale in place for later tests.
    Locale::resetCurrent();
    ASSERT_EQ(d.has_value(), GetParam().seconds.has_value()) << GetParam().text;
    if (d) {
        EXPECT_EQ(d->timeIntervalSince1970, *GetParam().seconds);
    }
}

// GMT and UTC name the same instant. Nothing may surround the date, not even one leading space,
// and German abbreviations are refused although the current locale is German while the text is
// read.
INSTANTIATE_TEST_SUITE_P(Cases, HTTPDate,
                         ::testing::Values(HTTPDateCase{"Fri, 31 Jan 2025 09:05:00 GMT", 1738314300},
                                           HTTPDateCase{"Fri, 31 Jan 2025 09:05:00 UTC", 1738314300},
                                           HTTPDateCase{" Fri, 31 Jan 2025 09:05:00 GMT", std::nullopt},
                                           HTTPDateCase{"Fri, 31 Jan 2025 09:05:00 GMT x", std::nullopt},
                                           HTTPDateCase{"Fri, 31 Foo 2025 09:05:00 GMT", std::nullopt},
                                           HTTPDateCase{"Fri, 32 Jan 2025 09:05:00 GMT", std::nullopt},
                                           HTTPDateCase{"Fr., 31 Jan. 2025 09:05:00 GMT", std::nullopt},
                                           HTTPDateCase{"120", std::nullopt}, HTTPDateCase{"", std::nullopt}));

TEST(HTTPDate, WritesGmt) {
    EXPECT_EQ(formatHTTPDate(kFriday), "Fri, 31 Jan 2025 09:05:00 GMT");
    // Adding 90 seconds gives 09:06:30, so the round trip also covers a seconds field that is not
    // zero.
    EXPECT_EQ(parseHTTPDate(formatHTTPDate(Date{kFriday.timeIntervalSince1970 + 90}))->timeIntervalSince1970,
              kFriday.timeIntervalSince1970 + 90);
}

// --- User-facing formats -----------------------------------------------------------------------

struct FormatCase {
    const char* locale;
    // The expected texts are std::string because some are joined at run time; a plain pointer into
    // such a temporary would dangle.
    std::string abbreviatedDateShortTime;
    std::string completeDate;
    std::string shortTime;
    std::string weekday;
    std::string weekdayMonthDay;
};

class UserFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(UserFormats, FollowTheLocale) {
    const auto& c = GetParam();
    Locale locale(c.locale);
    // An unknown name gives an empty result, so this dereference relies on the zone data having
    // Europe/Berlin.
    TimeZone berlin = *TimeZone::named("Europe/Berlin");
    // Locale and zone are passed in, so these expectations do not depend on the current ones. The
    // instant is 09:05 UTC, which Berlin shows as 10:05 in winter.
    EXPECT_EQ(formatDate(kFriday, DateStyle::abbreviated, TimeStyle::shortened, locale, berlin), c.abbreviatedDateShortTime);
    EXPECT_EQ(formatDate(kFriday, DateStyle::complete, TimeStyle::omitted, locale, berlin), c.completeDate);
    EXPECT_EQ(formatDate(kFriday, DateStyle::omitted, TimeStyle::shortened, locale, berlin), c.shortTime);
    EXPECT_EQ(abbreviatedWeekday(kFriday, locale, berlin), c.weekday);
    EXPECT_EQ(weekdayMonthDay(kFriday, locale, berlin), c.weekdayMonthDay);
}

// The first piece is wrapped in std::string since kNarrowSpace is a pointer, and two C strings
// cannot be joined with +. An ordinary space before AM would not match.
INSTANTIATE_TEST_SUITE_P(Cases, UserFormats,
                         ::testing::Values(FormatCase{"en_US", std::string("Jan 31, 2025, 10:05") + kNarrowSpace + "AM",
                                                      "Friday, January 31, 2025", std::string("10:05") + kNarrowSpace + "AM",
                                                      "Fri", "Friday, Jan 31"},
                                           FormatCase{"de_DE", "31. Jan. 2025, 10:05", "Freitag, 31. Januar 2025", "10:05",
                                                      "Fr", "Freitag, 31. Jan."}));

// One instant is read in two zones: 09:05 UTC is 1:05 AM in Los Angeles (eight hours behind) and
// 6:05 PM in Tokyo (nine hours ahead).
TEST_F(CurrentValuesRestored, FormatsUseTheCurrentLocaleAndZone) {
    Locale::setCurrent(Locale("en_US"));
    TimeZone::setCurrent(*TimeZone::named("America/Los_Angeles"));
    EXPECT_EQ(formatDate(kFriday, DateStyle::omitted, TimeStyle::shortened), std::string("1:05") + kNarrowSpace + "AM");
    EXPECT_EQ(abbreviatedWeekday(kFriday), "Fri");
    // The switch must take effect on the next call; a formatter kept from the call above would
    // still answer 1:05 AM.
    TimeZone::setCurrent(*TimeZone::named("Asia/Tokyo"));
    EXPECT_EQ(formatDate(kFriday, DateStyle::omitted, TimeStyle::shortened), std::string("6:05") + kNarrowSpace + "PM");
    EXPECT_EQ(formatDate(kFriday, DateStyle::omitted, TimeStyle::omitted), "");
}

// --- Localized numbers -----------------------------------------------------------------------

struct DecimalCase {
    const char* locale;
    double value;
    const char* text;
};

class TwoFractionDigits : public ::testing::TestWithParam<DecimalCase> {};

TEST_P(TwoFractionDigits, UseTheLocaleSeparator) {
    EXPECT_EQ(formatDecimal(GetParam().value, 2, Locale(GetParam().locale)), GetParam().text);
}

// 0.125 and 0.375 are exact in binary and so true ties, which go to the even digit: 0.12 and 0.38.
// Rounding halves up would turn the first into 0.13.
INSTANTIATE_TEST_SUITE_P(Cases, TwoFractionDigits,
                         ::testing::Values(DecimalCase{"en_US", 0.05, "0.05"}, DecimalCase{"en_US", 1.5, "1.50"},
                                           DecimalCase{"en_US", 2, "2.00"}, DecimalCase{"en_US", 0.125, "0.12"},
                                           DecimalCase{"en_US", 0.375, "0.38"}, DecimalCase{"de_DE", 0.05, "0,05"},
                                           DecimalCase{"de_DE", 1.5, "1,50"}, DecimalCase{"de_DE", 2, "2,00"},
                                           DecimalCase{"fr_FR", 1.5, "1,50"}));

// The second call repeats the first with nothing but the locale changed, so a result or formatter
// held over from en_US would show up as a point instead of a comma.
TEST_F(CurrentValuesRestored, NumbersFollowLocaleChanges) {
    Locale::setCurrent(Locale("en_US"));
    EXPECT_EQ(formatDecimal(1.5, 2), "1.50");
    Locale::setCurrent(Locale("de_DE"));
    EXPECT_EQ(formatDecimal(1.5, 2), "1,50");
}

TEST(LocalizedIntegers, GroupDigits) {
    EXPECT_EQ(formatInteger(2, Locale("en_US")), "2");
    EXPECT_EQ(formatInteger(1234, Locale("en_US")), "1,234");
    EXPECT_EQ(formatInteger(1234, Locale("de_DE")), "1.234");
    EXPECT_EQ(formatInteger(-5, Locale("en_US")), "-5");
    // The smallest 64-bit value has no positive counterpart in int64_t, so a formatter cannot
    // simply negate it and print the digits.
    EXPECT_EQ(formatInteger(INT64_MIN, Locale("en_US")), "-9,223,372,036,854,775,808");
}

}  // namespace
