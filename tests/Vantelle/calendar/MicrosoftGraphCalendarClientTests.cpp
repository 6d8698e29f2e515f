#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "Vantelle/calendar/MicrosoftGraphCalendarClient.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/DateFormatting.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Text.h"

using namespace vantelle;
using nlohmann::json;
using platform::Date;
using Kind = MicrosoftCalendarError::Kind;

namespace {

const Date now{1767603600};  // 2026-01-05T09:00:00Z
const std::string host = "https://graph.microsoft.com";
const std::string calendarsURL = host + "/v1.0/me/calendars?$select=id,name,hexColor&$top=100";

std::string viewURL(const std::string& escapedID) {
    return host + "/v1.0/me/calendars/" + escapedID +
           "/calendarView?startDateTime=2026-01-05T09:00:00Z&endDateTime=2026-01-12T09:05:00Z"
           "&$select=id,subject,start,end,isAllDay,isCancelled,responseStatus,location&$top=100";
}

platform::HTTPResponse answer(int status, const std::string& body = {}, platform::HTTPHeaders headers = {}) {
    platform::HTTPResponse r;
    r.statusCode = status;
    r.body.assign(body.begin(), body.end());
    r.headers = std::move(headers);
    return r;
}

std::string page(json items, std::optional<std::string> next = std::nullopt) {
    json j = {{"value", items}};
    if (next) j["@odata.nextLink"] = *next;
    return j.dump();
}

class FakeGraph final : public MicrosoftGraphTransport {
public:
    std::function<platform::HTTPResponse(const platform::URLRequest&)> handler;
    std::vector<platform::URLRequest> requests;
    platform::Task<platform::HTTPResponse> data(platform::URLRequest request) override {
        requests.push_back(request);
        co_return handler(request);
    }
};

json event(std::string id, std::string start, std::string end, json extra = json::object()) {
    json e = {{"id", id}, {"subject", "Meeting " + id}, {"start", {{"dateTime", start}, {"timeZone", "UTC"}}},
              {"end", {{"dateTime", end}, {"timeZone", "UTC"}}}};
    for (auto& [k, v] : extra.items()) e[k] = v;
    return e;
}

class Graph : public ::testing::Test {
protected:
    platform::VirtualRuntime runtime;
    std::shared_ptr<FakeGraph> fake = std::make_shared<FakeGraph>();
    MicrosoftGraphCalendarClient client{fake};
    std::map<std::string, std::string> bodies;  // URL → 200 body

    void SetUp() override {
        platform::TimeZone::setCurrent(*platform::TimeZone::named("Europe/Berlin"));
        fake->handler = [this](const platform::URLRequest& r) {
            auto it = bodies.find(r.url);
            return it == bodies.end() ? answer(404) : answer(200, it->second);
        };
    }
    void TearDown() override { platform::TimeZone::resetCurrent(); }

    // The snapshot, or the kind of MicrosoftCalendarError it failed with.
    std::variant<AgendaSnapshot, Kind> read() {
        auto task = client.snapshot("token-1", "acct", "Work", now);
        runtime.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        try {
            return task.result();
        } catch (const MicrosoftCalendarError& e) {
            return e.kind();
        }
    }
    AgendaSnapshot snapshot() {
        auto r = read();
        if (auto* k = std::get_if<Kind>(&r)) ADD_FAILURE() << "failed with kind " << int(*k);
        return std::holds_alternative<AgendaSnapshot>(r) ? std::get<AgendaSnapshot>(r) : AgendaSnapshot{};
    }
    void oneCalendar(json events, std::string id = "cal-1") {
        bodies[calendarsURL] = page(json::array({{{"id", id}, {"name", "Team"}, {"hexColor", "#FF8000"}}}));
        bodies[viewURL(id)] = page(events);
    }
};

TEST(GraphRules, CalendarColours) {
    const MicrosoftGraphCalendarClient::RGB fallback{0.15, 0.45, 0.95}, orange{1.0, 128 / 255.0, 0};
    const std::vector<std::pair<std::optional<std::string>, MicrosoftGraphCalendarClient::RGB>> cases{
        {"#FF8000", orange}, {"FF8000", orange}, {"##FF8000", orange}, {"", fallback},
        {"#FFF", fallback},  {"#GG0000", fallback}, {std::nullopt, fallback}};
    for (const auto& [text, rgb] : cases) EXPECT_EQ(MicrosoftGraphCalendarClient::calendarColor(text), rgb) << text.value_or("(none)");
}

TEST(GraphRules, RetryDelays) {
    const std::vector<std::pair<std::optional<std::string>, double>> cases{
        {"120", 120}, {"0", 1}, {"-5", 1}, {"1.5", 1.5}, {" 120", 60}, {std::nullopt, 60}, {"1e3", 1000}, {"+5", 5},
        {"inf", 60}, {"nan", 60}, {"0x10", 60}, {"1e400", 60}, {"soon", 60},
        {platform::formatHTTPDate(now.addingTimeInterval(90)), 90}, {platform::formatHTTPDate(now.addingTimeInterval(-90)), 1}};
    for (const auto& [text, seconds] : cases)
        EXPECT_DOUBLE_EQ(MicrosoftGraphCalendarClient::retryDelay(text, now), seconds) << text.value_or("(none)");
}

TEST(GraphRules, EventTimes) {
    const double ten = 1738317600;  // 2025-01-31T10:00:00Z
    struct Case {
        const char* text;
        const char* zone;
        std::optional<double> seconds;
    };
    const std::vector<Case> cases{
        {"2025-01-31T10:00:00", "UTC", ten},           {"2025-01-31T10:00:00.0000000", "Etc/UTC", ten},
        {"2025-01-31T10:00:00", "gmt", ten},           {"2025-01-31T10:00:00.5", "uTc", ten + 0.5},
        {"2025-01-31T10:00:00", "Europe/Berlin", {}},  {"2025-01-31T10:00:00+01:00", "Tokyo Standard Time", ten - 3600},
        {"2025-01-31T10:00:00Z", "Pacific Standard Time", ten}, {"2025-01-31 10:00:00", "UTC", {}}, {"", "UTC", {}},
    };
    for (const auto& c : cases) {
        try {
            const Date d = MicrosoftGraphCalendarClient::eventDate(c.text, c.zone);
            EXPECT_EQ(c.seconds, d.timeIntervalSince1970) << c.text << " " << c.zone;
        } catch (const MicrosoftCalendarError& e) {
            EXPECT_FALSE(c.seconds) << c.text << " " << c.zone;
            EXPECT_EQ(e.kind(), Kind::invalidResponse);
        }
    }
}

TEST(GraphRules, TrustedURLs) {
    const std::string path = "/v1.0/me/calendars";
    const std::vector<std::pair<std::string, bool>> cases{
        {"https://graph.microsoft.com/v1.0/me/calendars?$skip=100", true},
        {"https://graph.microsoft.com:443/v1.0/me/calendars", true},
        {"HTTPS://graph.microsoft.com/v1.0/me/calendars", false},
        {"https://Graph.Microsoft.com/v1.0/me/calendars", false},
        {"http://graph.microsoft.com/v1.0/me/calendars", false},
        {"https://graph.microsoft.com:8443/v1.0/me/calendars", false},
        {"https://user:secret@graph.microsoft.com/v1.0/me/calendars", false},
        {"https://graph.microsoft.com.evil.example/v1.0/me/calendars", false},
        {"https://graph.microsoft.com/beta/me/calendars", false},
        {"https://graph.microsoft.com/v1.0/me/events", false},
    };
    for (const auto& [text, trusted] : cases) {
        auto url = platform::URL::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(MicrosoftGraphCalendarClient::trustedURL(*url, path), trusted) << text;
    }
    EXPECT_TRUE(MicrosoftGraphCalendarClient::trustedURL(*platform::URL::parse("https://graph.microsoft.com/v1.0/x"), std::nullopt));
}

TEST_F(Graph, AnAccountWithoutCalendarsTakesOneRequest) {
    bodies[calendarsURL] = page(json::array());
    const auto s = snapshot();
    EXPECT_TRUE(s.calendars.empty());
    ASSERT_EQ(fake->requests.size(), 1u);
    const auto& r = fake->requests[0];
    EXPECT_EQ(r.url, calendarsURL);
    EXPECT_EQ(r.httpMethod, "GET");
    EXPECT_EQ(r.headers.value("Authorization"), "Bearer token-1");
    EXPECT_EQ(r.headers.value("Accept"), "application/json");
    EXPECT_EQ(r.headers.value("Prefer"), "outlook.timezone=\"UTC\"");
    EXPECT_EQ(r.timeoutInterval, std::chrono::seconds(20));
    EXPECT_EQ(r.cachePolicy, platform::URLRequestCachePolicy::reloadIgnoringLocalCacheData);
}

TEST_F(Graph, CalendarsAndEventsAreMappedAndFiltered) {
    bodies[calendarsURL] = page(json::array({{{"id", "a/b+c=d?e#f"}}, {{"id", "plain"}, {"name", ""}, {"hexColor", "#00FF00"}}}));
    bodies[viewURL("a%2Fb%2Bc%3Dd%3Fe%23f")] = page(json::array({
        event("kept", "2026-01-05T10:00:00.0000000", "2026-01-05T11:00:00.0000000",
              {{"subject", std::string(600, 's')}, {"location", {{"displayName", std::string(400, 'l')}}}}),
        event("ongoing", "2026-01-05T08:00:00", "2026-01-05T09:30:00", {{"subject", ""}}),
        event("cancelled", "garbage", "garbage", {{"isCancelled", true}}),
        event("declined", "garbage", "garbage", {{"responseStatus", {{"response", "declined"}}}}),
        event("Declined", "2026-01-05T12:00:00", "2026-01-05T13:00:00", {{"responseStatus", {{"response", "Declined"}}}}),
        event("endedNow", "2026-01-05T08:00:00", "2026-01-05T09:00:00"),
        event("empty", "2026-01-05T12:00:00", "2026-01-05T12:00:00"),
        event("holiday", "2026-01-08T00:00:00.0000000", "2026-01-09T00:00:00.0000000",
              {{"isAllDay", true}, {"start", {{"dateTime", "2026-01-08T00:00:00.0000000"}, {"timeZone", "Eastern Standard Time"}}},
               {"end", {{"dateTime", "2026-01-09T00:00:00.0000000"}, {"timeZone", "Eastern Standard Time"}}}}),
        event("tokyo", "2026-01-07T15:00:00.0000000", "2026-01-08T15:00:00.0000000", {{"isAllDay", true}}),
    }));
    bodies[viewURL("plain")] = page(json::array());
    const auto s = snapshot();
    ASSERT_EQ(s.calendars.size(), 2u);
    EXPECT_EQ(s.calendars[0].id, "microsoft:acct:a/b+c=d?e#f");
    EXPECT_EQ(s.calendars[0].title, "Calendar \u00B7 Work") << "no name";
    EXPECT_EQ(s.calendars[1].title, " \u00B7 Work") << "an empty name stays empty";
    EXPECT_TRUE(s.calendars[0].isMicrosoft);
    EXPECT_EQ(s.calendars[0].sourceName, "Microsoft");
    EXPECT_DOUBLE_EQ(s.calendars[0].blue, 0.95);
    EXPECT_DOUBLE_EQ(s.calendars[1].green, 1.0);
    ASSERT_EQ(fake->requests.size(), 3u);
    EXPECT_EQ(fake->requests[1].url, viewURL("a%2Fb%2Bc%3Dd%3Fe%23f")) << "byte for byte";

    ASSERT_EQ(s.events.size(), 5u);
    EXPECT_EQ(s.events[0].id, "microsoft:acct:a/b+c=d?e#f:kept:1767607200.0");
    EXPECT_EQ(s.events[0].title, std::string(500, 's'));
    EXPECT_EQ(s.events[0].location, std::string(300, 'l'));
    EXPECT_EQ(s.events[1].title, "Untitled event");
    EXPECT_EQ(s.events[1].calendarID, "microsoft:acct:a/b+c=d?e#f");
    EXPECT_NE(s.events[2].id.find(":Declined:"), std::string::npos) << "only \"declined\" exactly drops an event";
    // All-day events are dates: their day's midnight in the user's zone (Berlin), whatever zone
    // or UTC time the service wrote.
    EXPECT_TRUE(s.events[3].allDay);
    EXPECT_EQ(s.events[3].start.timeIntervalSince1970, 1767826800);  // 8 January 00:00 CET
    EXPECT_EQ(s.events[3].end.timeIntervalSince1970, 1767913200);
    EXPECT_EQ(s.events[4].start.timeIntervalSince1970, 1767740400) << "Tokyo's 8 January, written as 7 January 15:00 UTC";
}

TEST_F(Graph, PagingUnderTrustLoopAndCountChecks) {
    const std::string second = host + "/v1.0/me/calendars?$skip=1";
    bodies[calendarsURL] = page(json::array({{{"id", "one"}}}), second);
    bodies[second] = page(json::array({{{"id", "two"}}}));
    bodies[viewURL("one")] = page(json::array());
    bodies[viewURL("two")] = page(json::array());
    EXPECT_EQ(snapshot().calendars.size(), 2u);

    for (const std::string& next : std::vector<std::string>{"https://other.example/v1.0/me/calendars", "http://graph.microsoft.com/v1.0/me/calendars",
                                   "https://graph.microsoft.com:8443/v1.0/me/calendars",
                                   "https://u:p@graph.microsoft.com/v1.0/me/calendars", "https://graph.microsoft.com/v2/me/calendars",
                                   "https://graph.microsoft.com/v1.0/me/events", "not a url", calendarsURL}) {
        bodies[calendarsURL] = page(json::array({{{"id", "one"}}}), next);
        EXPECT_EQ(read(), (std::variant<AgendaSnapshot, Kind>(Kind::invalidResponse))) << next;
    }

    // 200 pages are read; a 201st distinct URL fails before it is asked for.
    for (int pages : {200, 201}) {
        fake->requests.clear();
        fake->handler = [pages](const platform::URLRequest& r) {
            const auto at = r.url.find("$skip=");
            const int n = at == std::string::npos ? 0 : std::stoi(r.url.substr(at + 6));
            if (r.url.find("calendarView") != std::string::npos) return answer(200, page(json::array()));
            std::optional<std::string> next;
            if (n + 1 < pages) next = host + "/v1.0/me/calendars?$skip=" + std::to_string(n + 1);
            return answer(200, page(n == 0 ? json::array({{{"id", "x"}}}) : json::array(), next));
        };
        const auto r = read();
        if (pages == 200) {
            EXPECT_TRUE(std::holds_alternative<AgendaSnapshot>(r));
            EXPECT_EQ(fake->requests.size(), 201u) << "200 listing pages and one view";
        } else {
            EXPECT_EQ(r, (std::variant<AgendaSnapshot, Kind>(Kind::invalidResponse)));
            EXPECT_EQ(fake->requests.size(), 200u);
        }
    }
}

TEST_F(Graph, StatusesBodiesAndCancellation) {
    struct Case {
        const char* what;
        platform::HTTPResponse response;
        std::optional<Kind> kind;
        double seconds = 0;
    };
    const std::string justFits = [] {
        std::string s = R"({"value": [], "pad": ")";
        s += std::string(MicrosoftGraphCalendarClient::maximumBodyBytes - s.size() - 2, 'x');
        return s + "\"}";
    }();
    const std::vector<Case> cases{
        {"401", answer(401), Kind::signInRequired},
        {"403", answer(403), Kind::permissionDenied},
        {"429", answer(429, "", {{"Retry-After", "120"}}), Kind::rateLimited, 120},
        {"429 without a delay", answer(429), Kind::rateLimited, 60},
        {"500", answer(500), Kind::serviceUnavailable},
        {"204", answer(204), Kind::serviceUnavailable},
        {"302, not followed", answer(302, "", {{"Location", calendarsURL}}), Kind::serviceUnavailable},
        {"no value", answer(200, R"({"values": []})"), Kind::invalidResponse},
        {"not JSON", answer(200, "{"), Kind::invalidResponse},
        {"deeply nested", answer(200, std::string(100000, '[')), Kind::invalidResponse},
        {"exactly 10,000,000 bytes", answer(200, justFits), std::nullopt},
        {"one byte more", answer(200, justFits + " "), Kind::invalidResponse},
    };
    for (const auto& c : cases) {
        fake->handler = [&](const platform::URLRequest&) { return c.response; };
        auto task = client.snapshot("t", "a", "l", now);
        runtime.runUntilIdle();
        try {
            task.result();
            EXPECT_FALSE(c.kind) << c.what;
        } catch (const MicrosoftCalendarError& e) {
            ASSERT_TRUE(c.kind) << c.what;
            EXPECT_EQ(e.kind(), *c.kind) << c.what;
            EXPECT_EQ(e.seconds(), c.seconds) << c.what;
        }
    }
    // An event without a start fails the whole snapshot, calendars gathered so far included.
    oneCalendar(json::array({{{"id", "x"}, {"end", {{"dateTime", "2026-01-05T10:00:00"}, {"timeZone", "UTC"}}}}}));
    fake->handler = [this](const platform::URLRequest& r) { return answer(200, bodies[r.url]); };
    EXPECT_EQ(read(), (std::variant<AgendaSnapshot, Kind>(Kind::invalidResponse)));

    // A cancelled caller: the platform's cancellation error, before the next request.
    fake->requests.clear();
    oneCalendar(json::array());
    auto reading = platform::spawn([this]() -> platform::Task<AgendaSnapshot> {
        co_return co_await client.snapshot("t", "a", "l", now);
    });
    reading.cancel();
    runtime.runUntilIdle();
    ASSERT_TRUE(reading.isFinished());
    EXPECT_THROW(reading.result(), platform::CancellationError);
    EXPECT_TRUE(fake->requests.empty());
}

}  // namespace
