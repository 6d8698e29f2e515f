/*
 * Exercises the life of a task on virtual time: a queued start, suspension in sleep, cancellation,
 * sharing of one result and teardown with the runtime. A test spawns tasks, moves the clock or
 * drains the queue, then compares a log or a captured variable. Captures by reference work because
 * the captured locals are declared in the test body and the tasks run inside the runtime's calls.
 * Order in the logs matters, as it shows on which turn a task resumed.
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

// Gives each test a fresh runtime, built before the test body, so spawn and sleep have a clock and
// a queue from the first line.
class TaskTest : public ::testing::Test {
protected:
    VirtualRuntime runtime;
};

TEST_F(TaskTest, StartsByItselfAndGivesItsValue) {
    int ran = 0;
    Task<int> t = spawn([&]() -> Task<int> {
        ++ran;
        co_return 42;
    });
    EXPECT_EQ(ran, 0) << "a task starts on a later turn of its executor";
    runtime.runUntilIdle();
    EXPECT_EQ(ran, 1);
    ASSERT_TRUE(t.isFinished());
    EXPECT_EQ(t.result(), 42);
}

TEST_F(TaskTest, CancellationWakesASleepingTaskWithCancellationError) {
    std::vector<std::string> log;
    Task<void> t = spawn([&]() -> Task<void> {
        try {
            co_await sleep(10s);
            log.push_back("slept");
        } catch (const CancellationError&) {
            // After the advance of 2 s the text must read 2, so uptime has to stand at about 3602
            // here. The time is that of the cancel call, not the 10 s deadline.
            log.push_back("cancelled at " + std::to_string(std::lround(systemUptime() - 3600)));
        }
        log.push_back("ending code ran");
    });
    runtime.advance(2s);
    t.cancel();
    runtime.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"cancelled at 2", "ending code ran"}));
    EXPECT_TRUE(t.isFinished());
}

TEST_F(TaskTest, SleepInACancelledTaskThrowsAtOnceAndCancellationIsSticky) {
    std::vector<std::string> log;
    Task<void> t = spawn([&]() -> Task<void> {
        log.push_back(isCancelled() ? "cancelled" : "running");
        for (int i = 0; i < 2; ++i) {
            try {
                co_await sleep(1s);
            } catch (const CancellationError&) {
                log.push_back("sleep threw");
            }
        }
        try {
            checkCancellation();
        } catch (const CancellationError&) {
            log.push_back("check threw");
        }
    });
    // Cancelled before its first turn, the task still starts and runs its body. Catching the error
    // does not clear the flag, so the second sleep and the explicit check throw as well, all
    // without moving the clock.
    t.cancel();
    runtime.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"cancelled", "sleep threw", "sleep threw", "check threw"}));
}

TEST_F(TaskTest, DroppedHandleKeepsTheTaskRunningToCompletion) {
    bool finished = false;
    {
        // The returned handle is a temporary that dies at the end of this statement, so only the
        // runtime side can keep the task going.
        spawn([&]() -> Task<void> {
            co_await sleep(5s);
            finished = true;
        });
    }
    // Stops 1 ms short of the 5 s deadline, so the next step proves that the sleep ends exactly on
    // time and not early.
    runtime.advance(4999ms);
    EXPECT_FALSE(finished);
    runtime.advance(1ms);
    EXPECT_TRUE(finished);
}

TEST_F(TaskTest, ManyAwaitersShareOneResultAndErrorsRethrow) {
    Task<int> producer = spawn([]() -> Task<int> {
        co_await sleep(1s);
        co_return 7;
    });
    Task<void> failing = spawn([]() -> Task<void> {
        co_await sleep(1s);
        throw Error("boom");
    });
    std::vector<int> got;
    std::string error;
    for (int i = 0; i < 3; ++i) {
        // The handle is captured by value, so the three tasks hold their own copies of it and wait
        // for the same producer. Its body runs once and its 7 is handed out three times.
        spawn([&, producer]() -> Task<void> { got.push_back(co_await producer.value()); });
    }
    spawn([&, failing]() -> Task<void> {
        try {
            co_await failing;
        } catch (const Error& e) {
            error = e.description();
        }
    });
    runtime.advance(1s);
    EXPECT_EQ(got, (std::vector<int>{7, 7, 7}));
    EXPECT_EQ(error, "boom");
}

TEST_F(TaskTest, AnAwaitersCancellationDoesNotEndItsWait) {
    Task<int> slow = spawn([]() -> Task<int> {
        co_await sleep(3s);
        co_return 1;
    });
    std::vector<std::string> log;
    Task<void> waiter = spawn([&, slow]() -> Task<void> {
        int v = co_await slow;
        log.push_back("got " + std::to_string(v) + (isCancelled() ? " while cancelled" : ""));
    });
    runtime.advance(1s);
    // At 1 s only the waiter is cancelled. The check at 2 s shows that it still waits and that the
    // flag did not spread to the awaited task, which ends at 3 s with its normal value.
    waiter.cancel();
    runtime.advance(1s);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(slow.isCancelled());
    runtime.advance(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"got 1 while cancelled"}));
}

TEST_F(TaskTest, SleepsOnBothClocksAndMachineSleep) {
    std::vector<std::string> log;
    spawn([&]() -> Task<void> {
        co_await sleep(10s, ClockKind::suspending);
        log.push_back("suspending");
    });
    spawn([&]() -> Task<void> {
        co_await sleep(10s, ClockKind::continuous);
        log.push_back("continuous");
    });
    runtime.advance(1s);
    runtime.sleepMachine(20s);  // the continuous clock counts the sleep, the suspending one does not
    EXPECT_EQ(log, (std::vector<std::string>{"continuous"}));
    // The suspending sleep has used 1 s of its 10 s, because the 20 s of machine sleep did not
    // count. 8999 ms leaves it 1 ms short, and the last step wakes it. The continuous sleep was
    // already due at 1 + 20 = 21 s.
    runtime.advance(8999ms);
    EXPECT_EQ(log.size(), 1u);
    runtime.advance(1ms);
    EXPECT_EQ(log, (std::vector<std::string>{"continuous", "suspending"}));
}

TEST(TaskTeardown, EndsTasksThatWaitForever) {
    // A runtime going away with a task that never finishes must neither leak nor crash.
    auto inner = std::make_shared<int>(5);
    std::weak_ptr<int> watched = inner;
    {
        VirtualRuntime runtime;
        // Moving the pointer in makes the closure its only strong owner, so the weak pointer
        // expires exactly when the task's captures are destroyed.
        spawn([p = std::move(inner)]() -> Task<void> {
            co_await sleep(Duration::max());
            (void)*p;
        });
        runtime.runUntilIdle();
        EXPECT_FALSE(watched.expired());
    }
    EXPECT_TRUE(watched.expired()) << "the sleeping task's captures outlived its runtime";
}

}  // namespace

namespace {

TEST(TaskCancellation, ASleeperResumesOnALaterTurnNotInsideCancel) {
    VirtualRuntime runtime;
    std::vector<std::string> log;
    Task<void> t = spawn([&]() -> Task<void> {
        try {
            co_await sleep(10s);
        } catch (const CancellationError&) {
            log.push_back("woke");
        }
    });
    runtime.advance(1s);
    // Cancels from inside a job on the main queue. If cancel resumed the sleeper directly, "woke"
    // would be logged before "cancel returned".
    MainQueue::shared().post([&] {
        t.cancel();
        log.push_back("cancel returned");
    });
    runtime.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"cancel returned", "woke"}));
}

}  // namespace
