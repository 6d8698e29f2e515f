#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/async/ConcurrentExecutor.h"
#include "platform/async/RealRuntime.h"
#include "platform/async/Task.h"
#include "platform/async/VirtualRuntime.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Under the virtual runtime every job runs on the main thread, in order, with the executor current.
TEST(ConcurrentExecutor, VirtualRuntimeRunsJobsOnTheMainThreadInOrder) {
    VirtualRuntime runtime;
    ConcurrentExecutor pool(4);
    std::vector<int> order;
    bool allMain = true, allCurrent = true;
    for (int i = 0; i < 5; ++i)
        pool.post([&, i] {
            order.push_back(i);
            allMain = allMain && MainQueue::shared().isMainThread();
            allCurrent = allCurrent && pool.isCurrent();
        });
    EXPECT_TRUE(order.empty());
    runtime.runUntilIdle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(allMain);
    EXPECT_TRUE(allCurrent);

    // A task started on it hands its result back to the awaiting task's executor.
    bool resumedOnMainQueue = false;
    auto caller = spawn([&]() -> Task<int> {
        auto work = spawnOn(pool, [&]() -> Task<int> {
            EXPECT_TRUE(pool.isCurrent());
            co_return 42;
        });
        const int value = co_await work;
        resumedOnMainQueue = Executor::current() == &MainQueue::shared();
        co_return value;
    });
    runtime.runUntilIdle();
    ASSERT_TRUE(caller.isFinished());
    EXPECT_EQ(caller.result(), 42);
    EXPECT_TRUE(resumedOnMainQueue);
}

// Under the real runtime jobs run on worker threads, several at once, and results come back to
// the main thread.
TEST(ConcurrentExecutor, RealRuntimeRunsJobsSideBySideOffTheMainThread) {
    int argc = 1;
    char name[] = "concurrent_executor_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    RealRuntime runtime;
    ConcurrentExecutor pool(3);

    // Two jobs that each wait for the other: they finish only if they run at the same time.
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
    std::atomic<int> offMain{0};
    auto meet = [&] {
        if (!MainQueue::shared().isMainThread()) ++offMain;
        std::unique_lock lock(mutex);
        ++arrived;
        cv.notify_all();
        return cv.wait_for(lock, 3s, [&] { return arrived >= 2; });
    };
    bool met = false, resumedOnMain = false;
    spawn([&]() -> Task<void> {
        auto a = spawnOn(pool, [&]() -> Task<bool> { co_return meet(); });
        auto b = spawnOn(pool, [&]() -> Task<bool> { co_return meet(); });
        const bool first = co_await a;
        const bool second = co_await b;
        met = first && second;
        resumedOnMain = MainQueue::shared().isMainThread();
        QCoreApplication::quit();
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(met);
    EXPECT_EQ(offMain.load(), 2);
    EXPECT_TRUE(resumedOnMain);
}

}  // namespace
