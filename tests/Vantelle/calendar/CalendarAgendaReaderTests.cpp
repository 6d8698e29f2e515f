/*
 * Checks how CalendarAgendaReader turns the calendar store into an AgendaSnapshot: which calendars
 * and events it keeps, how it names, cuts and colours them, and which span of time it asks for. A
 * test describes a world in JSON, make() loads it and builds the reader on its store, and read()
 * runs one snapshot to its end. The simulator's log then shows the exact span that was asked for.
 * The mapping functions are also called directly, without a simulated Mac, for input such as
 * ill-formed bytes.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Vantelle/calendar/CalendarAgendaReader.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Text.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimulatedMac.h"
#include "tests/support/SimTest.h"

using namespace vantelle;
using nlohmann::json;
using platform::Date;

namespace {

// Monday 5 January 2026, 09:00 UTC (10:00 in Berlin): the virtual clock's start.
const Date now{platform::VirtualRuntime::defaultWallStart};

// Each entry stands for one mapping rule: a plain account, an Exchange type, Outlook found in the
// source's name, a colour that does not convert, and no source at all. Tests address the
// snapshot's calendars by position, so a new entry belongs after the fourth.
json calendarsJSON() {
    return json::array({
        {{"id", "icloud"}, {"title", "Home"}, {"color", "#2da44e"}, {"source", "iCloud"}, {"sourceType", "calDAV"}},
        {{"id", "exchange"}, {"title", "Calendar"}, {"color", "#0f6cbd"}, {"source", "Work"}, {"sourceType", "exchange"}},
        {{"id", "caldav-outlook"}, {"title", "Shared"}, {"source", "My OUTLOOK account"}, {"sourceType", "calDAV"}},
        {{"id", "grey"}, {"title", "Odd"}, {"color", "#808080"}, {"colorConverts", false}, {"source", "Local"}, {"sourceType", "local"}},
        {{"id", "sourceless"}, {"title", "Orphan"}, {"source", nullptr}},
    });
}

class Reader : public vantelletest::SimTest {
protected:
    std::unique_ptr<CalendarAgendaReader> reader;

    // The reader is built after useWorld(), because it takes its store from the Mac that this call
    // sets up.
    void make(const json& events, const std::string& zone = "Europe/Berlin", const char* access = "fullAccess") {
        json doc = {{"system", {{"timeZone", zone}}},
                    {"permissions", {{"calendar", access}}},
                    {"screens", json::array({{{"id", 1}, {"frame", {0, 0, 1440, 900}}}})},
                    {"calendars", calendarsJSON()},
                    {"events", events}};
        useWorld(platform::sim::parseScenario(doc.dump(), "reader.json"));
        reader = std::make_unique<CalendarAgendaReader>(mac->eventKit());
    }
    void TearDown() override {
        // The reader goes before the base class takes down the Mac whose store it uses.
        reader.reset();
        SimTest::TearDown();
    }
    AgendaSnapshot read(Date at = now) {
        auto task = reader->snapshot(at);
        // Nothing completes until the virtual runtime is pumped; asking for the result before that
        // would find an unfinished task.
        runtime.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        return task.result();
    }
    // The pointer leads into the snapshot passed in, so it is valid only while that object lives
    // and is not assigned again. The colons on both sides make the whole item id match: "long"
    // cannot match inside a longer name, nor a calendar id at the front. For a recurring event the
    // first occurrence found is returned.
    const AgendaEvent* find(const AgendaSnapshot& s, const std::string& itemID) {
        for (const auto& e : s.events)
            if (e.id.find(":" + itemID + ":") != std::string::npos) return &e;
        return nullptr;
    }
};

json timed(std::string id, std::string start, std::string end, json extra = json::object()) {
    json e = {{"id", id}, {"calendar", "icloud"}, {"start", start}, {"end", end}};
    // Entries in extra are written last, so they can replace a default as well as add a field.
    for (auto& [k, v] : extra.items()) e[k] = v;
    return e;
}

TEST_F(Reader, CalendarsAreMappedWithTheirSourceAndColour) {
    make(json::array());
    const auto s = read();
    ASSERT_EQ(s.calendars.size(), 4u) << "the calendar without a source is skipped";
    const auto& home = s.calendars[0];
    EXPECT_EQ(home.id, "icloud");
    EXPECT_EQ(home.title, "Home \u00B7 iCloud");
    EXPECT_FALSE(home.isMicrosoft);
    EXPECT_EQ(home.sourceName, "iCloud");
    // A two-digit hex channel is divided by 255: a4 is 164, which gives about 0.643.
    EXPECT_DOUBLE_EQ(home.green, 0xa4 / 255.0);
    EXPECT_TRUE(s.calendars[1].isMicrosoft) << "an Exchange source";
    EXPECT_TRUE(s.calendars[2].isMicrosoft) << "a CalDAV source named with Outlook in other capitals";
    // No colour, or one that does not convert: system blue of the light appearance in device RGB.
    const auto blue = *platform::resolve(platform::SystemColor::systemBlue, platform::Appearance::light()).usingDeviceRGB();
    for (const auto* c : {&s.calendars[2], &s.calendars[3]}) {
        EXPECT_DOUBLE_EQ(c->red, blue.red()) << c->id;
        EXPECT_DOUBLE_EQ(c->green, blue.green()) << c->id;
        EXPECT_DOUBLE_EQ(c->blue, blue.blue()) << c->id;
    }
}

TEST_F(Reader, EventsAreFilteredMappedAndCut) {
    // Each repeat is 3 bytes, one for the letter and two for the mark, so 600 characters take 1800
    // bytes, and a cut that counts bytes or code points would end in a different place.
    const std::string combining = [] {
        std::string s;
        for (int i = 0; i < 600; ++i) s += "e\u0301";  // one character: e and a combining acute
        return s;
    }();
    // Each flag is two code points of 4 bytes, so 300 flags take 2400 bytes; a cut by code points
    // would keep only 150.
    const std::string flags = [] {
        std::string s;
        for (int i = 0; i < 400; ++i) s += "\U0001F1E9\U0001F1EA";  // one flag: two regional indicators
        return s;
    }();
    // All events but the last four use the same valid calendar, so what differs in an entry is the
    // rule it tests. The two edge events lie one minute on each side of the end of the span, which
    // is 7 days and 5 minutes from now.
    make(json::array({
        timed("canceled", "2026-01-05T12:00:00Z", "2026-01-05T13:00:00Z", {{"status", "canceled"}}),
        timed("iDeclined", "2026-01-05T12:00:00Z", "2026-01-05T13:00:00Z",
              {{"attendees", {{{"currentUser", true}, {"status", "declined"}}}}}),
        timed("shorthand", "2026-01-05T12:00:00Z", "2026-01-05T13:00:00Z", {{"declined", true}}),
        timed("otherDeclined", "2026-01-05T12:00:00Z", "2026-01-05T13:00:00Z",
              {{"attendees", {{{"currentUser", false}, {"status", "declined"}}, {{"currentUser", true}, {"status", "accepted"}}}}}),
        timed("empty", "2026-01-05T12:00:00Z", "2026-01-05T13:00:00Z", {{"title", ""}, {"location", nullptr}}),
        timed("null", "2026-01-05T12:00:00Z", "2026-01-05T13:00:00Z", {{"title", nullptr}}),
        timed("long", "2026-01-05T12:00:00Z", "2026-01-05T13:00:00Z",
              {{"title", std::string(600, 'x')}, {"location", std::string(400, 'y')}}),
        timed("marks", "2026-01-05T12:00:00Z", "2026-01-05T13:00:00Z", {{"title", combining}, {"location", flags}}),
        timed("earlier", "2026-01-05T06:00:00Z", "2026-01-05T07:00:00Z"),  // ended this morning
        timed("edgeIn", "2026-01-12T09:04:00Z", "2026-01-12T10:00:00Z"),    // 7 days and 4 minutes from now
        timed("edgeOut", "2026-01-12T09:06:00Z", "2026-01-12T10:00:00Z"),   // 7 days and 6 minutes
        {{"id", "noCalendar"}, {"calendar", nullptr}, {"start", "2026-01-05T12:00:00Z"}, {"end", "2026-01-05T13:00:00Z"}},
        {{"id", "noStart"}, {"calendar", "icloud"}, {"start", nullptr}, {"end", "2026-01-05T13:00:00Z"}},
        {{"id", "noEnd"}, {"calendar", "icloud"}, {"start", "2026-01-05T12:00:00Z"}, {"end", nullptr}},
        {{"id", "orphan"}, {"calendar", "sourceless"}, {"start", "2026-01-05T12:00:00Z"}, {"end", "2026-01-05T13:00:00Z"}},
    }));
    const auto s = read();
    // These fail for different reasons: cancelled, declined by the user, starting after the span,
    // or lacking a calendar, a start or an end.
    for (const char* gone : {"canceled", "iDeclined", "shorthand", "edgeOut", "noCalendar", "noStart", "noEnd"})
        EXPECT_EQ(find(s, gone), nullptr) << gone;
    // Only the current user's answer counts, so another attendee's refusal keeps the event.
    // "earlier" is over by now but lies within today, and the span starts at midnight.
    for (const char* kept : {"otherDeclined", "earlier", "edgeIn"}) EXPECT_NE(find(s, kept), nullptr) << kept;
    ASSERT_NE(find(s, "orphan"), nullptr) << "a skipped calendar's events stay";
    // Calendars and events are filtered separately, so an event can carry a calendar id that the
    // snapshot's calendar list does not have.
    EXPECT_EQ(find(s, "orphan")->calendarID, "sourceless");
    EXPECT_EQ(find(s, "empty")->title, "Untitled event");
    EXPECT_EQ(find(s, "empty")->location, "");
    EXPECT_EQ(find(s, "null")->title, "Untitled event");
    EXPECT_EQ(find(s, "long")->title, std::string(500, 'x'));
    EXPECT_EQ(find(s, "long")->location, std::string(300, 'y'));
    const auto* marks = find(s, "marks");
    EXPECT_EQ(platform::characterCount(marks->title), 500u);
    EXPECT_EQ(marks->title, combining.substr(0, 500 * 3)) << "a cut never splits a letter from its mark";
    EXPECT_EQ(platform::characterCount(marks->location), 300u);
    EXPECT_EQ(marks->location, flags.substr(0, 300 * 8)) << "nor a flag in two";
    const auto* e = find(s, "earlier");
    // An id is made of calendar, item and start in seconds since 1970; here 06:00 UTC is three
    // hours before the clock's start at 1767603600.
    EXPECT_EQ(e->id, "icloud:earlier:1767592800.0");
    EXPECT_EQ(e->calendarID, "icloud");
    EXPECT_FALSE(e->allDay);
}

TEST_F(Reader, ReadsFromTheStartOfTodayInTheMachinesZone) {
    make(json::array(), "Asia/Tokyo");
    read();
    const auto& log = mac->recorder().calendarLog;
    ASSERT_EQ(log.size(), 1u);
    // The clock's 09:00 UTC is 18:00 in Tokyo, so midnight there is 18 hours back: 1767603600 -
    // 64800 = 1767538800.
    EXPECT_EQ(log[0].start.timeIntervalSince1970, 1767538800) << "5 January 00:00 in Tokyo";
    // 7 days are 604800 s and 5 minutes are 300 s, counted from now and not from midnight.
    EXPECT_EQ(log[0].end.timeIntervalSince1970, now.timeIntervalSince1970 + 605100);
}

TEST_F(Reader, RecurringOccurrencesAndAllDayDatesInTwoZones) {
    make(json::array({
        timed("standup", "2026-01-05T10:30:00+01:00", "2026-01-05T10:45:00+01:00",
              {{"recurrence", {{"every", "week"}, {"weekdays", {"monday", "tuesday", "wednesday", "thursday", "friday"}}}}}),
        {{"id", "holiday"}, {"calendar", "icloud"}, {"allDay", true}, {"start", "2026-01-08"}, {"end", "2026-01-09"}},
    }));
    auto s = read();
    std::vector<const AgendaEvent*> standups;
    for (const auto& e : s.events)
        if (e.id.find(":standup:") != std::string::npos) standups.push_back(&e);
    ASSERT_EQ(standups.size(), 5u) << "Monday to Friday; next Monday at 09:30 UTC is past 7 days and 5 minutes";
    // 10:30 in Berlin is 09:30 UTC, half an hour after the clock's start. The next day's id is
    // greater by 86400, and that start is all that keeps the occurrences of one item apart.
    EXPECT_EQ(standups[0]->id, "icloud:standup:1767605400.0");
    EXPECT_EQ(standups[1]->id, "icloud:standup:1767691800.0") << "ids differ only after the second ':'";
    const AgendaEvent* holiday = find(s, "holiday");
    ASSERT_NE(holiday, nullptr);
    EXPECT_TRUE(holiday->allDay);
    EXPECT_EQ(holiday->start.timeIntervalSince1970, 1767826800) << "8 January, Berlin midnight";
    // The end date is exclusive: 9 January 00:00, exactly 86400 s after the start.
    EXPECT_EQ(holiday->end.timeIntervalSince1970, 1767913200);

    // The same store read from New York: the all-day date floats, the stand-up does not.
    {
        auto lock = mac->lock();
        mac->world().system.timeZone = "America/New_York";
    }
    // The world and the process-wide current zone have to agree. The reader is not rebuilt, so it
    // must look up the zone at each read and not keep the one it began with.
    platform::TimeZone::setCurrent(*platform::TimeZone::named("America/New_York"));
    // Assigning s frees the events that holiday and standups point into; holiday is looked up
    // again, and standups must not be used from here on.
    s = read();
    holiday = find(s, "holiday");
    ASSERT_NE(holiday, nullptr);
    // Six hours later than in Berlin: 1767826800 + 21600.
    EXPECT_EQ(holiday->start.timeIntervalSince1970, 1767848400) << "8 January, New York midnight";
    EXPECT_NE(find(s, "standup"), nullptr);
    EXPECT_EQ(mac->recorder().calendarLog.back().start.timeIntervalSince1970, 1767589200) << "today began at 00:00 EST";
}

TEST_F(Reader, WithoutAccessTheSnapshotIsEmpty) {
    // The store does hold an event within the span, so the empty result comes from the missing
    // access. It is a normal result and no error, as read() would otherwise throw.
    make(json::array({timed("a", "2026-01-05T12:00:00Z", "2026-01-05T13:00:00Z")}), "Europe/Berlin", "denied");
    const auto s = read();
    EXPECT_TRUE(s.calendars.empty());
    EXPECT_TRUE(s.events.empty());
}

TEST_F(Reader, AccessRequestGoesThroughTheStore) {
    make(json::array(), "Europe/Berlin", "notDetermined");
    // The world names no outcome for the request, and it is granted.
    auto asking = reader->requestFullAccess();
    runtime.runUntilIdle();
    ASSERT_TRUE(asking.isFinished());
    EXPECT_TRUE(asking.result());
    EXPECT_EQ(mac->recorder().calendarAccessRequests, 1);
    {
        auto lock = mac->lock();
        mac->world().permissions.calendarRequestError = "The request failed.";
    }
    auto failing = reader->requestFullAccess();
    runtime.runUntilIdle();
    ASSERT_TRUE(failing.isFinished());
    try {
        // result() rethrows the task's error. If it returns instead, the next line fails the test,
        // which would otherwise pass without having checked anything.
        failing.result();
        ADD_FAILURE() << "the store's error was not reported";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.description(), "The request failed.") << "reported unchanged";
    }
}

TEST(ReaderMapping, StartTextsAndBadBytes) {
    struct Case {
        double seconds;
        const char* text;
    };
    // The text is the shortest that gives the number back, but has at least one decimal, so whole
    // seconds end in ".0". As the text becomes part of an event's id, a change of format would
    // change every id.
    for (const Case& c : std::vector<Case>{{1767603600, "1767603600.0"}, {1767603600.5, "1767603600.5"}, {0.1, "0.1"},
                                           {-1.25, "-1.25"}, {0, "0.0"}, {1767603600.123456, "1767603600.123456"}})
        EXPECT_EQ(CalendarAgendaReader::startText(c.seconds), c.text) << c.seconds;

    platform::EKEvent e;
    e.calendarItemIdentifier = "item";
    e.calendar = platform::EKCalendar{"cal", "Cal", std::nullopt, platform::EKSource{"iCloud", platform::EKSourceType::calDAV}};
    e.startDate = Date{10};
    e.endDate = Date{20};
    // Two bytes that cannot occur in UTF-8 sit behind "ab". They become one replacement character
    // each, so the cut title holds 2 + 2 + 496 = 500 characters.
    e.title = "ab\xFF\xFE" + std::string(600, 'z');
    // A lead byte with no byte after it, which also becomes a single replacement character.
    e.location = "\xC3";
    const auto mapped = CalendarAgendaReader::mapEvent(e);
    ASSERT_TRUE(mapped);
    // U+FFFD takes 3 bytes in UTF-8, so the first 8 bytes are "ab" and two of them.
    EXPECT_EQ(mapped->title.substr(0, 8), "ab\xEF\xBF\xBD\xEF\xBF\xBD") << "ill-formed bytes read as U+FFFD";
    EXPECT_EQ(platform::characterCount(mapped->title), 500u);
    EXPECT_EQ(mapped->location, "\xEF\xBF\xBD");
    EXPECT_EQ(mapped->id, "cal:item:10.0");
}

}  // namespace
