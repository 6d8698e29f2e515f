/*
 * Checks calendar calculations in named time zones, with most weight on the days when clocks
 * change. Instants are written as ISO 8601 text in UTC, parsed by at, given to a Calendar made by
 * in, and formatted back to text, so a failed comparison shows readable times. Tables cover the
 * start of a day, hour intervals, adding and setting the time. Separate tests use raw seconds for
 * fractions, NaN and infinity. The last test changes the current zone for the process and resets
 * it at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/foundation/Calendar.h"
#include "platform/foundation/ISO8601.h"
#include "tests/support/CasePrinting.h"

using namespace platform;

namespace {

using vantelletest::PrintTo;

// Throws on text that does not parse, so a typing error in a table shows up as a bad test date and
// not as a wrong calendar result.
Date at(const char* iso) {
    auto d = parseISO8601(iso);
    if (!d) throw std::runtime_error(std::string("bad test date ") + iso);
    return *d;
}

// The name must be one that TimeZone::named finds, because the result is dereferenced directly.
Calendar in(const char* zone) { return Calendar(*TimeZone::named(zone)); }

// Gives an empty result a word of its own, so that a refusal can stand in a table beside ordinary
// dates.
std::string text(std::optional<Date> d) { return d ? formatISO8601(*d) : "none"; }

// --- Start of day ---------------------------------------------------------------------------------

struct DayCase {
    const char* zone;
    const char* instant;
    const char* startOfDay;
};

class StartOfDay : public ::testing::TestWithParam<DayCase> {};

TEST_P(StartOfDay, IsTheFirstInstantOfTheLocalDay) {
    const auto& c = GetParam();
    EXPECT_EQ(formatISO8601(in(c.zone).startOfDay(at(c.instant))), c.startOfDay) << c.zone << " " << c.instant;
}

// Berlin is one hour ahead of UTC in winter, so 31 January starts at 23:00Z on the 30th, and one
// second earlier still belongs to the day before. On 26 October the day starts while summer time
// still holds, two hours ahead, hence 22:00Z. In Kolkata, 20:00Z is already 01:30 on 1 February,
// and that day began at 18:30Z.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartOfDay,
    ::testing::Values(DayCase{"UTC", "2025-01-31T14:05:09Z", "2025-01-31T00:00:00Z"},
                      DayCase{"Europe/Berlin", "2025-01-31T00:30:00Z", "2025-01-30T23:00:00Z"},
                      DayCase{"Europe/Berlin", "2025-01-30T23:00:00Z", "2025-01-30T23:00:00Z"},
                      DayCase{"Europe/Berlin", "2025-01-30T22:59:59Z", "2025-01-29T23:00:00Z"},
                      DayCase{"Europe/Berlin", "2025-03-30T12:00:00Z", "2025-03-29T23:00:00Z"},
                      DayCase{"Europe/Berlin", "2025-10-26T12:00:00Z", "2025-10-25T22:00:00Z"},
                      // Daylight saving began at midnight: 00:00 did not exist, the day began at 01:00.
                      DayCase{"America/Sao_Paulo", "2018-11-04T15:00:00Z", "2018-11-04T03:00:00Z"},
                      // Daylight saving ended at midnight: 23:00–24:00 of the 16th came twice.
                      DayCase{"America/Sao_Paulo", "2019-02-17T15:00:00Z", "2019-02-17T03:00:00Z"},
                      DayCase{"Asia/Kolkata", "2025-01-31T20:00:00Z", "2025-01-31T18:30:00Z"}));

TEST(CalendarDay, IntervalsFollowDaylightSaving) {
    auto berlin = in("Europe/Berlin");
    // Takes any instant of the day and gives the day's length in seconds: 82800 is 23 hours, for
    // the day that loses one, and 90000 is 25 hours, for the day that repeats one.
    auto length = [&](const char* instant) { return berlin.dateInterval(CalendarComponent::day, at(instant))->duration; };
    EXPECT_EQ(length("2025-01-31T12:00:00Z"), 86400);
    EXPECT_EQ(length("2025-03-30T12:00:00Z"), 82800);
    EXPECT_EQ(length("2025-10-26T12:00:00Z"), 90000);
    EXPECT_EQ(in("America/Sao_Paulo").dateInterval(CalendarComponent::day, at("2018-11-04T15:00:00Z"))->duration, 82800);
}

// --- Hours ---------------------------------------------------------------------------------------

struct HourCase {
    const char* zone;
    const char* instant;
    const char* hourStart;
};

class HourInterval : public ::testing::TestWithParam<HourCase> {};

TEST_P(HourInterval, ContainsTheInstant) {
    const auto& c = GetParam();
    auto interval = in(c.zone).dateInterval(CalendarComponent::hour, at(c.instant));
    ASSERT_TRUE(interval);
    EXPECT_EQ(formatISO8601(interval->start), c.hourStart);
    // The length stays one hour even where a local hour comes twice; each pass is an interval of
    // its own.
    EXPECT_EQ(interval->duration, 3600);
    EXPECT_TRUE(interval->contains(at(c.instant)));
}

// Kolkata shows why the hour cannot be cut from UTC: 09:05Z is 14:35 there, and 14:00 local is
// 08:30Z. The last two rows are both 02:15 in Berlin, but an hour apart, so each must find its own
// start.
INSTANTIATE_TEST_SUITE_P(Cases, HourInterval,
                         ::testing::Values(HourCase{"Europe/Berlin", "2025-01-31T09:05:30.5Z", "2025-01-31T09:00:00Z"},
                                           HourCase{"Asia/Kolkata", "2025-01-31T09:05:00Z", "2025-01-31T08:30:00Z"},
                                           // 02:15 of the repeated hour, second time round
                                           HourCase{"Europe/Berlin", "2025-10-26T01:15:00Z", "2025-10-26T01:00:00Z"},
                                           HourCase{"Europe/Berlin", "2025-10-26T00:15:00Z", "2025-10-26T00:00:00Z"}));

TEST(CalendarHour, IntervalStartIsExactForFractionalInstants) {
    // The instant lies 300.123456 seconds after a full hour. The comparison below is exact, so the
    // start may not keep any rounding error from the fraction.
    auto interval = in("UTC").dateInterval(CalendarComponent::hour, Date{1738314300.123456});
    ASSERT_TRUE(interval);
    EXPECT_EQ(interval->start.timeIntervalSince1970, 1738314000.0);
}

// --- Arithmetic ----------------------------------------------------------------------------------

struct AddCase {
    const char* zone;
    CalendarComponent component;
    int value;
    const char* from;
    const char* to;
};

class Adding : public ::testing::TestWithParam<AddCase> {};

// A day is added on the local clock, so the elapsed time may be 23 or 25 hours; hours and minutes
// are added as elapsed time.
TEST_P(Adding, KeepsWallTimeForDaysAndElapsedTimeForHours) {
    const auto& c = GetParam();
    EXPECT_EQ(text(in(c.zone).dateByAdding(c.component, c.value, at(c.from))), c.to) << c.from;
}

// In October, 10:00Z is 12:00 in summer time, and 12:00 the next day is 11:00Z, 25 hours later. In
// São Paulo, midnight plus one day lands on a midnight that does not exist, so the result is 01:00
// local, 03:00Z. A value above the unit's usual range carries over: 90 minutes from 23:00 end at
// 00:30 the next day.
INSTANTIATE_TEST_SUITE_P(
    Cases, Adding,
    ::testing::Values(
        // 12:00 CET + 1 day = 12:00 CEST, 23 hours later
        AddCase{"Europe/Berlin", CalendarComponent::day, 1, "2025-03-29T11:00:00Z", "2025-03-30T10:00:00Z"},
        AddCase{"Europe/Berlin", CalendarComponent::day, -1, "2025-03-30T10:00:00Z", "2025-03-29T11:00:00Z"},
        AddCase{"Europe/Berlin", CalendarComponent::day, 1, "2025-10-25T10:00:00Z", "2025-10-26T11:00:00Z"},
        AddCase{"Europe/Berlin", CalendarComponent::day, 1, "2025-01-31T23:30:00Z", "2025-02-01T23:30:00Z"},
        AddCase{"America/Sao_Paulo", CalendarComponent::day, 1, "2018-11-03T03:00:00Z", "2018-11-04T03:00:00Z"},
        // 01:30 CET + 1 hour = 03:30 CEST
        AddCase{"Europe/Berlin", CalendarComponent::hour, 1, "2025-03-30T00:30:00Z", "2025-03-30T01:30:00Z"},
        AddCase{"UTC", CalendarComponent::minute, 90, "2025-01-31T23:00:00Z", "2025-02-01T00:30:00Z"},
        AddCase{"UTC", CalendarComponent::day, 1, "2024-02-28T12:00:00Z", "2024-02-29T12:00:00Z"}));

TEST(CalendarAdding, KeepsFractionsAndRefusesTheImpossible) {
    auto utc = in("UTC");
    // Adds 86400 seconds and keeps the quarter, which a double holds exactly, so the plain
    // comparison is sound.
    EXPECT_EQ(utc.dateByAdding(CalendarComponent::day, 1, Date{1738314300.25})->timeIntervalSince1970, 1738400700.25);
    EXPECT_FALSE(utc.dateByAdding(CalendarComponent::day, 1, Date{std::nan("")}));
    EXPECT_FALSE(utc.dateByAdding(CalendarComponent::day, 1, Date{std::numeric_limits<double>::infinity()}));
    // A weekday can be read from a date but is not an amount of time to add, so the result is
    // empty.
    EXPECT_FALSE(utc.dateByAdding(CalendarComponent::weekday, 1, Date{0}));
}

// --- Setting the time of day ---------------------------------------------------------------------

struct SetCase {
    const char* zone;
    const char* day;
    int hour, minute, second;
    const char* result;
};

class SettingHour : public ::testing::TestWithParam<SetCase> {};

TEST_P(SettingHour, FollowsTheNextTimeAndFirstOccurrencePolicies) {
    const auto& c = GetParam();
    EXPECT_EQ(text(in(c.zone).dateBySettingHour(c.hour, c.minute, c.second, at(c.day))), c.result);
}

// The second row goes back in time: 09:05Z is 10:05 in Berlin, and asking for 8 gives 07:00Z of
// the same day. For the missing 02:30 the minutes are dropped, so the answer is 03:00 and not
// 03:30. Values out of range are refused, not carried over: hour 24 does not become midnight of
// the next day.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingHour,
    ::testing::Values(SetCase{"Europe/Berlin", "2025-01-31T09:05:00Z", 18, 0, 0, "2025-01-31T17:00:00Z"},
                      SetCase{"Europe/Berlin", "2025-01-31T09:05:00Z", 8, 0, 0, "2025-01-31T07:00:00Z"},
                      SetCase{"Europe/Berlin", "2025-03-30T12:00:00Z", 18, 0, 0, "2025-03-30T16:00:00Z"},
                      // 02:30 does not exist on the spring-forward day: the next valid time, 03:00 CEST
                      SetCase{"Europe/Berlin", "2025-03-30T12:00:00Z", 2, 30, 0, "2025-03-30T01:00:00Z"},
                      // 02:30 comes twice on the fall-back day: the first one, in CEST
                      SetCase{"Europe/Berlin", "2025-10-26T12:00:00Z", 2, 30, 0, "2025-10-26T00:30:00Z"},
                      SetCase{"America/Sao_Paulo", "2018-11-04T15:00:00Z", 0, 0, 0, "2018-11-04T03:00:00Z"},
                      SetCase{"UTC", "2025-01-31T09:05:00Z", 24, 0, 0, "none"},
                      SetCase{"UTC", "2025-01-31T09:05:00Z", 8, 60, 0, "none"},
                      SetCase{"UTC", "2025-01-31T09:05:00Z", -1, 0, 0, "none"}));

// --- Components and days ---------------------------------------------------------------------

TEST(CalendarComponents, AreReadInTheZone) {
    auto berlin = in("Europe/Berlin");
    Date saturdayEarly = at("2025-01-31T23:30:00Z");  // Saturday 00:30 in Berlin
    EXPECT_EQ(berlin.component(CalendarComponent::hour, saturdayEarly), 0);
    EXPECT_EQ(berlin.component(CalendarComponent::minute, saturdayEarly), 30);
    // Weekdays count from Sunday as 1, so Saturday is 7. The same instant is still Friday in UTC,
    // which gives the 6 below.
    EXPECT_EQ(berlin.component(CalendarComponent::weekday, saturdayEarly), 7);
    EXPECT_EQ(berlin.component(CalendarComponent::day, saturdayEarly), 1);
    EXPECT_EQ(berlin.component(CalendarComponent::month, saturdayEarly), 2);
    EXPECT_EQ(in("UTC").component(CalendarComponent::weekday, saturdayEarly), 6);
    EXPECT_EQ(in("Asia/Kolkata").component(CalendarComponent::minute, at("2025-01-31T09:05:00Z")), 35);
    // An instant that is not a number reads as 0, which is also a valid hour, so the result alone
    // does not tell the two apart.
    EXPECT_EQ(berlin.component(CalendarComponent::hour, Date{std::nan("")}), 0);
}

TEST(CalendarSameDay, ComparesLocalDays) {
    auto berlin = in("Europe/Berlin");
    // Only a minute apart, but local midnight lies between them. The next pair is almost 24 hours
    // apart and still falls on one Berlin day.
    EXPECT_FALSE(berlin.isDateInSameDay(at("2025-01-30T22:59:00Z"), at("2025-01-30T23:00:00Z")));
    EXPECT_TRUE(berlin.isDateInSameDay(at("2025-01-30T23:00:00Z"), at("2025-01-31T22:59:00Z")));
    EXPECT_TRUE(in("UTC").isDateInSameDay(at("2025-01-30T22:59:00Z"), at("2025-01-30T23:00:00Z")));
    // NaN belongs to no day, so it does not even share one with itself.
    EXPECT_FALSE(berlin.isDateInSameDay(Date{std::nan("")}, Date{std::nan("")}));
}

TEST(CalendarCurrent, UsesTheCurrentZone) {
    // This changes state that other tests can see, so it has to be reset below. The checks use
    // EXPECT, which lets a failed one carry on to the reset, where ASSERT would return early.
    TimeZone::setCurrent(*TimeZone::named("Asia/Tokyo"));
    EXPECT_EQ(Calendar::current().timeZone().identifier(), "Asia/Tokyo");
    // Tokyo is nine hours ahead: 20:00Z is 05:00 on 1 February, and that day began at 15:00Z.
    EXPECT_EQ(formatISO8601(Calendar::current().startOfDay(at("2025-01-31T20:00:00Z"))), "2025-01-31T15:00:00Z");
    TimeZone::resetCurrent();
}

}  // namespace
