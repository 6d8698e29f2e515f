// Microsoft Graph pages:
//  - a calendar view page of 100 events (~60 KB) and one of 10,000,000 bytes, decoded and mapped
//    by the client (one calendar, so the snapshot reads the listing and that page), against a
//    bare parse of the same bytes (the figure to compare with: at most 1.5 times it);
//  - the connection's refreshIfStale() with fresh data, so nothing is due.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "Vantelle/calendar/MicrosoftCalendarConnection.h"
#include "Vantelle/calendar/MicrosoftGraphCalendarClient.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Json.h"

namespace {

using namespace vantelle;
using nlohmann::json;

const platform::Date now{1767603600};

// Builds the JSON body of one calendar view page. A target of up to 70000 bytes selects a fixed
// page of 100 events, whatever its exact size; a larger target is filled by repeating 50 template
// events and then padding, so event ids recur in that page.
std::string viewPage(std::size_t targetBytes) {
    json events = json::array();
    std::string body;
    for (int i = 0;; ++i) {
        // The minute of a six-day span, which keeps the day number at two digits and inside
        // January. For i = 75 the start is 2026-01-05T01:15 and the end, one day number higher,
        // 2026-01-06T01:15, so every event lasts 24 hours.
        const int minute = i % (60 * 24 * 6);
        char start[32], end[32];
        std::snprintf(start, sizeof start, "2026-01-%02dT%02d:%02d:00.0000000", 5 + minute / 1440, minute / 60 % 24, minute % 60);
        std::snprintf(end, sizeof end, "2026-01-%02dT%02d:%02d:00.0000000", 6 + minute / 1440, minute / 60 % 24, minute % 60);
        events.push_back({{"@odata.etag", "W/\"DwAAABYAAABkYXRhLWV0YWctdmFsdWUtZm9yLWJlbmNobWFyaw==\""},
                          {"id", "AAMkAGI2TG93AAA=" + std::to_string(i) + "-AAAAAAENAAAiIsqMbYjsT5e-T7KzowPTAAB3kSJIAAA="},
                          {"subject", "Weekly planning with the product and design teams, part " + std::to_string(i)},
                          {"isAllDay", false},
                          {"isCancelled", false},
                          {"responseStatus", {{"response", "accepted"}, {"time", "2026-01-01T08:00:00.0000000Z"}}},
                          {"start", {{"dateTime", start}, {"timeZone", "UTC"}}},
                          {"end", {{"dateTime", end}, {"timeZone", "UTC"}}},
                          {"location", {{"displayName", "Conference room " + std::to_string(i % 40)}, {"locationType", "default"}}}});
        if (targetBytes <= 70000 ? events.size() == 100 : events.size() == 50) break;
    }
    if (targetBytes <= 70000) return json({{"value", events}}).dump();
    // Whole events up to the size asked for, then padding in a key the client ignores.
    const std::size_t each = json({{"value", events}}).dump().size() / events.size() + 1;
    json page = {{"value", json::array()}};
    // The 200 bytes held back leave room for the wrapper and the padding key.
    for (std::size_t i = 0; (i + 1) * each + 200 < targetBytes; ++i) page["value"].push_back(events[i % events.size()]);
    body = page.dump();
    // The guard also keeps the unsigned subtraction below from wrapping round. The key, its
    // quotes, colon and comma take 13 bytes of the 16 set aside, so a padded page ends 3 bytes
    // under the target.
    if (body.size() + 16 < targetBytes) {
        page["padding"] = std::string(targetBytes - body.size() - 16, 'x');
        body = page.dump();
    }
    return body;
}

// Answers every request from memory with status 200, so no network time enters the figures.
// Neither body carries a link to a further page.
class FixedGraph final : public MicrosoftGraphTransport {
public:
    std::string view;
    platform::Task<platform::HTTPResponse> data(platform::URLRequest request) override {
        platform::HTTPResponse r;
        r.statusCode = 200;
        // Any URL without "calendarView" gets the one-calendar listing.
        const std::string& body = request.url.find("calendarView") != std::string::npos ? view : listing;
        // The body is copied for each request, so decodeAndMap's time includes copying the page,
        // which bareParse's does not.
        r.body.assign(body.begin(), body.end());
        co_return r;
    }

private:
    std::string listing = R"({"value": [{"id": "calendar-1", "name": "Team", "hexColor": "#FF8000"}]})";
};

void decodeAndMap(benchmark::State& state) {
    platform::VirtualRuntime runtime;
    auto graph = std::make_shared<FixedGraph>();
    graph->view = viewPage(std::size_t(state.range(0)));
    MicrosoftGraphCalendarClient client(graph);
    std::size_t events = 0;
    for (auto _ : state) {
        auto task = client.snapshot("token", "account", "Work", now);
        // The snapshot task finishes only as the virtual runtime is driven, so this must come
        // before result() is read.
        runtime.runUntilIdle();
        events = task.result().events.size();
    }
    state.counters["bytes"] = double(graph->view.size());
    state.counters["events"] = double(events);
    // Counts the view page alone; the small listing decoded in each iteration is left out.
    state.SetBytesProcessed(std::int64_t(state.iterations() * graph->view.size()));
}

void bareParse(benchmark::State& state) {
    const std::string body = viewPage(std::size_t(state.range(0)));
    // The parsed tree is a temporary, so the time covers freeing it as well as building it.
    for (auto _ : state) benchmark::DoNotOptimize(json::parse(body));
    state.counters["bytes"] = double(body.size());
    state.SetBytesProcessed(std::int64_t(state.iterations() * body.size()));
}

// The platform's checked parse (nesting depth first) that the client decodes from.
void checkedParse(benchmark::State& state) {
    const std::string body = viewPage(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(platform::parseJson(body));
    state.SetBytesProcessed(std::int64_t(state.iterations() * body.size()));
}

// 60000 takes viewPage's 100-event branch, 10'000'000 the repeated and padded one.
BENCHMARK(checkedParse)->Arg(60000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(decodeAndMap)->Arg(60000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareParse)->Arg(60000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);

void connectionRefreshIfStale(benchmark::State& state) {
    platform::VirtualRuntime runtime;
    MicrosoftCalendarConnection connection(MicrosoftGraphCalendarClient(std::make_shared<FixedGraph>()),
                                           std::make_shared<platform::UserDefaults>());
    connection.setEnabled(true);  // no account: nothing is ever due
    // The runtime is not driven here, so only the synchronous part of the call is timed.
    for (auto _ : state) connection.refreshIfStale();
}
BENCHMARK(connectionRefreshIfStale);

}  // namespace

BENCHMARK_MAIN();
