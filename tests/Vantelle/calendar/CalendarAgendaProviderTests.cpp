/*
 * Drives a CalendarAgendaProvider on a simulated Mac with a virtual clock and judges it by the
 * reads the simulator logs, the events it publishes and the announcements it sends. A test builds
 * the provider with make(), applies settings through agendas(), lets queued work run with
 * runtime.runUntilIdle() and only then looks at the outcome. Time passes only through
 * runtime.advance(), so the 30 s limits can be met to the second. Where a test has to act in the
 * middle of a read, the reader's jobs go to a held executor and wait there until the test releases
 * them.
 */
#include <gtest/gtest.h>

#include <deque>
#include <nlohmann/json.hpp>

#include "Vantelle/calendar/CalendarAgendaProvider.h"
#include "platform/async/TaskRegistry.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimulatedMac.h"
#include "tests/support/SimTest.h"

using namespace vantelle;
using namespace std::chrono_literals;
using nlohmann::json;
using platform::EKAuthorizationStatus;

namespace {

// Holds every job until released, so a read can be kept open.
class HeldExecutor final : public platform::Executor {
public:
    void post(platform::Job job) override { jobs_.push_back(std::move(job)); }
    std::size_t pending() const { return jobs_.size(); }
    // The front job is moved out and popped before it runs, because it may post again and change
    // the deque. Such a new job is run too, as the loop looks at the queue afresh after each one.
    void release() {
        while (!jobs_.empty()) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            Scope scope(this);
            job();
        }
    }

private:
    std::deque<platform::Job> jobs_;
};

// Common ground for the tests: one world, one settings object and at most one provider at a time.
// The world outlives a provider, so a test may call make() again and go on with the same log and
// clock.
class Provider : public vantelletest::SimTest {
protected:
    // Shared with the provider's parts, so the jobs still waiting here survive the provider that
    // posted them.
    std::shared_ptr<HeldExecutor> held = std::make_shared<HeldExecutor>();
    AppSettings settings{std::make_shared<platform::UserDefaults>()};
    std::unique_ptr<CalendarAgendaProvider> provider;
    // Never set back to zero, not even by make(); a test notes the value first and compares with
    // that.
    int announcements = 0;
    platform::Subscription watching;

    void SetUp() override {
        // One calendar with one event, lunch at 12:00 UTC on 5 January, so a read that succeeds
        // publishes exactly one event and an emptied provider is easy to tell from a filled one.
        json doc = {{"screens", json::array({{{"id", 1}, {"frame", {0, 0, 1440, 900}}}})},
                    {"calendars", json::array({{{"id", "home"}, {"title", "Home"}, {"source", "iCloud"}}})},
                    {"events", json::array({{{"id", "lunch"}, {"calendar", "home"}, {"title", "Lunch"},
                                             {"start", "2026-01-05T12:00:00Z"}, {"end", "2026-01-05T13:00:00Z"}}})}};
        useWorld(platform::sim::parseScenario(doc.dump(), "provider.json"));
    }
    void TearDown() override {
        // The order matters: the subscription ends first so nothing more is counted, then the
        // provider goes, and only then do jobs still held run, finding no provider to publish to.
        // The last pump clears what they queued before the base class takes the Mac away.
        watching.cancel();
        provider.reset();
        held->release();
        runtime.runUntilIdle();
        SimTest::TearDown();
    }
    // With `hold` the reader's jobs wait for held->release().
    void make(bool hold = false, EKAuthorizationStatus status = EKAuthorizationStatus::fullAccess) {
        CalendarAgendaProvider::Parts parts;
        if (hold) parts.readerExecutor = held;
        // The status is given to the provider directly and leaves the world's permission as it is;
        // a test that starts without access has to set both.
        provider = std::make_unique<CalendarAgendaProvider>(status, std::move(parts));
        // Assigning replaces the earlier subscription, so after a second make() only the new
        // provider is counted.
        watching = provider->objectWillChange.sink([this] { ++announcements; });
    }
    // Counts over the whole test, across all providers made in it. The log is filtered by kind, so
    // other calls to the store do not raise the number.
    int reads() const {
        int n = 0;
        for (const auto& r : mac->recorder().calendarLog) n += r.kind == platform::sim::CalendarStoreRecord::Kind::read;
        return n;
    }
    // The settings stay in the fixture after configure(), because some checks pass the same object
    // to the provider's source lookups.
    void agendas(bool calendar, bool outlook, OutlookAgendaSource source = OutlookAgendaSource::system) {
        settings.calendarAgendaEnabled = calendar;
        settings.outlookAgendaEnabled = outlook;
        settings.outlookAgendaSource = source;
        provider->configure(settings);
    }
    std::size_t liveTasks() { return platform::MainQueue::shared().tasks().count(); }
};

TEST_F(Provider, StartsOnceStopsEverythingAndStartsAgain) {
    make();
    // Both baselines are taken after make() and before configure(), so the later comparisons see
    // only what configure() and start() add.
    const std::size_t observersBefore = mac->defaultCenter().observerCount();
    const std::size_t tasksBefore = liveTasks();
    agendas(true, false);
    provider->start();
    // The second call must change nothing: another registration would make the observer count
    // baseline + 2.
    provider->start();
    runtime.runUntilIdle();
    EXPECT_EQ(mac->defaultCenter().observerCount(), observersBefore + 1);
    EXPECT_TRUE(provider->isStarted());
    EXPECT_TRUE(provider->microsoft().hasStarted());
    EXPECT_EQ(reads(), 1) << "the poll's first turn and configure() share one read";
    ASSERT_EQ(provider->events->size(), 1u);
    runtime.advance(30s);
    EXPECT_EQ(reads(), 2) << "one poll, not two";

    provider->stop();
    runtime.runUntilIdle();
    EXPECT_FALSE(provider->isStarted());
    EXPECT_FALSE(provider->isObservingStore());
    EXPECT_EQ(mac->defaultCenter().observerCount(), observersBefore);
    EXPECT_TRUE(provider->events->empty());
    EXPECT_FALSE(provider->lastRefresh());
    EXPECT_EQ(liveTasks(), tasksBefore) << "no task outlives stop()";
    // Four poll periods of 30 s: a poll that survived stop() would have read again by now.
    runtime.advance(120s);
    EXPECT_EQ(reads(), 2);

    provider->start();
    // The count goes from 2 to 3 and not to 4, so the restarted poll and configure() again share
    // one read.
    agendas(true, false);
    runtime.runUntilIdle();
    EXPECT_EQ(mac->defaultCenter().observerCount(), observersBefore + 1);
    EXPECT_EQ(reads(), 3);
}

TEST_F(Provider, ThirtySecondRuleOnTheContinuousClock) {
    make();
    // start() is not called in this test, so there is no poll, and each read comes from
    // configure() or refreshIfStale().
    agendas(true, false);
    runtime.runUntilIdle();
    ASSERT_EQ(reads(), 1);
    runtime.advance(29s);
    provider->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_EQ(reads(), 1) << "29 s: fresh";
    runtime.advance(1s);
    provider->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_EQ(reads(), 2) << "30 s exactly: stale";

    // Setting the wall clock back an hour changes nothing about freshness.
    runtime.jumpWall(-3600);
    runtime.advance(10s);
    provider->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_EQ(reads(), 2);
    // 10 + 20 = 30 s after the second read, so the data is stale again, although the wall clock
    // now shows a time well before that read.
    runtime.advance(20s);
    provider->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_EQ(reads(), 3);
    // And forward: a day ahead on the wall clock does not make fresh data stale.
    runtime.jumpWall(86400);
    provider->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_EQ(reads(), 3);
}

TEST_F(Provider, StoreChangesReadAtOnceButNeverTwiceAtATime) {
    // With the reader held, the first read stays open until release(), and everything up to there
    // happens while it runs.
    make(true);
    agendas(true, false);
    provider->start();
    runtime.runUntilIdle();
    ASSERT_TRUE(provider->isReading());
    EXPECT_TRUE(provider->isRefreshing.get());
    // Changes nothing in the world; only the store's notification matters here.
    mac->changeCalendarStore([](platform::sim::World&) {});
    provider->refreshIfStale();
    runtime.runUntilIdle();
    EXPECT_EQ(held->pending(), 1u) << "a notification or a staleness call during a read starts no second read";
    held->release();
    runtime.runUntilIdle();
    EXPECT_FALSE(provider->isRefreshing.get());
    // The notification that came during the read is not made up for afterwards, so the count stays
    // at 1.
    EXPECT_EQ(reads(), 1);

    runtime.advance(1s);
    // One second is far below the 30 s limit, so a staleness check would not read here. Emptying
    // the store shows that the new data is really published.
    mac->changeCalendarStore([](platform::sim::World& w) { w.events.clear(); });
    runtime.runUntilIdle();
    EXPECT_EQ(held->pending(), 1u) << "a notification reads even a second after the last read";
    held->release();
    runtime.runUntilIdle();
    EXPECT_TRUE(provider->events->empty());
}

TEST_F(Provider, DisablingOrStoppingMidReadDropsTheResult) {
    // Both ways of ending a read must look the same from outside, so each goes through the same
    // steps with its own provider.
    for (bool byStop : {false, true}) {
        make(true);
        agendas(true, false);
        runtime.runUntilIdle();
        held->release();
        runtime.runUntilIdle();
        ASSERT_EQ(provider->events->size(), 1u);
        // The first read has filled events; 30 s later a second one can begin, which lets the test
        // see filled data being emptied while a read is open.
        runtime.advance(30s);
        provider->refreshIfStale();
        runtime.runUntilIdle();
        ASSERT_TRUE(provider->isReading());
        if (byStop)
            provider->stop();
        else
            agendas(false, false);
        EXPECT_TRUE(provider->events->empty()) << "emptied at once";
        EXPECT_FALSE(provider->isRefreshing.get());
        EXPECT_FALSE(provider->isReading());
        runtime.runUntilIdle();  // the Microsoft source's own emptying is forwarded on a later turn
        // Cancelling does not take the job back from the executor; it still waits there and will
        // run when released.
        ASSERT_EQ(held->pending(), 1u);
        // Noted after the pump above, so the announcements made by the emptying itself are not
        // mistaken for ones made by the late result.
        const int before = announcements;
        held->release();
        runtime.runUntilIdle();
        EXPECT_TRUE(provider->events->empty()) << "the cancelled read publishes nothing";
        EXPECT_EQ(announcements, before) << "and changes no flag";
        provider.reset();
    }
}

TEST_F(Provider, DestroyedMidReadAndForwardingOnALaterTurn) {
    make(true);
    agendas(true, false);
    runtime.runUntilIdle();
    ASSERT_EQ(held->pending(), 1u);
    // There is nothing to compare afterwards: the test passes if the held job can run to its end
    // without the provider it was started for.
    provider.reset();
    held->release();
    runtime.runUntilIdle();  // the read finds its provider gone

    make();
    const int before = announcements;
    // The provider passes on the Microsoft source's announcement as its own, but through the main
    // queue, so it arrives one turn later and only if the provider still exists.
    provider->microsoft().objectWillChange.send();
    EXPECT_EQ(announcements, before) << "not in the same turn";
    runtime.runUntilIdle();
    EXPECT_EQ(announcements, before + 1);
    provider->microsoft().objectWillChange.send();
    provider.reset();
    runtime.runUntilIdle();  // a forwarding queued for a provider that is gone does nothing
}

TEST_F(Provider, AuthorizationChangesFromSystemSettings) {
    make();
    agendas(true, false);
    provider->start();
    runtime.runUntilIdle();
    ASSERT_EQ(provider->events->size(), 1u);
    mac->setCalendarAuthorization(EKAuthorizationStatus::denied);
    runtime.advance(30s);
    EXPECT_EQ(provider->authorization.get(), EKAuthorizationStatus::denied);
    EXPECT_TRUE(provider->events->empty()) << "revoked access empties the data at the next poll";
    // The poll looks at the authorization before it reads, so the denied turn leaves no read in
    // the log.
    EXPECT_EQ(reads(), 1);
    runtime.advance(5s);
    mac->setCalendarAuthorization(EKAuthorizationStatus::fullAccess);
    // This is 35 s after the start, between the polls at 30 s and 60 s, so the read that follows
    // can only come from this call.
    provider->refreshIfStale();  // a hover
    runtime.runUntilIdle();
    EXPECT_EQ(reads(), 2) << "the changed status forgets the last read";
    EXPECT_EQ(provider->events->size(), 1u);
}

TEST_F(Provider, AccessRequests) {
    {
        // The world is changed under its lock, and the block ends before the request runs, so the
        // lock is free by then.
        auto lock = mac->lock();
        mac->world().permissions.calendar = EKAuthorizationStatus::notDetermined;
        mac->world().permissions.calendarRequestOutcome = EKAuthorizationStatus::denied;
    }
    make(false, EKAuthorizationStatus::notDetermined);
    agendas(true, false);
    provider->requestAccess();
    runtime.runUntilIdle();
    EXPECT_EQ(provider->authorization.get(), EKAuthorizationStatus::denied);
    EXPECT_FALSE(provider->errorMessage->has_value()) << "a refusal is no failure";
    EXPECT_TRUE(provider->events->empty());
    EXPECT_EQ(reads(), 0);

    {
        auto lock = mac->lock();
        mac->world().permissions.calendar = EKAuthorizationStatus::notDetermined;
        mac->world().permissions.calendarRequestOutcome = EKAuthorizationStatus::fullAccess;
        // The request now fails although the permission is granted, which separates the two
        // results: the error sets the message, while the authorization still follows the system's
        // status.
        mac->world().permissions.calendarRequestError = "boom";
    }
    provider->requestAccess();
    runtime.runUntilIdle();
    // The user sees a fixed text; the store's own "boom" does not get through.
    EXPECT_EQ(provider->errorMessage.get(), std::optional<std::string>("Calendar access could not be enabled."));
    EXPECT_EQ(provider->authorization.get(), EKAuthorizationStatus::fullAccess);

    provider->refresh();
    runtime.runUntilIdle();
    EXPECT_FALSE(provider->errorMessage->has_value()) << "a successful read clears the message";
    EXPECT_EQ(provider->events->size(), 1u);
}

TEST_F(Provider, SourcesFollowTheSettings) {
    make();
    agendas(false, true, OutlookAgendaSource::microsoft);
    runtime.runUntilIdle();
    EXPECT_FALSE(provider->isEnabled());
    EXPECT_TRUE(provider->microsoft().isEnabled());
    EXPECT_EQ(reads(), 0);
    EXPECT_TRUE(CalendarAgendaProvider::usesMicrosoft(AgendaApplication::outlook, settings));
    EXPECT_FALSE(CalendarAgendaProvider::usesMicrosoft(AgendaApplication::calendar, settings));
    // Addresses are compared, since the lookups return references to the sources' own lists and
    // not copies of them.
    EXPECT_EQ(&provider->sourceEvents(AgendaApplication::outlook, settings), &provider->microsoft().events.get());
    EXPECT_EQ(&provider->sourceCalendars(AgendaApplication::calendar, settings), &provider->calendars.get());

    settings.outlookAgendaEnabled = false;  // the source, not the switch, decides
    EXPECT_TRUE(CalendarAgendaProvider::usesMicrosoft(AgendaApplication::outlook, settings));

    agendas(false, true, OutlookAgendaSource::system);
    runtime.runUntilIdle();
    EXPECT_TRUE(provider->isEnabled()) << "Outlook on the system calendars needs the system source";
    EXPECT_FALSE(provider->microsoft().isEnabled());
    EXPECT_EQ(reads(), 1);
    // Lunch belongs to an iCloud calendar and is still listed for Outlook, so this lookup picks a
    // source and does not filter by kind of calendar.
    EXPECT_EQ(provider->sourceEvents(AgendaApplication::outlook, settings).size(), 1u);
}

TEST_F(Provider, WithBothAgendasOffThePollStillWatchesTheAuthorization) {
    make();
    agendas(false, false);
    provider->start();
    runtime.runUntilIdle();
    mac->setCalendarAuthorization(EKAuthorizationStatus::denied);
    // Noted before the poll's turn at 30 s, which is the only thing left to run while both agendas
    // are off.
    const int before = announcements;
    runtime.advance(30s);
    EXPECT_EQ(provider->authorization.get(), EKAuthorizationStatus::denied);
    EXPECT_GT(announcements, before) << "every assignment announces";
    EXPECT_EQ(reads(), 0);
    provider->stop();
}

}  // namespace
