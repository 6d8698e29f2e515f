/*
 * Drives the shared main queue, its timers and sleeping coroutines on a virtual runtime, so hours
 * of deadlines pass without real waiting. A test posts work first and then advances or drains the
 * runtime, which is when the posted work runs. Callbacks append their name and the virtual
 * millisecond to a log, and comparing that log checks both order and timing. The remaining tests
 * cover the wall clock, machine sleep and the conversion of seconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/async/Task.h"
#include "platform/async/VirtualRuntime.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Members are built in this order, so the virtual runtime is in place before the shared queue is
// fetched.
class MainQueueTest : public ::testing::Test {
protected:
    VirtualRuntime runtime;
    MainQueue& queue = MainQueue::shared();
    std::vector<std::string> log;
    // The virtual uptime starts at 3600 s; subtracting it makes log times count from the start of
    // the test.
    double now() const { return systemUptime() - 3600; }
    void note(const std::string& what) { log.push_back(what + "@" + std::to_string(std::lround(now() * 1000))); }
};

TEST_F(MainQueueTest, DueWorkRunsInDeadlineOrderThenPostingOrder) {
    queue.postAfter(30ms, [&] { note("c"); });
    queue.postAfter(10ms, [&] { note("a"); });
    queue.postAfter(10ms, [&] { note("b"); });
    queue.post([&] {
        note("post1");
        queue.post([&] { note("post-from-post"); });
    });
    queue.post([&] { note("post2"); });
    spawn([&]() -> Task<void> {
        co_await sleep(20ms);
        note("sleep");
    });
    runtime.advance(1s);
    // "a" and "b" share a deadline and keep their posting order, while "c", posted first, comes
    // last. Work posted from "post1" goes behind "post2", which was already waiting.
    EXPECT_EQ(log, (std::vector<std::string>{"post1@0", "post2@0", "post-from-post@0", "a@10", "b@10", "sleep@20",
                                             "c@30"}));
}

TEST_F(MainQueueTest, CancelledWorkItemNeverRuns) {
    WorkItem item = queue.postAfter(10ms, [&] { note("x"); });
    EXPECT_TRUE(item.isPending());
    item.cancel();
    runtime.advance(1s);
    EXPECT_TRUE(log.empty());
}

TEST_F(MainQueueTest, RepeatingTimerFiresAtExactIntervalsUntilItInvalidatesItself) {
    int ticks = 0;
    // The 3 ms argument must not shift the ticks, which stay at exact multiples of 100 ms.
    Timer timer = queue.scheduledTimer(100ms, 3ms, true, [&](Timer& t) {
        note("tick");
        if (++ticks == 3) t.invalidate();
    });
    runtime.advance(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"tick@100", "tick@200", "tick@300"}));
    EXPECT_FALSE(timer.isValid());
}

TEST_F(MainQueueTest, OneShotTimerAndInvalidationBeforeFiring) {
    Timer once = queue.scheduledTimer(50ms, {}, false, [&](Timer&) { note("once"); });
    Timer never = queue.scheduledTimer(50ms, {}, true, [&](Timer&) { note("never"); });
    never.invalidate();
    // Invalidating a second time must do no harm.
    never.invalidate();
    runtime.advance(200ms);
    EXPECT_EQ(log, (std::vector<std::string>{"once@50"}));
    EXPECT_FALSE(once.isValid());
}

TEST_F(MainQueueTest, ADroppedTimerHandleKeepsFiringAsARunLoopRetainsIt) {
    { queue.scheduledTimer(10ms, {}, true, [&](Timer&) { note("t"); }); }
    // Work due exactly at the end of the advance still runs, so the ticks at 10, 20 and 30 ms make
    // three.
    runtime.advance(30ms);
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(MainQueueTest, WallDateMovesWithTimeAndCanBeSetAlone) {
    Date start = Date::now();
    runtime.advance(2s);
    EXPECT_DOUBLE_EQ(Date::now().timeIntervalSince(start), 2.0);
    double up = systemUptime();
    runtime.setWallDate(Date{1000.0});
    EXPECT_DOUBLE_EQ(Date::now().timeIntervalSince1970, 1000.0);
    EXPECT_DOUBLE_EQ(systemUptime(), up);
    runtime.jumpWall(-50);
    EXPECT_DOUBLE_EQ(Date::now().timeIntervalSince1970, 950.0);
}

TEST_F(MainQueueTest, ChargedTimeRunsDueWorkAfterTheCurrentTurn) {
    queue.postAfter(250ms, [&] { note("due"); });
    queue.post([&] {
        // Moves the clock inside the running turn. The work due at 250 ms must not cut in, so it
        // follows the note although both read 250.
        runtime.charge(250ms);  // a synchronous call that waited out a time-out
        note("after charge");
    });
    runtime.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"after charge@250", "due@250"}));
}

// A suspending deadline is kept on the continuous timeline, offset by the time the machine slept;
// the offset must not carry "never" round to a deadline in the past.
TEST_F(MainQueueTest, NeverOnTheSuspendingClockStaysNeverAcrossMachineSleep) {
    struct Case {
        const char* label;
        bool sleepsBeforePosting;
    };
    // Both passes share one runtime, so the second posts after two sleeps of 1 s.
    for (const Case c : {Case{"posted before the machine slept", false}, Case{"posted after it slept", true}}) {
        if (c.sleepsBeforePosting) runtime.sleepMachine(1s);
        bool ran = false;
        bool woke = false;
        WorkItem item = queue.postAfter(Duration::max(), [&] { ran = true; }, ClockKind::suspending);
        Task<void> sleeper = spawn([&]() -> Task<void> {
            co_await sleep(Duration::max(), ClockKind::suspending);
            woke = true;
        });
        // Lets the coroutine reach its wait before the machine sleeps.
        runtime.runUntilIdle();
        if (!c.sleepsBeforePosting) runtime.sleepMachine(1s);
        runtime.advance(1h);
        EXPECT_FALSE(ran) << c.label;
        EXPECT_FALSE(woke) << c.label;
        // The item and the coroutine refer to this pass's locals, so both are cancelled and
        // drained before those go away.
        item.cancel();
        sleeper.cancel();
        runtime.runUntilIdle();
    }
}

// NaN compares false with any limit, so range checks alone would not catch it; it is expected to
// become zero.
TEST(SecondsConversion, SaturatesInsteadOfOverflowing) {
    EXPECT_EQ(seconds(1e30), Duration::max());
    EXPECT_EQ(seconds(-1e30), Duration::min());
    EXPECT_EQ(seconds(std::nan("")), Duration::zero());
    EXPECT_EQ(seconds(0.25), 250ms);
}

}  // namespace
