// The agenda's hot paths:
//  - projection: AgendaProjection::events over 200 and 5,000 events in 20 calendars (a quarter
//    of them Microsoft), with a token filter and with a literal list of eight ids; "per_event" is
//    the time divided by the input events;
//  - hover: CalendarAgendaProvider::refreshIfStale() with fresh data, so nothing is due (the
//    authorization query to the simulated Mac included);
//  - mapping: the reader turning a 5,000-event read into agenda values, the store excluded.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "Vantelle/calendar/AgendaModel.h"
#include "Vantelle/calendar/CalendarAgendaProvider.h"
#include "Vantelle/calendar/CalendarAgendaReader.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimulatedMac.h"

namespace {

using namespace vantelle;
using platform::Date;

// A fixed instant instead of the clock, so the event times and the projection window come out the
// same in each run.
const Date now{1767603600};

std::vector<AgendaCalendar> calendars() {
    std::vector<AgendaCalendar> list;
    for (int i = 0; i < 20; ++i) {
        AgendaCalendar c;
        c.id = "calendar-" + std::to_string(i) + "-0123456789ABCDEF";
        c.title = "Calendar " + std::to_string(i);
        // Indices 0, 4, 8, 12 and 16 are marked, which makes five of the twenty.
        c.isMicrosoft = i % 4 == 0;
        list.push_back(c);
    }
    return list;
}

// Over a week around now, a few repeated ids as recurring sources give them.
std::vector<AgendaEvent> events(int count, const std::vector<AgendaCalendar>& cals) {
    std::vector<AgendaEvent> list;
    for (int i = 0; i < count; ++i) {
        AgendaEvent e;
        // Events go round the calendars in turn: 200 events give each of the twenty 10, and 5,000
        // give each 250.
        const auto& c = cals[std::size_t(i) % cals.size()];
        e.calendarID = c.id;
        // Starts run from a day before now to just under seven days after it. The step of 7919 s
        // wraps at eight days (691,200 s): event 87 lies 688,953 s into the span and event 88 only
        // 5,672 s, so the list is not in time order.
        e.start = now.addingTimeInterval(-86400 + (i * 7919 % (8 * 86400)));
        // Lengths cycle through 30, 45, 60 and 75 minutes.
        e.end = e.start.addingTimeInterval(1800 + i % 4 * 900);
        e.id = c.id + ":item-" + std::to_string(i % (count - count / 20)) + ":" + std::to_string(e.start.timeIntervalSince1970);
        e.title = "Event " + std::to_string(i);
        list.push_back(e);
    }
    return list;
}

// Shared body of the two projection benchmarks. The calendars, events and selection are built
// before the loop, so only the projection call is timed.
void projection(benchmark::State& state, bool token) {
    const auto cals = calendars();
    const auto input = events(int(state.range(0)), cals);
    std::vector<std::string> selection;
    if (token) {
        selection = {"@nonMicrosoft"};
    } else {
        // Picks the odd indices 1, 3 and so on up to 15. None is divisible by 4, so no Microsoft
        // calendar is selected, and 8 of 20 calendars means 2,000 of 5,000 events belong to the
        // selection.
        for (int i = 0; i < 8; ++i) selection.push_back(cals[std::size_t(i * 2 + 1)].id);
    }
    for (auto _ : state) {
        auto shown = AgendaProjection::events(input, selection, cals, 24, now);
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // The flags multiply the value by the iterations, divide by the time and invert the result,
    // giving seconds per event: 1 ms for a pass over 5,000 events shows as 200 ns.
    state.counters["per_event"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
void BM_ProjectionToken(benchmark::State& state) { projection(state, true); }
void BM_ProjectionLiteral(benchmark::State& state) { projection(state, false); }
BENCHMARK(BM_ProjectionToken)->Arg(200)->Arg(5000);
BENCHMARK(BM_ProjectionLiteral)->Arg(200)->Arg(5000);

void BM_RefreshIfStaleNothingDue(benchmark::State& state) {
    platform::VirtualRuntime runtime;
    // The explicit array call keeps the one-screen list a JSON array, while the braced
    // string-keyed pairs inside it become an object.
    nlohmann::json doc = {{"screens", nlohmann::json::array({{{"id", 1}, {"frame", {0, 0, 1440, 900}}}})}};
    platform::sim::SimulatedMac mac(platform::sim::parseScenario(doc.dump(), "bench.json"));
    mac.install();
    {
        // The inner scope destroys the provider and its settings before the simulated Mac is
        // uninstalled below.
        AppSettings settings(std::make_shared<platform::UserDefaults>());
        CalendarAgendaProvider provider(platform::EKAuthorizationStatus::fullAccess);
        provider.configure(settings);
        // Lets the work queued by configuring finish first, so the timed calls find fresh data.
        runtime.runUntilIdle();
        for (auto _ : state) provider.refreshIfStale();
        // A read in progress here means the loop did not measure the nothing-due path, so the
        // result is rejected.
        if (provider.isReading()) state.SkipWithError("a read started");
    }
    runtime.runUntilIdle();
    mac.uninstall();
}
BENCHMARK(BM_RefreshIfStaleNothingDue);

void BM_ReaderMapping(benchmark::State& state) {
    std::vector<platform::EKCalendar> cals;
    // Every fourth calendar gets an Exchange source, the same one-in-four share as in calendars().
    for (int i = 0; i < 20; ++i)
        cals.push_back({"calendar-" + std::to_string(i), "Calendar " + std::to_string(i), platform::EKColor{0.2, 0.4, 0.6},
                        platform::EKSource{i % 4 ? "iCloud" : "Exchange", i % 4 ? platform::EKSourceType::calDAV
                                                                                   : platform::EKSourceType::exchange}});
    std::vector<platform::EKEvent> input;
    for (int i = 0; i < 5000; ++i) {
        platform::EKEvent e;
        // The number always has twelve digits, so each identifier is unique and has the
        // 36-character length of a UUID.
        e.calendarItemIdentifier = "5F1C2A9E-3B7D-4E1A-9C0B-" + std::to_string(100000000000 + i);
        e.calendar = cals[std::size_t(i) % cals.size()];
        e.startDate = now.addingTimeInterval(i * 120.0);
        e.endDate = e.startDate->addingTimeInterval(1800);
        e.title = "Weekly planning with the product and design teams " + std::to_string(i);
        // Locations on every third event and attendees on every fifth make the mapping meet these
        // optional fields both set and unset.
        if (i % 3 == 0) e.location = "Room " + std::to_string(i % 40);
        if (i % 5 == 0) e.attendees = std::vector<platform::EKParticipant>{{false, platform::EKParticipantStatus::accepted},
                                                                           {true, platform::EKParticipantStatus::accepted}};
        input.push_back(std::move(e));
    }
    for (auto _ : state) {
        // A new snapshot in each pass, so its allocations and the mapping of the twenty calendars
        // count towards the per-event time.
        AgendaSnapshot snapshot;
        for (const auto& c : cals)
            if (auto mapped = CalendarAgendaReader::mapCalendar(c)) snapshot.calendars.push_back(std::move(*mapped));
        // Hidden or unmappable events only shrink the result, so the input size is an upper bound
        // and the vector does not regrow.
        snapshot.events.reserve(input.size());
        for (const auto& e : input)
            if (!CalendarAgendaReader::isHidden(e))
                if (auto mapped = CalendarAgendaReader::mapEvent(e)) snapshot.events.push_back(std::move(*mapped));
        benchmark::DoNotOptimize(snapshot);
    }
    // Must equal the number of events built above, or the per-event time is wrong.
    state.counters["per_event"] =
        benchmark::Counter(5000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReaderMapping);

}  // namespace

BENCHMARK_MAIN();
