/*
 * Blocks threads in waitOnThisThread under a virtual clock and checks that time moves only when
 * the main thread advances it. Jobs run on a dedicated real thread, while timers and results go
 * through the main queue. The main thread calls runUntilIdle or advance, which let those jobs make
 * progress before returning, and then compares logged times. State written from both threads is
 * held behind a mutex or in an atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/SerialExecutor.h"
#include "platform/async/ThreadWait.h"
#include "platform/async/VirtualRuntime.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

double nowSeconds() { return toSeconds(ContinuousClock::now().sinceOrigin); }

// A log written from the main thread and the dedicated thread alike.
struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(std::string s) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(s));
    }
    // Returns a copy made under the lock, so the caller can compare it while the other thread goes
    // on adding lines.
    std::vector<std::string> get() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// Labels an event with the milliseconds since origin. Adding 0.5 before the cast rounds instead of
// truncating, so 0.5 s gives timer@500 even if the subtraction comes out slightly low.
std::string at(const std::string& what, double origin) {
    return what + "@" + std::to_string(static_cast<int>((nowSeconds() - origin) * 1000 + 0.5));
}

TEST(ThreadWait, OnlyTheWaitingThreadsTimePassesAndMainTimersFireOnTime) {
    VirtualRuntime runtime;
    SerialExecutor thread("test.dedicated", TaskPriority::userInitiated, SerialThread::dedicated);
    const double origin = nowSeconds();
    Log log;
    thread.post([&] {
        EXPECT_FALSE(MainQueue::shared().isMainThread());
        log.add(at("start", origin));
        waitOnThisThread(seconds(2));
        log.add(at("end", origin));
        // Posted from the dedicated thread after its wait, so the line is added by the main
        // thread, still at 2000 ms.
        MainQueue::shared().post([&] { log.add(at("result", origin)); });
    });
    MainQueue::shared().postAfter(seconds(0.5), [&] { log.add(at("timer", origin)); });

    runtime.runUntilIdle();  // the job starts and blocks; time stands still
    EXPECT_EQ(nowSeconds(), origin);
    EXPECT_EQ(runtime.offMainWaiters(), 1u);
    // Passes the timer at 0.5 s but not the end of the wait at 2 s, so the blocked job must not
    // hold up the main queue.
    runtime.advance(1.0);
    EXPECT_EQ(log.get(), (std::vector<std::string>{"start@0", "timer@500"}));
    runtime.advance(1.0);
    EXPECT_EQ(log.get(), (std::vector<std::string>{"start@0", "timer@500", "end@2000", "result@2000"}));
    EXPECT_EQ(runtime.offMainWaiters(), 0u);
}

TEST(ThreadWait, JobsWaitingInTurnRunBackToBack) {
    VirtualRuntime runtime;
    SerialExecutor thread("test.dedicated", TaskPriority::medium, SerialThread::dedicated);
    const double origin = nowSeconds();
    Log onThread, onMain;
    for (int i = 0; i < 2; ++i) {
        spawn([&, i]() -> Task<void> {
            auto job = thread.perform([&, i] {
                onThread.add(at("start" + std::to_string(i), origin));
                waitOnThisThread(seconds(1.5));
                return i;
            });
            int v = co_await job;
            onMain.add(at("back" + std::to_string(v), origin));
        });
    }
    // The thread runs one job at a time: the first waits from 0 to 1.5 s, the second from 1.5 to 3
    // s. One advance of 10 s must stop at both points for the logged times to be right.
    runtime.advance(10.0);
    EXPECT_EQ(onThread.get(), (std::vector<std::string>{"start0@0", "start1@1500"}));
    EXPECT_EQ(onMain.get(), (std::vector<std::string>{"back0@1500", "back1@3000"}));
}

TEST(ThreadWait, RunUntilIdleWaitsForWorkThatIsRunning) {
    VirtualRuntime runtime;
    SerialExecutor thread("test.dedicated", TaskPriority::medium, SerialThread::dedicated);
    std::atomic<bool> delivered{false};
    thread.post([&] {
        // Real work on a real thread, still running when the main thread asks for idle.
        volatile std::uint64_t sum = 0;
        // The volatile sum keeps the compiler from dropping the loop, so the thread is really
        // busy. It is not in a virtual wait, so runUntilIdle has to wait for it and then run the
        // job it posts.
        for (std::uint64_t i = 0; i < 20'000'000; ++i) sum = sum + i;
        MainQueue::shared().post([&] { delivered = true; });
    });
    runtime.runUntilIdle();
    EXPECT_TRUE(delivered);
}

TEST(ThreadWait, OnTheMainThreadItChargesTheTime) {
    VirtualRuntime runtime;
    const double origin = nowSeconds();
    // No other thread could advance the clock here, so the call moves virtual time itself and
    // returns.
    waitOnThisThread(seconds(0.25));
    EXPECT_DOUBLE_EQ(nowSeconds() - origin, 0.25);
}

TEST(ThreadWait, TeardownReleasesAWaitingThread) {
    SerialExecutor* thread = nullptr;
    std::atomic<bool> returned{false};
    {
        VirtualRuntime runtime;
        // Allocated on the heap so that the executor outlives the runtime, whose destructor is
        // what the test is about.
        thread = new SerialExecutor("test.dedicated", TaskPriority::medium, SerialThread::dedicated);
        thread->post([&] {
            waitOnThisThread(seconds(3600));
            returned = true;
        });
        runtime.runUntilIdle();
        EXPECT_FALSE(returned);
    }
    // Read straight after the runtime's destructor, which therefore has to end the one-hour wait
    // and let the job reach its last line.
    EXPECT_TRUE(returned);
    delete thread;
}

}  // namespace
