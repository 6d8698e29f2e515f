/*
 * Feeds synthetic mouse and scroll events to a gesture monitor and checks which callback each one
 * reaches. An event arrives through the global or the local path, the monitor asks its provider
 * for the target under the pointer, and only with a target does it report a primary click, a
 * secondary click or a scroll step. Scroll steps also have to pass a threshold and a minimum
 * spacing on the simulated clock. The fixture starts its monitor in SetUp and stops it in
 * TearDown; the last test replaces the fixed provider with a running Dock observer.
 */
#include <gtest/gtest.h>

#include "Vantelle/dock/DockGestureMonitor.h"
#include "Vantelle/dock/DockObserver.h"
#include "tests/Vantelle/dock/DockWorld.h"
#include "tests/support/SimTest.h"

using namespace vantelle;
using namespace docktest;
using namespace std::chrono_literals;
using Gesture = DockGestureMonitor::PointerGesture;

namespace {

// Fields left out keep the defaults of Event, so a test names just what matters to the rule it
// checks.
Event mouse(EventType type, std::uint64_t modifiers = 0, std::int64_t button = 0) {
    Event e;
    e.type = type;
    e.modifierFlags = modifiers;
    e.buttonNumber = button;
    return e;
}

// The vertical delta comes first, as most tests scroll along that axis alone.
Event scroll(double dy, double dx = 0) {
    Event e;
    e.type = EventType::scrollWheel;
    e.scrollingDeltaY = dy;
    e.scrollingDeltaX = dx;
    e.hasPreciseScrollingDeltas = true;
    return e;
}

TEST(DockGestureMonitorRulesTest, PointerGestureOfEachEvent) {
    struct Case {
        EventType type;
        std::uint64_t modifiers;
        std::int64_t button;
        Gesture expected;
    };
    // The event type decides, and the button number is ignored: a left press reported with button
    // 1 is still primary. Control turns a left press into a secondary click, also together with
    // Shift, while Command and Option do not. Releases, other buttons and keys give nothing.
    const std::vector<Case> cases = {
        {EventType::scrollWheel, 0, 0, Gesture::scroll},
        {EventType::scrollWheel, ModifierFlag::control, 0, Gesture::scroll},
        {EventType::rightMouseDown, 0, 1, Gesture::secondary},
        {EventType::rightMouseDown, 0, 0, Gesture::secondary},
        {EventType::leftMouseDown, 0, 0, Gesture::primary},
        {EventType::leftMouseDown, 0, 1, Gesture::primary},
        {EventType::leftMouseDown, ModifierFlag::control, 0, Gesture::secondary},
        {EventType::leftMouseDown, ModifierFlag::control | ModifierFlag::shift, 0, Gesture::secondary},
        {EventType::leftMouseDown, ModifierFlag::command | ModifierFlag::option, 0, Gesture::primary},
        {EventType::leftMouseUp, 0, 0, Gesture::none},
        {EventType::otherMouseDown, 0, 2, Gesture::none},
        {EventType::keyDown, ModifierFlag::control, 0, Gesture::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockGestureMonitor::pointerGesture(c.type, c.button, c.modifiers), c.expected)
            << int(c.type) << " modifiers " << c.modifiers;
    // Bits 1, 3 and 22, which in AppKit's numbering are left mouse down, right mouse down and
    // scroll wheel: the same three types that yield gestures in the table above.
    EXPECT_EQ(DockGestureMonitor::eventMask, 0x40000Au);
}

// The callbacks write into the fixture's own counters and lists, so a test reads the outcome
// there. They capture the fixture, not copies, and the provider returns whatever the target holds
// at the time of the event.
class DockGestureMonitorTest : public vantelletest::SimTest {
protected:
    std::optional<DockTarget> target = DockTarget{"com.apple.Music", "Music", "com.apple.Music", 600, {600, 848, 48, 48},
                                                  DockTarget::Kind::application};
    int primary = 0;
    int secondary = 0;
    // Filled together with stepTimes, one entry each per step. Clearing one of them leaves the
    // other as it was, so indexes match only until then.
    std::vector<std::pair<std::string, double>> steps;
    std::vector<double> stepTimes;
    std::unique_ptr<DockGestureMonitor> monitor;

    void SetUp() override {
        useWorld(dockWorld());
        monitor = std::make_unique<DockGestureMonitor>([this] { return target; }, [this] { ++primary; },
                                                       [this] { ++secondary; },
                                                       [this](const DockTarget& t, double step) {
                                                           steps.emplace_back(t.identity, step);
                                                           stepTimes.push_back(platform::systemUptime());
                                                       });
        monitor->start();
    }
    void TearDown() override {
        // Needs a monitor to exist, so a test that destroys it has to put another in its place.
        monitor->stop();
        SimTest::TearDown();
    }
};

TEST_F(DockGestureMonitorTest, ClicksOverADockItem) {
    mac->dispatchGlobalEvent(mouse(EventType::leftMouseDown));
    EXPECT_EQ(primary, 1);
    EXPECT_EQ(secondary, 0);
    mac->dispatchGlobalEvent(mouse(EventType::leftMouseDown, ModifierFlag::control));
    EXPECT_EQ(primary, 1) << "Control-click is not a primary click";
    EXPECT_EQ(secondary, 1);
    mac->dispatchGlobalEvent(mouse(EventType::rightMouseDown, 0, 1));
    EXPECT_EQ(secondary, 2);

    // The own application's events count too, and pass on unchanged.
    Event local = mouse(EventType::rightMouseDown, 0, 1);
    // A marker value: finding it again in the returned event shows that the event was passed on
    // with its contents intact.
    local.windowNumber = 7;
    auto passed = mac->dispatchLocalEvent(local);
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->type, EventType::rightMouseDown);
    EXPECT_EQ(passed->windowNumber, 7u);
    EXPECT_EQ(secondary, 3);
    EXPECT_TRUE(mac->dispatchLocalEvent(scroll(1.0)));
}

TEST_F(DockGestureMonitorTest, NothingWithoutADockItemUnderThePointer) {
    target.reset();
    mac->dispatchGlobalEvent(mouse(EventType::leftMouseDown));
    mac->dispatchGlobalEvent(mouse(EventType::rightMouseDown));
    mac->dispatchGlobalEvent(scroll(2.0));
    // Without a target the click is not reported, but the application must still receive its own
    // event.
    EXPECT_TRUE(mac->dispatchLocalEvent(mouse(EventType::leftMouseDown, ModifierFlag::control)));
    EXPECT_EQ(primary + secondary, 0);
    EXPECT_TRUE(steps.empty());
}

TEST_F(DockGestureMonitorTest, ScrollStepsFollowTheDominantAxis) {
    struct Case {
        const char* label;
        double dy, dx;
        std::optional<double> step;
    };
    // The axis with the larger magnitude supplies the sign, and vertical wins a tie. The step is
    // 0.05 either way, so a delta of −40 moves no further than one of −0.3. The threshold of 0.1
    // is inclusive and applies to the dominant axis: with −0.09 and 0.05 neither the larger delta
    // nor the smaller one reaches it.
    const std::vector<Case> cases = {
        {"up", 0.5, 0, 0.05},
        {"down, fast", -40, 0, -0.05},
        {"at the threshold", 0.1, 0, 0.05},
        {"below the threshold", 0.09, 0, std::nullopt},
        {"below the threshold, negative", -0.09, 0.05, std::nullopt},
        {"diagonal tie: vertical wins", -0.3, 0.3, -0.05},
        {"horizontal dominates", 0.2, 0.5, 0.05},
        {"horizontal dominates, negative", 0.3, -0.5, -0.05},
        {"no movement", 0, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        steps.clear();
        // Moves past the minimum spacing of 80 ms, so that a step in the previous row cannot
        // suppress the one expected here.
        runtime.advance(1.0);
        mac->dispatchGlobalEvent(scroll(c.dy, c.dx));
        if (c.step) {
            ASSERT_EQ(steps.size(), 1u);
            EXPECT_EQ(steps[0].first, "com.apple.Music");
            EXPECT_DOUBLE_EQ(steps[0].second, *c.step);
        } else {
            EXPECT_TRUE(steps.empty());
        }
    }
}

// A trackpad burst: an event every 10 ms for a second gives a step every 80 ms at most.
TEST_F(DockGestureMonitorTest, ABurstGivesAtMostOneStepPerEightyMilliseconds) {
    for (int i = 0; i < 100; ++i) {
        mac->dispatchGlobalEvent(scroll(0.5));
        runtime.advance(10ms);
    }
    // Events fall at 0, 10 … 990 ms and steps at multiples of 80 ms. The last of these is 12 × 80
    // = 960, which makes 13 with the one at zero.
    ASSERT_EQ(steps.size(), 13u) << "at 0, 80, 160 … 960 ms";
    // The small tolerance absorbs rounding in the differences between floating-point times.
    for (std::size_t i = 1; i < stepTimes.size(); ++i) EXPECT_GE(stepTimes[i] - stepTimes[i - 1], 0.08 - 1e-9);
    for (auto& s : steps) EXPECT_DOUBLE_EQ(s.second, 0.05);

    steps.clear();
    // Spaced 100 ms apart, so the 80 ms rule cannot be what holds the steps back. Small deltas are
    // not added up either: twenty of them come to 1.8, far above the threshold.
    for (int i = 0; i < 20; ++i) {
        mac->dispatchGlobalEvent(scroll(0.09));
        runtime.advance(100ms);
    }
    EXPECT_TRUE(steps.empty()) << "a delta of 0.09 never steps";
}

TEST_F(DockGestureMonitorTest, SpacingIsMeasuredOnTheMonotonicClock) {
    mac->dispatchGlobalEvent(scroll(1.0));
    ASSERT_EQ(steps.size(), 1u);
    runtime.jumpWall(-3600);  // the wall clock steps back an hour
    // Exactly 80 ms is enough. Measured by the wall clock the last step would now lie almost an
    // hour in the future, and scrolling would stay blocked until then.
    runtime.advance(80ms);
    mac->dispatchGlobalEvent(scroll(1.0));
    EXPECT_EQ(steps.size(), 2u);
    runtime.jumpWall(7200);  // and forward two
    runtime.advance(40ms);
    mac->dispatchGlobalEvent(scroll(1.0));
    EXPECT_EQ(steps.size(), 2u) << "40 ms after the last step, whatever the wall clock says";
}

TEST_F(DockGestureMonitorTest, StartTwiceInstallsOnePairAndStopRemovesIt) {
    // SetUp has already started the monitor. A second pair of handlers would make the two events
    // below count four times instead of twice.
    monitor->start();
    mac->dispatchGlobalEvent(mouse(EventType::leftMouseDown));
    mac->dispatchLocalEvent(mouse(EventType::leftMouseDown));
    EXPECT_EQ(primary, 2) << "one global and one local monitor";

    monitor->stop();
    EXPECT_FALSE(monitor->isRunning());
    mac->dispatchGlobalEvent(mouse(EventType::leftMouseDown));
    mac->dispatchLocalEvent(mouse(EventType::rightMouseDown));
    EXPECT_EQ(primary, 2);
    EXPECT_EQ(secondary, 0);
    monitor->stop();  // stopped: nothing

    // Null callbacks are fine here, because a monitor that is never started has no event to
    // deliver.
    DockGestureMonitor idle([] { return std::nullopt; }, nullptr, nullptr, nullptr);
    idle.stop();  // never started: nothing
    EXPECT_FALSE(idle.isRunning());
}

TEST_F(DockGestureMonitorTest, TheLastStepTimeSurvivesStopAndStart) {
    mac->dispatchGlobalEvent(scroll(1.0));
    monitor->stop();
    monitor->start();
    // 40 ms is too soon and 80 ms is enough, both counted from the step before the restart. If
    // stop() cleared the time, quick restarts would get round the spacing.
    runtime.advance(40ms);
    mac->dispatchGlobalEvent(scroll(1.0));
    EXPECT_EQ(steps.size(), 1u);
    runtime.advance(40ms);
    mac->dispatchGlobalEvent(scroll(1.0));
    EXPECT_EQ(steps.size(), 2u);
}

TEST_F(DockGestureMonitorTest, HandlersOfADestroyedMonitorDoNothing) {
    monitor.reset();  // without stop(): the monitors stay installed
    mac->dispatchGlobalEvent(mouse(EventType::leftMouseDown));
    auto passed = mac->dispatchLocalEvent(scroll(1.0));
    EXPECT_TRUE(passed) << "the local handler still passes events on";
    EXPECT_EQ(primary, 0);
    EXPECT_TRUE(steps.empty());
    // TearDown calls stop() on the monitor, so an idle one takes the place of the destroyed one.
    monitor = std::make_unique<DockGestureMonitor>([] { return std::nullopt; }, nullptr, nullptr, nullptr);
}

// With the Dock observer as the target provider: a click counts for the item the observer last
// published, and the pointer leaving the Dock ends both the target and the gestures. A secondary
// click followed by the nil of leaving is what suppresses previews and lifts the suppression.
TEST_F(DockGestureMonitorTest, WithTheDockObserverAsProvider) {
    std::vector<std::optional<DockTarget>> published;
    DockObserver observer([&](const std::optional<DockTarget>& t) { published.push_back(t); });
    // Silences the fixture's monitor, so that the one below is the only one that answers the
    // events.
    monitor->stop();
    std::vector<std::string> log;
    // The callbacks dereference the current target without a check. That holds because they run
    // only after the provider has returned a target for the same event.
    DockGestureMonitor gestures([&] { return observer.currentTarget(); },
                                [&] { log.push_back("primary " + observer.currentTarget()->identity); },
                                [&] { log.push_back("secondary " + observer.currentTarget()->identity); },
                                [&](const DockTarget& t, double step) { log.push_back("scroll " + t.identity + " " + std::to_string(step)); });
    gestures.start();
    observer.start();

    mac->setPointer(pointOn(*mac, "Safari"));
    // Longer than one poll interval of a thirtieth of a second, so at least one tick sees the new
    // pointer position.
    runtime.advance(0.05);
    mac->dispatchGlobalEvent(mouse(EventType::rightMouseDown, 0, 1));
    mac->dispatchGlobalEvent(scroll(-2.0));
    mac->setPointer(pointOn(*mac, "Finder"));
    mac->dispatchGlobalEvent(mouse(EventType::leftMouseDown));  // before the next tick: still Safari
    runtime.advance(0.05);
    mac->dispatchGlobalEvent(mouse(EventType::leftMouseDown, ModifierFlag::control));
    mac->setPointer({500, 500});
    runtime.advance(0.05);
    mac->dispatchGlobalEvent(mouse(EventType::leftMouseDown));

    // The click after the pointer left is missing from the log. The primary click names Safari
    // although the pointer was already on Finder, because clicks use the last published target and
    // do not hit-test themselves.
    EXPECT_EQ(log, (std::vector<std::string>{"secondary com.apple.Safari", "scroll com.apple.Safari -0.050000",
                                             "primary com.apple.Safari", "secondary com.apple.finder"}));
    // Safari, Finder, then the nil of leaving.
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published.back(), std::nullopt);
    gestures.stop();
    observer.stop();
}

}  // namespace
