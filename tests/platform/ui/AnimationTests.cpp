// Window alpha animations and layer animations on virtual time, and events into a window.
#include <gtest/gtest.h>

#include <QLabel>

#include "platform/async/VirtualRuntime.h"
#include "platform/system/Events.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform {
namespace {

// The list of recorded animations outlives a single test, so it is emptied before each one and the
// counts start from zero. Every test also gets a fresh runtime, which outlives the windows and
// views in the test body.
class AnimationTest : public ::testing::Test {
protected:
    VirtualRuntime runtime;
    void SetUp() override { clearRecordedAnimations(); }
};

TEST_F(AnimationTest, AlphaFollowsItsCurveAndCompletesAfterTheDuration) {
    Panel panel({100, 100, 200, 100}, styleNonactivatingPanel);
    panel.orderFront();
    panel.setAlphaValue(0);
    int completions = 0;
    animateAlpha(panel, 1, 0.15, AnimationTiming::easeInEaseOut, [&] { ++completions; });
    EXPECT_TRUE(isAnimatingAlpha(panel));
    // The alpha moves in steps of about 0.017 s, so the last step before this moment may lie a
    // little short of halfway; hence the wide tolerance below.
    runtime.advance(0.075);
    // Half the time of a symmetric curve: about half the way (the alpha moves 60 times a second).
    EXPECT_NEAR(panel.alphaValue(), 0.5, 0.12);
    // The clock now stands at 0.149 s, just short of the 0.15 s duration; the next advance takes
    // it to 0.151 s. The two checks enclose the moment of completion.
    runtime.advance(0.074);
    EXPECT_EQ(completions, 0);
    EXPECT_LT(panel.alphaValue(), 1);
    runtime.advance(0.002);
    EXPECT_EQ(completions, 1);
    EXPECT_DOUBLE_EQ(panel.alphaValue(), 1);
    EXPECT_FALSE(isAnimatingAlpha(panel));

    const auto ran = recordedAnimations();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0].kind, AnimationRecord::Kind::alpha);
    // The record holds what was asked for, tied to the window by its number, not the values
    // reached on the way.
    EXPECT_EQ(ran[0].windowNumber, panel.windowNumber());
    EXPECT_DOUBLE_EQ(ran[0].from, 0);
    EXPECT_DOUBLE_EQ(ran[0].to, 1);
    EXPECT_DOUBLE_EQ(ran[0].duration, 0.15);
}

TEST_F(AnimationTest, ACutShortAnimationStillCompletesOnTheNextTurn) {
    Panel panel({100, 100, 200, 100}, styleNonactivatingPanel);
    int first = 0, second = 0;
    animateAlpha(panel, 0, 0.09, AnimationTiming::easeIn, [&] { ++first; });
    // A third of the duration has gone. A linear fade from 1 would stand near 0.67 here, and ease
    // in has moved less than that.
    runtime.advance(0.03);
    const double midway = panel.alphaValue();
    EXPECT_LT(midway, 1);
    EXPECT_GT(midway, 0.5);  // ease in: slow at first
    // Starting a second animation on the same window replaces the first. The first one's
    // completion is put off to the next turn, so code after this call runs before it.
    animateAlpha(panel, 1, 0.15, AnimationTiming::easeInEaseOut, [&] { ++second; });
    EXPECT_EQ(first, 0);  // not inside the call
    runtime.runUntilIdle();
    EXPECT_EQ(first, 1);
    runtime.advance(0.2);
    EXPECT_EQ(second, 1);
    // The replaced animation must not complete again when its original end time passes.
    EXPECT_EQ(first, 1);

    animateAlpha(panel, 0, 1, AnimationTiming::linear, [&] { ++first; });
    // Stopped before any time has passed, so the alpha keeps its 1. The completion still runs
    // once, which takes the counter from 1 to 2.
    stopAlphaAnimation(panel);
    runtime.advance(2);
    EXPECT_EQ(first, 2);
    EXPECT_DOUBLE_EQ(panel.alphaValue(), 1);  // stopped where it stood
}

TEST_F(AnimationTest, AWindowThatGoesAwayEndsItsAnimation) {
    int completions = 0;
    {
        // The panel is destroyed 0.1 s into a fade of 0.5 s; the clock then runs well past the
        // planned end.
        Panel panel({100, 100, 200, 100}, styleNonactivatingPanel);
        animateAlpha(panel, 0, 0.5, AnimationTiming::linear, [&] { ++completions; });
        runtime.advance(0.1);
    }
    runtime.advance(1);  // no tick touches the window that is gone
    // Both no completion and a single one are accepted here; two would be an error.
    EXPECT_LE(completions, 1);
}

TEST_F(AnimationTest, LayerAnimationsUnderAKey) {
    QLabel view;
    addFadeTransition(&view, "transition", 0.12);
    EXPECT_TRUE(hasLayerAnimation(&view, "transition"));
    EXPECT_FALSE(hasLayerAnimation(&view, "other"));
    runtime.advance(0.06);
    EXPECT_NEAR(*layerAnimationProgress(&view, "transition"), 0.5, 1e-6);
    // 0.06 + 0.07 = 0.13 s, past the 0.12 s duration, so the entry is dropped without an explicit
    // removal.
    runtime.advance(0.07);
    EXPECT_FALSE(hasLayerAnimation(&view, "transition"));  // over

    addFadeTransition(&view, "transition", 0.12);
    removeLayerAnimation(&view, "transition");
    EXPECT_FALSE(hasLayerAnimation(&view, "transition"));
    removeLayerAnimation(nullptr, "transition");  // nothing to remove from: recorded, harmless

    const auto ran = recordedAnimations();
    // Two additions and two removals, the one on a null view included. The transition that ran out
    // by itself left no record of its own.
    ASSERT_EQ(ran.size(), 4u);
    EXPECT_EQ(ran[0].kind, AnimationRecord::Kind::fadeTransition);
    EXPECT_EQ(ran[0].key, "transition");
    EXPECT_EQ(ran[2].kind, AnimationRecord::Kind::removal);

    {
        // The label is destroyed while its ten-second transition has barely begun.
        QLabel gone;
        addFadeTransition(&gone, "transition", 10);
    }
    EXPECT_EQ(ran.size(), 4u);
}

TEST(AnimationTiming, Curves) {
    for (auto t : {AnimationTiming::linear, AnimationTiming::easeIn, AnimationTiming::easeOut, AnimationTiming::easeInEaseOut}) {
        EXPECT_NEAR(timingValue(t, 0), 0, 1e-9);
        EXPECT_NEAR(timingValue(t, 1), 1, 1e-9);
        double last = 0;
        // The curve may never run backwards; the slack of 1e-9 only absorbs floating-point
        // rounding.
        for (double p = 0; p <= 1; p += 0.05) {
            const double v = timingValue(t, p);
            EXPECT_GE(v, last - 1e-9);
            last = v;
        }
    }
    EXPECT_LT(timingValue(AnimationTiming::easeIn, 0.5), 0.5);
    EXPECT_GT(timingValue(AnimationTiming::easeOut, 0.5), 0.5);
    EXPECT_NEAR(timingValue(AnimationTiming::easeInEaseOut, 0.5), 0.5, 1e-6);
    // Progress beyond the end is clamped: without that, the linear curve would return 7.
    EXPECT_DOUBLE_EQ(timingValue(AnimationTiming::linear, 7), 1);
}

// A window subclass sees every event of the machine through sendEvent.
class CountingPanel : public Panel {
public:
    using Panel::Panel;
    int events = 0;
    // Counts before passing the event on, so an event that the base class does not handle is
    // counted too.
    bool sendEvent(const Event& event) override {
        ++events;
        return Panel::sendEvent(event);
    }
};

TEST_F(AnimationTest, TheMachinesEventsArriveThroughSendEvent) {
    CountingPanel panel({100, 100, 200, 100}, styleNonactivatingPanel);
    panel.setContentView(new QLabel("content"));
    panel.orderFront();
    Event move;
    move.type = EventType::mouseMoved;
    // The move names no window and is matched by position: (150, 150) lies inside the panel, which
    // spans 100 to 300 by 100 to 200. The key event below names its window by number instead.
    move.locationInScreen = {150, 150};
    EXPECT_TRUE(deliverToOwnWindows(move));
    Event key;
    key.type = EventType::keyDown;
    key.characters = "a";
    key.windowNumber = panel.windowNumber();
    EXPECT_TRUE(deliverToOwnWindows(key));
    Event flags;
    flags.type = EventType::flagsChanged;
    EXPECT_FALSE(deliverToOwnWindows(flags));
    // The move and the key make two. The flags event was reported as undelivered and must not have
    // reached the panel either.
    EXPECT_EQ(panel.events, 2);
}

}  // namespace
}  // namespace platform
