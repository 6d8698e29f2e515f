#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Vantelle/calendar/MicrosoftCalendarConnection.h"
#include "platform/async/Patterns.h"
#include "platform/foundation/Bundle.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimulatedMac.h"
#include "tests/support/SimTest.h"

using namespace vantelle;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The Graph service: per account token a status, one calendar with one upcoming event.
class FakeGraph final : public MicrosoftGraphTransport {
public:
    std::function<int(const platform::URLRequest&)> status = [](const platform::URLRequest&) { return 200; };
    std::vector<platform::URLRequest> requests;
    bool hold = false;
    std::deque<platform::Continuation<platform::HTTPResponse>> held;

    platform::Task<platform::HTTPResponse> data(platform::URLRequest request) override {
        requests.push_back(request);
        platform::HTTPResponse r;
        r.statusCode = status(request);
        if (r.statusCode == 429) r.headers.set("Retry-After", "120");
        const bool view = request.url.find("calendarView") != std::string::npos;
        const std::string body = view ? R"({"value": [{"id": "e1", "subject": "Sync", "start": {"dateTime": "2026-01-05T12:00:00", "timeZone": "UTC"},
                                            "end": {"dateTime": "2026-01-05T13:00:00", "timeZone": "UTC"}}]})"
                                      : R"({"value": [{"id": "c1", "name": "Team"}]})";
        r.body.assign(body.begin(), body.end());
        if (hold) {
            auto waiting = platform::withContinuation<platform::HTTPResponse>(
                [this](platform::Continuation<platform::HTTPResponse> c) { held.push_back(c); });
            co_await waiting;
        }
        co_return r;
    }
    void release() {
        platform::HTTPResponse r;
        r.statusCode = 200;
        const std::string body = R"({"value": []})";
        r.body.assign(body.begin(), body.end());
        while (!held.empty()) {
            held.front().resume(r);
            held.pop_front();
        }
    }
    int views() const {
        int n = 0;
        for (const auto& r : requests) n += r.url.find("calendarView") != std::string::npos;
        return n;
    }
};

class Connection : public vantelletest::SimTest {
protected:
    std::shared_ptr<FakeGraph> graph = std::make_shared<FakeGraph>();
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::UserDefaults>();
    std::unique_ptr<MicrosoftCalendarConnection> c;
    fs::path bundle = fs::temp_directory_path() / ("vantelle-connection-" + std::to_string(::getpid()));

    void SetUp() override {
        json doc = {{"screens", json::array({{{"id", 1}, {"frame", {0, 0, 1440, 900}}}})}};
        useWorld(platform::sim::parseScenario(doc.dump(), "connection.json"));
        mac->signInBehavior.accounts = {{"acct-1", "ana@example.com", 1}};
        useClientID("8F3B2C1A-0D4E-4F5A-9B6C-7D8E9F0A1B2C");
    }
    void TearDown() override {
        c.reset();
        graph->release();
        runtime.runUntilIdle();
        platform::Bundle::setMain(std::nullopt);
        fs::remove_all(bundle);
        SimTest::TearDown();
    }
    void useClientID(std::optional<std::string> id) {
        fs::create_directories(bundle / "Contents");
        std::ofstream plist(bundle / "Contents" / "Info.plist");
        plist << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>CFBundleIdentifier</key><string>com.quenmora.Vantelle</string>)";
        if (id) plist << "<key>MicrosoftCalendarClientID</key><string>" << *id << "</string>";
        plist << "</dict></plist>";
        plist.close();
        platform::Bundle::setMain(platform::Bundle(bundle));
    }
    void make(bool restored = true) {
        defaults->set(MicrosoftCalendarConnection::hasAccountsKey, platform::PlistValue(restored));
        c = std::make_unique<MicrosoftCalendarConnection>(MicrosoftGraphCalendarClient(graph), defaults);
        c->presenter = [] { return std::optional<std::uint32_t>(1); };
    }
    void startEnabled() {
        make();
        c->start();
        c->setEnabled(true);
        runtime.runUntilIdle();
    }
    int signInCalls() { return mac->recorder().signInCalls; }
};

TEST_F(Connection, WithoutEarlierAccountsStartTouchesNothing) {
    make(false);
    c->start();
    c->start();
    c->setEnabled(true);
    runtime.runUntilIdle();
    EXPECT_TRUE(c->accounts->empty());
    EXPECT_EQ(signInCalls(), 0);
    EXPECT_TRUE(graph->requests.empty());
}

TEST_F(Connection, RestoredAccountsRefreshEverySixtySeconds) {
    startEnabled();
    ASSERT_EQ(c->accounts->size(), 1u);
    EXPECT_EQ(c->accounts.get()[0], (MicrosoftCalendarAccount{"acct-1", "ana@example.com"}));
    ASSERT_EQ(c->events->size(), 1u);
    EXPECT_EQ(c->calendars.get()[0].title, "Team \u00B7 ana@example.com");
    EXPECT_FALSE(c->isRefreshing.get());
    EXPECT_EQ(graph->requests[0].headers.value("Authorization"), "Bearer simulated-token");
    runtime.advance(59s);
    c->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_EQ(graph->views(), 1);
    runtime.advance(1s);
    c->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_EQ(graph->views(), 2);
    EXPECT_TRUE(defaults->boolForKey(MicrosoftCalendarConnection::hasAccountsKey));
}

TEST_F(Connection, AClientIDThatIsNoUUIDStopsSignInAndRestore) {
    for (std::optional<std::string> id : {std::optional<std::string>(), std::optional<std::string>("not-a-uuid"),
                                          std::optional<std::string>("8F3B2C1A0D4E4F5A9B6C7D8E9F0A1B2C")}) {
        useClientID(id);
        make();
        c->start();
        runtime.runUntilIdle();
        EXPECT_EQ(c->errorMessage.get(), "Could not restore your Microsoft connection. Reconnect your account.");
        EXPECT_TRUE(c->accounts->empty());
        c->connect({});
        EXPECT_EQ(c->errorMessage.get(), "Could not start Microsoft sign-in. Try again.");
        EXPECT_FALSE(c->isConnecting.get());
    }
    EXPECT_TRUE(graph->requests.empty());
}

TEST_F(Connection, RefreshFailuresHoldRefreshesBack) {
    struct Case {
        const char* what;
        int status;
        const char* message;
        double hold;
        bool reconnect;
    };
    for (const Case& k : std::vector<Case>{{"429", 429, "Microsoft asked us to wait before refreshing.", 120, false},
                                           {"500", 500, "Microsoft calendar could not refresh. Try again later.", 60, false},
                                           {"401 twice", 401, "Reconnect your Microsoft calendar to refresh events.", 0, true}}) {
        graph->requests.clear();
        graph->status = [](const platform::URLRequest&) { return 200; };
        startEnabled();
        ASSERT_EQ(c->events->size(), 1u) << k.what;
        graph->status = [&](const platform::URLRequest& r) { return r.url.find("calendarView") != std::string::npos ? k.status : 200; };
        const int callsBefore = signInCalls();
        runtime.advance(60s);
        c->refreshIfStale();
        runtime.runUntilIdle();
        EXPECT_EQ(c->errorMessage.get(), std::optional<std::string>(k.message)) << k.what;
        EXPECT_EQ(c->events->size(), 1u) << "a failure keeps what was published";
        EXPECT_EQ(c->needsReconnect.get(), k.reconnect) << k.what;
        if (k.reconnect) {
            EXPECT_EQ(signInCalls() - callsBefore, 2) << "one silent token and one forced renewal";
            EXPECT_EQ(graph->views(), 3) << "the first read, the refused one and one more";
        }
        const int views = graph->views();
        if (k.hold > 0) {
            runtime.advance(platform::seconds(k.hold - 1));
            c->refreshIfStale();
            runtime.runUntilIdle();
            EXPECT_EQ(graph->views(), views) << k.what << ": held back";
            graph->status = [](const platform::URLRequest&) { return 200; };
            runtime.advance(1s);
            c->refreshIfStale();
            runtime.runUntilIdle();
            EXPECT_GT(graph->views(), views) << k.what;
            EXPECT_FALSE(c->errorMessage->has_value()) << "a success clears the message";
        } else {
            runtime.advance(600s);
            c->refreshIfStale();
            runtime.runUntilIdle();
            EXPECT_EQ(graph->views(), views) << "no refresh until a sign-in succeeds";
        }
        c.reset();
    }
}

TEST_F(Connection, InteractionRequiredOnASilentTokenNeedsReconnectAtOnce) {
    mac->signInBehavior.silentError = -50002;
    startEnabled();
    EXPECT_TRUE(c->needsReconnect.get());
    EXPECT_EQ(c->errorMessage.get(), "Reconnect your Microsoft calendar to refresh events.");
    EXPECT_TRUE(graph->requests.empty());
}

TEST_F(Connection, AccountsWithoutIdentifierOrNameAndAFailingSecondAccount) {
    mac->signInBehavior.accounts = {{std::nullopt, "ghost@example.com", 1}, {"acct-2", std::nullopt, 2}, {"acct-3", "c@example.com", 3}};
    graph->status = [](const platform::URLRequest&) { return 200; };
    startEnabled();
    ASSERT_EQ(c->accounts->size(), 2u) << "the account without identifier is not listed";
    EXPECT_EQ(c->accounts.get()[0].label, "Microsoft account");
    ASSERT_EQ(c->calendars->size(), 2u);
    EXPECT_EQ(c->calendars.get()[0].title, "Team \u00B7 Microsoft");
    EXPECT_EQ(graph->views(), 2) << "nor refreshed";

    // The second account fails: nothing of the first is published, the earlier lists stay.
    int listings = 0;
    graph->status = [&](const platform::URLRequest& r) {
        if (r.url.find("calendarView") != std::string::npos) return 200;
        return ++listings == 2 ? 503 : 200;
    };
    const auto before = c->calendars.get();
    runtime.advance(60s);
    c->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_EQ(c->calendars.get(), before);
    EXPECT_TRUE(c->errorMessage->has_value());
}

TEST_F(Connection, DisablingDuringARefreshEmptiesAtOnceAndTheRefreshPublishesNothing) {
    startEnabled();
    runtime.advance(60s);
    graph->hold = true;
    c->refreshIfStale();
    runtime.runUntilIdle();
    ASSERT_TRUE(c->isRefreshing.get());
    c->setEnabled(false);
    EXPECT_TRUE(c->events->empty());
    EXPECT_FALSE(c->isRefreshing.get());
    graph->hold = false;
    graph->release();
    runtime.runUntilIdle();
    EXPECT_TRUE(c->events->empty());
    EXPECT_FALSE(c->errorMessage->has_value());
}

TEST_F(Connection, SignInOutcomes) {
    struct Case {
        const char* what;
        std::optional<std::vector<std::string>> scopes;
        std::optional<long> error;
        std::optional<std::string> message;
        bool connected;
    };
    const std::vector<Case> cases{
        {"granted, scope in other capitals", std::vector<std::string>{"calendars.read"}, {}, {}, true},
        {"scope missing", std::vector<std::string>{"User.Read"}, {},
         "Microsoft did not allow calendar access. Your organization may require administrator approval.", false},
        {"cancelled by the user", {}, -50005, {}, false},
        {"another error", {}, -50000,
         "Microsoft sign-in did not complete. Check the account or your organization's approval requirements.", false},
        {"neither result nor error", {}, {},
         "Microsoft sign-in did not complete. Check the account or your organization's approval requirements.", false},
    };
    for (const auto& k : cases) {
        make(false);
        c->start();
        c->setEnabled(true);
        mac->signInBehavior.interactiveScopes = k.scopes;
        mac->signInBehavior.interactiveError = k.error;
        int called = 0;
        std::size_t requestsAtCallback = 99;
        c->connect([&] {
            ++called;
            requestsAtCallback = graph->requests.size();
        });
        EXPECT_TRUE(c->isConnecting.get());
        c->connect([&] { called += 100; });  // while connecting: nothing
        runtime.runUntilIdle();
        EXPECT_FALSE(c->isConnecting.get()) << k.what;
        EXPECT_EQ(c->errorMessage.get(), k.message) << k.what;
        EXPECT_EQ(called, k.connected ? 1 : 0) << k.what;
        if (k.connected) {
            EXPECT_EQ(requestsAtCallback, 0u) << "the callback comes before the refresh";
            EXPECT_EQ(c->events->size(), 1u);
            EXPECT_TRUE(defaults->boolForKey(MicrosoftCalendarConnection::hasAccountsKey));
        }
        c.reset();
    }
    make(false);
    c->presenter = nullptr;
    c->connect({});
    EXPECT_EQ(c->errorMessage.get(), "Open Settings before connecting Microsoft calendar.");
    EXPECT_FALSE(c->isConnecting.get());
}

TEST_F(Connection, Disconnecting) {
    startEnabled();
    c->disconnect("nobody");
    EXPECT_FALSE(c->isConnecting.get());
    mac->signInBehavior.removeAccountFails = true;
    c->disconnect("acct-1");
    EXPECT_TRUE(c->isConnecting.get());
    EXPECT_TRUE(c->events->empty()) << "a disconnection empties the source at its start";
    runtime.runUntilIdle();
    EXPECT_EQ(c->errorMessage.get(), "Could not disconnect this Microsoft account. Try again.");
    EXPECT_TRUE(c->needsReconnect.get());
    EXPECT_FALSE(c->isConnecting.get());
    mac->signInBehavior.removeAccountFails = false;
    c->disconnect("acct-1");
    runtime.runUntilIdle();
    EXPECT_TRUE(c->accounts->empty());
    EXPECT_FALSE(c->needsReconnect.get());
    EXPECT_FALSE(c->errorMessage->has_value());
    EXPECT_FALSE(defaults->boolForKey(MicrosoftCalendarConnection::hasAccountsKey));
}

}  // namespace
