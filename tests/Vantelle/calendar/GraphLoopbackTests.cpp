// The Graph client over libcurl against a real TLS server on the loopback address (cpp-httplib)
// that serves the simulated Graph service, with a certificate authority made for the test. The
// session's test-only connect-to keeps every URL on the Graph host. These take real time; the
// main queue stays virtual and is pumped while the server and libcurl work.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "Vantelle/calendar/MicrosoftGraphCalendarClient.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimMicrosoft.h"
#include "platform/sim/SimulatedMac.h"
#include "tests/Vantelle/media/TestCertificates.h"
#include "tests/support/SimTest.h"

namespace vantelle {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Kind = MicrosoftCalendarError::Kind;

// The world and the sign-in configuration both use this one value, so the simulated service knows
// the application that asks.
const std::string clientID = "0b5e3c2a-6f1d-4c8e-9a7b-2d4f6e8a1c3b";

// Three events with a page size of 2 make the client fetch a second page. The slash in "work/1"
// shows whether the id is escaped in the URL path. The faults are served in the order given.
json world(json faults) {
    json events = json::array();
    for (int i = 0; i < 3; ++i)
        events.push_back({{"id", "e" + std::to_string(i)},
                          {"title", "Event " + std::to_string(i)},
                          {"start", "2026-01-06T1" + std::to_string(i) + ":00:00Z"},
                          {"end", "2026-01-06T1" + std::to_string(i) + ":30:00Z"}});
    return {{"screens", json::array({{{"id", 1}, {"frame", {0, 0, 1440, 900}}}})},
            {"microsoft",
             {{"clientID", clientID},
              {"pageSize", 2},
              {"latency", 0},
              {"faults", faults},
              {"accounts", json::array({{{"id", "ana"}, {"calendars", json::array({{{"id", "work/1"}, {"name", "Work"}, {"events", events}}})}}})}}}};
}

// The server's threads and the test's thread meet here. The mutex guards the two request lists and
// the three stall flags, while followed is atomic and needs no lock.
class GraphLoopback : public vantelletest::SimTest {
protected:
    std::string host{MicrosoftGraphCalendarClient::graphHost()};
    // Members are built in the order declared: the host name goes into the certificate, and the
    // server needs the certificate's files, so these three lines cannot be swapped.
    artwork_test::TestCertificates certificates{{host}};
    httplib::SSLServer server{certificates.certificatePath().c_str(), certificates.keyPath().c_str()};
    std::thread serverThread;
    int port = 0;

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<httplib::Headers> received;  // every request's header fields, in order
    std::vector<std::string> targets;
    bool stall = false;     // the next request waits until released
    bool stalled = false;   // it is waiting
    bool released = false;
    std::atomic<int> followed{0};

    // May be called again after SetUp() to change the world, since the handler asks for
    // mac->microsoft() anew at each request.
    void use(json faults = json::array()) { useWorld(platform::sim::parseScenario(world(faults).dump(), "loopback.json")); }

    void SetUp() override {
        use();
        ASSERT_TRUE(server.is_valid());
        server.set_keep_alive_max_count(1);
        // Handlers are tried in the order they were added, so this one has to come before the
        // pattern that matches every path.
        server.Get("/followed", [this](const httplib::Request&, httplib::Response& res) {
            ++followed;
            res.set_content(R"({"value":[]})", "application/json");
        });
        server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The lock covers only the recording and the stall and is released before the
                // answer is made. While the handler waits, the condition variable gives the mutex
                // up, so the test can look at the flags.
                std::unique_lock lock(mutex);
                received.push_back(req.headers);
                targets.push_back(req.target);
                if (stall) {
                    stalled = true;
                    cv.notify_all();
                    // The limit keeps a handler from blocking for good if no one ever sets
                    // released.
                    cv.wait_for(lock, 10s, [this] { return released; });
                }
            }
            // The simulated service answers; the server sends what it says.
            platform::HTTPTransferRequest request;
            request.url = "https://" + host + req.target;
            for (const auto& [name, value] : req.headers) request.headers.add(name, value);
            auto answer = mac->microsoft().answer(request);
            if (!answer) {
                res.status = 404;
                return;
            }
            res.status = answer->status;
            // The content type is left out because set_content() below sets it.
            for (const auto& [name, value] : answer->headers)
                if (name != "Content-Type") res.set_header(name, value);
            // A redirect points to the counting handler on the same host, so a client that
            // followed it would show up in followed.
            if (answer->status >= 300 && answer->status < 400) res.set_header("Location", "https://" + host + "/followed");
            // Every answer offers a cookie; the client must never send one back.
            res.set_header("Set-Cookie", "graph-session=abc123; Path=/; Secure");
            res.set_content(std::string(answer->body.begin(), answer->body.end()), "application/json");
        });
        // The system picks a free port, so client() can only be called after this line.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
        // The bound socket already queues connections; the wait is for stop(), which only acts
        // on a server that is running.
        while (!server.is_running()) std::this_thread::yield();
    }

    void TearDown() override {
        {
            // Released before the server stops, as stopping and joining would otherwise wait for a
            // handler that is still stalled. The thread is joined before the base class takes away
            // the Mac that the handlers use.
            std::lock_guard lock(mutex);
            released = true;
        }
        cv.notify_all();
        server.stop();
        if (serverThread.joinable()) serverThread.join();
        SimTest::TearDown();
    }

    MicrosoftGraphCalendarClient client() {
        auto configuration = MicrosoftGraphNetwork::sessionConfiguration();
        configuration.caBundlePath = certificates.caPath();
        configuration.connectTo = {host + ":443:127.0.0.1:" + std::to_string(port)};
        return MicrosoftGraphCalendarClient(std::make_shared<MicrosoftGraphNetwork>(configuration));
    }

    std::string token() {
        platform::SignInConfiguration configuration;
        configuration.clientID = clientID;
        std::string text;
        mac->signIn().makeApplication(configuration)->acquireTokenSilently(
            {"Calendars.Read"}, {"ana", std::nullopt, 1}, false,
            [&](std::optional<platform::SignInResult> r, std::exception_ptr) { text = r ? r->accessToken : ""; });
        // The callback writes to a local variable, so it has to run before this function returns.
        // A refused sign-in gives an empty token.
        runtime.runUntilIdle();
        return text;
    }

    std::variant<AgendaSnapshot, MicrosoftCalendarError> read(const MicrosoftGraphCalendarClient& graph, const std::string& t) {
        auto task = graph.snapshot(t, "ana", "Ana", platform::Date::now());
        // Real network time passes here, so the main queue is pumped until the task ends or 20 s
        // are over.
        EXPECT_TRUE(runtime.waitFor([&] { return task.isFinished(); }, 20s));
        try {
            return task.result();
        } catch (const MicrosoftCalendarError& e) {
            return e;
        }
    }
};

TEST_F(GraphLoopback, PagesArriveWithTheirHeadersAndNoCookieGoesBack) {
    const std::string t = token();
    auto got = read(client(), t);
    ASSERT_TRUE(std::holds_alternative<AgendaSnapshot>(got)) << std::get<MicrosoftCalendarError>(got).description();
    const auto& s = std::get<AgendaSnapshot>(got);
    ASSERT_EQ(s.calendars.size(), 1u);
    EXPECT_EQ(s.events.size(), 3u) << "two pages of events";
    std::lock_guard lock(mutex);
    // One request for the calendar list and two for the pages of events.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(targets[0], "/v1.0/me/calendars?$select=id,name,hexColor&$top=100");
    // rfind() with position 0 tests for a prefix. The span starts at the present moment, 09:00,
    // and not at midnight, and ends 7 days and 5 minutes later.
    EXPECT_EQ(targets[1].rfind("/v1.0/me/calendars/work%2F1/calendarView?startDateTime=2026-01-05T09:00:00Z&endDateTime=2026-01-12T09:05:00Z", 0), 0u);
    EXPECT_NE(targets[2].find("&$skip=2"), std::string::npos);
    for (const auto& h : received) {
        auto field = [&](const char* name) { return h.count(name) ? h.find(name)->second : std::string("(none)"); };
        EXPECT_EQ(field("Authorization"), "Bearer " + t);
        EXPECT_EQ(field("Accept"), "application/json");
        EXPECT_EQ(field("Prefer"), "outlook.timezone=\"UTC\"");
        EXPECT_EQ(field("Host"), host) << "the URL stays on the Graph host";
        EXPECT_EQ(h.count("Cookie"), 0u) << "a cookie offered is never sent back";
    }
}

TEST_F(GraphLoopback, RefusalsBadBodiesAndRedirectsAreItsErrors) {
    // 90 s after the virtual start (Monday 5 January 2026, 09:00 UTC).
    use(json::array({{{"status", 429}, {"retryAfter", "120"}},
                     {{"status", 429}, {"retryAfter", "Mon, 05 Jan 2026 09:01:30 GMT"}},
                     {{"body", "malformed"}},
                     {{"body", "huge"}},
                     {{"status", 302}},
                     {{"status", 503}}}));
    // Fetched after use(), because the sign-in belongs to the world that was just set up.
    const std::string t = token();
    const auto graph = client();
    // In the order of the faults above: each read ends at its first failed request and so uses up
    // one fault. A retry by the client would shift the pairs. The second wait comes from a date,
    // 09:01:30 less the virtual 09:00:00, which is 90 s.
    const std::vector<std::pair<Kind, double>> expected{{Kind::rateLimited, 120}, {Kind::rateLimited, 90}, {Kind::invalidResponse, 0},
                                                        {Kind::invalidResponse, 0}, {Kind::serviceUnavailable, 0},
                                                        {Kind::serviceUnavailable, 0}};
    for (const auto& [kind, seconds] : expected) {
        auto got = read(graph, t);
        ASSERT_TRUE(std::holds_alternative<MicrosoftCalendarError>(got)) << int(kind);
        const auto& e = std::get<MicrosoftCalendarError>(got);
        EXPECT_EQ(e.kind(), kind);
        EXPECT_NEAR(e.seconds(), seconds, 1.0) << int(kind);
    }
    EXPECT_EQ(followed.load(), 0) << "the 302 is not followed";
    // The faults are used up by now, so this refusal comes from the service itself, which no
    // longer accepts the token that worked before.
    mac->microsoft().expireTokens();
    auto refused = read(graph, t);
    ASSERT_TRUE(std::holds_alternative<MicrosoftCalendarError>(refused));
    EXPECT_EQ(std::get<MicrosoftCalendarError>(refused).kind(), Kind::signInRequired) << "401";
}

TEST_F(GraphLoopback, ACancelledCallerStopsTheRequestInFlight) {
    const std::string t = token();
    {
        std::lock_guard lock(mutex);
        // Set before the snapshot starts, so its very first request is the one that stalls.
        stall = true;
    }
    const auto graph = client();
    auto task = graph.snapshot(t, "ana", "Ana", platform::Date::now());
    // The server's side wakes no main-queue work: pump while looking.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Pumping and waiting take turns: the client needs the main queue to send its request, and the
    // 5 ms wait frees the mutex so the handler can record it.
    for (bool seen = false; !seen;) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the request never reached the server";
        runtime.runUntilIdle();
        std::unique_lock lock(mutex);
        seen = cv.wait_for(lock, 5ms, [this] { return stalled; });
    }
    const auto cancelledAt = std::chrono::steady_clock::now();
    task.cancel();
    ASSERT_TRUE(runtime.waitFor([&] { return task.isFinished(); }, 5s));
    // The stalled handler would hold its answer for up to 10 s, so ending within 3 s shows that
    // the cancellation ended the task and not a reply.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, 3s) << "not waiting for the server's answer";
    EXPECT_THROW(task.result(), platform::CancellationError);
    std::lock_guard lock(mutex);
    EXPECT_EQ(received.size(), 1u) << "nothing after the cancelled request";
}

}  // namespace
}  // namespace vantelle
