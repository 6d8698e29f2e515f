// The Microsoft source on the simulated Mac: the world's sign-in library and Graph service, the
// Graph client over the simulated web, and the connection on virtual time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Vantelle/calendar/MicrosoftCalendarConnection.h"
#include "platform/async/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/URLSession.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimMicrosoft.h"
#include "platform/sim/SimWeb.h"
#include "platform/sim/Transcript.h"
#include "platform/system/SystemError.h"
#include "tests/support/SimTest.h"

using namespace vantelle;
using nlohmann::json;
using platform::sim::SimMicrosoft;
using Kind = MicrosoftCalendarError::Kind;
namespace fs = std::filesystem;

namespace {

// The world and application() must name the same id, since makeApplication throws for any other.
const std::string clientID = "0b5e3c2a-6f1d-4c8e-9a7b-2d4f6e8a1c3b";
const std::string host = "graph.microsoft.com";

// Monday 5 January 2026, 09:00 UTC (10:00 in Berlin) at the start.
json microsoftWorld() {
    // Two entries to a page make Work's five occurrences (three of Sync, the New York call, the
    // cancelled Off) fill pages of 2, 2 and 1, while the two calendars fit on one. Returned by
    // value, so a test can change its copy before use().
    return {{"clientID", clientID},
            {"pageSize", 2},
            {"latency", 0},
            {"accounts",
             json::array({{{"id", "ana"},
                           {"username", "ana@example.com"},
                           {"tokenLifetime", 600},
                           {"calendars",
                            json::array({{{"id", "work/1+="},
                                          {"name", "Work"},
                                          {"hexColor", "#FF8000"},
                                          {"events",
                                           json::array({{{"id", "sync"},
                                                         {"title", "Sync"},
                                                         {"start", "2026-01-05T11:30:00+01:00"},
                                                         {"end", "2026-01-05T12:00:00+01:00"},
                                                         {"recurrence", {{"every", "day"}, {"count", 3}}}},
                                                        {{"id", "ny"},
                                                         {"title", "New York call"},
                                                         {"start", "2026-01-06T10:00:00"},
                                                         {"end", "2026-01-06T11:00:00"},
                                                         {"timeZone", "America/New_York"}},
                                                        {{"id", "off"},
                                                         {"title", "Off"},
                                                         {"start", "2026-01-06T13:00:00+01:00"},
                                                         {"end", "2026-01-06T14:00:00+01:00"},
                                                         {"status", "canceled"}}})}},
                                         {{"id", "travel"},
                                          {"events",
                                           json::array({{{"id", "fair"},
                                                         {"title", "Tokyo fair"},
                                                         {"start", "2026-01-08"},
                                                         {"end", "2026-01-09"},
                                                         {"allDay", true},
                                                         {"timeZone", "Asia/Tokyo"}},
                                                        {{"id", "nyday"},
                                                         {"title", "New York day"},
                                                         {"start", "2026-01-07"},
                                                         {"end", "2026-01-08"},
                                                         {"allDay", true},
                                                         {"timeZone", "America/New_York"}}})}}})}},
                          {{"id", "ben"}, {"username", nullptr}, {"signedIn", false}, {"renewal", "interactionRequired"}}})}};
}

// Goes through text and the scenario parser, as a world file would, so a wrong key or value throws
// ScenarioError here. The single screen completes the document around the Microsoft part.
platform::sim::World worldWith(const json& microsoft) {
    json doc = {{"screens", json::array({{{"id", 1}, {"frame", {0, 0, 1440, 900}}}})}, {"microsoft", microsoft}};
    return platform::sim::parseScenario(doc.dump(), "microsoft.json");
}

// What one sign-in call answered. A library may answer with neither result nor error, so called
// tells that case from a callback that didn't come.
struct Answer {
    std::optional<platform::SignInResult> result;
    std::exception_ptr error;
    bool called = false;
    long code() const {
        try {
            // An exception_ptr can be looked into only by throwing it again. No error, or one that
            // isn't a DomainError, gives 0.
            if (error) std::rethrow_exception(error);
        } catch (const platform::DomainError& e) {
            return e.code();
        } catch (...) {
        }
        return 0;
    }
};

// Every test starts on microsoftWorld(); one that needs other accounts, faults or answers calls
// use() again with its own copy. Calls queue on the simulated runtime, so the helpers run it until
// idle before they look at an answer.
class MicrosoftService : public vantelletest::SimTest {
protected:
    platform::sim::Transcript transcript;

    void SetUp() override { use(microsoftWorld()); }
    void TearDown() override {
        // The simulated services hold a pointer to this fixture's transcript, which is destroyed
        // with the test, so it is taken from them first. mac may be null if the set-up failed.
        if (mac && mac->hasMicrosoft()) mac->microsoft().setTranscript(nullptr);
        if (mac) mac->web().setTranscript(nullptr);
        // The default transport and the main bundle are static settings of the process and would
        // otherwise carry over into the next test.
        platform::URLSession::setDefaultTransport(nullptr);
        platform::Bundle::setMain(std::nullopt);
        SimTest::TearDown();
    }
    // Host, transcripts and transport are set again for each world, so a test may switch midway.
    // The transcript isn't emptied here, and entries of the earlier world stay in it.
    void use(const json& microsoft) {
        useWorld(worldWith(microsoft));
        mac->microsoft().serve(host);
        mac->microsoft().setTranscript(&transcript);
        mac->web().setTranscript(&transcript);
        platform::URLSession::setDefaultTransport(mac->web().transport());
    }
    // Makes a new application for each call. Tokens still carry over from one call to the next, so
    // they belong to the simulated service and not to this object.
    std::shared_ptr<platform::SignInApplication> application() {
        platform::SignInConfiguration configuration;
        configuration.clientID = clientID;
        return mac->signIn().makeApplication(configuration);
    }
    Answer silent(const platform::SignInAccount& account, bool forced) {
        Answer a;
        // The callback writes into the local a by reference, so the runtime has to run until idle
        // before the function returns. If no answer comes, called stays false.
        application()->acquireTokenSilently({"Calendars.Read"}, account, forced,
                                            [&a](std::optional<platform::SignInResult> r, std::exception_ptr e) {
                                                a = {std::move(r), e, true};
                                            });
        runtime.runUntilIdle();
        return a;
    }
    // The raw page the service answers, with a token of ana's.
    json page(const std::string& url, bool preferUTC = true) {
        // Asks for the token without forcing, so a live one is used again, yet each page adds a
        // sign-in entry to the transcript. The account must be able to sign in silently, as the
        // result is used unchecked.
        const auto token = silent({"ana", "ana@example.com", 1}, false).result->accessToken;
        platform::HTTPTransferRequest request;
        request.url = url;
        request.headers.set("Authorization", "Bearer " + token);
        if (preferUTC) request.headers.set("Prefer", "outlook.timezone=\"UTC\"");
        std::optional<platform::HTTPResult> got;
        auto transfer = mac->web().transport()->start(request, [&](platform::HTTPResult r) { got = std::move(r); });
        runtime.runUntilIdle();
        EXPECT_TRUE(got && got->ok());
        // The response is touched only after a successful transfer. A failed one is reported above
        // and gives a null json.
        return got && got->ok() ? json::parse(got->response().bodyText()) : json();
    }
    // Calls the client directly with a given token, without the connection that would renew it, so
    // a refusal shows as an error kind. Only MicrosoftCalendarError is turned into a value;
    // another exception fails the test.
    std::variant<AgendaSnapshot, Kind> read(const std::string& token) {
        MicrosoftGraphCalendarClient client(std::make_shared<MicrosoftGraphNetwork>());
        auto task = client.snapshot(token, "ana", "Ana", platform::Date::now());
        runtime.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        try {
            return task.result();
        } catch (const MicrosoftCalendarError& e) {
            return e.kind();
        }
    }
    std::vector<nlohmann::ordered_json> signIns() { return transcript.entriesNamed("sign-in"); }
};

TEST(MicrosoftWorldFile, IsReadStrictly) {
    // Each row pairs a Microsoft part with the JSON pointer its error must carry. A missing id
    // points at the account itself, as there is no key to name; a duplicate points at the second
    // account's id.
    const std::vector<std::pair<json, std::string>> cases{
        {{{"accounts", json::array({{{"username", "x"}}})}}, "/microsoft/accounts/0"},
        {{{"accounts", json::array({{{"id", "a"}, {"renewal", "later"}}})}}, "/microsoft/accounts/0/renewal"},
        {{{"accounts", json::array({{{"id", "a"}}, {{"id", "a"}}})}}, "/microsoft/accounts/1/id"},
        {{{"accounts", json::array({{{"id", "a"}, {"colour", 1}}})}}, "/microsoft/accounts/0/colour"},
        {{{"accounts", json::array({{{"id", "a"}, {"calendars", json::array({{{"id", "c"}, {"events", json::array({{{"title", "t"}, {"calendar", "c"}, {"start", "2026-01-05T10:00:00Z"}, {"end", "2026-01-05T11:00:00Z"}}})}}})}}})}},
         "/microsoft/accounts/0/calendars/0/events/0/calendar"},
        {{{"pageSize", 0}}, "/microsoft/pageSize"},
        {{{"interactive", {{"answer", "maybe"}}}}, "/microsoft/interactive/answer"},
        {{{"interactive", {{"account", "nobody"}}}}, "/microsoft/interactive/account"},
        {{{"faults", json::array({{{"body", "empty"}}})}}, "/microsoft/faults/0/body"},
    };
    for (const auto& [microsoft, pointer] : cases) {
        try {
            // Reaching the line after this call means that the parser accepted the row. The
            // pointer is compared as well, so a row refused for another reason fails too.
            worldWith(microsoft);
            ADD_FAILURE() << microsoft.dump() << " was accepted";
        } catch (const platform::sim::ScenarioError& e) {
            EXPECT_EQ(e.pointer(), pointer) << e.what();
        }
    }
}

TEST_F(MicrosoftService, TokensLiveInMemoryExpireOnTheClockAndRenewByTheAccountsRule) {
    platform::SignInConfiguration other;
    other.clientID = "11111111-2222-3333-4444-555555555555";
    EXPECT_THROW(mac->signIn().makeApplication(other), platform::DomainError) << "only the world's client";

    const auto listed = application()->allAccounts();
    ASSERT_EQ(listed.size(), 1u) << "ben is not signed in";
    const platform::SignInAccount ana = listed[0];
    EXPECT_EQ(ana.identifier, "ana");

    const Answer first = silent(ana, false);
    ASSERT_TRUE(first.result);
    const std::string token = first.result->accessToken;
    EXPECT_TRUE(mac->microsoft().isIssuedToken(token));
    EXPECT_EQ(silent(ana, false).result->accessToken, token) << "unexpired: the same";
    // One second past ana's token lifetime of 600 s, with no real waiting.
    advance(601);
    const std::string renewed = silent(ana, false).result->accessToken;
    EXPECT_NE(renewed, token) << "expired on the virtual clock";
    // Forcing renews although the token from the line before is still live. This newest token is
    // the one handed out after the revocation below.
    const std::string forced = silent(ana, true).result->accessToken;
    EXPECT_NE(forced, renewed);

    mac->microsoft().revoke("ana");
    EXPECT_EQ(silent(ana, false).result->accessToken, forced) << "a revoked account's live token is still handed out";
    // Revoking shows only when a renewal is tried: the unforced call above got the live token, the
    // forced one is refused.
    const Answer refused = silent(ana, true);
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.code(), platform::MSALErrorInteractionRequired);
    EXPECT_EQ(silent({"ben", std::nullopt, 2}, false).code(), platform::MSALErrorInteractionRequired) << "not signed in";

    // One entry per call in order: the account list, the first token, the same again, the renewal
    // after 601 s, the forced one, the cached one after revoking, then the two refusals. The
    // refused client id left no entry.
    std::vector<std::string> results;
    for (const auto& s : signIns()) results.push_back(s["result"]);
    EXPECT_EQ(results, (std::vector<std::string>{"listed", "renewed", "cached", "renewed", "renewed", "cached", "interactionRequired",
                                                 "interactionRequired"}));
    // Entry 4 is the forced renewal of a live token; entry 3 has the same result but came from
    // expiry.
    EXPECT_EQ(signIns()[4]["forced"], true);
    for (const auto& t : mac->microsoft().issuedTokens())
        for (const auto& e : transcript.entries()) EXPECT_EQ(e.dump().find(t), std::string::npos);
}

TEST_F(MicrosoftService, RenewalsCanFailByNetworkOrAnswerNothing) {
    auto world = microsoftWorld();
    world["accounts"][0]["renewal"] = "network";
    // Takes ben's place in the list with an account whose renewal answers neither a token nor an
    // error.
    world["accounts"][1] = {{"id", "cy"}, {"renewal", "none"}};
    use(world);
    const Answer network = silent({"ana", std::nullopt, 1}, false);
    ASSERT_TRUE(network.error);
    EXPECT_THROW(std::rethrow_exception(network.error), platform::DomainError);
    const Answer nothing = silent({"cy", std::nullopt, 2}, false);
    // The callback did come, with both arguments empty. A caller waiting for one of the two would
    // wait for good, so this third outcome needs handling of its own.
    EXPECT_TRUE(nothing.called);
    EXPECT_FALSE(nothing.result);
    EXPECT_FALSE(nothing.error);
}

TEST_F(MicrosoftService, TheInteractiveSignInSitsOnAnOwnWindowAndSignsTheAccountIn) {
    // Moves the clock one second before running until idle, so an answer due within that second is
    // in a on return.
    auto interactive = [&](std::uint32_t presenter) {
        Answer a;
        application()->acquireTokenInteractively({"Calendars.Read"}, 0, 1, presenter,
                                                 [&a](std::optional<platform::SignInResult> r, std::exception_ptr e) {
                                                     a = {std::move(r), e, true};
                                                 });
        advance(1);
        runtime.runUntilIdle();
        return a;
    };
    // Presenter 0 names no window. The call ends in an error instead of signing ben in, so he is
    // still free for the next attempt.
    EXPECT_EQ(interactive(0).code(), -50000) << "no window to sit on";
    platform::OwnWindowState state;
    state.title = "Settings";
    state.frame = {100, 100, 600, 400};
    state.visible = true;
    const std::uint32_t window = mac->addOwnWindow(state, nullptr);
    const Answer signedIn = interactive(window);
    ASSERT_TRUE(signedIn.result);
    EXPECT_EQ(signedIn.result->account.identifier, "ben") << "the first account not signed in";
    EXPECT_EQ(signedIn.result->scopes, std::vector<std::string>{"Calendars.Read"});
    EXPECT_EQ(application()->allAccounts().size(), 2u);
    // ben's renewal rule in the world is interactionRequired, and before this sign-in even an
    // unforced call would be refused. Now a forced one succeeds.
    EXPECT_TRUE(silent(signedIn.result->account, true).result) << "signing in again ends the need for interaction";

    auto world = microsoftWorld();
    world["interactive"] = {{"answer", "cancel"}};
    use(world);
    // use() has set up another world, so the window is added again and the earlier number isn't
    // used with it.
    const std::uint32_t again = mac->addOwnWindow(state, nullptr);
    EXPECT_EQ(interactive(again).code(), platform::MSALErrorUserCanceled);
}

TEST_F(MicrosoftService, PagesTimesInUTCAndAllDayDatesInTheirOwnZone) {
    // Asks for 100 entries but pages stay at the world's two. Two calendars fill one page exactly,
    // and such a page must not offer a next link.
    const json calendars = page("https://" + host + "/v1.0/me/calendars?$select=id,name,hexColor&$top=100");
    ASSERT_EQ(calendars["value"].size(), 2u);
    EXPECT_EQ(calendars["value"][0], json({{"id", "work/1+="}, {"name", "Work"}, {"hexColor", "#FF8000"}}));
    EXPECT_EQ(calendars["value"][1], json({{"id", "travel"}})) << "absent keys are left out";
    EXPECT_FALSE(calendars.contains("@odata.nextLink"));

    // The id work/1+= is written as work%2F1%2B%3D to stay one path segment. The service decodes
    // it to find the calendar and repeats this URL unchanged in its next link.
    const std::string view = "https://" + host + "/v1.0/me/calendars/work%2F1%2B%3D/calendarView?startDateTime=2026-01-05T09:00:00Z"
                             "&endDateTime=2026-01-12T09:05:00Z&$top=100";
    const json first = page(view);
    ASSERT_EQ(first["value"].size(), 2u);
    EXPECT_EQ(first["@odata.nextLink"], view + "&$skip=2");
    // 11:30 at +01:00 is 10:30 UTC. The answer has no Z or offset: the zone stands in a field of
    // its own, and a reader must join the two.
    EXPECT_EQ(first["value"][0]["start"], json({{"dateTime", "2026-01-05T10:30:00.0000000"}, {"timeZone", "UTC"}}));
    EXPECT_EQ(first["value"][0]["id"], "sync_2026-01-05") << "occurrences have ids of their own";
    EXPECT_EQ(first["value"][1]["id"], "sync_2026-01-06");
    // The next link is followed as given. Entries come event by event, not by start time: this
    // page holds Sync of 7 January and then the New York call of 6 January.
    const json second = page(first["@odata.nextLink"]);
    ASSERT_EQ(second["value"].size(), 2u);
    const json third = page(second["@odata.nextLink"]);
    ASSERT_EQ(third["value"].size(), 1u);
    EXPECT_FALSE(third.contains("@odata.nextLink"));
    // New York is five hours behind UTC in January, so 10:00 there is 15:00.
    EXPECT_EQ(second["value"][1]["start"]["dateTime"], "2026-01-06T15:00:00.0000000") << "10:00 in New York";
    // The service still lists a cancelled event and marks it; leaving it out is up to the client.
    EXPECT_EQ(third["value"][0]["isCancelled"], true);
    EXPECT_EQ(page(view, false)["value"][0]["start"], json({{"dateTime", "2026-01-05T11:30:00.0000000"}, {"timeZone", "Europe/Berlin"}}))
        << "without the preference: in the event's zone";

    const json travel = page("https://" + host + "/v1.0/me/calendars/travel/calendarView?startDateTime=2026-01-05T09:00:00Z"
                             "&endDateTime=2026-01-12T09:05:00Z");
    ASSERT_EQ(travel["value"].size(), 2u);
    // page() asks for UTC here too, but an all-day event keeps its own zone. Moved to UTC,
    // midnight of 8 January in Tokyo would read 15:00 on the 7th, the wrong day.
    EXPECT_EQ(travel["value"][0]["start"], json({{"dateTime", "2026-01-08T00:00:00.0000000"}, {"timeZone", "Asia/Tokyo"}}));
    // The end is exclusive: the event of 7 January ends at midnight of the 8th.
    EXPECT_EQ(travel["value"][1]["end"], json({{"dateTime", "2026-01-08T00:00:00.0000000"}, {"timeZone", "America/New_York"}}));
}

TEST_F(MicrosoftService, TheClientReadsTheAccountOverTheSimulatedWeb) {
    const auto token = silent({"ana", std::nullopt, 1}, false).result->accessToken;
    auto got = read(token);
    ASSERT_TRUE(std::holds_alternative<AgendaSnapshot>(got));
    const auto& s = std::get<AgendaSnapshot>(got);
    ASSERT_EQ(s.calendars.size(), 2u);
    // The account id stands between the prefix and the calendar's own id, so equal ids in two
    // accounts stay apart. The id is kept as it was, without the escapes used in the URL.
    EXPECT_EQ(s.calendars[0].id, "microsoft:ana:work/1+=");
    // This calendar has no name in the world, so its title is made of a general word and the
    // account's name.
    EXPECT_EQ(s.calendars[1].title, "Calendar \u00B7 Ana");
    ASSERT_EQ(s.events.size(), 6u) << "three syncs, New York, and two all-day events; the cancelled one dropped";
    // Events keep the order in which calendars and pages were read; the next checks index them
    // that way, and entry 5 starts a day before entry 4.
    EXPECT_EQ(s.events[3].start.timeIntervalSince1970, 1767711600) << "New York's 10:00 is 15:00 UTC";
    // All-day dates are midnights in the user's zone (Berlin), whichever zone wrote them.
    EXPECT_TRUE(s.events[4].allDay);
    // Midnight in Berlin is 23:00 UTC of the day before. Only the date is taken from the event:
    // midnight in Tokyo would be eight hours earlier.
    EXPECT_EQ(s.events[4].start.timeIntervalSince1970, 1767826800) << "8 January 00:00 in Berlin, from Tokyo";
    EXPECT_EQ(s.events[5].start.timeIntervalSince1970, 1767740400) << "7 January 00:00 in Berlin, from New York";
    const auto exchanges = mac->web().exchanges();
    ASSERT_EQ(exchanges.size(), 5u) << "the calendars, three pages of Work, one of Travel";
    EXPECT_EQ(exchanges[0].headers.value("Prefer"), "outlook.timezone=\"UTC\"");
    EXPECT_EQ(exchanges[0].headers.value("Authorization"), "Bearer " + token);

    // The second read uses the same token. The client reports the refusal and doesn't renew;
    // renewing is the connection's part.
    mac->microsoft().expireTokens();
    got = read(token);
    ASSERT_TRUE(std::holds_alternative<Kind>(got));
    EXPECT_EQ(std::get<Kind>(got), Kind::signInRequired) << "the service refuses it";
}

TEST_F(MicrosoftService, FaultsReachTheClientAsItsErrors) {
    auto world = microsoftWorld();
    // Each request uses up one entry, in order. All of these fail a read at its first request, so
    // seven entries serve exactly seven reads. The order must match the list of expected kinds
    // below.
    world["faults"] = json::array({{{"status", 503}},
                                   {{"status", 429}, {"retryAfter", "7"}},
                                   {{"status", 403}},
                                   {{"body", "malformed"}},
                                   {{"body", "huge"}},
                                   {{"next", "https://graph.example.com/v1.0/me/calendars"}},
                                   {{"status", 302}}});
    use(world);
    // Signing in doesn't go over the simulated web, so it uses up none of the entries.
    const auto token = silent({"ana", std::nullopt, 1}, false).result->accessToken;
    // Unreadable, oversized and foreign-host answers all become invalidResponse. The redirect
    // counts as serviceUnavailable, like the 503.
    for (Kind expected : {Kind::serviceUnavailable, Kind::rateLimited, Kind::permissionDenied, Kind::invalidResponse,
                          Kind::invalidResponse, Kind::invalidResponse, Kind::serviceUnavailable}) {
        auto got = read(token);
        ASSERT_TRUE(std::holds_alternative<Kind>(got)) << int(expected);
        EXPECT_EQ(std::get<Kind>(got), expected);
    }
    // Retry-After may also be an HTTP date instead of seconds; that form must give the same kind.
    mac->microsoft().throttle("Wed, 21 Oct 2026 07:28:00 GMT");
    EXPECT_EQ(std::get<Kind>(read(token)), Kind::rateLimited);
    // The date above was used up by one request, so the same token now reads everything. It also
    // shows that none of the failures spoiled the token.
    EXPECT_TRUE(std::holds_alternative<AgendaSnapshot>(read(token))) << "faults used up";
}

TEST_F(MicrosoftService, TheConnectionRefreshesRenewsWaitsAndStopsOnVirtualTime) {
    platform::LogCapture log;
    // The process id keeps test processes that run side by side from sharing one file.
    const fs::path file = fs::temp_directory_path() / ("vantelle-ms-defaults-" + std::to_string(::getpid()) + ".plist");
    fs::remove(file);
    auto defaults = std::make_shared<platform::UserDefaults>(file);
    // Set before the connection is built, so that it starts as one that already has accounts and
    // finds ana without an interactive sign-in.
    defaults->set(MicrosoftCalendarConnection::hasAccountsKey, platform::PlistValue(true));
    // Held by pointer so that the test can destroy it before it reads the defaults file.
    auto c = std::make_unique<MicrosoftCalendarConnection>(MicrosoftGraphCalendarClient(std::make_shared<MicrosoftGraphNetwork>()), defaults);
    c->start();
    c->setEnabled(true);
    runtime.runUntilIdle();
    ASSERT_EQ(c->accounts->size(), 1u);
    EXPECT_EQ(c->calendars->size(), 2u);
    EXPECT_EQ(c->events->size(), 6u);
    auto requests = [&] { return mac->web().exchanges().size(); };
    // The count of requests so far is also the index of the next one; the 401 is looked up with it
    // below.
    const std::size_t afterFirst = requests();

    // A refused token: one 401, one forced renewal, the read again.
    mac->microsoft().expireTokens();
    // A refresh is due again 60 s after the last one, and 61 s gets past that. Without it
    // refreshIfStale() would find the data fresh and send nothing.
    advance(61);
    c->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_FALSE(c->errorMessage.get());
    EXPECT_EQ(c->events->size(), 6u);
    int forced = 0;
    // Adds 1 for each forced entry in the whole transcript. The default covers entries that have
    // no such field.
    for (const auto& s : signIns()) forced += s.value("forced", false);
    EXPECT_EQ(forced, 1);
    EXPECT_EQ(mac->web().exchanges()[afterFirst].status, 401);

    // A 429 of 120 s: the message, and nothing for 120 s.
    mac->microsoft().throttle("120");
    advance(61);
    c->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_EQ(c->errorMessage.get(), "Microsoft asked us to wait before refreshing.");
    const std::size_t afterThrottle = requests();
    // 119 s is well past the usual 60 s, so only the service's own delay can hold the refresh back
    // here. The next step brings the total to 120.5 s and lets it through.
    advance(119);
    c->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_EQ(requests(), afterThrottle);
    advance(1.5);
    c->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_GT(requests(), afterThrottle);
    EXPECT_FALSE(c->errorMessage.get());

    // Revoked and refused: the renewal needs interaction, the account needs reconnecting.
    mac->microsoft().revoke("ana");
    // A revoked account's live token is still handed out. Expiring it makes the service answer
    // 401, and the forced renewal that follows then meets the revocation.
    mac->microsoft().expireTokens();
    advance(61);
    c->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_TRUE(c->needsReconnect.get());
    EXPECT_EQ(c->errorMessage.get(), "Reconnect your Microsoft calendar to refresh events.");
    const std::size_t stopped = requests();
    // Five minutes is longer than any wait used above, so it is the need to reconnect that keeps
    // the requests away, not a timer.
    advance(300);
    c->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_EQ(requests(), stopped);

    // No token anywhere: transcript, log, defaults file.
    c.reset();
    // The connection is destroyed first, so whatever it writes on its way out is in the file
    // before it is read.
    defaults->synchronize();
    defaults.reset();
    std::stringstream saved;
    saved << std::ifstream(file, std::ios::binary).rdbuf();
    // Finding the key proves that the file was written and can be searched as text. Otherwise the
    // checks for tokens would pass on an empty file.
    EXPECT_NE(saved.str().find("microsoftCalendarHasAccounts"), std::string::npos);
    const auto tokens = mac->microsoft().issuedTokens();
    // At least the first token and the forced renewal, so the loop below has something to look
    // for.
    EXPECT_GE(tokens.size(), 2u);
    for (const auto& t : tokens) {
        EXPECT_EQ(saved.str().find(t), std::string::npos);
        for (const auto& e : transcript.entries()) EXPECT_EQ(e.dump().find(t), std::string::npos);
        for (const auto& r : log.records()) {
            EXPECT_EQ(r.text.find(t), std::string::npos);
            // A log record keeps its arguments apart from its text, so both are searched.
            // Arguments that aren't strings are passed over.
            for (const auto& a : r.arguments) {
                if (const auto* text = std::get_if<std::string>(&a.value)) {
                    EXPECT_EQ(text->find(t), std::string::npos);
                }
            }
        }
    }
    fs::remove(file);
}

}  // namespace

namespace {

TEST_F(MicrosoftService, ALibraryAnsweringTwiceOffTheMainThreadIsHeardOnceOnIt) {
    auto world = microsoftWorld();
    // Makes the library call back twice and from another thread, for silent and interactive calls
    // alike.
    world["answersTwiceOffMain"] = true;
    use(world);
    auto defaults = std::make_shared<platform::UserDefaults>();
    defaults->set(MicrosoftCalendarConnection::hasAccountsKey, platform::PlistValue(true));
    MicrosoftCalendarConnection c(MicrosoftGraphCalendarClient(std::make_shared<MicrosoftGraphNetwork>()), defaults);
    platform::OwnWindowState state;
    state.visible = true;
    state.frame = {100, 100, 600, 400};
    const std::uint32_t window = mac->addOwnWindow(state, nullptr);
    // connect() needs a window to sit on, which the connection asks for through this function.
    c.presenter = [window] { return std::optional<std::uint32_t>(window); };
    int changes = 0;
    // Checks the thread at each publication, not just at the end. The subscription is kept in a
    // variable so that it lasts through the test.
    auto watching = c.events.publisher().sink([&](const std::vector<AgendaEvent>&) {
        EXPECT_TRUE(platform::MainQueue::shared().isMainThread());
        ++changes;
    });
    c.start();
    c.setEnabled(true);
    runtime.runUntilIdle();
    // Six and not twelve: a second answer must not add the account's events again.
    EXPECT_EQ(c.events->size(), 6u);
    EXPECT_FALSE(c.isRefreshing.get());

    int connected = 0;
    c.connect([&] {
        EXPECT_TRUE(platform::MainQueue::shared().isMainThread());
        ++connected;
    });
    // Gives the interactive answer time to arrive, and its repetition too, before the callbacks
    // are counted.
    advance(1.5);
    runtime.runUntilIdle();
    EXPECT_EQ(connected, 1) << "the second answer is ignored";
    // ana from the start and ben, the first account that wasn't signed in, through the interactive
    // call.
    EXPECT_EQ(c.accounts->size(), 2u);
    EXPECT_FALSE(c.isConnecting.get());
    EXPECT_FALSE(c.errorMessage.get());
}

}  // namespace

namespace {

TEST_F(MicrosoftService, AnOfflineRefreshWaitsAMinuteAndAnEndlessRetryAfterHoldsUntilAnInvalidation) {
    auto defaults = std::make_shared<platform::UserDefaults>();
    defaults->set(MicrosoftCalendarConnection::hasAccountsKey, platform::PlistValue(true));
    MicrosoftCalendarConnection c(MicrosoftGraphCalendarClient(std::make_shared<MicrosoftGraphNetwork>()), defaults);
    auto requests = [&] { return mac->web().exchanges().size(); };
    // Moves the clock, asks for a refresh and lets it finish; whether a request went out is then
    // read from the count of exchanges.
    auto refresh = [&](double after) {
        advance(after);
        c.refreshIfStale();
        runtime.runUntilIdle();
    };
    c.start();
    c.setEnabled(true);
    runtime.runUntilIdle();
    ASSERT_EQ(c.events->size(), 6u);

    mac->web().setOnline(false);
    refresh(61);
    EXPECT_EQ(c.errorMessage.get(), "Microsoft calendar could not refresh. Try again later.");
    EXPECT_EQ(c.events->size(), 6u) << "a failure keeps what was published";
    mac->web().setOnline(true);
    // Taken after the network is back, so from here on only the connection's own wait can keep the
    // count from growing.
    const std::size_t offline = requests();
    refresh(59);
    EXPECT_EQ(requests(), offline);
    // 59 s and 1.5 s make 60.5 s since the failed refresh, just over the minute.
    refresh(1.5);
    EXPECT_GT(requests(), offline);
    EXPECT_FALSE(c.errorMessage.get());

    // A valid number, but far beyond what a clock counting in integers can hold. Turned into a
    // time without a limit, it could land in the past and end the wait at once.
    mac->microsoft().throttle("1e300");
    refresh(61);
    EXPECT_EQ(c.errorMessage.get(), "Microsoft asked us to wait before refreshing.");
    const std::size_t held = requests();
    refresh(365 * 24 * 3600.0);
    EXPECT_EQ(requests(), held) << "the wait saturates instead of wrapping round";
    // Switching off and on drops the held state. The clock doesn't move in between, so the new
    // requests can't come from a wait that ran out.
    c.setEnabled(false);
    c.setEnabled(true);
    runtime.runUntilIdle();
    EXPECT_GT(requests(), held) << "an invalidation ends the wait";
    EXPECT_FALSE(c.errorMessage.get());
}

}  // namespace
