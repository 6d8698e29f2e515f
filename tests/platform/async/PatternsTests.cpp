/*
 * Checks the coroutine helpers for polling, groups, time-outs, continuations and cancellation on a
 * virtual runtime. A test starts its tasks, moves virtual time to a chosen point, and then reads
 * results or the cancelled state. Reading the result of a cancelled task throws, which is how
 * several tests see that cancellation arrived. Handles to inner tasks are kept in the test so that
 * they can be inspected after the helper has ended.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/async/Patterns.h"
#include "platform/async/VirtualRuntime.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

class PatternsTest : public ::testing::Test {
protected:
    VirtualRuntime runtime;
    // Both arguments are taken by value and so live in the coroutine's frame across the sleep.
    static Task<int> after(Duration d, int v) {
        co_await sleep(d);
        co_return v;
    }
};

TEST_F(PatternsTest, WaitUntilPollsAndStopsAtTheDeadline) {
    int polls = 0;
    bool ready = false;
    Task<bool> t = waitUntil([&] { ++polls; return ready; }, 4ms, ContinuousClock::now() + 150ms);
    runtime.advance(9ms);
    // Set at 9 ms, after the polls at 0, 4 and 8; it is noticed at the next poll, at 12 ms.
    ready = true;
    runtime.advance(3ms);
    ASSERT_TRUE(t.isFinished());
    EXPECT_TRUE(t.result());
    EXPECT_EQ(polls, 4);  // at 0, 4, 8 and 12 ms

    Task<bool> never = waitUntil([] { return false; }, 4ms, ContinuousClock::now() + 150ms);
    // The last poll in this stretch is at 148 ms and the next would be at 152. Ending at 150 shows
    // that the wait stops at its deadline and not at the following poll.
    runtime.advance(149ms);
    EXPECT_FALSE(never.isFinished());
    runtime.advance(1ms);
    EXPECT_FALSE(never.result());
}

TEST_F(PatternsTest, WaitUntilEndsWithCancellationError) {
    Task<bool> t = waitUntil([] { return false; }, 4ms, ContinuousClock::now() + 1s);
    runtime.advance(5ms);
    // Falls between the polls at 4 and 8 ms; draining without a further advance must be enough to
    // end the wait.
    t.cancel();
    runtime.runUntilIdle();
    ASSERT_TRUE(t.isFinished());
    EXPECT_THROW(t.result(), CancellationError);
}

TEST_F(PatternsTest, GroupHandsOutChildrenInCompletionOrder) {
    std::vector<int> order;
    spawn([&]() -> Task<void> {
        // `next` gives an empty value once no child is left, which ends the loop below.
        TaskGroup<int> group;
        group.add(after(30ms, 3));
        group.add(after(10ms, 1));
        group.add(after(20ms, 2));
        while (auto t = co_await group.next()) order.push_back(t->result());
    });
    runtime.advance(1s);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(PatternsTest, WhenAllKeepsInputOrderAndFirstOfCancelsTheRest) {
    // The second task finishes 20 ms before the first, yet the results keep the order of the
    // input.
    Task<std::vector<int>> all = whenAll<int>({after(30ms, 3), after(10ms, 1)});
    Task<int> slow = after(1s, 9);
    // `slow` is a shared handle, so its cancellation can be checked once the 5 ms task has won.
    Task<int> first = firstOf<int>({slow, after(5ms, 5)});
    runtime.advance(100ms);
    EXPECT_EQ(all.result(), (std::vector<int>{3, 1}));
    EXPECT_EQ(first.result(), 5);
    runtime.runUntilIdle();
    EXPECT_TRUE(slow.isCancelled());
    EXPECT_THROW(slow.result(), CancellationError);
}

TEST_F(PatternsTest, WithTimeoutGivesTheValueOrTimesOut) {
    Task<int> fast = withTimeout(100ms, after(50ms, 1));
    Task<int> stuck = after(10s, 2);
    Task<int> late = withTimeout(100ms, stuck);
    // Stops exactly at the limit: the 50 ms task is done, and the 10 s one has just timed out and
    // been cancelled.
    runtime.advance(100ms);
    EXPECT_EQ(fast.result(), 1);
    EXPECT_THROW(late.result(), TimeoutError);
    EXPECT_TRUE(stuck.isCancelled());
}

TEST_F(PatternsTest, ContinuationResumedFromAnotherThreadResumesOnMain) {
    bool onMain = false;
    int got = 0;
    // Declared outside the coroutine so that the test can join it; destroying a thread that is
    // still joinable ends the program.
    std::thread worker;
    Task<void> t = spawn([&]() -> Task<void> {
        auto handedOver = withContinuation<int>([&](Continuation<int> c) {
            worker = std::thread([c] {
                c.resume(11);
                c.resume(12);  // ignored: a continuation resumes once
            });
        });
        got = co_await handedOver;
        onMain = MainQueue::shared().isMainThread();
    });
    // The worker is a real thread that virtual time does not drive, so this waits for it in
    // earnest.
    EXPECT_TRUE(runtime.waitFor([&] { return t.isFinished(); }, 5000ms));
    worker.join();
    EXPECT_EQ(got, 11);
    EXPECT_TRUE(onMain);
}

TEST_F(PatternsTest, AResultHandlerGivesTheValueTheErrorOrTheMissingText) {
    using Handler = std::function<void(std::optional<int>, std::exception_ptr)>;
    struct Case {
        const char* name;
        std::function<void(Handler)> answer;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"value", [](Handler h) { h(7, nullptr); }, "7"},
        {"error", [](Handler h) { h(std::nullopt, std::make_exception_ptr(Error("refused"))); }, "refused"},
        {"neither", [](Handler h) { h(std::nullopt, nullptr); }, "nothing came"},
        {"value and a second call", [](Handler h) { h(1, nullptr); h(2, nullptr); }, "1"},
    };
    for (const Case& c : cases) {
        std::string outcome;
        spawn([&]() -> Task<void> {
            auto waiting = withResultHandler<int>([&](Handler h) { c.answer(h); }, "nothing came");
            try {
                outcome = std::to_string(co_await waiting);
            } catch (const Error& e) {
                // The missing text arrives as an error too, so "neither" ends here just as "error"
                // does.
                outcome = e.description();
            }
        });
        runtime.runUntilIdle();
        EXPECT_EQ(outcome, c.expected) << c.name;
    }
}

TEST_F(PatternsTest, ATaskCancelledWithItsCallerEndsWhenTheCallerIsCancelled) {
    Task<void> inner;
    Task<void> outer = spawn([&]() -> Task<void> {
        inner = cancelledWithCaller(spawn([]() -> Task<void> { co_await sleep(10s); }));
        co_await inner.value();
    });
    // Lets the outer task reach its wait, with 9 s of the inner sleep still to go.
    runtime.advance(1s);
    outer.cancel();
    runtime.runUntilIdle();
    EXPECT_TRUE(inner.isCancelled());
    EXPECT_TRUE(inner.isFinished());
}

}  // namespace

namespace {

// A group whose child never finishes when the runtime goes away must not keep the child alive.
TEST(PatternsTeardown, AGroupWithAWaitingChildLeaksNothing) {
    // Stands for whatever the child's frame owns; the weak pointer tells when it is released.
    auto sentinel = std::make_shared<int>(1);
    std::weak_ptr<int> watched = sentinel;
    {
        VirtualRuntime runtime;
        // Declared after the runtime, so this handle to the group is released before the runtime
        // is destroyed.
        auto group = std::make_shared<TaskGroup<int>>();
        // The sentinel is moved in, leaving the test no owning pointer that could hide a leak.
        group->add(spawn([held = std::move(sentinel)]() -> Task<int> {
            // Waits for a completion that never comes, so teardown has to destroy the frame.
            auto never = withContinuation<int>([](Continuation<int>) {});
            co_return co_await never + *held;
        }));
        // Runs the child up to its wait; the check that follows proves it is still holding the
        // sentinel there.
        runtime.runUntilIdle();
        EXPECT_FALSE(watched.expired());
    }
    EXPECT_TRUE(watched.expired()) << "the child's frame outlived its runtime";
}

}  // namespace
