/*
 * Follows calendar events from scenario JSON to what an event store hands out. calendarWorld sends
 * event objects through the scenario parser, which refuses bad ones with a ScenarioError, and
 * occurrences expands the recurrences of the resulting world within a range of instants. The
 * fixture's tests install such a world with useWorld, then read it through stores made by eventKit
 * or change it with driver scripts. The recorder and the transcript show what was asked and what
 * changed. Bare numbers given as dates are seconds since 1970.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/Locale.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SimCalendarStore.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"
#include "tests/support/SimTest.h"

namespace platform::sim {
namespace {

using nlohmann::json;

// A world with two calendars and the given events, the machine in `zone`.
World calendarWorld(const json& events, const std::string& zone = "Europe/Berlin") {
    json doc = {{"system", {{"timeZone", zone}}},
                {"screens", json::array({{{"id", 1}, {"frame", {0, 0, 1440, 900}}}})},
                {"calendars", json::array({{{"id", "work"}, {"title", "Work"}, {"color", "#1f6feb"}},
                                           {{"id", "home"}, {"title", "Home"}}})},
                {"events", events}};
    // Written out as text and parsed again, so events meet the same checks as a scenario file.
    // "test.json" is the file name that errors then carry.
    return parseScenario(doc.dump(), "test.json");
}

// The hour of the day, with fractions, that a clock in the zone shows at that instant. The zone
// must be a known one, as the lookup is dereferenced unchecked.
double localHour(Date d, const char* zone) {
    const auto z = *TimeZone::named(zone);
    // The offset is taken at the instant itself, so summer time is accounted for.
    const double local = d.timeIntervalSince1970 + z.secondsFromGMT(d);
    // fmod keeps the sign of its input; adding a day and folding again brings times before 1970
    // into range. For example, -3600 becomes 82800, which is 23 o'clock.
    return std::fmod(std::fmod(local, 86400) + 86400, 86400) / 3600;
}

// The daily event runs six times from 26 to 31 March, across the change in Berlin. The weekly one
// has no offset in its times, so they are read in its own zone, and its until date is itself still
// included.
TEST(SimCalendar, RecurrencesKeepTheWallClockAcrossDaylightSaving) {
    // Berlin moves to summer time on Sunday 29 March 2026.
    const json events = json::array({
        {{"id", "daily"}, {"calendar", "work"}, {"start", "2026-03-26T10:00:00+01:00"}, {"end", "2026-03-26T10:15:00+01:00"},
         {"recurrence", {{"every", "day"}, {"count", 6}}}},
        {{"id", "ny"}, {"calendar", "work"}, {"timeZone", "America/New_York"}, {"start", "2026-03-06T09:00:00"},
         {"end", "2026-03-06T09:30:00"}, {"recurrence", {{"every", "week"}, {"until", "2026-03-20"}}}},
    });
    const World w = calendarWorld(events);
    // The range runs from late February to mid-April 2026, wide enough that only count and until
    // limit the result.
    const auto all = occurrences(w, Date{1772000000}, Date{1776000000});
    std::vector<double> berlin, newYork;
    for (const auto& o : all) {
        if (o.event->id == "daily") {
            berlin.push_back(localHour(*o.start, "Europe/Berlin"));
            // Each occurrence keeps the 15 minutes of the first one.
            EXPECT_DOUBLE_EQ(o.end->timeIntervalSince(*o.start), 900);
        } else {
            newYork.push_back(localHour(*o.start, "America/New_York"));
        }
    }
    // Comparing whole vectors checks the number of occurrences along with their hours.
    EXPECT_EQ(berlin, std::vector<double>(6, 10.0)) << "10:00 local before and after the change";
    EXPECT_EQ(newYork, std::vector<double>(3, 9.0)) << "6, 13 and 20 March at 09:00 New York time (DST from the 8th)";
    // The UTC times do move: 09:00Z before the change, 08:00Z after.
    EXPECT_DOUBLE_EQ(localHour(*all[0].start, "UTC"), 9);
    // These indices rely on occurrences coming event by event, in the order of the scenario, with
    // the six daily ones first. Sorted by time, the New York event of 6 March would be at index 0.
    EXPECT_DOUBLE_EQ(localHour(*all[5].start, "UTC"), 8);
}

// Covers weekday lists with an exception, every second week, and a monthly event on the 31st. A
// count is a number of actual occurrences: the months without a 31st are passed over and don't use
// it up.
TEST(SimCalendar, WeekdaysIntervalsMonthsAndExceptions) {
    const json events = json::array({
        {{"id", "standup"}, {"calendar", "work"}, {"start", "2026-01-05T10:30:00+01:00"}, {"end", "2026-01-05T10:45:00+01:00"},
         {"recurrence", {{"every", "week"}, {"weekdays", {"monday", "tuesday", "wednesday", "thursday", "friday"}},
                         {"except", {"2026-01-07"}}}}},
        {{"id", "biweekly"}, {"calendar", "home"}, {"start", "2026-01-06T18:00:00+01:00"}, {"end", "2026-01-06T19:00:00+01:00"},
         {"recurrence", {{"every", "week"}, {"interval", 2}, {"count", 3}}}},
        {{"id", "monthly"}, {"calendar", "home"}, {"start", "2026-01-31T12:00:00+01:00"}, {"end", "2026-01-31T13:00:00+01:00"},
         {"recurrence", {{"every", "month"}, {"count", 3}}}},
    });
    const World w = calendarWorld(events);
    // Gives the days on which an event occurs, counted from 4 January. The 3600 shifts UTC to
    // Berlin winter time and 20457 is the day number of 4 January 2026: 6 January at 18:00 falls
    // on day 20459, giving 2. The fixed hour also does for the monthly event in summer, since noon
    // is far from midnight.
    auto days = [&](const std::string& id, Date from, Date to) {
        std::vector<int> out;
        for (const auto& o : occurrences(w, from, to))
            if (o.event->id == id) out.push_back(int(std::floor((o.start->timeIntervalSince1970 + 3600) / 86400)) - 20457);
        return out;  // days after Sunday 4 January 2026
    };
    // Midnight in Berlin at the start of 4 January, and an instant in September 2026, past the
    // last expected occurrence.
    const Date jan4{1767481200}, far{1790000000};
    // The standup has neither count nor until, so the end of the range stops it: midnight at the
    // start of Thursday 15 January, day 11. Day 3 is the excepted Wednesday.
    EXPECT_EQ(days("standup", jan4, Date{1768431600}), (std::vector<int>{1, 2, 4, 5, 8, 9, 10}))
        << "weekdays of the first week without the 7th, then Monday to Wednesday of the next";
    // 6 January, 20 January and 3 February, after which the count of 3 is used up.
    EXPECT_EQ(days("biweekly", jan4, far), (std::vector<int>{2, 16, 30}));
    // 31 January, then the months that have a 31st: March and May (February and April have none).
    EXPECT_EQ(days("monthly", jan4, far), (std::vector<int>{27, 86, 147}));
}

// An all-day event and one with no zone follow the machine's zone; one with its own zone doesn't.
// The end date of an all-day event is not part of it: from the 8th to the 9th is one day, 86,400
// seconds.
TEST(SimCalendar, AllDayDatesFloatWithTheMachinesZone) {
    const json events = json::array({
        {{"id", "holiday"}, {"calendar", "home"}, {"allDay", true}, {"start", "2026-01-08"}, {"end", "2026-01-09"}},
        {{"id", "floating"}, {"calendar", "home"}, {"start", "2026-01-08T09:00:00"}, {"end", "2026-01-08T10:00:00"}},
        {{"id", "pinned"}, {"calendar", "home"}, {"timeZone", "Asia/Tokyo"}, {"start", "2026-01-08T09:00:00"},
         {"end", "2026-01-08T10:00:00"}},
    });
    World w = calendarWorld(events);
    // The first occurrence's start and end. An id that isn't found gives a pair of zeros, which
    // matches no expected value.
    auto at = [&](const std::string& id) {
        for (const auto& o : occurrences(w, Date{1767000000}, Date{1769000000}))
            if (o.event->id == id) return std::pair(o.start->timeIntervalSince1970, o.end->timeIntervalSince1970);
        return std::pair(0.0, 0.0);
    };
    EXPECT_EQ(at("holiday"), std::pair(1767826800.0, 1767913200.0)) << "Berlin midnights";
    // Nine hours, or 32,400 seconds, after Berlin's midnight.
    EXPECT_EQ(at("floating").first, 1767859200.0);
    EXPECT_EQ(at("pinned").first, 1767830400.0) << "09:00 in Tokyo, whatever the machine's zone";
    w.system.timeZone = "America/New_York";  // read time decides for floating values
    // Start and end both move by 21,600 seconds, the six hours between Berlin and New York in
    // January. The world isn't parsed again, so it must hold these dates unresolved until they are
    // read.
    EXPECT_EQ(at("holiday"), std::pair(1767848400.0, 1767934800.0)) << "New York midnights";
    EXPECT_EQ(at("floating").first, 1767880800.0);
    EXPECT_EQ(at("pinned").first, 1767830400.0);
}

TEST(SimCalendar, BadEventObjectsNameThePointerAndTheProblem) {
    const json good = {{"calendar", "work"}, {"start", "2026-01-05T10:00:00Z"}, {"end", "2026-01-05T11:00:00Z"}};
    // Replaces or adds top-level keys in a copy of the good event, so each case differs from a
    // valid event only in what it names. A nested object such as a recurrence replaces the old
    // value as a whole.
    auto with = [&](json patch) {
        json e = good;
        for (auto& [k, v] : patch.items()) e[k] = v;
        return e;
    };
    // The pointer must match exactly, while the problem only has to occur somewhere in the
    // message.
    struct Case {
        json event;
        const char* pointer;
        const char* problem;
    };
    // Several cases sit just past a limit: until is one day before the start, and a count of 10001
    // is one too many. The limit also holds when no count is given: daily until 2060 comes to
    // about 12,400 occurrences. An error inside a list points at the element, as in weekdays/0.
    const std::vector<Case> cases{
        {with({{"timeZone", "Mars/Olympus"}}), "/events/0/timeZone", "unknown time zone"},
        {with({{"recurrence", {{"every", "day"}, {"until", "2026-01-04"}}}}), "/events/0/recurrence/until", "before the start"},
        {with({{"recurrence", {{"every", "day"}, {"count", 10001}}}}), "/events/0/recurrence/count", "over 10,000"},
        {with({{"recurrence", {{"every", "day"}, {"until", "2060-01-01"}}}}), "/events/0/recurrence/until", "over 10,000"},
        {with({{"recurrence", {{"every", "hour"}}}}), "/events/0/recurrence/every", "not one of day, week, month"},
        {with({{"recurrence", {{"every", "day"}, {"weekdays", {"monday"}}}}}), "/events/0/recurrence/weekdays", "weekly"},
        {with({{"recurrence", {{"every", "week"}, {"weekdays", {"moonday"}}}}}), "/events/0/recurrence/weekdays/0", "not one of"},
        {with({{"recurrence", {{"every", "day"}, {"except", {"2026-01-07T10:00:00Z"}}}}}), "/events/0/recurrence/except/0", "a date"},
        {with({{"start", nullptr}, {"recurrence", {{"every", "day"}}}}), "/events/0/recurrence", "needs a start and an end"},
        {with({{"attendees", {{{"currentUser", true}, {"response", "no"}}}}}), "/events/0/attendees/0/response", "unknown key"},
        {with({{"attendees", {{{"status", "maybe"}}}}}), "/events/0/attendees/0/status", "not one of"},
        {with({{"start", "2026-01-05"}}), "/events/0/start", "all-day"},
        {with({{"start", "2026-02-30T10:00:00Z"}}), "/events/0/start", "not a valid date"},
        {with({{"end", "2026-01-05T09:00:00Z"}}), "/events/0/end", "ends before it starts"},
        {with({{"calendar", "nope"}}), "/events/0/calendar", "no calendar with id"},
        {with({{"colour", "red"}}), "/events/0/colour", "unknown key"},
    };
    for (const auto& c : cases) {
        try {
            calendarWorld(json::array({c.event}));
            // Reached only when the parser accepted the event; otherwise control is already in the
            // handler.
            ADD_FAILURE() << c.event.dump() << " was accepted";
        } catch (const ScenarioError& e) {
            EXPECT_EQ(e.file(), "test.json");
            EXPECT_EQ(e.pointer(), c.pointer) << c.event.dump();
            EXPECT_NE(e.problem().find(c.problem), std::string::npos) << e.problem();
        }
    }
    // Without "end" the key is missing; with null it is an event without an end.
    json noEnd = good;
    noEnd.erase("end");
    EXPECT_THROW(calendarWorld(json::array({noEnd})), ScenarioError);
    // The calendar and the title may be null as well.
    EXPECT_NO_THROW(calendarWorld(json::array({with({{"end", nullptr}, {"calendar", nullptr}, {"title", nullptr}})})));
}

// Adds nothing to the base fixture, which supplies the machine, the runtime and useWorld; it only
// gives these tests a suite of their own.
class SimCalendarStore : public vantelletest::SimTest {};

// Reads three events back through a store: one with a null title and two attendees, one with a
// null calendar and start, and one with no attendee data at all.
TEST_F(SimCalendarStore, EventsCarryAttendeesAndNullFields) {
    useWorld(calendarWorld(json::array({
        {{"id", "a"}, {"calendar", "work"}, {"title", nullptr}, {"start", "2026-01-05T10:00:00Z"}, {"end", "2026-01-05T11:00:00Z"},
         {"attendees", {{{"currentUser", false}, {"status", "declined"}}, {{"currentUser", true}, {"status", "accepted"}}}}},
        {{"id", "b"}, {"calendar", nullptr}, {"start", nullptr}, {"end", "2026-01-05T11:00:00Z"}, {"declined", true}},
        {{"id", "c"}, {"calendar", "home"}, {"start", "2026-01-05T10:00:00Z"}, {"end", "2026-01-05T11:00:00Z"}},
    })));
    auto store = mac->eventKit().makeStore();
    // The range is 5 January 2026 in UTC, from midnight to midnight. Event b is returned although
    // it has no start and belongs to none of the calendars asked for.
    const auto events = store->events(Date{1767571200}, Date{1767657600}, store->calendars());
    // Stops the test here on a wrong count, as the lines below index into the list.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_FALSE(events[0].title.has_value());
    ASSERT_TRUE(events[0].attendees);
    EXPECT_EQ(events[0].attendees->size(), 2u);
    EXPECT_EQ((*events[0].attendees)[0].participantStatus, EKParticipantStatus::declined);
    EXPECT_FALSE((*events[0].attendees)[0].isCurrentUser);
    EXPECT_FALSE(events[1].calendar.has_value());
    EXPECT_FALSE(events[1].startDate.has_value());
    ASSERT_TRUE(events[1].attendees);
    EXPECT_TRUE((*events[1].attendees)[0].isCurrentUser) << "declined is shorthand for the current user";
    EXPECT_FALSE(events[2].attendees.has_value()) << "an event without attendees has none";
    // Only the read of events is logged; making the store and listing its calendars leave no
    // entry.
    ASSERT_EQ(mac->recorder().calendarLog.size(), 1u);
    const auto& read = mac->recorder().calendarLog[0];
    EXPECT_EQ(read.kind, CalendarStoreRecord::Kind::read);
    EXPECT_EQ(read.calendars, 2);
    EXPECT_EQ(read.events, 3);
}

// A store belongs to one thread. The two calls in the first part don't overlap, because the second
// thread is joined, so the rule is about which thread calls and not about a race.
TEST_F(SimCalendarStore, AStoreCalledFromTwoThreadsFailsTheRun) {
    // This style runs the test binary afresh for the dying part instead of continuing in a forked
    // copy, which matters once a process may have several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    useWorld(calendarWorld(json::array()));
    // The block runs in a child process, so its failure ends that process and leaves this one's
    // machine as it was.
    EXPECT_DEATH(
        {
            auto store = mac->eventKit().makeStore();
            store->calendars();
            std::thread other([&] { store->calendars(); });
            other.join();
        },
        "called from two threads");
    // Two stores, each on its own thread, are fine.
    auto a = mac->eventKit().makeStore();
    auto b = mac->eventKit().makeStore();
    // One store is used on this thread and the other on a new one, which shows that the check is
    // kept for each store and not for the machine.
    a->calendars();
    std::thread other([&] { b->calendars(); });
    other.join();
}

// First runs a script of valid calendar commands and looks at the world, the notifications and the
// transcript. Then feeds in bad lines one at a time and checks the error that each gives.
TEST_F(SimCalendarStore, DriverLinesChangeTheStoreAndTheTranscriptShowsThem) {
    useWorld(calendarWorld(json::array({{{"id", "keep"}, {"calendar", "work"}, {"start", "2026-01-05T10:00:00Z"},
                                     {"end", "2026-01-05T11:00:00Z"}}})));
    int notifications = 0;
    auto token = mac->defaultCenter().addObserver(notification::eventStoreChanged, nullptr, [&](const Notification&) { ++notifications; });
    Transcript transcript;
    ScriptDriver driver(*mac, runtime, transcript, {});
    const auto script = Script::parse(
        "calendar add {\"id\": \"new\", \"calendar\": \"home\", \"title\": \"Added\", \"start\": \"2026-01-05T12:00:00Z\", "
        "\"end\": \"2026-01-05T13:00:00Z\"}\n"
        "calendar remove keep\n"
        "calendar access denied\n"
        "calendar access denied\n",
        "cal.script");
    driver.run(script);
    EXPECT_EQ(notifications, 2) << "add and remove announce; an access change posts nothing";
    // "keep" was removed and "new" added, so one event remains.
    ASSERT_EQ(mac->world().events.size(), 1u);
    EXPECT_EQ(mac->world().events[0].id, "new");
    EXPECT_EQ(mac->eventKit().authorizationStatus(), EKAuthorizationStatus::denied);
    EXPECT_EQ(transcript.entriesNamed("calendar-store-changed").size(), 2u);
    const auto changed = transcript.entriesNamed("calendar-access-changed");
    ASSERT_EQ(changed.size(), 1u) << "setting the same status again changes nothing";
    EXPECT_EQ(changed[0]["status"], "denied");
    // The callback refers to a local counter, so it is taken off before that counter goes out of
    // scope.
    mac->defaultCenter().removeObserver(token);

    // Checked when read: JSON, keys and values, statuses; checked when run: calendars and ids.
    struct Case {
        const char* line;
        bool whenRead;
        const char* fragment;
    };
    // The valid script above has already logged a start, so the final check compares with this
    // number instead of with zero.
    const auto startsBefore = transcript.entriesNamed("script-started").size();
    const std::vector<Case> cases{
        {"calendar add {\"calendar\": ", true, "not valid JSON"},
        {"calendar add {\"calendar\": \"home\", \"start\": 1, \"end\": 2, \"timeZone\": \"Nowhere/Else\"}", true,
         "/timeZone: bad value: unknown time zone"},
        {"calendar add {\"calendar\": \"home\", \"start\": \"2026-01-05T10:00:00Z\", \"end\": \"2026-01-05T11:00:00Z\", "
         "\"recurrence\": {\"every\": \"day\", \"until\": \"2026-01-01\"}}",
         true, "/recurrence/until: bad value: until is before the start"},
        {"calendar access maybe", true, "not a status"},
        {"calendar rename x", true, "usage: calendar add JSON"},
        {"calendar add {\"calendar\": \"nope\", \"start\": 1, \"end\": 2}", false, "/calendar: bad value: no calendar with id"},
        {"calendar remove missing", false, "no event with id \"missing\""},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("wait 0\n") + c.line + "\n";
        try {
            // Parsing and running share one try block, because some cases throw in the first and
            // some in the second.
            driver.run(Script::parse(text, "bad.script"));
            ADD_FAILURE() << c.line << " was accepted";
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.line(), 2) << c.line;
            EXPECT_NE(e.reason().find(c.fragment), std::string::npos) << e.what();
            // The full message starts its position with file and line, as in "bad.script:2: ".
            EXPECT_NE(std::string(e.what()).find("bad.script:2: "), std::string::npos) << e.what();
        }
    }
    // Five of the seven cases fail while parsing and never reach run. The unknown calendar and the
    // unknown event id parse well and fail only against the world, after the start was logged.
    EXPECT_EQ(transcript.entriesNamed("script-started").size() - startsBefore, 2u) << "only the lines checked when run got to run";
}

// Sets the status to undetermined and the outcome of a request to denied, then checks the answer,
// the request counter and the log entry.
TEST_F(SimCalendarStore, AccessRequestsGoThroughTheStoreAndAreRecorded) {
    World w = calendarWorld(json::array());
    w.permissions.calendar = EKAuthorizationStatus::notDetermined;
    w.permissions.calendarRequestOutcome = EKAuthorizationStatus::denied;
    useWorld(std::move(w));
    auto store = mac->eventKit().makeStore();
    // Empty until the callback runs, so a callback that never came is not mistaken for a refusal.
    std::optional<bool> granted;
    store->requestFullAccessToEvents([&](bool g, std::exception_ptr) { granted = g; });
    // The answer is looked at only once the runtime is idle, so it may arrive at once or in a
    // later turn.
    runtime.runUntilIdle();
    EXPECT_EQ(granted, false);
    EXPECT_EQ(mac->recorder().calendarAccessRequests, 1);
    ASSERT_FALSE(mac->recorder().calendarLog.empty());
    // Takes the latest record; both its event name and its fields are derived from it by the log
    // functions.
    const auto entry = calendarLogEntry(mac->recorder().calendarLog.back());
    EXPECT_EQ(std::string(calendarLogEvent(mac->recorder().calendarLog.back())), "calendar-access-requested");
    EXPECT_EQ(entry["answer"], false);
    EXPECT_EQ(entry["status"], "denied");
}

}  // namespace
}  // namespace platform::sim
