#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "platform/async/SerialExecutor.h"
#include "platform/async/RealRuntime.h"
#include "platform/async/VirtualRuntime.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// The one place where a test takes real time: the Qt driver must fire real timers.
TEST(RealRuntime, FiresATenMillisecondTimerInsideAQtEventLoop) {
    int argc = 1;
    char name[] = "async_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    RealRuntime runtime;
    SerialExecutor worker("test.worker");
    auto start = SuspendingClock::now();
    Duration elapsed{};
    bool hopped = false;
    MainQueue::shared().scheduledTimer(10ms, {}, false, [&](Timer&) {
        elapsed = SuspendingClock::now() - start;
        spawn([&]() -> Task<void> {
            auto hop = worker.perform([&] { return !MainQueue::shared().isMainThread(); });
            hopped = co_await hop;
            // A sleep on the worker's thread, whose timer fires on the main thread.
            Task<void> nap = spawnOn(worker, []() -> Task<void> { co_await sleep(1ms); });
            co_await nap;
            QCoreApplication::quit();
        });
    });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_GE(elapsed, 10ms);
    EXPECT_LT(elapsed, 2000ms);
    EXPECT_TRUE(hopped);
}

}  // namespace
