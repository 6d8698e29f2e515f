/*
 * Checks a simulated web that answers HTTP requests from canned resources or a per-host responder,
 * without a real network. Most tests register resources, send a request through a URLSession built
 * on the web's transport, and move a virtual clock until the task ends, so latencies and time-outs
 * cost no real waiting. Results are then compared in up to three places: the response or URLError
 * the caller gets, the web's list of exchanges, and the transcript's "http-request" lines. Later
 * tests parse the same resources from a scenario's "web" key and switch the network from a driver
 * script.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/URLSession.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SimWeb.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"
#include "tests/support/SimTest.h"

namespace platform::sim {
namespace {

// Latency is in virtual seconds. The body is stored as bytes, so its size is what the transcript's
// "bytes" and the body cap are compared with.
WebResource resource(std::string url, int status, std::string body, double latency = 0, HTTPHeaders headers = {}) {
    WebResource r;
    r.url = std::move(url);
    r.answer.status = status;
    r.answer.body.assign(body.begin(), body.end());
    r.answer.latency = latency;
    r.answer.headers = std::move(headers);
    return r;
}

// The latency is how long the caller waits before the failure arrives.
WebResource failing(std::string url, WebFailure failure, double latency = 0) {
    return {std::move(url), WebAnswer::failing(failure, latency)};
}

// Each hop costs 0.01 virtual seconds, which lets a test count the hops from the elapsed time. The
// location may be absolute or relative.
WebResource redirect(std::string url, std::string location) {
    return resource(std::move(url), 302, "", 0.01, {{"Location", std::move(location)}});
}

// The program's side: a session over the web's transport, on virtual time.
class SimWebTest : public ::testing::Test {
protected:
    VirtualRuntime runtime;
    SimWeb web;
    Transcript transcript;
    // The initializer calls web.transport(), so `web` has to stay declared above this member.
    URLSession session{URLSessionConfiguration::defaultConfiguration(), web.transport()};

    void SetUp() override { web.setTranscript(&transcript); }

    // A fetch fills either `response` or `error`, which is why tests assert on one of them before
    // reading it.
    struct Outcome {
        std::optional<HTTPResponse> response;
        std::optional<URLError> error;
        double after = 0;  // virtual seconds until it ended
    };

    // Starts a request without moving the clock, so a test can change the network or cancel while
    // it is under way. A cap of 0 means no cap is set and the request keeps its default.
    Task<HTTPResponse> start(const std::string& url, double timeout = 3, std::size_t cap = 0) {
        URLRequest request(url);
        request.timeoutInterval = seconds(timeout);
        if (cap) request.maximumBodyBytes = cap;
        return session.data(std::move(request));
    }

    // Runs one request to its end and measures the virtual time it took. A URLError becomes part
    // of the outcome; another kind of exception escapes and fails the test.
    Outcome fetch(const std::string& url, double timeout = 3, std::size_t cap = 0) {
        const auto begin = SuspendingClock::now();
        auto task = start(url, timeout, cap);
        // The 120 second bound is far above the time-outs used here, so a request that never ends
        // fails the test instead of hanging it.
        EXPECT_TRUE(runtime.runUntil([&] { return task.isFinished(); }, std::chrono::seconds(120)));
        Outcome out;
        out.after = toSeconds(SuspendingClock::now() - begin);
        try {
            out.response = task.result();
        } catch (const URLError& e) {
            out.error = e;
        }
        return out;
    }
};

TEST_F(SimWebTest, AnswersAfterItsLatencyAndWritesTheTranscript) {
    web.addResource(resource("https://catalog.test/search", 200, R"({"results":[]})", 0.25, {{"Content-Type", "application/json"}}));
    const auto out = fetch("https://catalog.test/search?term=x");
    ASSERT_TRUE(out.response);
    EXPECT_EQ(out.response->statusCode, 200);
    EXPECT_EQ(out.response->bodyText(), R"({"results":[]})");
    EXPECT_EQ(out.response->value("content-type"), "application/json");
    // The tolerance is just over a millisecond, used for non-zero waits throughout these tests.
    EXPECT_NEAR(out.after, 0.25, 0.0011);

    const auto lines = transcript.entriesNamed("http-request");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["url"], "https://catalog.test/search?term=x");
    EXPECT_EQ(lines[0]["status"], 200);
    // The body {"results":[]} is 14 characters long.
    EXPECT_EQ(lines[0]["bytes"], 14);
    ASSERT_EQ(web.exchanges().size(), 1u);
    EXPECT_EQ(web.exchanges()[0].method, "GET");
}

// A resource's query items must all be in the request, in whatever order, and extra ones in the
// request are ignored. A resource without a query accepts any query. The general search resource
// is added last, so these cases do not tell whether the earlier or the more specific match wins.
TEST_F(SimWebTest, QueryItemsMatchOnlyWhenGiven) {
    web.addResource(resource("https://catalog.test/search?term=Song%20One&country=GB", 200, "one"));
    web.addResource(resource("https://catalog.test/search?term=Song%20Two", 200, "two"));
    web.addResource(resource("https://catalog.test/search", 200, "any"));
    web.addResource(resource("https://CATALOG.test:443/Path", 200, "path"));
    const struct {
        const char* url;
        const char* body;
    } cases[] = {
        {"https://catalog.test/search?limit=25&country=GB&term=Song%20One", "one"},
        {"https://catalog.test/search?term=Song%20One", "any"},  // country missing
        {"https://catalog.test/search?term=Song%20Two&media=music", "two"},
        {"https://catalog.test/search", "any"},
        {"HTTPS://catalog.TEST/Path", "path"},
    };
    for (const auto& c : cases) {
        const auto out = fetch(c.url);
        ASSERT_TRUE(out.response) << c.url;
        EXPECT_EQ(out.response->bodyText(), c.body) << c.url;
    }
    // Each differs from a registered URL in one part: a longer path, the scheme, the port, the
    // host, and the case of the path. Scheme and host ignore case and port 443 equals the https
    // default, but "/path" is not "/Path".
    for (const char* unknown : {"https://catalog.test/searches", "http://catalog.test/search", "https://catalog.test:8443/search",
                                "https://other.test/search", "https://catalog.test/path"}) {
        const auto out = fetch(unknown);
        ASSERT_TRUE(out.error) << unknown;
        EXPECT_EQ(out.error->code(), URLError::Code::transport) << unknown;
        // An unknown address fails at once, with no latency to wait for.
        EXPECT_EQ(out.after, 0) << unknown;
    }
    EXPECT_EQ(transcript.entriesNamed("http-request").back()["error"], "unreachable");
}

TEST_F(SimWebTest, NetworkOffAnswersNothing) {
    web.addResource(resource("https://art.test/a", 200, "a", 0.5));
    web.setOnline(false);
    auto out = fetch("https://art.test/a");
    ASSERT_TRUE(out.error);
    // The resource's 0.5 seconds are not waited for when the network is already off.
    EXPECT_EQ(out.after, 0);
    EXPECT_EQ(web.exchanges().back().error, "unreachable");
    web.setOnline(true);
    EXPECT_TRUE(fetch("https://art.test/a").response);
    // An answer on its way when the network goes away does not arrive.
    auto task = start("https://art.test/a");
    // The network goes off 0.2 seconds into a 0.5 second answer; the next advance reaches 1.2,
    // well past the moment it was due.
    runtime.advance(0.2);
    web.setOnline(false);
    runtime.advance(1.0);
    ASSERT_TRUE(task.isFinished());
    EXPECT_THROW(task.result(), URLError);
    EXPECT_EQ(web.exchanges().back().error, "unreachable");
}

// With a limit of 2.5 seconds, a stalled answer and one due at 4.0 both end at 2.5, while one due
// at 2.4 still arrives.
TEST_F(SimWebTest, TimeOutsOfTheRequestBoundTheWait) {
    web.addResource(failing("https://art.test/stall", WebFailure::timeout));
    web.addResource(resource("https://art.test/slow", 200, "late", 4.0));
    web.addResource(resource("https://art.test/onTime", 200, "ok", 2.4));
    for (const char* u : {"https://art.test/stall", "https://art.test/slow"}) {
        const auto out = fetch(u, 2.5);
        ASSERT_TRUE(out.error) << u;
        EXPECT_EQ(out.error->code(), URLError::Code::timedOut) << u;
        EXPECT_NEAR(out.after, 2.5, 0.0011) << u;
        EXPECT_EQ(web.exchanges().back().error, "timeout");
    }
    EXPECT_TRUE(fetch("https://art.test/onTime", 2.5).response);
}

// The caller sees the same transport code for all three failures; the exchange and the transcript
// are what tell them apart.
TEST_F(SimWebTest, FailuresComeAfterTheirLatency) {
    web.addResource(failing("https://art.test/unreachable", WebFailure::unreachable, 0.3));
    web.addResource(failing("https://art.test/reset", WebFailure::reset, 0.1));
    web.addResource(failing("https://art.test/truncated", WebFailure::truncated, 0.2));
    for (auto [u, name, after] : {std::tuple{"https://art.test/unreachable", "unreachable", 0.3},
                                  std::tuple{"https://art.test/reset", "reset", 0.1},
                                  std::tuple{"https://art.test/truncated", "truncated", 0.2}}) {
        const auto out = fetch(u);
        ASSERT_TRUE(out.error) << u;
        EXPECT_EQ(out.error->code(), URLError::Code::transport) << u;
        EXPECT_NEAR(out.after, after, 0.0011) << u;
        EXPECT_EQ(web.exchanges().back().error, name);
        EXPECT_EQ(transcript.entriesNamed("http-request").back()["error"], name);
    }
}

// The cap is inclusive: ten bytes pass a cap of 10 and fail a cap of 9.
TEST_F(SimWebTest, BodyCapAsTheRealTransportKeepsIt) {
    web.addResource(resource("https://art.test/ten", 200, std::string(10, 'x')));
    EXPECT_TRUE(fetch("https://art.test/ten", 3, 10).response);
    const auto out = fetch("https://art.test/ten", 3, 9);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code(), URLError::Code::tooLarge);
    EXPECT_EQ(web.exchanges().back().error, "tooLarge");
}

TEST_F(SimWebTest, RedirectsAreFollowedWithinTheRules) {
    // Builds a chain from /r0 to /r6. Starting at /r1 takes five redirects, starting at /r0 takes
    // six, so the two fetches below sit on either side of the limit.
    for (int i = 0; i < 6; ++i)
        web.addResource(redirect("https://art.test/r" + std::to_string(i), "/r" + std::to_string(i + 1)));
    web.addResource(resource("https://art.test/r6", 200, "end"));
    web.addResource(redirect("https://art.test/ftp", "ftp://art.test/file"));
    // A step down from https to http is refused as unsupportedURL. An http address that was merely
    // unknown would give the transport code instead.
    web.addResource(redirect("https://art.test/down", "http://art.test/r6"));
    // "next" replaces the last path segment, giving /dir/next, whereas the "/r1" form above
    // replaces the whole path.
    web.addResource(redirect("https://art.test/dir/rel", "next"));
    web.addResource(resource("https://art.test/dir/next", 200, "relative"));

    auto five = fetch("https://art.test/r1");
    ASSERT_TRUE(five.response);
    // The response carries the final address, not the one first asked for.
    EXPECT_EQ(five.response->url, "https://art.test/r6");
    // Five hops of 0.01 seconds, and the last resource adds no latency.
    EXPECT_NEAR(five.after, 0.05, 0.0011);

    auto six = fetch("https://art.test/r0");
    ASSERT_TRUE(six.error);
    EXPECT_EQ(six.error->code(), URLError::Code::tooManyRedirects);

    for (const char* u : {"https://art.test/ftp", "https://art.test/down"}) {
        auto out = fetch(u);
        ASSERT_TRUE(out.error) << u;
        EXPECT_EQ(out.error->code(), URLError::Code::unsupportedURL) << u;
    }
    auto rel = fetch("https://art.test/dir/rel");
    ASSERT_TRUE(rel.response);
    EXPECT_EQ(rel.response->bodyText(), "relative");

    // A session that refuses redirects gets the 3xx itself.
    URLSessionConfiguration config;
    config.followsRedirects = false;
    URLSession strict(config, web.transport());
    auto task = strict.data(URLRequest("https://art.test/r1"));
    runtime.runUntil([&] { return task.isFinished(); }, std::chrono::seconds(5));
    // The first answer of the chain is handed over as it stands, so /r2 is not fetched.
    EXPECT_EQ(task.result().statusCode, 302);
}

TEST_F(SimWebTest, CancelEndsTheRequest) {
    web.addResource(resource("https://art.test/slow", 200, "late", 2));
    // The request is awaited inside an outer task, so the cancel below has to travel from the
    // caller down to the transfer.
    auto caller = spawn([this]() -> Task<int> {
        auto response = co_await start("https://art.test/slow");
        co_return response.statusCode;
    });
    runtime.advance(0.5);
    caller.cancel();
    runtime.advance(0.1);
    ASSERT_TRUE(caller.isFinished());
    EXPECT_THROW(caller.result(), URLError);
    EXPECT_EQ(web.exchanges().back().error, "cancelled");
    // Moves on to 3.6 seconds, past the answer due at 2, to show that it adds no second exchange
    // after the cancelled one.
    runtime.advance(3);
    EXPECT_EQ(web.exchanges().size(), 1u);
}

TEST_F(SimWebTest, ARespondingHostComesBeforeTheResources) {
    web.addResource(resource("https://graph.test/v1.0/me/calendars", 200, "from resources"));
    web.addResource(resource("https://graph.test/v1.0/other", 200, "resource"));
    std::vector<std::string> seen;
    // The responder is asked first for its host, matched without regard to case. Returning nullopt
    // passes the request on to the resources. `seen` is captured by reference and records both
    // calls, including the one passed on.
    web.setResponder("GRAPH.test", [&](const HTTPTransferRequest& r) -> std::optional<WebAnswer> {
        seen.push_back(r.url + " " + r.headers.value("Authorization").value_or(""));
        if (r.url.find("/other") != std::string::npos) return std::nullopt;
        WebAnswer a;
        a.body = {'o', 'k'};
        a.latency = 0.1;
        return a;
    });
    // Built by hand because start() has no way to set a header.
    URLRequest request("https://graph.test/v1.0/me/calendars");
    request.setValue("Bearer t", "Authorization");
    auto task = session.data(request);
    runtime.runUntil([&] { return task.isFinished(); }, std::chrono::seconds(5));
    EXPECT_EQ(task.result().bodyText(), "ok");
    EXPECT_EQ(fetch("https://graph.test/v1.0/other").response->bodyText(), "resource");
    // The second entry ends in a space because that request carries no Authorization header.
    EXPECT_EQ(seen, (std::vector<std::string>{"https://graph.test/v1.0/me/calendars Bearer t", "https://graph.test/v1.0/other "}));
    // A null responder removes the earlier one, registered as "GRAPH.test", and the resource
    // behind it answers again.
    web.setResponder("graph.test", nullptr);
    EXPECT_EQ(fetch("https://graph.test/v1.0/me/calendars").response->bodyText(), "from resources");
}

TEST_F(SimWebTest, TransportOutlivingItsWebReachesNothing) {
    // The temporary SimWeb is destroyed at the end of this statement, so the session is built on a
    // transport whose web is already gone. The request must end in an error, not touch the dead
    // object or wait forever.
    auto transport = std::make_unique<SimWeb>()->transport();
    URLSession orphan(URLSessionConfiguration::defaultConfiguration(), transport);
    auto task = orphan.data(URLRequest("https://art.test/a"));
    runtime.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_THROW(task.result(), URLError);
}

TEST_F(SimWebTest, SessionsWithoutATransportFollowTheInstalledDefault) {
    web.addResource(resource("https://art.test/a", 200, "a"));
    URLSession early;  // made before the web is installed, as the shared session may be
    // The default is looked up when a request is made, not when the session is built; otherwise
    // `early` would miss this web.
    URLSession::setDefaultTransport(web.transport());
    auto task = early.data(URLRequest("https://art.test/a"));
    runtime.runUntilIdle();
    // The default is shared by the whole process and `web` dies with this test. It is cleared
    // before the assertions because a failing ASSERT returns at once and would leave it set.
    URLSession::setDefaultTransport(nullptr);
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(task.result().bodyText(), "a");
    EXPECT_EQ(web.exchanges().size(), 1u);
}

// ---- The scenario's "web" key ----

std::string world(const std::string& web) {
    // `web` is inserted as raw JSON, so callers can pass malformed shapes such as an array.
    return R"({"screens":[{"id":1,"frame":[0,0,1440,900]}],"web":)" + web + "}";
}

// Covers given values and defaults together: a "json" body is written out compactly and brings its
// own content type, a missing status becomes 200, and an empty "web" object means online.
TEST(SimWebScenario, ReadsResources) {
    const World w = parseScenario(world(R"({"online":false,"resources":[
        {"url":"https://catalog.test/search?term=a","status":200,"headers":{"X-A":"1"},"json":{"results":[]},"latency":0.5},
        {"url":"https://catalog.test/text","text":"hi"},
        {"url":"https://catalog.test/gone","failure":"reset","latency":2}]})"),
                                  "web.json");
    EXPECT_FALSE(w.web.online);
    ASSERT_EQ(w.web.resources.size(), 3u);
    const auto& a = w.web.resources[0].answer;
    EXPECT_EQ(std::string(a.body.begin(), a.body.end()), R"({"results":[]})");
    EXPECT_EQ(a.headers.value("content-type"), "application/json");
    EXPECT_EQ(a.headers.value("X-A"), "1");
    EXPECT_EQ(a.latency, 0.5);
    EXPECT_EQ(w.web.resources[1].answer.status, 200);
    EXPECT_EQ(w.web.resources[2].answer.failure, WebFailure::reset);
    EXPECT_TRUE(parseScenario(world("{}"), "web.json").web.online);
}

// The error has to point at the smallest part at fault. A wrong value or an unknown key is named
// itself; a missing "url", or "text" and "json" together, is blamed on the resource as a whole. A
// failure combined with a status is reported at the failure.
TEST(SimWebScenario, RefusesBadResources) {
    const struct {
        const char* web;
        const char* pointer;
    } cases[] = {
        {R"([])", "/web"},
        {R"({"extra":1})", "/web/extra"},
        {R"({"resources":{}})", "/web/resources"},
        {R"({"resources":[{"status":200}]})", "/web/resources/0"},
        {R"({"resources":[{"url":"ftp://a.test/x"}]})", "/web/resources/0/url"},
        {R"({"resources":[{"url":"/relative"}]})", "/web/resources/0/url"},
        {R"({"resources":[{"url":"https://a.test/","bogus":1}]})", "/web/resources/0/bogus"},
        {R"({"resources":[{"url":"https://a.test/","status":42}]})", "/web/resources/0/status"},
        {R"({"resources":[{"url":"https://a.test/","status":"200"}]})", "/web/resources/0/status"},
        {R"({"resources":[{"url":"https://a.test/","latency":-1}]})", "/web/resources/0/latency"},
        {R"({"resources":[{"url":"https://a.test/","latency":1e9}]})", "/web/resources/0/latency"},
        {R"({"resources":[{"url":"https://a.test/","text":"a","json":{}}]})", "/web/resources/0"},
        {R"({"resources":[{"url":"https://a.test/","failure":"boom"}]})", "/web/resources/0/failure"},
        {R"({"resources":[{"url":"https://a.test/","failure":"reset","status":200}]})", "/web/resources/0/failure"},
        {R"({"resources":[{"url":"https://a.test/","headers":{"X":"a\r\nSet-Cookie: b"}}]})", "/web/resources/0/headers/X"},
        {R"({"resources":[{"url":"https://a.test/","headers":{"X":1}}]})", "/web/resources/0/headers/X"},
        {R"({"resources":[{"url":"https://a.test/","file":"no-such-file.png"}]})", "/web/resources/0/file"},
    };
    for (const auto& c : cases) {
        // Each case is tried separately, so one that is wrongly accepted is reported and the rest
        // still run.
        try {
            parseScenario(world(c.web), "web.json");
            ADD_FAILURE() << c.web;
        } catch (const ScenarioError& e) {
            EXPECT_EQ(e.pointer(), c.pointer) << c.web << ": " << e.what();
        }
    }
}

// The driver's `network` lines and the transcript lines of the program's requests, on one clock.
class SimWebScript : public vantelletest::SimTest {};

// The script turns the network off at 0.5 and on again at 2.5. The fast answer, due at 0.2,
// arrives before that; the slow one, due at 1.5, falls inside the gap and is lost.
TEST_F(SimWebScript, NetworkOffWhileARequestIsOnItsWay) {
    useWorld(parseScenario(world(R"({"resources":[{"url":"https://art.test/slow","text":"late","latency":1.5},
                                                 {"url":"https://art.test/fast","text":"ok","latency":0.2}]})"),
                           "web.json"));
    Transcript transcript;
    const auto out = std::filesystem::temp_directory_path() / "vantelle-sim-web-script";
    {
        ScriptDriver driver(*mac, runtime, transcript, {out});
        URLSession session(URLSessionConfiguration::defaultConfiguration(), mac->web().transport());
        // Both requests start before the script runs, so their latencies count from the same zero
        // as its waits.
        auto slow = session.data(URLRequest("https://art.test/slow"));
        auto fast = session.data(URLRequest("https://art.test/fast"));
        driver.run(Script::parse("wait 0.5\nnetwork off\nwait 2\nnetwork on\n", "net.script"));
        EXPECT_EQ(fast.result().bodyText(), "ok");
        EXPECT_THROW(slow.result(), URLError);
    }
    const auto network = transcript.entriesNamed("network");
    ASSERT_EQ(network.size(), 2u);
    EXPECT_EQ(network[0]["online"], false);
    EXPECT_DOUBLE_EQ(network[0]["t"].get<double>(), 0.5);
    const auto requests = transcript.entriesNamed("http-request");
    ASSERT_EQ(requests.size(), 2u);
    // Lines are in order of completion: the fast request comes first although the slow one was
    // started first.
    EXPECT_EQ(requests[0]["url"], "https://art.test/fast");
    EXPECT_EQ(requests[0]["status"], 200);
    EXPECT_EQ(requests[0]["bytes"], 2);
    EXPECT_DOUBLE_EQ(requests[0]["t"].get<double>(), 0.2);
    EXPECT_EQ(requests[1]["url"], "https://art.test/slow");
    EXPECT_EQ(requests[1]["error"], "unreachable");
    // The loss is recorded when the answer was due, not at 0.5 when the network went off.
    EXPECT_DOUBLE_EQ(requests[1]["t"].get<double>(), 1.5);
    std::filesystem::remove_all(out);
}

// The command takes exactly one word, "on" or "off". A missing, unknown or extra word is refused
// while parsing, before a driver is involved.
TEST_F(SimWebScript, NetworkCommand) {
    const auto script = Script::parse("network off\nnetwork on\n", "s.script");
    ASSERT_EQ(script.commands.size(), 2u);
    EXPECT_EQ(script.commands[0].kind, ScriptCommand::Kind::network);
    EXPECT_EQ(script.commands[0].text, "off");
    for (const char* bad : {"network\n", "network down\n", "network on off\n"})
        EXPECT_THROW(Script::parse(bad, "s.script"), ScriptError) << bad;
}

}  // namespace
}  // namespace platform::sim
