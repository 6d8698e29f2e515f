/*
 * Sends work from the main queue to a SerialExecutor on virtual time and checks where it runs and
 * how its value or error gets back. The tests build the runtime before the executor. Spawned tasks
 * are only queued, so nothing happens until runUntilIdle or advance drives the runtime, and
 * results are read after that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/async/SerialExecutor.h"
#include "platform/async/VirtualRuntime.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

TEST(SerialExecutorVirtual, HoppingThereAndBackKeepsFifoOrder) {
    VirtualRuntime runtime;
    SerialExecutor actor("test.actor");
    std::vector<std::string> log;
    for (int i = 0; i < 3; ++i) {
        spawn([&, i]() -> Task<void> {
            auto job = actor.perform([&, i] {
                EXPECT_TRUE(actor.isCurrent());
                log.push_back("job" + std::to_string(i));
                return i * 10;
            });
            int v = co_await job;
            EXPECT_EQ(Executor::current(), &MainQueue::shared());
            log.push_back("back" + std::to_string(v));
        });
    }
    // Each task posts its job and suspends, so the three jobs log before the first resumption
    // does. Job 2 returns 2 * 10 and its task logs back20.
    runtime.runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"job0", "job1", "job2", "back0", "back10", "back20"}));
}

TEST(SerialExecutorVirtual, ExceptionsComeBackToTheCaller) {
    VirtualRuntime runtime;
    SerialExecutor actor("test.actor");
    std::string got;
    spawn([&]() -> Task<void> {
        try {
            co_await actor.perform([]() -> int { throw Error("bad read"); });
        } catch (const Error& e) {
            got = e.description();
        }
    });
    runtime.runUntilIdle();
    EXPECT_EQ(got, "bad read");
}

TEST(SerialExecutorVirtual, TasksSpawnedOnTheExecutorRunThere) {
    VirtualRuntime runtime;
    SerialExecutor actor("test.actor");
    bool onActor = false;
    Task<int> t = spawnOn(actor, [&]() -> Task<int> {
        onActor = actor.isCurrent();
        co_await sleep(1s);
        // Checked again after the sleep, so the task must also resume on the actor.
        onActor = onActor && actor.isCurrent();
        co_return 3;
    });
    runtime.advance(1s);
    EXPECT_TRUE(onActor);
    EXPECT_EQ(t.result(), 3);
}

}  // namespace
