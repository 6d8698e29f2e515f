// The background thumbnail warm-up on the demo machine.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/system/System.h"
#include "tests/Vantelle/app/AppWorld.h"

namespace apptest {
namespace {

class Warmup : public AppTest {
protected:
    // A running total since the machine was set up. A test that looks at a later round has to
    // compare with a count taken before it.
    int captures() const { return mac->recorder().screenshots; }
    std::size_t cached() { return app->windowCatalog().thumbnailCache().count(); }
};

TEST_F(Warmup, StartQueuesTheRunningDockApplicationsAndWarmsThemAfterTwoSeconds) {
    startedRuntime();
    // The queue is read before any time passes: starting fills it at once, while the captures
    // wait.
    const auto queued = app->pendingWarmups();
    EXPECT_EQ(queued.size(), 9u);
    EXPECT_EQ(std::count(queued.begin(), queued.end(), mac->world().system.ownPID), 0) << "never the program itself";
    // 1.9 s and then 0.2 s put the checks on either side of the 2 s delay, so both a warm-up that
    // is too early and one that is too late fail.
    advance(1.9);
    EXPECT_EQ(captures(), 0);
    advance(0.2);
    EXPECT_GT(captures(), 0);
    EXPECT_TRUE(app->pendingWarmups().empty());
    EXPECT_GT(cached(), 0u);
}

TEST_F(Warmup, StartingTwiceInstallsTheObserversOnce) {
    startedRuntime();
    auto& center = platform::system().workspaceCenter();
    // Taken after the first start, so that only observers added by the second one would show.
    const std::size_t observers = center.observerCount();
    app->start();
    EXPECT_EQ(center.observerCount(), observers);
}

TEST_F(Warmup, ADeactivationQueuesTheApplicationOnceAndAQuitDropsIt) {
    startedRuntime();
    advance(3);  // the start-up round is done
    ASSERT_TRUE(app->pendingWarmups().empty());
    settings->hoverDelay = 0;
    hover("Finder");  // holds the task back while the pointer is on the Dock
    // The same deactivation is posted twice, yet the queue must hold the process once. The lookup
    // is dereferenced, so TextEdit has to be running at this point.
    for (int i = 0; i < 2; ++i) {
        auto& center = platform::system().workspaceCenter();
        platform::Notification n;
        n.name = platform::notification::workspaceDidDeactivateApplication;
        n.application = std::make_shared<platform::RunningApplication>(*platform::system().workspace().runningApplication(textEditPID));
        center.post(n);
    }
    EXPECT_EQ(app->pendingWarmups(), std::vector<std::int32_t>{textEditPID});
    // A notification without an application is skipped.
    platform::system().workspaceCenter().post(platform::notification::workspaceDidDeactivateApplication);
    EXPECT_EQ(app->pendingWarmups().size(), 1u);

    mac->quitApplication(textEditPID);
    runtime.runUntilIdle();
    EXPECT_TRUE(app->pendingWarmups().empty());
}

TEST_F(Warmup, AHoverStopsTheApplicationBeingWarmedAndItIsWarmedAgainAfterThePointerLeaves) {
    // Captures now take time: the round begins at 2.0 s, so at 2.1 s the first capture is 0.1 s
    // into its 0.5 s and the hover lands in the middle of it.
    mac->world().timing.screenshotLatency = 0.5;
    startedRuntime();
    advance(2.1);  // the first application's captures are under way
    ASSERT_FALSE(app->pendingWarmups().empty());
    // The application being warmed stays at the front of the queue until it is done, which is why
    // an interrupted one can simply be taken up again.
    const std::int32_t first = app->pendingWarmups().front();
    hover("Terminal");
    EXPECT_EQ(app->pendingWarmups().front(), first) << "it stays queued";
    leaveDock();
    // The restarted task first sleeps for 0.6 s, so after 0.5 s nothing has been taken off the
    // queue yet.
    advance(0.5);
    EXPECT_EQ(app->pendingWarmups().front(), first);
    advance(6);
    EXPECT_TRUE(app->pendingWarmups().empty());
}

TEST_F(Warmup, SleepLockAndSessionSwitchEmptyTheQueueAndTheCacheAndUnlockQueuesAgain) {
    struct Case {
        const char* name;
        std::function<void(SimulatedMac&)> event;
    };
    const Case cases[] = {
        {"sleep", [](SimulatedMac& m) { m.sleepMachine(); }},
        {"screens sleep", [](SimulatedMac& m) { m.sleepScreens(); }},
        {"session switch", [](SimulatedMac& m) { m.resignSession(); }},
        {"lock", [](SimulatedMac& m) { m.lockScreen(); }},
    };
    // Each round builds the program anew and needs a filled cache and a filled queue before the
    // event. The 5 s delay keeps the queue from being worked off before the event arrives.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startedRuntime();
        advance(2.5);
        ASSERT_GT(cached(), 0u);
        app->scheduleThumbnailWarmup({finderPID, safariPID}, 5);
        ASSERT_FALSE(app->pendingWarmups().empty());
        c.event(*mac);
        runtime.runUntilIdle();
        EXPECT_TRUE(app->pendingWarmups().empty());
        EXPECT_FALSE(app->hasWarmupTask());
        EXPECT_EQ(cached(), 0u);
        // The name is a C string, and comparing it directly with a literal would compare
        // addresses. The machine is woken so that the next round does not start asleep.
        if (c.name == std::string("sleep")) mac->wakeMachine();
        // The program goes first, then a second passes so that work still under way can end before
        // the next start.
        app.reset();
        advance(1);
    }
    startedRuntime();
    advance(2.5);
    mac->lockScreen();
    runtime.runUntilIdle();
    mac->unlockScreen();
    runtime.runUntilIdle();
    EXPECT_EQ(app->pendingWarmups().size(), 9u);
    // The start-up round has already captured pictures, so the new round is measured against this
    // count.
    const int before = captures();
    advance(1.9);
    EXPECT_EQ(captures(), before);
    advance(0.2);
    EXPECT_GT(captures(), before);
}

TEST_F(Warmup, WithoutAccessibilityNothingIsCapturedAndTheQueueStaysEmpty) {
    // Access is withdrawn before the start, so the start-up round already finds it missing.
    mac->setAccessibilityTrusted(false);
    startedRuntime();
    advance(2.5);
    EXPECT_EQ(captures(), 0);
    EXPECT_TRUE(app->pendingWarmups().empty());
    // An explicit request is dropped too, not kept for later: 0.5 s is well past its 0.15 s delay
    // and the queue is still empty.
    app->scheduleThumbnailWarmup({finderPID}, 0.15);
    advance(0.5);
    EXPECT_EQ(captures(), 0);
    EXPECT_TRUE(app->pendingWarmups().empty());
}

TEST_F(Warmup, ACancelledTaskThatIsStillFinishingDoesNotClearItsSuccessor) {
    mac->world().timing.screenshotLatency = 0.5;
    startedRuntime();
    advance(2.1);  // the first task is inside a capture
    ASSERT_TRUE(app->hasWarmupTask());
    // hasWarmupTask only says that some task exists. The generation rises by one with the new
    // task, which shows that it is the successor and not the first one still held.
    const auto firstGeneration = app->warmupGeneration();
    // A hover cancels it and clears the field; leaving starts the next at once (it sleeps 0.6 s).
    hover("Terminal");
    leaveDock();
    ASSERT_TRUE(app->hasWarmupTask());
    EXPECT_EQ(app->warmupGeneration(), firstGeneration + 1);
    // The first task ends now that its capture is over; the successor keeps its field.
    advance(0.3);
    // The 0.3 s are shorter than the successor's sleep, so it cannot have ended by itself. An
    // empty field here would mean that the first task had cleared it.
    EXPECT_TRUE(app->hasWarmupTask());
    advance(8);
    EXPECT_FALSE(app->hasWarmupTask());
}

}  // namespace
}  // namespace apptest
