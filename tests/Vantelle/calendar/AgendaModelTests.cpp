/*
 * Checks how calendars and events become an agenda: which calendars a selection names, which
 * events fall inside the time window and in what order, which day an event belongs to, and when it
 * counts as ongoing or about to start. The tests build their input with small helpers, with times
 * given as offsets in seconds from one fixed moment. That moment, and the time zone where a day
 * matters, are passed into the calls, so the results do not depend on the clock or zone of the
 * machine. Selected ids are sorted before they are compared, while the order of events is itself
 * under test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Vantelle/calendar/AgendaModel.h"

using namespace vantelle;
using platform::Date;

namespace {

const Date now{1767603600};  // Monday 5 January 2026, 09:00 UTC

AgendaCalendar cal(std::string id, bool microsoft, std::optional<std::string> source = std::nullopt) {
    AgendaCalendar c;
    c.id = std::move(id);
    c.title = c.id;
    c.isMicrosoft = microsoft;
    c.sourceName = std::move(source);
    return c;
}

// Offsets are seconds from now, and negative ones lie in the past. The title repeats the id.
AgendaEvent event(std::string id, std::string calendar, double startOffset, double endOffset, bool allDay = false) {
    AgendaEvent e;
    e.id = std::move(id);
    e.calendarID = std::move(calendar);
    e.title = e.id;
    e.start = now.addingTimeInterval(startOffset);
    e.end = now.addingTimeInterval(endOffset);
    e.allDay = allDay;
    return e;
}

// One calendar that is not Microsoft's and two that are, so each filter token selects a different
// set.
const std::vector<AgendaCalendar> calendars{cal("icloud", false), cal("exchange", true), cal("outlook", true)};

// The set has no defined order. Sorting by bytes gives the order in which the expected lists below
// are written.
std::vector<std::string> sorted(const std::unordered_set<std::string>& ids) {
    std::vector<std::string> v(ids.begin(), ids.end());
    std::sort(v.begin(), v.end());
    return v;
}

// Keeps the order of the events, because the tests compare it.
std::vector<std::string> ids(const std::vector<AgendaEvent>& events) {
    std::vector<std::string> v;
    for (const auto& e : events) v.push_back(e.id);
    return v;
}

TEST(AgendaProjection, FilterTokensAndLiteralIDs) {
    struct Case {
        std::vector<std::string> selection;
        std::vector<std::string> selected;
    };
    // The place of a token in the selection does not matter: @microsoft beats @nonMicrosoft
    // although it is listed second, and leaves exchange and outlook. Tokens match only exactly;
    // anything else is taken as an id and comes back even if no calendar has it.
    const std::vector<Case> cases{
        {{"*", "icloud"}, {"exchange", "icloud", "outlook"}},             // "*" wins, the id changes nothing
        {{"@nonMicrosoft", "@microsoft"}, {"exchange", "outlook"}},       // the earlier token of the order wins
        {{"@nonMicrosoft", "exchange"}, {"icloud"}},                      // a token overrides listed ids
        {{"missing"}, {"missing"}},                                       // literal, even matching nothing
        {{}, {}},
        {{"@Microsoft"}, {"@Microsoft"}},                                 // other capitals: a literal id
        {{" *"}, {" *"}},                                                 // a blank: a literal id
        {{"icloud", "outlook", "icloud"}, {"icloud", "outlook"}},
        {{"\xFF\xFE", ""}, {"", "\xFF\xFE"}},                             // any bytes are just ids
    };
    for (const auto& c : cases) {
        // The brackets make a blank or an empty id visible in a failure message.
        std::string label;
        for (const auto& s : c.selection) label += "[" + s + "]";
        EXPECT_EQ(sorted(AgendaProjection::selectedIDs(c.selection, calendars)), c.selected) << label;
    }
}

TEST(AgendaProjection, WindowBoundsAndHourClamping) {
    struct Case {
        const char* what;
        int hours;
        double start, end;
        bool shown;
    };
    // An event is shown if it ends after now and starts before the end of the window; both limits
    // themselves are outside. Hours are first brought into 4 to 168. With 0 hours the window is 4
    // × 3600 = 14400 s, so a start at 14399 is shown and one at 14400 is not.
    const std::vector<Case> cases{
        {"ends exactly now", 24, -3600, 0, false},
        {"ends just after now", 24, -3600, 0.001, true},
        {"started three days ago, ends in an hour", 24, -3 * 86400, 3600, true},
        {"starts exactly at the window's end", 24, 24 * 3600, 25 * 3600, false},
        {"starts just before the window's end", 24, 24 * 3600 - 1, 25 * 3600, true},
        {"0 hours counts as 4: inside", 0, 4 * 3600 - 1, 5 * 3600, true},
        {"0 hours counts as 4: outside", 0, 4 * 3600, 5 * 3600, false},
        {"-20 hours counts as 4", -20, 3 * 3600, 5 * 3600, true},
        {"500 hours counts as 168: inside", 500, 168 * 3600 - 1, 169 * 3600, true},
        {"500 hours counts as 168: outside", 500, 168 * 3600, 169 * 3600, false},
    };
    for (const auto& c : cases) {
        // "*" selects every calendar, so only the window decides here.
        auto shown = AgendaProjection::events({event("e", "icloud", c.start, c.end)}, {"*"}, calendars, c.hours, now);
        EXPECT_EQ(shown.size(), c.shown ? 1u : 0u) << c.what;
    }
}

TEST(AgendaProjection, SelectionDuplicatesAndOrder) {
    // Unselected and ended events are dropped before duplicates are looked at, and sorting by
    // start and then id comes last. So the "dup" at 3000 wins over the one at 100, because it
    // comes first in the input, and the result is all-day (-32400), a and b (both 600), dup
    // (3000).
    const std::vector<AgendaEvent> input{
        event("b", "icloud", 600, 1200),
        event("dup", "icloud", 3000, 3600),
        event("a", "icloud", 600, 900),      // same start as "b": ordered by id
        event("dup", "icloud", 100, 200),    // a later duplicate: dropped although it would sort first
        event("x", "exchange", 50, 60),      // not selected
        event("ended", "icloud", -600, -1),  // ended: leaves no mark, so a later copy may still show
        event("all-day", "icloud", -9 * 3600, 15 * 3600, true),
    };
    EXPECT_EQ(ids(AgendaProjection::events(input, {"@nonMicrosoft"}, calendars, 24, now)),
              (std::vector<std::string>{"all-day", "a", "b", "dup"}));
    EXPECT_TRUE(AgendaProjection::events(input, {}, calendars, 24, now).empty()) << "an empty filter selects nothing";
    EXPECT_EQ(ids(AgendaProjection::events(input, {"exchange"}, calendars, 24, now)), std::vector<std::string>{"x"});

    // The first included occurrence of an id wins; an excluded earlier one does not hold the id.
    const std::vector<AgendaEvent> excludedFirst{event("same", "exchange", 10, 20), event("same", "icloud", 30, 40)};
    auto shown = AgendaProjection::events(excludedFirst, {"icloud"}, calendars, 24, now);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].calendarID, "icloud");
    // Ordering compares ids as plain strings (byte order), not by locale.
    EXPECT_EQ(ids(AgendaProjection::events({event("b", "icloud", 5, 9), event("B", "icloud", 5, 9), event("\xC3\xA4", "icloud", 5, 9)},
                                           {"*"}, calendars, 24, now)),
              (std::vector<std::string>{"B", "b", "\xC3\xA4"}));
}

TEST(AgendaProjection, DayOfAnEventInAPinnedZoneAcrossDaylightSaving) {
    const platform::Calendar berlin(*platform::TimeZone::named("Europe/Berlin"));
    const platform::Calendar newYork(*platform::TimeZone::named("America/New_York"));
    // Sunday 8 March 2026, New York springs forward at 02:00 (a 23-hour day). 12:00 EDT = 16:00 UTC.
    const Date dstNoon{1772985600};
    // Only 39600 s, or 11 hours, lie between this midnight and noon, because an hour is skipped.
    // Going back 12 hours from noon would end on the day before.
    const Date dstMidnight{1772946000};  // 00:00 EST = 05:00 UTC
    struct Case {
        const char* what;
        // A reference, so the calendars above must outlive the cases.
        const platform::Calendar& calendar;
        Date now;
        double start;  // offset from now
        Date day;
    };
    // The day is the local midnight of the event's start, or of now if it began earlier: the event
    // from three days ago therefore falls on today. In the last case 12.5 hours after noon is
    // 00:30 on 9 March, whose midnight is 82800 s after the previous one; adding 86400 s would
    // give 01:00.
    const std::vector<Case> cases{
        {"later today", berlin, now, 3600, Date{1767567600}},                        // 5 Jan 00:00 CET
        {"began three days ago, still running: today", berlin, now, -3 * 86400, Date{1767567600}},
        {"tomorrow", berlin, now, 86400, Date{1767654000}},
        {"DST day, event at noon", newYork, dstNoon.addingTimeInterval(-7200), 7200, dstMidnight},
        {"day after DST, 00:30 EDT", newYork, dstNoon, 12.5 * 3600, Date{1773028800}},  // 9 Mar 00:00 EDT = 04:00 UTC
    };
    for (const auto& c : cases) {
        AgendaEvent e;
        e.start = c.now.addingTimeInterval(c.start);
        e.end = e.start.addingTimeInterval(600);
        EXPECT_EQ(AgendaProjection::day(e, c.now, c.calendar).timeIntervalSince1970, c.day.timeIntervalSince1970) << c.what;
    }
}

TEST(AgendaModel, TimingOfEvents) {
    AgendaEvent e = event("e", "icloud", 3600, 7200);
    // Starting soon includes both ends: the start may lie from 0 to 3600 s ahead. At 3600.001 s it
    // does not count yet.
    EXPECT_TRUE(e.isStartingSoon(now)) << "start exactly now + 3600 counts";
    EXPECT_FALSE(e.isStartingSoon(now.addingTimeInterval(-0.001)));
    EXPECT_TRUE(e.isStartingSoon(e.start)) << "now == start counts too";
    EXPECT_FALSE(e.isOngoing(now));
    // Ongoing includes the start but not the end, so at the moment of its start an event is both
    // ongoing and starting soon.
    EXPECT_TRUE(e.isOngoing(e.start));
    EXPECT_FALSE(e.isOngoing(e.end)) << "now == end is over";
    // The event covers the whole day from now on, and still counts as neither: all-day events are
    // left out of both states.
    AgendaEvent allDay = event("d", "icloud", 0, 86400, true);
    EXPECT_FALSE(allDay.isOngoing(now.addingTimeInterval(10)));
    EXPECT_FALSE(allDay.isStartingSoon(now));
}

TEST(AgendaModel, ApplicationsSourcesAndColour) {
    EXPECT_EQ(matching(std::string("com.apple.iCal")), AgendaApplication::calendar);
    EXPECT_EQ(matching(std::string("com.microsoft.Outlook")), AgendaApplication::outlook);
    // Capitals matter, so a bundle identifier that differs only in case matches no application.
    EXPECT_EQ(matching(std::string("com.apple.ical")), std::nullopt);
    EXPECT_EQ(matching(std::nullopt), std::nullopt);

    struct Case {
        AgendaCalendar calendar;
        AgendaApplication app;
        std::optional<std::string> badge;
    };
    // A badge appears only where the calendar belongs to the other application: a Microsoft one
    // shown in Calendar, or any other shown in Outlook. It carries the source name, and if that is
    // empty or absent a general name: "Exchange" on the Microsoft side, "Apple Calendar" on the
    // other.
    const std::vector<Case> cases{
        {cal("m", true, ""), AgendaApplication::calendar, "Exchange"},
        {cal("m", true, ""), AgendaApplication::outlook, std::nullopt},
        {cal("m", true, "Work 365"), AgendaApplication::calendar, "Work 365"},
        {cal("i", false, std::nullopt), AgendaApplication::outlook, "Apple Calendar"},
        {cal("i", false, "iCloud"), AgendaApplication::outlook, "iCloud"},
        {cal("i", false, "iCloud"), AgendaApplication::calendar, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.calendar.externalSource(c.app), c.badge) << c.calendar.id;

    AgendaCalendar c = cal("c", false);
    c.red = 0.1;
    c.green = 0.2;
    c.blue = 0.3;
    // The components go into the colour unchanged, as fractions of 1, and the colour is fully
    // opaque.
    EXPECT_EQ(c.color(), platform::Color::sRGB(0.1, 0.2, 0.3, 1));
}

}  // namespace
