// The calendar store: event objects, recurrences and zones, the store the program reads through
// (one thread per store), the access request, and the driver's calendar lines.
#include "platform/sim/SimCalendarStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "platform/async/Error.h"
#include "platform/async/ThreadWait.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Locale.h"
#include "platform/sim/SimInternal.h"
#include "platform/sim/StrictJson.h"

namespace platform::sim {

using nlohmann::json;

namespace {

using Impl = SimulatedMac::Impl;

// ---- Civil days and zones ----

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the last months of the previous year, which puts the leap day
    // at the very end of the shifted year.
    y -= m <= 2;
    // Subtracting 399 first makes the division round down for negative years, so the year within
    // the 400-year era stays in 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 moves day 0 to 1970-01-01. For that date the shifted year
    // is 1969, era 4, year of era 369, day of year 306 and day of era 135080; 4 * 146097 + 135080
    // - 719468 = 0.
    return era * 146097 + std::int64_t(doe) - 719468;
}

struct Civil {
    std::int64_t year;
    unsigned month, day;
};

Civil civilFromDays(std::int64_t z) {
    // The inverse of daysFromCivil, using the same eras and the same year starting in March.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The leap days that have passed are taken out before dividing by 365. For day 0, doe is
    // 135080 and (135080 - 92 + 3 - 0) / 365 gives 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March as 0, so 10 and 11 are January and February, and the return adds one to
    // the year for them. Day 0 has mp 10 and y 1969, which becomes January 1970.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

unsigned daysInMonth(std::int64_t y, unsigned m) {
    // The month must be 1 to 12, as it indexes the table. Callers check it or derive it with a
    // remainder first.
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : days[m - 1];
}

// 1 Sunday … 7 Saturday; 1970-01-01 was a Thursday.
int weekdayOf(std::int64_t day) { return int(((day % 7) + 7 + 4) % 7) + 1; }

// Floor, not truncation, so a moment before 1970 lands in its own day: -1 second is day -1, not
// day 0.
std::int64_t floorDay(double localSeconds) { return std::int64_t(std::floor(localSeconds / 86400)); }

double localSeconds(Date instant, const TimeZone& zone) {
    // The result is a wall-clock reading kept as a number, good for splitting into day and time of
    // day. It is not an instant and must go through instantOf to become one again.
    return instant.timeIntervalSince1970 + zone.secondsFromGMT(instant);
}

// The instant of a wall-clock reading: a repeated time takes its first occurrence, a skipped one
// moves on by the gap.
Date instantOf(double local, const TimeZone& zone) {
    // Zone offsets are smaller than a day, so these probes fall on either side of the true instant
    // and see the offsets before and after a nearby clock change.
    const int before = zone.secondsFromGMT(Date{local - 86400});
    const int after = zone.secondsFromGMT(Date{local + 86400});
    const double t1 = local - before, t2 = local - after;
    // A candidate counts only if the zone really has the assumed offset at that instant. When
    // clocks go from UTC-5 to UTC-4 at 02:00, the reading 02:30 fits neither offset, so the last
    // return uses the earlier one: 07:30 UTC, which reads 03:30.
    const bool v1 = zone.secondsFromGMT(Date{t1}) == before;
    const bool v2 = zone.secondsFromGMT(Date{t2}) == after;
    if (v1 && v2) return Date{std::min(t1, t2)};
    if (v2) return Date{t2};
    return Date{t1};
}

class Zones {
public:
    // An unknown machine zone becomes UTC, so there is a zone to fall back on in named().
    explicit Zones(const std::string& machine) : machine_(TimeZone::named(machine).value_or(TimeZone::utc())) {}
    const TimeZone& machine() const { return machine_; }
    const TimeZone& named(const std::string& id) {
        auto it = zones_.find(id);
        // Each id is looked up once and kept. References to map elements stay valid as others are
        // added, so a caller may hold one while asking for more zones.
        if (it == zones_.end()) it = zones_.emplace(id, TimeZone::named(id).value_or(machine_)).first;
        return it->second;
    }
    // Where an event's wall-clock readings are read.
    const TimeZone& of(const SimEvent& e) {
        // An all-day event written as a wall-clock date follows the machine's zone even if it
        // names another, so it covers the same calendar date wherever the machine is. This reads
        // allDay and localStart, which must be set before the call.
        if ((e.allDay && e.localStart) || !e.timeZone) return machine_;
        return named(*e.timeZone);
    }

private:
    TimeZone machine_;
    std::map<std::string, TimeZone> zones_;
};

// ---- Recurrence expansion ----

// Calls emit(start, end) for each occurrence in order until it returns false.
template <class Emit>
void expand(const SimEvent& e, const TimeZone& zone, std::optional<std::int64_t> fromDay, Emit emit) {
    // The caller must make sure that the event has a recurrence as well as a start and an end.
    const SimRecurrence& r = *e.recurrence;
    const double ls = e.localStart ? *e.localStart : localSeconds(e.start, zone);
    const double le = e.localEnd ? *e.localEnd : localSeconds(e.end, zone);
    const std::int64_t d0 = floorDay(ls);
    const double timeOfDay = ls - double(d0) * 86400;
    // Measured on the wall clock, so a 09:00 to 10:00 event still ends at 10:00 on the days around
    // a clock change.
    const double length = le - ls;
    const bool bounded = r.count || r.untilDay || r.untilInstant;
    int produced = 0;
    std::int64_t steps = 0;
    const int interval = std::max(1, r.interval);

    // An unbounded series starts near the window instead of at its first occurrence.
    std::int64_t firstPeriod = 0;
    // A bounded series has to run from its first occurrence, because its count depends on how many
    // came before the window.
    if (!bounded && fromDay) {
        const std::int64_t lengthDays = std::int64_t(std::ceil(std::max(0.0, length) / 86400));
        // Stepping back by the event's length and two more days keeps an occurrence that began
        // before the window but reaches into it.
        const std::int64_t daysIn = *fromDay - d0 - lengthDays - 2;
        const std::int64_t periodDays = r.every == SimRecurrence::Frequency::day    ? interval
                                        : r.every == SimRecurrence::Frequency::week ? 7 * interval
                                                                                    : 31 * interval;
        if (daysIn > 0) firstPeriod = daysIn / periodDays;
    }

    auto offer = [&](std::int64_t day) -> bool {  // false: the series has ended
        // Weekly periods are laid out from Monday, so the first one can hold days before the
        // series starts. They are passed over without being counted.
        if (day < d0) return true;
        if (r.count && produced >= *r.count) return false;
        if (r.untilDay && day > *r.untilDay) return false;
        const double local = double(day) * 86400 + timeOfDay;
        // The first occurrence keeps its stored instant. Going through the wall clock could move
        // it an hour earlier if it lies in the second pass of a repeated hour.
        const bool first = day == d0 && !e.localStart;
        const Date start = first ? e.start : instantOf(local, zone);
        const Date end = first && !e.localEnd ? e.end : instantOf(local + length, zone);
        if (r.untilInstant && start > *r.untilInstant) return false;
        // Counted before the exceptions are looked at, so an excepted day uses up one of the
        // count: a count of 3 with one of those days excepted emits two occurrences.
        ++produced;
        if (std::find(r.except.begin(), r.except.end(), day) != r.except.end()) return true;
        return emit(start, end);
    };

    std::vector<int> weekdays = r.weekdays;
    if (weekdays.empty()) weekdays.push_back(weekdayOf(d0));
    // Monday first within a week.
    std::sort(weekdays.begin(), weekdays.end(), [](int a, int b) { return (a + 5) % 7 < (b + 5) % 7; });
    // unique removes only adjacent duplicates, so it depends on the sort above. Without it a
    // weekday listed twice would give two occurrences on one day.
    weekdays.erase(std::unique(weekdays.begin(), weekdays.end()), weekdays.end());
    // The Monday of the week that holds the first day. Day 0 is a Thursday, weekday 5, and (5 + 5)
    // % 7 = 3, so its Monday is day -3.
    const std::int64_t monday = d0 - (weekdayOf(d0) + 5) % 7;
    const Civil c0 = civilFromDays(d0);

    // The step limit bounds the work even when neither the series nor emit brings it to an end.
    for (std::int64_t p = firstPeriod; steps < 2'000'000; ++p) {
        switch (r.every) {
            case SimRecurrence::Frequency::day:
                ++steps;
                if (!offer(d0 + p * interval)) return;
                break;
            case SimRecurrence::Frequency::week:
                for (int wd : weekdays) {
                    ++steps;
                    if (!offer(monday + p * 7 * interval + (wd + 5) % 7)) return;
                }
                break;
            case SimRecurrence::Frequency::month: {
                ++steps;
                // Months are counted from January of the starting year, so the division carries
                // into later years: November is 10, and three months on 13 gives the next year and
                // month 2, February.
                const std::int64_t months = std::int64_t(c0.month - 1) + p * interval;
                const std::int64_t y = c0.year + months / 12;
                const unsigned m = unsigned(months % 12) + 1;
                // A month without the starting day is skipped, not shortened, and takes nothing
                // from the count: a monthly series from 31 January continues on 31 March.
                if (c0.day <= daysInMonth(y, m) && !offer(daysFromCivil(y, m, c0.day))) return;
                break;
            }
        }
    }
}

// ---- Reading event objects ----

using Node = JsonNode;

// Event objects report through CalendarInputError, which carries no file: the caller adds it.
class EventReader final : public StrictJsonReader {
    std::exception_ptr error(const std::string& pointer, const std::string& problem) const override {
        return std::make_exception_ptr(CalendarInputError(pointer, problem));
    }
};
const EventReader reader{};

// A moment as written: an instant (a zone or seconds since 1970), or a wall-clock reading
// (local seconds), or a date alone (its local midnight).
struct Moment {
    // Never set together with dateOnly. When false, value is local seconds and still needs a zone
    // before it names an instant.
    bool absolute = false;
    bool dateOnly = false;
    double value = 0;
};

bool digits(std::string_view s, std::size_t at, std::size_t count) {
    // The length check lets callers probe any position of a short string without reading past its
    // end.
    if (at + count > s.size()) return false;
    return std::all_of(s.begin() + long(at), s.begin() + long(at + count), [](char c) { return c >= '0' && c <= '9'; });
}
int number(std::string_view s, std::size_t at, std::size_t count) {
    // Does no checking of its own: the range must have passed digits() first.
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

Moment moment(const Node& n) {
    if (n.j.is_number()) {
        const double v = n.j.get<double>();
        // The limit also keeps the later conversion to whole days within the integer's range.
        if (!std::isfinite(v) || std::abs(v) > 1e11) reader.fail(n, "bad value: seconds since 1970 out of range");
        return {true, false, v};
    }
    const std::string s = reader.string(n);
    const std::string example = "bad value: \"" + s + "\" is not a date like 2026-01-08, 2026-01-05T10:00:00 or 2026-01-05T10:00:00Z";
    // The order matters: the size is tested before the characters at fixed positions are read.
    if (!digits(s, 0, 4) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2)) reader.fail(n, example);
    const int y = number(s, 0, 4), mo = number(s, 5, 2), d = number(s, 8, 2);
    // The month is checked before daysInMonth uses it as an index.
    if (mo < 1 || mo > 12 || d < 1 || unsigned(d) > daysInMonth(y, unsigned(mo)))
        reader.fail(n, "bad value: \"" + s + "\" is not a valid date");
    const double day = double(daysFromCivil(y, unsigned(mo), unsigned(d)));
    if (s.size() == 10) return {false, true, day * 86400};
    const std::string invalid = "bad value: \"" + s + "\" is not a valid date (like 2026-01-05T10:00:00Z)";
    if (s[10] != 'T' || !digits(s, 11, 2) || s.size() < 16 || s[13] != ':' || !digits(s, 14, 2)) reader.fail(n, invalid);
    const int h = number(s, 11, 2), mi = number(s, 14, 2);
    double sec = 0;
    // at marks the first unread character: 16 after the minutes, 19 after whole seconds, further
    // on after a fraction. Whatever remains there must be a zone or nothing.
    std::size_t at = 16;
    if (at < s.size() && s[at] == ':') {
        if (!digits(s, at + 1, 2)) reader.fail(n, invalid);
        sec = number(s, at + 1, 2);
        at += 3;
        if (at < s.size() && s[at] == '.') {
            std::size_t end = at + 1;
            while (end < s.size() && s[end] >= '0' && s[end] <= '9') ++end;
            if (end == at + 1) reader.fail(n, invalid);
            // The slice begins with the point, so ".25" is read as "0.25".
            sec += std::stod("0" + s.substr(at, end - at));
            at = end;
        }
    }
    if (h > 23 || mi > 59 || sec >= 60) reader.fail(n, "bad value: \"" + s + "\" is not a valid time");
    const double local = day * 86400 + h * 3600.0 + mi * 60.0 + sec;
    const std::string zone = s.substr(at);
    if (zone.empty()) return {false, false, local};
    if (zone == "Z") return {true, false, local};
    if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2) && zone[3] == ':' && digits(zone, 4, 2)) {
        const double offset = number(zone, 1, 2) * 3600.0 + number(zone, 4, 2) * 60.0;
        // Local time is UTC plus the offset, so the offset is taken away: 10:00:00+02:00 becomes
        // 08:00 UTC, and 10:00:00-05:00 becomes 15:00 UTC.
        return {true, false, local - (zone[0] == '-' ? -offset : offset)};
    }
    reader.fail(n, invalid);
}

const std::initializer_list<std::pair<const char*, EKParticipantStatus>> participantNames = {
    {"unknown", EKParticipantStatus::unknown},   {"pending", EKParticipantStatus::pending},
    {"accepted", EKParticipantStatus::accepted}, {"declined", EKParticipantStatus::declined},
    {"tentative", EKParticipantStatus::tentative}};

const std::initializer_list<std::pair<const char*, int>> weekdayNames = {
    {"sunday", 1}, {"monday", 2}, {"tuesday", 3}, {"wednesday", 4}, {"thursday", 5}, {"friday", 6}, {"saturday", 7}};

SimRecurrence recurrence(const Node& n, const SimEvent& e, const TimeZone& zone) {
    reader.object(n, {"every", "interval", "weekdays", "count", "until", "except"});
    SimRecurrence r;
    r.every = reader.choice<SimRecurrence::Frequency>(reader.required(n, "every"), {{"day", SimRecurrence::Frequency::day},
                                                                                    {"week", SimRecurrence::Frequency::week},
                                                                                    {"month", SimRecurrence::Frequency::month}});
    // Checks the range on the value as read, before it is narrowed to int.
    auto integer = [&](const Node& v, int lo, int hi, const char* what) {
        const auto x = reader.integer(v);
        if (x < lo) reader.fail(v, std::string("bad value: ") + what + " must be at least " + std::to_string(lo));
        if (x > hi) reader.fail(v, std::string("bad value: ") + what + " must be at most " + std::to_string(hi));
        return int(x);
    };
    if (n.has("interval")) r.interval = integer(n.child("interval"), 1, 1000, "the interval");
    if (n.has("weekdays")) {
        Node w = n.child("weekdays");
        // Refused for the other frequencies because expand looks at weekdays only in its weekly
        // case and would drop them silently.
        if (r.every != SimRecurrence::Frequency::week) reader.fail(w, "bad value: weekdays are for weekly recurrences");
        reader.expect(w, w.j.is_array() && !w.j.empty(), "a non-empty array of weekday names");
        for (std::size_t i = 0; i < w.j.size(); ++i) r.weekdays.push_back(reader.choice<int>(w.item(i), weekdayNames));
    }
    // The local day of the first occurrence in the event's zone, the same numbering expand uses,
    // so a date given as until can be compared with it directly.
    const std::int64_t startDay = floorDay(e.localStart ? *e.localStart : localSeconds(e.start, zone));
    if (n.has("count") && n.has("until")) reader.fail(n.child("until"), "bad value: a recurrence ends by count or by until, not both");
    if (n.has("count")) {
        Node c = n.child("count");
        const auto x = reader.integer(c);
        if (x < 1) reader.fail(c, "bad value: the count must be at least 1");
        // A count can be judged from its number alone. The size of a series that ends by until is
        // known only after expanding it, which parseEvent does.
        if (x > maxOccurrences) reader.fail(c, "bad value: over 10,000 occurrences");
        r.count = int(x);
    }
    if (n.has("until")) {
        Node u = n.child("until");
        const Moment m = moment(u);
        if (m.dateOnly) {
            // A date is inclusive: an occurrence that starts at any time on that local day still
            // belongs to the series. With a time given, the occurrence's starting instant is
            // compared instead.
            r.untilDay = floorDay(m.value);
            if (*r.untilDay < startDay) reader.fail(u, "bad value: until is before the start");
        } else {
            r.untilInstant = m.absolute ? Date{m.value} : instantOf(m.value, zone);
            const Date first = e.localStart ? instantOf(*e.localStart, zone) : e.start;
            if (*r.untilInstant < first) reader.fail(u, "bad value: until is before the start");
        }
    }
    if (n.has("except")) {
        Node x = n.child("except");
        reader.expect(x, x.j.is_array(), "an array of dates like 2026-01-08");
        for (std::size_t i = 0; i < x.j.size(); ++i) {
            const Moment m = moment(x.item(i));
            if (!m.dateOnly) reader.fail(x.item(i), "bad value: an exception is a date like 2026-01-08");
            // Exceptions are kept as local day numbers and matched against the day an occurrence
            // starts, whatever its time.
            r.except.push_back(floorDay(m.value));
        }
    }
    return r;
}

}  // namespace

SimEvent parseEvent(const json& j, const std::vector<SimCalendar>* calendars, const std::string& machineZone,
                    const std::string& defaultID) {
    // Problems are reported as a CalendarInputError that points at the offending value. Without
    // calendars the id of the event's calendar is taken unchecked, which lets a script line be
    // checked before there is a world to compare it with.
    const Node n = reader.root(j, "");
    reader.object(n, {"id", "title", "start", "end", "calendar", "timeZone", "allDay", "location", "status", "declined", "attendees",
                      "recurrence"});
    SimEvent e;
    e.id = n.has("id") ? reader.string(n.child("id")) : defaultID;
    if (e.id.empty()) reader.fail(n.child("id"), "bad value: an empty id");
    if (n.has("title")) {
        // A null title marks the event as having none, whereas a missing key leaves the title as
        // it was initialized.
        if (j.at("title").is_null())
            e.noTitle = true;
        else
            e.title = reader.string(n.child("title"));
    }
    if (n.has("allDay")) e.allDay = reader.boolean(n.child("allDay"));
    Zones zones(machineZone);
    if (n.has("timeZone")) {
        Node z = n.child("timeZone");
        const std::string id = reader.string(z);
        // Refused here because Zones would quietly use the machine's zone for an unknown id.
        if (!TimeZone::named(id)) reader.fail(z, "bad value: unknown time zone \"" + id + "\"");
        e.timeZone = id;
    }
    // Fills either the instant or the local reading, not both, and the rest of the code takes a
    // set local reading as the one to use. A null value sets the flag and returns nothing, which
    // also skips the order check below.
    auto endpoint = [&](const char* key, bool& none, Date& instant, std::optional<double>& local) -> std::optional<Moment> {
        Node v = reader.required(n, key);
        if (v.j.is_null()) {
            none = true;
            return std::nullopt;
        }
        const Moment m = moment(v);
        if (m.dateOnly && !e.allDay) reader.fail(v, "bad value: a date without a time is for all-day events (\"allDay\": true)");
        if (m.absolute)
            instant = Date{m.value};
        else
            local = m.value;
        return m;
    };
    const auto start = endpoint("start", e.noStart, e.start, e.localStart);
    const auto end = endpoint("end", e.noEnd, e.end, e.localEnd);
    // Chosen only after the endpoints are read, since the choice depends on whether the start was
    // a wall-clock reading.
    const TimeZone& zone = zones.of(e);
    if (start && end) {
        const Date s = e.localStart ? instantOf(*e.localStart, zone) : e.start;
        const Date f = e.localEnd ? instantOf(*e.localEnd, zone) : e.end;
        // Both ends are compared as instants, since one may carry a zone and the other not. Equal
        // ends are allowed, so an event may have no length.
        if (f < s) reader.fail(n.child("end"), "bad value: the event ends before it starts");
    }
    {
        Node c = reader.required(n, "calendar");
        if (c.j.is_null()) {
            e.noCalendar = true;
        } else {
            e.calendarID = reader.string(c);
            if (calendars && std::none_of(calendars->begin(), calendars->end(), [&](const SimCalendar& k) { return k.id == e.calendarID; }))
                reader.fail(c, "bad value: no calendar with id \"" + e.calendarID + "\"");
        }
    }
    if (n.has("location")) {
        if (!j.at("location").is_null()) e.location = reader.string(n.child("location"));
    }
    if (n.has("status"))
        e.status = reader.choice<EKEventStatus>(n.child("status"), {{"none", EKEventStatus::none},
                                                                    {"confirmed", EKEventStatus::confirmed},
                                                                    {"tentative", EKEventStatus::tentative},
                                                                    {"canceled", EKEventStatus::canceled}});
    if (n.has("declined")) e.declined = reader.boolean(n.child("declined"));
    if (n.has("attendees")) {
        Node a = n.child("attendees");
        reader.expect(a, a.j.is_array(), "an array of attendees");
        if (a.j.size() > 1000) reader.fail(a, "bad value: more than 1000 attendees");
        // Created before the loop so that an empty array stays an empty list and differs from an
        // event with no attendees key.
        e.attendees.emplace();
        for (std::size_t i = 0; i < a.j.size(); ++i) {
            Node p = a.item(i);
            reader.object(p, {"currentUser", "status"});
            SimAttendee who;
            if (p.has("currentUser")) who.currentUser = reader.boolean(p.child("currentUser"));
            if (p.has("status")) who.status = reader.choice<EKParticipantStatus>(p.child("status"), participantNames);
            e.attendees->push_back(who);
        }
    }
    if (n.has("recurrence")) {
        Node r = n.child("recurrence");
        // Expansion takes the length of every occurrence from these two.
        if (!start || !end) reader.fail(r, "bad value: a recurring event needs a start and an end");
        e.recurrence = recurrence(r, e, zone);
        if (e.recurrence->untilDay || e.recurrence->untilInstant) {
            int total = 0;
            // Counts from the first occurrence and stops at the first one over the limit, so a
            // distant until is not expanded in full. Excepted days are not emitted and so do not
            // add to the total.
            expand(e, zone, std::nullopt, [&](Date, Date) { return ++total <= maxOccurrences; });
            if (total > maxOccurrences) reader.fail(r.child("until"), "bad value: over 10,000 occurrences");
        }
    }
    return e;
}

std::vector<SimOccurrence> occurrences(const World& world, Date start, Date end) {
    // The results point into world.events, so they hold only while that list is unchanged, and the
    // caller must keep the lock while using them. They are grouped by event in the list's order,
    // not sorted by time.
    std::vector<SimOccurrence> out;
    Zones zones(world.system.timeZone);
    for (const SimEvent& e : world.events) {
        const TimeZone& zone = zones.of(e);
        if (e.recurrence && !e.noStart && !e.noEnd) {
            const std::int64_t fromDay = floorDay(localSeconds(start, zone));
            expand(e, zone, fromDay, [&](Date s, Date f) {
                // Occurrences come in order, so the first one that starts at or after the window's
                // end finishes the series.
                if (s >= end) return false;
                // The window includes its start but not its end. For 10:00 to 11:00, an event from
                // 09:00 to 10:00 is left out, while one with no length at 10:00 is kept.
                if (f > start || (f == s && s >= start)) out.push_back({&e, s, f});
                return true;
            });
            continue;
        }
        SimOccurrence o{&e, std::nullopt, std::nullopt};
        if (!e.noStart) o.start = e.localStart ? instantOf(*e.localStart, zone) : e.start;
        if (!e.noEnd) o.end = e.localEnd ? instantOf(*e.localEnd, zone) : e.end;
        // The same window test for a single event. An event lacking a start or an end cannot be
        // tested and is returned for every window.
        if (o.start && o.end && !(*o.start < end && (*o.end > start || (*o.end == *o.start && *o.start >= start)))) continue;
        out.push_back(o);
    }
    return out;
}

namespace {

EKCalendar calendarOf(const SimCalendar& c) {
    EKCalendar k;
    k.calendarIdentifier = c.id;
    k.title = c.title;
    if (c.color) k.cgColor = EKColor{c.color->r, c.color->g, c.color->b, c.color->a, c.colorConverts};
    if (c.hasSource) k.source = EKSource{c.sourceTitle, c.sourceType};
    return k;
}

void requestAccess(Impl& d, std::function<void(bool, std::exception_ptr)> completion) {
    auto l = d.mac.lock();
    // Requests are counted when made; the record with the answer is written only after the
    // latency.
    ++d.mac.recorder().calendarAccessRequests;
    d.later(d.world.timing.calendarRequestLatency, [&d, completion = std::move(completion)] {
        bool granted = false;
        std::exception_ptr error;
        {
            auto l2 = d.mac.lock();
            Permissions& p = d.world.permissions;
            // Only an undecided or write-only status takes the configured outcome. Any other
            // status stays, and asking again just reports it.
            if (p.calendar == EKAuthorizationStatus::notDetermined || p.calendar == EKAuthorizationStatus::writeOnly)
                p.calendar = p.calendarRequestOutcome;
            granted = p.calendar == EKAuthorizationStatus::fullAccess;
            // The error is set apart from the answer, so a completion can receive both a grant and
            // an error.
            if (p.calendarRequestError) error = std::make_exception_ptr(Error(*p.calendarRequestError));
            CalendarStoreRecord record;
            record.kind = CalendarStoreRecord::Kind::accessRequested;
            record.granted = granted;
            record.status = p.calendar;
            d.mac.recorder().recordCalendar(record);
        }
        // Called after the inner lock is released, so the completion runs without this function
        // holding the machine's lock.
        completion(granted, error);
    });
}

// A store belongs to the thread that first uses it, as a store confined to one executor does.
class SimEventStore final : public EventStore {
public:
    explicit SimEventStore(Impl& impl) : d_(impl), alive_(impl.alive) {}

    std::vector<EKCalendar> calendars() override {
        checkThread();
        // d_ is a plain reference, so a store that outlives the simulated Mac has to find this out
        // before it touches d_.
        if (!alive_.lock()) return {};
        auto l = d_.mac.lock();
        if (d_.world.permissions.calendar != EKAuthorizationStatus::fullAccess) return {};
        std::vector<EKCalendar> list;
        for (auto& c : d_.world.calendars) list.push_back(calendarOf(c));
        return list;
    }

    std::vector<EKEvent> events(Date start, Date end, const std::optional<std::vector<EKCalendar>>& calendars) override {
        checkThread();
        if (!alive_.lock()) return {};
        double latency = 0;
        std::vector<EKEvent> list;
        {
            auto l = d_.mac.lock();
            const World& w = d_.world;
            // Copied while the lock is held because the wait happens after it is released.
            latency = w.timing.calendarReadLatency;
            CalendarStoreRecord record;
            record.kind = CalendarStoreRecord::Kind::read;
            record.start = start;
            record.end = end;
            // No filter means all calendars, so the record then gives the world's number of them.
            record.calendars = int(calendars ? calendars->size() : w.calendars.size());
            // Without full access the list stays empty, yet the read is still recorded, with 0
            // events, and still takes its latency.
            if (w.permissions.calendar == EKAuthorizationStatus::fullAccess) {
                for (const SimOccurrence& o : occurrences(w, start, end)) {
                    const SimEvent& e = *o.event;
                    // An event without a calendar passes any filter, since it has no id to
                    // compare.
                    if (calendars && !e.noCalendar &&
                        std::none_of(calendars->begin(), calendars->end(),
                                     [&](const EKCalendar& c) { return c.calendarIdentifier == e.calendarID; }))
                        continue;
                    EKEvent k;
                    k.calendarItemIdentifier = e.id;
                    k.status = e.status;
                    k.startDate = o.start;
                    k.endDate = o.end;
                    if (!e.noTitle) k.title = e.title;
                    k.isAllDay = e.allDay;
                    k.location = e.location;
                    if (!e.noCalendar)
                        for (auto& c : w.calendars)
                            if (c.id == e.calendarID) k.calendar = calendarOf(c);
                    // A declined event gets an extra attendee for the current user with the status
                    // declined, so readers learn of it from the attendees. The list is created
                    // even if the event had none.
                    if (e.attendees || e.declined) {
                        k.attendees.emplace();
                        if (e.attendees)
                            for (const auto& a : *e.attendees) k.attendees->push_back({a.currentUser, a.status});
                        if (e.declined) k.attendees->push_back({true, EKParticipantStatus::declined});
                    }
                    list.push_back(std::move(k));
                }
            }
            record.events = int(list.size());
            d_.mac.recorder().recordCalendar(record);
        }
        // The latency passes on the reading thread alone; the rest of the machine goes on.
        waitOnThisThread(seconds(latency));
        return list;
    }

    void requestFullAccessToEvents(std::function<void(bool, std::exception_ptr)> completion) override {
        checkThread();
        // With the simulated Mac gone the request is dropped and the completion is not called.
        if (!alive_.lock()) return;
        requestAccess(d_, std::move(completion));
    }

private:
    void checkThread() {
        // The mutex guards owner_ itself, because the misuse being looked for is two threads
        // arriving at once.
        std::lock_guard lock(mutex_);
        const auto self = std::this_thread::get_id();
        // The first call claims the store, not the constructor, so a store may be made on one
        // thread and used on another.
        if (!owner_) owner_ = self;
        if (*owner_ == self) return;
        std::fputs("simulated Mac: one calendar store was called from two threads (a reader left its executor)\n", stderr);
        std::abort();
    }

    Impl& d_;
    std::weak_ptr<bool> alive_;
    std::mutex mutex_;
    std::optional<std::thread::id> owner_;
};

// Unlike a store it is tied to no thread: it keeps no state of its own and reaches the world under
// the machine's lock. Each store it makes has its own owning thread.
class SimEventKit final : public EventKit {
public:
    explicit SimEventKit(Impl& impl) : d_(impl) {}

    EKAuthorizationStatus authorizationStatus() override {
        auto l = d_.mac.lock();
        return d_.world.permissions.calendar;
    }

    std::unique_ptr<EventStore> makeStore() override { return std::make_unique<SimEventStore>(d_); }

    void requestFullAccessToEvents(std::function<void(bool, std::exception_ptr)> completion) override {
        requestAccess(d_, std::move(completion));
    }

private:
    Impl& d_;
};

// The one table for both directions: script lines are checked and read with it, and the transcript
// writes the same words.
const std::initializer_list<std::pair<const char*, EKAuthorizationStatus>> statusNames = {
    {"notDetermined", EKAuthorizationStatus::notDetermined}, {"restricted", EKAuthorizationStatus::restricted},
    {"denied", EKAuthorizationStatus::denied},               {"fullAccess", EKAuthorizationStatus::fullAccess},
    {"writeOnly", EKAuthorizationStatus::writeOnly}};

const char* statusName(EKAuthorizationStatus s) {
    for (auto& [name, value] : statusNames)
        if (value == s) return name;
    return "?";
}

// Seconds as the transcript writes instants: an ISO 8601 date-time in UTC.
std::string isoUTC(Date d) {
    const double t = d.timeIntervalSince1970;
    const std::int64_t whole = std::int64_t(std::floor(t));
    // Rounds down by hand so that rest stays in 0 to 86399 before 1970 too. For -1 this gives day
    // -1 and rest 86399, written as 1969-12-31T23:59:59Z.
    const std::int64_t day = whole >= 0 ? whole / 86400 : (whole - 86399) / 86400;
    const std::int64_t rest = whole - day * 86400;
    const Civil c = civilFromDays(day);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", static_cast<long long>(c.year), c.month, c.day,
                  static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return buffer;
}

}  // namespace

nlohmann::ordered_json calendarLogEntry(const CalendarStoreRecord& r) {
    // Supplies the fields of a record's log line, while calendarLogEvent supplies its name. A new
    // kind needs a case in both, or it falls through to the generic returns.
    switch (r.kind) {
        case CalendarStoreRecord::Kind::read:
            return {{"start", isoUTC(r.start)}, {"end", isoUTC(r.end)}, {"calendars", r.calendars}, {"events", r.events}};
        case CalendarStoreRecord::Kind::storeChanged: return nlohmann::ordered_json::object();
        case CalendarStoreRecord::Kind::accessRequested: return {{"answer", r.granted}, {"status", statusName(r.status)}};
        case CalendarStoreRecord::Kind::accessChanged: return {{"status", statusName(r.status)}};
    }
    return nlohmann::ordered_json::object();
}

const char* calendarLogEvent(const CalendarStoreRecord& r) {
    switch (r.kind) {
        case CalendarStoreRecord::Kind::read: return "calendar-read";
        case CalendarStoreRecord::Kind::storeChanged: return "calendar-store-changed";
        case CalendarStoreRecord::Kind::accessRequested: return "calendar-access-requested";
        case CalendarStoreRecord::Kind::accessChanged: return "calendar-access-changed";
    }
    return "calendar";
}

void checkCalendarCommand(std::string_view rest, std::string& verb, std::string& argument) {
    const std::string usage = "usage: calendar add JSON | calendar remove ID | calendar access STATUS";
    const auto space = rest.find_first_of(" \t");
    // With no blank in the line, space is npos and the whole text becomes the verb; the empty
    // argument is then refused below.
    verb = std::string(rest.substr(0, space));
    argument = space == std::string_view::npos ? std::string() : std::string(rest.substr(space + 1));
    while (!argument.empty() && (argument.front() == ' ' || argument.front() == '\t')) argument.erase(argument.begin());
    if (argument.empty()) throw std::invalid_argument(usage);
    if (verb == "add") {
        json j;
        try {
            j = json::parse(argument);
        } catch (const json::parse_error& e) {
            std::string what = e.what();
            // Cuts off the library's bracketed prefix so that the message starts with the readable
            // part.
            const auto at = what.find("parse error");
            throw std::invalid_argument("calendar add: not valid JSON (" + (at == std::string::npos ? what : what.substr(at)) + ")");
        }
        try {
            // The calendars and the machine's zone are checked again when the line runs.
            parseEvent(j, nullptr, "UTC", "added");
        } catch (const CalendarInputError& e) {
            throw std::invalid_argument("calendar add: " + std::string(e.what()));
        }
    } else if (verb == "remove") {
        if (argument.find_first_of(" \t") != std::string::npos) throw std::invalid_argument("usage: calendar remove ID");
    } else if (verb == "access") {
        // Refused here because runCalendarCommand does nothing for a status name it cannot find.
        if (std::none_of(statusNames.begin(), statusNames.end(), [&](const auto& p) { return argument == p.first; }))
            throw std::invalid_argument("calendar access: '" + argument +
                                        "' is not a status (notDetermined, restricted, denied, fullAccess, writeOnly)");
    } else {
        throw std::invalid_argument(usage);
    }
}

void runCalendarCommand(SimulatedMac& mac, const std::string& verb, const std::string& argument) {
    if (verb == "access") {
        for (auto& [name, value] : statusNames)
            if (argument == name) mac.setCalendarAuthorization(value);
        return;
    }
    if (verb == "add") {
        SimEvent e;
        {
            // Held through the parse because parseEvent reads the world's calendars through a
            // pointer. It is released before changeCalendarStore is called.
            auto l = mac.lock();
            try {
                e = parseEvent(json::parse(argument), &mac.world().calendars, mac.world().system.timeZone,
                               "added-" + std::to_string(mac.world().events.size() + 1));
            } catch (const CalendarInputError& error) {
                throw std::invalid_argument("calendar add: " + std::string(error.what()));
            }
        }
        mac.changeCalendarStore([&](World& w) { w.events.push_back(std::move(e)); });
        return;
    }
    bool found = false;
    {
        auto l = mac.lock();
        for (auto& e : mac.world().events) found = found || e.id == argument;
    }
    // Tested ahead of the change so that an unknown id is an error and the store is left alone.
    if (!found) throw std::invalid_argument("calendar remove: no event with id \"" + argument + "\"");
    // Removes every event with this id, not just the first.
    mac.changeCalendarStore([&](World& w) { std::erase_if(w.events, [&](const SimEvent& e) { return e.id == argument; }); });
}

std::unique_ptr<EventKit> makeEventKit(SimulatedMac::Impl& impl) { return std::make_unique<SimEventKit>(impl); }

}  // namespace platform::sim
