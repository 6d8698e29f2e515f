#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "Vantelle/dock/WindowCaptureContentSource.h"
#include "platform/async/Patterns.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/sim/SimulatedMac.h"
#include "tests/support/SimTest.h"

using namespace vantelle;
using platform::SCWindow;
using platform::Task;

namespace {

struct LoadFailure : platform::Error {
    LoadFailure() : Error("no content") {}
};

// Loads that take a set time on the virtual clock and, like the real one, ignore cancellation.
// Load n answers one window with id n (or fails when asked to).
struct ScriptedLoads {
    struct Plan {
        double latency = 0.2;
        bool fails = false;
        bool empty = false;
    };
    std::vector<Plan> plans;
    int started = 0;
    std::vector<bool> cancelledAtEnd;

    WindowCaptureContentSource::Load load() {
        return [this]() -> Task<std::vector<SCWindow>> {
            const int n = ++started;
            const Plan plan = n <= int(plans.size()) ? plans[n - 1] : Plan{};
            auto waiting = platform::withContinuation<bool>([plan](platform::Continuation<bool> c) {
                platform::MainQueue::shared().postAfter(platform::seconds(plan.latency), [c] { c.resume(true); },
                                                        platform::ClockKind::continuous);
            });
            co_await waiting;
            cancelledAtEnd.push_back(platform::isCancelled());
            if (plan.fails) throw LoadFailure();
            if (plan.empty) co_return std::vector<SCWindow>{};
            SCWindow w;
            w.windowID = std::uint32_t(n);
            co_return std::vector<SCWindow>{w};
        };
    }
};

std::vector<std::uint32_t> ids(const WindowCaptureContentSource::Snapshot& s) {
    std::vector<std::uint32_t> out;
    for (auto& w : s.windows) out.push_back(w.windowID);
    return out;
}

class ContentSourceTest : public ::testing::Test {
protected:
    platform::VirtualRuntime runtime;
    ScriptedLoads loads;
    std::unique_ptr<WindowCaptureContentSource> source;

    void SetUp() override {
        source = std::make_unique<WindowCaptureContentSource>(WindowCaptureContentSource::defaultLifetime,
                                                              WindowCaptureContentSource::Now{}, loads.load());
    }
    // Starts a call now and lets the turn run.
    Task<WindowCaptureContentSource::Snapshot> call(bool force = false) {
        auto t = source->snapshot(force);
        runtime.runUntilIdle();
        return t;
    }
    WindowCaptureContentSource::Snapshot finished(const Task<WindowCaptureContentSource::Snapshot>& t) {
        EXPECT_TRUE(t.isFinished());
        return t.result();
    }
};

TEST_F(ContentSourceTest, StoredListIsServedWithinItsLifetimeCountedFromTheLoadsEnd) {
    auto first = call();
    runtime.advance(0.2);
    auto s1 = finished(first);
    EXPECT_FALSE(s1.wasCached);
    EXPECT_EQ(ids(s1), std::vector<std::uint32_t>{1});
    EXPECT_EQ(loads.started, 1);

    runtime.advance(0.5);
    auto s2 = finished(call());
    EXPECT_TRUE(s2.wasCached);
    EXPECT_EQ(ids(s2), std::vector<std::uint32_t>{1});
    EXPECT_EQ(loads.started, 1);

    runtime.advance(0.25);  // 0.75 s after the load finished: stale
    auto third = call();
    EXPECT_EQ(loads.started, 2);
    runtime.advance(0.2);
    auto s3 = finished(third);
    EXPECT_FALSE(s3.wasCached);
    EXPECT_EQ(ids(s3), std::vector<std::uint32_t>{2});
}

TEST_F(ContentSourceTest, CallersShareAYoungLoadEvenWhenForcing) {
    loads.plans = {{0.9}};
    auto a = call();
    runtime.advance(0.3);
    auto b = call();
    runtime.advance(0.1);
    auto forced = call(true);  // the load started 0.4 s ago
    runtime.advance(0.5);
    EXPECT_EQ(loads.started, 1);
    for (auto* t : {&a, &b, &forced}) {
        auto s = finished(*t);
        EXPECT_FALSE(s.wasCached);
        EXPECT_EQ(ids(s), std::vector<std::uint32_t>{1});
    }
}

// A load older than 1 s is given up: its caller still gets its own answer, which is never stored,
// and the overtaken load does not clear the newer one it was replaced by.
TEST_F(ContentSourceTest, OvertakenLoadAnswersItsCallerButNeverWins) {
    loads.plans = {{2.0}, {2.0}};
    auto old = call();
    runtime.advance(1.2);
    auto fresh = call();
    EXPECT_EQ(loads.started, 2);

    runtime.advance(0.8);  // t = 2.0: the first load ends
    auto s1 = finished(old);
    EXPECT_EQ(ids(s1), std::vector<std::uint32_t>{1});
    ASSERT_EQ(loads.cancelledAtEnd.size(), 1u);
    EXPECT_TRUE(loads.cancelledAtEnd[0]);

    runtime.advance(0.1);  // the second load (0.9 s old) is still pending and is joined
    auto joined = call();
    EXPECT_EQ(loads.started, 2);
    runtime.advance(1.1);
    EXPECT_EQ(ids(finished(fresh)), std::vector<std::uint32_t>{2});
    EXPECT_EQ(ids(finished(joined)), std::vector<std::uint32_t>{2});

    auto cached = finished(call());
    EXPECT_TRUE(cached.wasCached);
    EXPECT_EQ(ids(cached), std::vector<std::uint32_t>{2});
}

TEST_F(ContentSourceTest, FailedLoadReachesEveryJoinedCallerAndKeepsTheEarlierList) {
    loads.plans = {{0.1}, {0.2, true}, {0.1}};
    auto first = call();
    runtime.advance(0.1);
    finished(first);

    auto forced = call(true);
    auto joined = call(true);
    runtime.advance(0.2);
    ASSERT_TRUE(forced.isFinished());
    EXPECT_THROW(forced.result(), LoadFailure);
    EXPECT_THROW(joined.result(), LoadFailure);
    EXPECT_EQ(loads.started, 2);

    // 0.2 s after the first list was stored it is still served.
    auto s = finished(call());
    EXPECT_TRUE(s.wasCached);
    EXPECT_EQ(ids(s), std::vector<std::uint32_t>{1});

    // The failed load left nothing pending: a forced call loads again at once.
    auto again = call(true);
    EXPECT_EQ(loads.started, 3);
    runtime.advance(0.1);
    EXPECT_EQ(ids(finished(again)), std::vector<std::uint32_t>{3});
}

TEST_F(ContentSourceTest, EmptyListIsStoredLikeAnyOther) {
    loads.plans = {{0.1, false, true}};
    auto first = call();
    runtime.advance(0.1);
    EXPECT_TRUE(finished(first).windows.empty());
    auto s = finished(call());
    EXPECT_TRUE(s.wasCached);
    EXPECT_TRUE(s.windows.empty());
    EXPECT_EQ(loads.started, 1);
}

// The default load asks for every shareable window, off-screen ones included, and fails with
// screen capture's error without the permission.
using ContentSourceDefaultLoad = vantelletest::SimTest;

TEST_F(ContentSourceDefaultLoad, ReadsTheShareableContentOfTheMachine) {
    using namespace platform::sim;
    World world;
    SimScreen screen;
    screen.frame = {0, 0, 1440, 900};
    world.screens = {screen};
    SimApp app;
    app.pid = 601;
    app.bundleIdentifier = "com.example.Editor";
    app.name = "Editor";
    world.apps = {app};
    SimWindow shown;
    shown.ownerPID = 601;
    shown.title = "Shown";
    shown.frame = {100, 100, 400, 300};
    SimWindow minimized = shown;
    minimized.title = "Minimized";
    minimized.minimized = true;
    world.windows = {shown, minimized};
    world.timing.shareableContentLatency = 0.3;
    useWorld(world);

    WindowCaptureContentSource source;
    auto t = source.snapshot(false);
    runtime.advance(0.3);
    ASSERT_TRUE(t.isFinished());
    std::vector<std::string> titles;
    for (auto& w : t.result().windows)
        if (w.owningApplication && w.owningApplication->processID == 601) titles.push_back(w.title.value_or(""));
    EXPECT_EQ(titles, (std::vector<std::string>{"Shown", "Minimized"}));
    EXPECT_EQ(mac->recorder().shareableContentLoads, 1);

    mac->setScreenRecordingGranted(false);
    auto denied = source.snapshot(true);
    runtime.advance(0.3);
    ASSERT_TRUE(denied.isFinished());
    EXPECT_THROW(denied.result(), platform::Error);
}

}  // namespace
