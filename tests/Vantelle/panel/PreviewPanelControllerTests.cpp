// The panel controller on the simulated Mac with its real window: presentation, reuse,
// dismissal, placement, animations, the deferred hide and the cursor guard.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QApplication>

#include "Vantelle/dock/WindowCatalog.h"
#include "Vantelle/surface/PreviewHostingView.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/ui/Animation.h"
#include "tests/support/QueryOptionPresets.h"
#include "tests/Vantelle/panel/PanelWorld.h"

namespace paneltest {

int operatingSystemMajor() { return platform::ProcessInfo::processInfo().operatingSystemVersion().majorVersion; }
// The version belongs to the whole process, so a test that changes it has to put the earlier major
// version back for those that run after it.
void setOperatingSystemMajor(int major) { platform::ProcessInfo::processInfo().setOperatingSystemVersion({major, 0, 0}); }

namespace {

using vantelle::PreviewPanelController;
using vantelle::WindowPrivacyMode;
using Kind = PreviewPanelController::ContentKind;

// Index 0 is the built-in display and 1 the one above it. The lookup is bounds-checked, so asking
// for a display the arrangement does not have throws.
platform::Screen screenNumber(int index) { return system().workspace().screens().at(std::size_t(index)); }

// Uses the controller that PanelTest makes without recorded actions, so window operations act on
// the simulated machine itself.
class PresentationTest : public PanelTest {};

// Follows one presentation from the first call to the settled panel: state and frame are final as
// soon as show returns, and only the alpha needs time.
TEST_F(PresentationTest, FirstShowFadesInAboveTheIcon) {
    // Emptied first, so that the last record read below belongs to this show.
    clearRecordedAnimations();
    const auto finder = target("Finder", finderPID, bottomIcon(600));
    controller->show(finder, records(finderPID, {"Documents", "Downloads"}), *settings);
    ASSERT_TRUE(visible());
    EXPECT_TRUE(controller->isPresenting());
    EXPECT_EQ(controller->title.get(), "Finder");
    EXPECT_EQ(controller->contentKind.get(), Kind::windows);
    EXPECT_EQ(controller->windows->size(), 2u);

    // Above the icon by the Dock distance, centred on it.
    const Rect icon = vantelle::ScreenCoordinates::axToAppKit(finder.anchorFrame);
    // bottomIcon(600) spans 4 to 52 points above the bottom of the display, and the Dock distance
    // is 12, so the panel's lower edge lies at 64 and its centre at 624.
    EXPECT_DOUBLE_EQ(frame().minY(), icon.maxY() + 12);
    EXPECT_DOUBLE_EQ(frame().midX(), icon.midX());
    EXPECT_EQ(frame().size, controller->windowTraySize.get());

    // The fade-in: from 0 to 1 in 0.15 s, ease in and out, with the alpha on its way half-way.
    const auto ran = recordedAnimations();
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.back().kind, AnimationRecord::Kind::alpha);
    EXPECT_DOUBLE_EQ(ran.back().duration, 0.15);
    EXPECT_EQ(ran.back().timing, AnimationTiming::easeInEaseOut);
    // Half of the 0.15 s. The bounds are wide because only a fade under way is wanted here, not an
    // exact point on the curve.
    advance(0.075);
    EXPECT_GT(controller->panel->alphaValue(), 0.2);
    EXPECT_LT(controller->panel->alphaValue(), 0.8);
    snapshot("panel-fade-in-half-way");
    // 0.175 s in all, past the end of the fade.
    advance(0.1);
    EXPECT_DOUBLE_EQ(controller->panel->alphaValue(), 1);

    // The machine lists the panel under the program, named after its content.
    bool listed = false;
    // World windows that belong to this program are marked own and keep their title and visibility
    // in ownState, so all three are needed to recognise the panel.
    for (const auto& w : mac->world().windows)
        if (w.own && w.ownState.title == "Finder" && w.ownState.visible) listed = true;
    EXPECT_TRUE(listed);
    snapshot("panel-above-icon");
}

TEST_F(PresentationTest, OnlyHiddenWindowsHideThePanel) {
    const auto finder = target("Finder", finderPID, bottomIcon(600));
    controller->show(finder, records(finderPID, {"Documents"}), *settings);
    advance(0.2);
    // With all records hidden nothing is left to show, so show acts as a dismissal. No time passes
    // before the checks: the panel is gone at once and onDismiss has run.
    controller->show(finder, records(finderPID, {"Secret", "Private"}, WindowPrivacyMode::hide), *settings);
    EXPECT_FALSE(visible());
    EXPECT_EQ(dismissals, 1);
    // A dismissal also clears the target, the list and the title, so nothing of the last item
    // stays behind.
    EXPECT_FALSE(controller->presentedDockTarget);
    EXPECT_TRUE(controller->windows->empty());
    EXPECT_EQ(controller->title.get(), "");

    // Mixed: the hidden ones are left out, the others keep their order.
    auto mixed = records(finderPID, {"A", "B"});
    auto hidden = records(notesPID, {"C"}, WindowPrivacyMode::hide);
    // The list becomes A, C, B with C hidden, so leaving C out must not disturb A before B.
    mixed.insert(mixed.begin() + 1, hidden.front());
    controller->show(finder, mixed, *settings);
    ASSERT_EQ(controller->windows->size(), 2u);
    EXPECT_EQ(controller->windows.get()[0]->title(), "A");
    EXPECT_EQ(controller->windows.get()[1]->title(), "B");
}

// The steps build on each other. The query belongs to one presented item and lasts while that item
// stays visible, and a list that arrives meanwhile is filtered by it at once.
TEST_F(PresentationTest, TheQueryIsKeptOnlyForTheSameVisibleItem) {
    const auto finder = target("Finder", finderPID, bottomIcon(600));
    const auto notes = target("Notes", notesPID, bottomIcon(700));
    controller->show(finder, records(finderPID, {"Report", "Letter", "Reply"}), *settings);
    // "Re" fits Report and Reply but not Letter. The first step adds Notes, which does not fit
    // either, so two windows are expected again.
    controller->updateTypeSearch("Re");
    struct Step {
        const char* name;
        std::function<void()> act;
        std::string query;
        std::size_t windows;
    };
    const Step steps[] = {
        {"the same item again: kept and applied to the new list",
         [&] { controller->show(finder, records(finderPID, {"Report", "Letter", "Reply", "Notes"}), *settings); }, "Re", 2},
        {"another item: empty", [&] { controller->show(notes, records(notesPID, {"Report", "List"}), *settings); }, "", 2},
        {"after a hide: empty",
         [&] {
             // "Li" would leave only List. Had the query outlived the hide, the new presentation
             // would show one window and not two.
             controller->updateTypeSearch("Li");
             controller->hide(true);
             controller->show(notes, records(notesPID, {"Report", "List"}), *settings);
         },
         "", 2},
    };
    for (const auto& s : steps) {
        s.act();
        EXPECT_EQ(controller->typeSearchQuery.get(), s.query) << s.name;
        EXPECT_EQ(controller->windows->size(), s.windows) << s.name;
    }
}

// A cross-fade needs a visible panel, a different item and an unchanged tray size. The steps take
// these conditions away one after the other.
TEST_F(PresentationTest, CrossFadesOnlyBetweenItemsOfTheSameSize) {
    const auto finder = target("Finder", finderPID, bottomIcon(600));
    const auto notes = target("Notes", notesPID, bottomIcon(700));
    const auto safari = target("Safari", safariPID, bottomIcon(800));
    controller->show(finder, records(finderPID, {"A", "B"}), *settings);
    advance(0.2);
    ASSERT_FALSE(controller->contentTransitionView->hasAnimation("transition"));

    // Two windows again, so the tray keeps its size and the change of item is faded.
    controller->show(notes, records(notesPID, {"C", "D"}), *settings);
    EXPECT_TRUE(controller->contentTransitionView->hasAnimation("transition"));
    // The same item again is no switch: the running fade stays, no new one.
    clearRecordedAnimations();
    // The records are cleared before this call, so a second fade for the same item would show up
    // as a new entry.
    controller->show(notes, records(notesPID, {"C", "D"}), *settings);
    for (const auto& r : recordedAnimations()) EXPECT_NE(r.kind, AnimationRecord::Kind::fadeTransition);

    // Another size: the running fade is removed and none is added.
    controller->show(safari, records(safariPID, {"E", "F", "G", "H", "I"}), *settings);
    EXPECT_FALSE(controller->contentTransitionView->hasAnimation("transition"));
    advance(0.5);

    // Reduce Motion: 0.06 s.
    mac->setAppearance({.reduceMotion = true});
    clearRecordedAnimations();
    // Finder now shows five windows as Safari did. The sizes agree, and the cross-fade is allowed
    // again.
    controller->show(finder, records(finderPID, {"A", "B", "C", "D", "E"}), *settings);
    const auto ran = recordedAnimations();
    ASSERT_FALSE(ran.empty());
    EXPECT_EQ(ran.back().kind, AnimationRecord::Kind::fadeTransition);
    EXPECT_DOUBLE_EQ(ran.back().duration, 0.06);
}

// A reuse means that the visible grid can stay without a new listing of windows. It is refused
// unless the item is the same and its grid is really being presented.
TEST_F(PresentationTest, ReuseAnswersOnlyForTheVisibleGridOfTheSameItem) {
    const auto finder = target("Finder", finderPID, bottomIcon(600));
    EXPECT_FALSE(controller->reuseWindowPreview(finder));  // no panel yet

    controller->showError("Could not list the windows.", finder);
    EXPECT_FALSE(controller->reuseWindowPreview(finder));  // an error panel has no windows

    controller->show(finder, records(finderPID, {"A"}), *settings);
    advance(0.2);
    // Each variant spoils the match in its own way: another process, no process at all, another
    // kind, or another item at the very same place.
    auto otherPID = finder;
    otherPID.processIdentifier = 999;
    auto noPID = finder;
    noPID.processIdentifier.reset();
    auto otherKind = finder;
    otherKind.kind = DockTarget::Kind::folder;
    auto otherItem = target("Notes", notesPID, bottomIcon(600));
    for (const auto* t : {&otherPID, &noPID, &otherKind, &otherItem}) EXPECT_FALSE(controller->reuseWindowPreview(*t));

    // The same icon unchanged: nothing moves.
    int moves = 0;
    // The callback counts changes of the panel's frame. An unchanged icon must cause none, not
    // even one to the same rectangle.
    const auto before = frame();
    controller->panel->setOnFrameChanged([&] { ++moves; });
    EXPECT_TRUE(controller->reuseWindowPreview(finder));
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(frame(), before);

    // The icon moved (magnified, say): the panel follows at once, at the same size.
    auto moved = finder;
    // The icon goes from 600 to 660, so the panel's left edge moves by 60. A count of exactly one
    // shows that the frame is set directly and not slid in steps.
    moved.anchorFrame = bottomIcon(660);
    EXPECT_TRUE(controller->reuseWindowPreview(moved));
    EXPECT_EQ(moves, 1);
    EXPECT_DOUBLE_EQ(frame().minX(), before.minX() + 60);
    EXPECT_EQ(frame().size, before.size);
    // The new anchor is kept in the presented target too, so later placement starts from where the
    // icon is now.
    EXPECT_EQ(controller->presentedDockTarget->anchorFrame, moved.anchorFrame);

    // Not while it fades out.
    controller->hide(false);
    EXPECT_FALSE(controller->reuseWindowPreview(moved));
}

// A dismissal counts when it begins, not when its fade ends, and further hides count only after
// another presentation.
TEST_F(PresentationTest, OnDismissRunsOncePerDismissal) {
    const auto finder = target("Finder", finderPID, bottomIcon(600));
    controller->hide(true);  // nothing shown: still a dismissal
    EXPECT_EQ(dismissals, 1);
    controller->hide(true);
    EXPECT_EQ(dismissals, 1);
    controller->show(finder, records(finderPID, {"A"}), *settings);
    controller->hide(false);
    // The fade-out is still running when this hide comes, and a deferred hide follows. All three
    // belong to one dismissal, so the total rises from 1 to 2 and stays there.
    controller->hide(true);
    controller->scheduleHide();
    advance(1);
    EXPECT_EQ(dismissals, 2);
    controller->showError("No windows.", finder);
    // The error panel is dismissed by the same rule. The count is read without any time passing.
    controller->hide(false);
    EXPECT_EQ(dismissals, 3);
}

// The hosting view lasts for one presentation, while the panel window is kept for the controller's
// life. A hide ends the presentation even if the panel can still be seen.
TEST_F(PresentationTest, AReShownPanelGetsAFreshHostingView) {
    const auto finder = target("Finder", finderPID, bottomIcon(600));
    controller->show(finder, records(finderPID, {"A"}), *settings);
    const auto first = controller->contentHostingView;
    const auto panelBefore = controller->panel;
    advance(0.2);
    controller->show(finder, records(finderPID, {"A", "B"}), *settings);
    EXPECT_EQ(controller->contentHostingView, first);  // re-presented in place

    // The panel is still on the screen here, but the presentation has ended, so the next show must
    // not take up the old view.
    controller->hide(false);  // still fading out
    controller->show(finder, records(finderPID, {"A"}), *settings);
    EXPECT_NE(controller->contentHostingView, first);
    const auto second = controller->contentHostingView;
    controller->hide(true);
    controller->show(finder, records(finderPID, {"A"}), *settings);
    EXPECT_NE(controller->contentHostingView, second);
    EXPECT_EQ(controller->panel, panelBefore);  // one panel for the controller's life

    // The views of earlier presentations go away: a hundred re-shows leave as many views.
    auto hostingViews = [] {
        // Qt's list of all widgets also holds those that are in no visible window, so a hosting
        // view that was merely detached would still be counted.
        int n = 0;
        for (QWidget* w : QApplication::allWidgets())
            if (dynamic_cast<vantelle::PreviewHostingView*>(w)) ++n;
        return n;
    };
    // Work queued by the earlier hides runs first, and again after the loop, so both counts are
    // taken in the same settled state.
    runtime.runUntilIdle();
    const int before = hostingViews();
    for (int i = 0; i < 100; ++i) {
        controller->hide(true);
        controller->show(finder, records(finderPID, {"A"}), *settings);
    }
    runtime.runUntilIdle();
    EXPECT_EQ(hostingViews(), before);
}

TEST_F(PresentationTest, TheErrorPanelKeepsAnyMessageInside430By125) {
    const auto finder = target("Finder", finderPID, bottomIcon(600));
    // Far more text than fits, followed by right-to-left letters and an emoji. Neither its length
    // nor its direction may change the fixed size of the panel.
    controller->showError(std::string(20000, 'x') + " \u0645\u0631\u062D\u0628\u0627 \U0001F600", finder);
    EXPECT_EQ(frame().size, (Size{430, 125}));
    // The message is kept whole: 20000 letters, a space, five Arabic letters of 2 bytes each, a
    // space and an emoji of 4 bytes, 20016 bytes together.
    EXPECT_EQ(controller->errorMessage.get()->size(), 20000u + 1 + 10 + 1 + 4);
    EXPECT_TRUE(controller->windows->empty());
    snapshot("panel-error-long");
}

// Titles come from other programs and can be anything: empty, 5000 letters long, right-to-left, an
// emoji ending in a dangling joiner, or text with line breaks and tabs. Each must still give a
// card.
TEST_F(PresentationTest, OtherApplicationsTitlesAreOnlyDrawn) {
    const auto finder = target("", finderPID, bottomIcon(600));
    controller->show(finder,
                     records(finderPID, {"", std::string(5000, 'W'), "\u05E9\u05DC\u05D5\u05DD \u0639\u0627\u0644\u0645",
                                         "\xF0\x9F\x98\x80\xE2\x80\x8D", "line\nbreak\ttab"}),
                     *settings);
    advance(0.2);
    EXPECT_EQ(controller->windows->size(), 5u);
    snapshot("panel-odd-titles");
}

// A fade can be overtaken by the next call, so the completion of an old one must not act on a
// newer presentation.
TEST_F(PresentationTest, AHideDuringAFadeOutAndANewPresentation) {
    const auto finder = target("Finder", finderPID, bottomIcon(600));
    controller->show(finder, records(finderPID, {"A"}), *settings);
    advance(0.05);  // in the fade-in
    controller->hide(false);
    controller->show(finder, records(finderPID, {"A"}), *settings);
    // Long enough for the interrupted fades and the new one to end. The panel must be left visible
    // and opaque.
    advance(0.3);
    EXPECT_TRUE(visible());
    EXPECT_DOUBLE_EQ(controller->panel->alphaValue(), 1);

    // Hide, present and hide again in one turn: the first fade's completion (cut short by the
    // presentation) must not order out the panel of the second fade before it ends.
    controller->hide(false);
    controller->show(finder, records(finderPID, {"A"}), *settings);
    controller->hide(false);
    // Runs whatever the cut-short fade left queued while the clock stands still, the moment at
    // which an outdated completion would order the panel out.
    runtime.runUntilIdle();
    EXPECT_TRUE(visible());
    // After 0.05 s the second fade is still running, with an alpha below 1. After 0.11 s it is
    // over and the panel is gone.
    advance(0.05);
    EXPECT_TRUE(visible());
    EXPECT_LT(controller->panel->alphaValue(), 1);
    advance(0.06);
    EXPECT_FALSE(visible());
    EXPECT_DOUBLE_EQ(controller->panel->alphaValue(), 1);  // ready for the next fade-in
    EXPECT_FALSE(controller->presentedDockTarget);
}

TEST_F(PresentationTest, TheGlassSurfaceOnlyWhereTheSystemHasIt) {
    // Kept for the last line, which puts it back for the tests that follow.
    const int major = operatingSystemMajor();
    const auto finder = target("Finder", finderPID, bottomIcon(600));
    settings->liquidGlassEnabled = true;

    setOperatingSystemMajor(15);
    // A new controller is made after the version changes, so it knows only that version. The
    // setting is on in both halves, and the system alone decides whether it has an effect.
    makeController();
    controller->show(finder, records(finderPID, {"A"}), *settings);
    EXPECT_FALSE(controller->usesLiquidGlass.get());
    EXPECT_FALSE(controller->glassView);
    EXPECT_FALSE(controller->decorationView->isHidden());
    controller->hide(true);

    setOperatingSystemMajor(26);
    makeController();
    controller->show(finder, records(finderPID, {"A"}), *settings);
    EXPECT_TRUE(controller->usesLiquidGlass.get());
    // The view is dereferenced next, so the test stops here if there is none. Glass and decoration
    // exclude each other: one is hidden whenever the other shows.
    ASSERT_TRUE(controller->glassView);
    EXPECT_FALSE(controller->glassView->isHidden());
    EXPECT_TRUE(controller->decorationView->isHidden());
    advance(0.2);
    snapshot("panel-glass");
    settings->liquidGlassEnabled = false;
    // Turning the setting off keeps the glass view and only hides it, and the decoration comes
    // back without another show.
    controller->configure(*settings);
    EXPECT_TRUE(controller->glassView->isHidden());
    EXPECT_FALSE(controller->decorationView->isHidden());
    setOperatingSystemMajor(major);
}

// ---- Placement.

class PlacementTest : public PanelTest {};

// The screen edge nearest to the icon decides the side on which the panel opens. The panel is then
// centred on the icon along that edge and kept 6 points inside the visible frame.
TEST_F(PlacementTest, OriginsOnEveryEdge) {
    const Size size{340, 272};
    const auto s = screenNumber(0);
    const Rect v = s.visibleFrame;
    // The anchor is in accessibility coordinates, measured from the top, while the wanted origin
    // is the panel's lower left corner, measured from the bottom.
    struct Case {
        const char* name;
        Rect anchorAX;
        double wantX, wantY;
    };
    // The left icon spans 400 to 448 from the top, so its centre is 424 down or 476 up, and half
    // the panel's height below that is 340. The right one ends 12 points before the icon: 1388 -
    // 340 - 12 = 1036.
    const Case cases[] = {
        {"bottom: centred above", bottomIcon(600), 624 - 170, 52 + 12},
        {"bottom, near the left end: clamped", bottomIcon(20), v.minX() + 6, 52 + 12},
        {"bottom, near the right end: clamped", bottomIcon(1400), v.maxX() - 340 - 6, 52 + 12},
        {"left edge: right of the icon, centred", {4, 400, 48, 48}, 52 + 12, 900 - 424 - 136},
        {"right edge: left of the icon, centred", {1388, 400, 48, 48}, 1388 - 340 - 12, 900 - 424 - 136},
        // 2 points from the bottom and from the left: the bottom wins the tie.
        {"a tie: above", {2, 900 - 2 - 48, 48, 48}, v.minX() + 6, 50 + 12},
    };
    for (const auto& c : cases) {
        const Point o = controller->origin(size, c.anchorAX);
        EXPECT_DOUBLE_EQ(o.x, c.wantX) << c.name;
        // The table gives the height before clamping. The same limits are applied here, so a row
        // also holds when the visible frame begins above the wanted height.
        EXPECT_DOUBLE_EQ(o.y, std::clamp(c.wantY, v.minY() + 6, v.maxY() - 272 - 6)) << c.name;
    }
}

TEST_F(PlacementTest, AFlipBelowTheIconAndTheTopInset) {
    // A tall panel over a bottom icon does not fit above it: it goes below and is clamped back
    // into the visible frame, ending at the top inset.
    const Rect v = screenNumber(0).visibleFrame;
    // A panel as high as the visible frame cannot keep 6 points free at both ends. The top limit
    // wins, so the lower edge ends 6 points below the frame.
    const Size tall{340, v.height()};
    const Point o = controller->origin(tall, bottomIcon(600));
    EXPECT_DOUBLE_EQ(o.y, v.maxY() - tall.height - 6);
    EXPECT_DOUBLE_EQ(o.x, 624 - 170);
}

TEST_F(PlacementTest, TheUpperDisplayFlipsAgainstThePrimaryTop) {
    // An icon at the bottom of the display above the primary: accessibility y is negative.
    const Rect upper = screenNumber(1).frame;
    // The upper display reaches from 900 to 1980, which gives 900 - 1980 + 1080 - 60 = -60. Turned
    // over at the primary's top, the icon's lower edge lies at 900 + 60 - 48 = 912, just inside
    // the upper display.
    const Rect anchorAX{900, 900 - upper.maxY() + upper.height() - 60, 48, 48};
    const Rect anchor = vantelle::ScreenCoordinates::axToAppKit(anchorAX);
    ASSERT_TRUE(upper.contains(anchor));
    const auto m = controller->windowLayout(2, anchorAX);
    // The result must stay on the upper display. Flipping against that display's own top and not
    // the primary's would put the panel elsewhere.
    const Rect f = controller->presentationFrame(m.panelSize, target("X", notesPID, anchorAX));
    EXPECT_DOUBLE_EQ(f.minY(), anchor.maxY() + 12);
    EXPECT_TRUE(screenNumber(1).visibleFrame.contains(f));
}

TEST_F(PlacementTest, APanelWiderThanItsScreen) {
    // Replaces the whole arrangement with a display narrower than the smallest width a panel is
    // fitted to.
    mac->setScreens({makeScreen(1, "Small", {0, 0, 300, 400})});
    const Rect v = screenNumber(0).visibleFrame;
    const Rect f = controller->presentationFrame({2000, 900}, target("X", notesPID, {100, 400 - 52, 48, 48}));
    // Fitted to no less than 320 × 120, then pushed left to end 6 points inside the right edge.
    EXPECT_DOUBLE_EQ(f.width(), 320);
    // The right limit takes precedence over the left one. With a visible right edge at 300, the
    // panel would end at 294 and begin at -26.
    EXPECT_DOUBLE_EQ(f.maxX(), v.maxX() - 6);
    EXPECT_DOUBLE_EQ(f.maxY(), v.maxY() - 6);
}

TEST_F(PlacementTest, AnAnchorOnNoScreenOrNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Neither NaN nor an infinity can be compared or clamped usefully, and the third anchor is
    // finite but far from each display. The frame must still come out finite and with some width.
    for (Rect anchor : {Rect{nan, nan, 48, 48}, Rect{inf, -inf, 48, 48}, Rect{-9000, 9000, 48, 48}}) {
        const auto t = target("Nowhere", notesPID, anchor);
        controller->show(t, records(notesPID, {"A", "B"}), *settings);
        const Rect f = frame();
        EXPECT_TRUE(std::isfinite(f.minX()) && std::isfinite(f.minY()) && std::isfinite(f.width()) && std::isfinite(f.height()))
            << anchor.origin.x;
        EXPECT_GT(f.width(), 0);
        // Hidden each time, so the next anchor is placed as a first presentation and not as a move
        // from the last frame.
        controller->hide(true);
    }
    // Without any screen the room is 1428 × 888.
    mac->setScreens({});
    const auto m = controller->windowLayout(9, {0, 0, 48, 48});
    // Four is also the number of previews per row in the settings, so the nine windows fill rows
    // of 4, 4 and 1.
    EXPECT_EQ(m.columns, 4);
    EXPECT_DOUBLE_EQ(m.panelSize.height, 732);
}

// ---- Slides and the deferred hide.

class MotionTest : public PanelTest {
protected:
    // The title, and with it the identity, comes from x without its fraction: showAt(400) twice is
    // the same item again, while showAt(700) after it is a switch to another one.
    void showAt(double x, std::initializer_list<std::string> titles = {"A", "B"}) {
        controller->show(target("Item" + std::to_string(int(x)), notesPID, bottomIcon(x)), records(notesPID, titles), *settings);
    }
};

TEST_F(MotionTest, SlidesBetweenIconsWithEasedSteps) {
    showAt(400);
    // The fade-in ends first, so start is the frame of a panel at rest.
    advance(0.2);
    const Rect start = frame();
    showAt(700);
    ASSERT_TRUE(controller->slideTimer);
    ASSERT_TRUE(controller->slideDestination);
    const Rect destination = *controller->slideDestination;
    // Both items show two windows and neither place is clamped, so the panel travels exactly as
    // far as the icon, from 400 to 700.
    EXPECT_DOUBLE_EQ(destination.minX() - start.minX(), 300);
    advance(0.1);
    // Half the time, three quarters of the way.
    EXPECT_NEAR(frame().minX(), start.minX() + 300 * 0.75, 300 * 0.05);
    snapshot("panel-mid-slide");
    // 0.21 s in all, just past the end of the 0.2 s slide. Timer and destination are cleared
    // together, and the frame is exactly the destination.
    advance(0.11);
    EXPECT_FALSE(controller->slideTimer);
    EXPECT_FALSE(controller->slideDestination);
    EXPECT_EQ(frame(), destination);
}

TEST_F(MotionTest, NoSlideUnderAPointUnderReduceMotionOrAcrossScreens) {
    showAt(400);
    advance(0.2);
    // Less than a point.
    controller->show(target("Item400", notesPID, {400.6, 900 - 52, 48, 48}), records(notesPID, {"A", "B"}), *settings);
    // The icon moved by 0.6 points, too little to be worth a slide.
    EXPECT_FALSE(controller->slideTimer);
    // Reduce Motion: the frame is set at once.
    mac->setAppearance({.reduceMotion = true});
    showAt(800);
    EXPECT_FALSE(controller->slideTimer);
    // 800 plus half of the icon's 48 points. The panel is there without any time having passed.
    EXPECT_DOUBLE_EQ(frame().midX(), 824);
    // Motion is allowed again, so the missing slide below is due to the change of display alone.
    mac->setAppearance({});
    // From the primary to the upper display: a jump.
    const Rect upperIcon{900, -200, 48, 48};
    controller->show(target("Upper", notesPID, upperIcon), records(notesPID, {"A", "B"}), *settings);
    EXPECT_FALSE(controller->slideTimer);
    EXPECT_TRUE(screenNumber(1).frame.contains(frame()));
}

TEST_F(MotionTest, ReduceMotionShortensTheFades) {
    mac->setAppearance({.reduceMotion = true});
    clearRecordedAnimations();
    showAt(400);
    controller->hide(false);
    const auto ran = recordedAnimations();
    // The last two records are the fade-in of the show and the fade-out of the hide, in this
    // order. The hide comes at once and does not wait for the fade-in.
    ASSERT_GE(ran.size(), 2u);
    EXPECT_DOUBLE_EQ(ran[ran.size() - 2].duration, 0.06);
    EXPECT_DOUBLE_EQ(ran.back().duration, 0.05);
    EXPECT_EQ(ran.back().timing, AnimationTiming::easeIn);
    // The steps straddle the shortened fade of 0.05 s: still visible at 0.049, gone at 0.051.
    advance(0.049);
    EXPECT_TRUE(visible());
    advance(0.002);
    EXPECT_FALSE(visible());
}

// A deferred hide looks at the pointer when its delay has passed and keeps the panel while the
// pointer is anywhere on the way from the icon to the panel.
TEST_F(MotionTest, TheDeferredHideWatchesIconGapPanelAndDestination) {
    showAt(600);
    advance(0.2);
    const Rect icon = vantelle::ScreenCoordinates::axToAppKit(bottomIcon(600));
    struct Case {
        const char* name;
        Point pointer;
        bool keeps;
    };
    // The icon ends at 52 and the panel begins at 64, so the gap point lies at 56. The frame is
    // read once, which holds for the later cases because the same item always returns to the same
    // place.
    const Case cases[] = {
        {"on the icon", {icon.midX(), icon.midY()}, true},
        {"in the gap between icon and panel", {icon.midX(), icon.maxY() + 4}, true},
        {"in the panel", {frame().midX(), frame().midY()}, true},
        {"just beside the panel", {frame().maxX() + 5, frame().midY()}, true},
        {"far away", {100, 700}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showAt(600);
        advance(0.2);
        pointerAt(c.pointer);
        controller->scheduleHide();
        // Much longer than delay and fade together, so a panel that is still visible has really
        // been kept.
        advance(1);
        EXPECT_EQ(visible(), c.keeps);
    }
}

TEST_F(MotionTest, HidingTakesTheDelayAndTheFade) {
    showAt(600);
    advance(0.2);
    pointerAt({100, 700});
    controller->scheduleHide();
    // The two advances straddle the delay of 0.14 s. From then on isPresenting is false although
    // the panel can still be seen, and the fade is over by 0.231 s.
    advance(0.139);
    EXPECT_TRUE(controller->isPresenting());
    advance(0.002);
    EXPECT_FALSE(controller->isPresenting());  // dismissing: the fade runs
    EXPECT_TRUE(visible());
    advance(0.09);
    EXPECT_FALSE(visible());
}

TEST_F(MotionTest, ReachingThePanelWithinTheDelayKeepsIt) {
    showAt(600);
    advance(0.2);
    pointerAt({100, 700});  // the pointer left the Dock
    controller->scheduleHide();
    advance(0.1);
    // 0.1 s after the pointer left, so before the 0.14 s are over. The check made then finds the
    // pointer inside.
    pointerAt({frame().midX(), frame().midY()});
    // The hide stays pending and goes on watching the pointer, but must not act while it rests in
    // the panel.
    advance(2);
    EXPECT_TRUE(controller->isPresenting());
    // cancelHide ends the poll: leaving afterwards does not hide.
    controller->cancelHide();
    pointerAt({100, 700});
    advance(1);
    EXPECT_TRUE(controller->isPresenting());
}

TEST_F(MotionTest, ThePointerInTheSlideDestinationKeepsThePanel) {
    showAt(200);
    advance(0.2);
    showAt(1000);
    ASSERT_TRUE(controller->slideDestination);
    const Rect destination = *controller->slideDestination;
    // A point 10 points inside the destination's right edge, which the panel has yet to reach. The
    // next line makes sure of that, with a margin of 6 points around the moving frame.
    pointerAt({destination.maxX() - 10, destination.midY()});  // not in the moving panel yet
    ASSERT_FALSE(frame().insetBy(-6, -6).contains(Point{destination.maxX() - 10, destination.midY()}));
    controller->scheduleHide();
    // The check at 0.14 s falls within the 0.2 s slide, so only the destination can keep the panel
    // here. After the further second it has arrived and holds the pointer itself.
    advance(0.15);
    EXPECT_TRUE(controller->isPresenting());
    advance(1);
    EXPECT_TRUE(controller->isPresenting());
}

TEST_F(MotionTest, AnAgendaThatTakesNoPointerHidesAtOnce) {
    showAt(600);
    advance(0.2);
    // The kind is set directly, without presenting an agenda, because scheduleHide only needs to
    // find content that the pointer may not enter.
    controller->contentKind = Kind::agenda;  // an agenda that needs no scrolling
    ASSERT_FALSE(controller->agendaAllowsPointerEntry());
    clearRecordedAnimations();
    controller->scheduleHide();
    // No time has passed since scheduleHide: with nothing for the pointer to reach, there is no
    // delay to wait for.
    EXPECT_FALSE(visible());
    EXPECT_TRUE(recordedAnimations().empty());  // no fade
}

// ---- The cursor guard.

class CursorGuardTest : public PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        // Type search would make the panel key by itself; these cases are about the guard alone.
        settings->typeSearchEnabled = false;
        // Has to come before show, so that the panel is presented with type search already off.
        controller->configure(*settings);
        controller->show(target("Finder", finderPID, bottomIcon(600)), records(finderPID, {"A", "B"}), *settings);
        advance(0.2);
        ASSERT_FALSE(panel()->cursorGuardIsRunning());  // the pointer was far away
    }
    // The guard watches for other applications coming forward, so its start and end can be seen as
    // a change in this count.
    std::size_t observers() { return system().workspaceCenter().observerCount(); }
};

// The guard reaches a little beyond the frame: 3 points outside still belong to it, 5 do not.
TEST_F(CursorGuardTest, ThreePointsOutsideStartsItFivePointsStopsIt) {
    pointerAt({frame().minX() - 3, frame().midY()});
    panel()->startInteractiveCursorGuard();
    EXPECT_TRUE(panel()->cursorGuardIsRunning());
    EXPECT_EQ(frontmostPID(), safariPID);  // outside the frame: nothing activated
    EXPECT_FALSE(panel()->isKeyWindow());

    pointerAt({frame().minX() - 5, frame().midY()});
    // The guard stays for a second after the pointer has gone: running at 0.99 s, stopped at 1.01
    // s. A short slip past the edge does not end it.
    advance(0.99);
    EXPECT_TRUE(panel()->cursorGuardIsRunning());
    advance(0.02);
    EXPECT_FALSE(panel()->cursorGuardIsRunning());
}

TEST_F(CursorGuardTest, OverThePanelItActivatesMakesKeyAndSetsTheArrow) {
    const std::size_t before = observers();
    // Starts with a different cursor, so the arrow found later must have been set by the guard.
    // The counter tells the same from the number of calls.
    mac->world().pointer.cursor = CursorKind::iBeam;
    const auto sets = mac->world().pointer.cursorSets;
    pointerAt({frame().midX(), frame().midY()});
    panel()->startInteractiveCursorGuard();
    panel()->startInteractiveCursorGuard();  // a second start adds nothing
    EXPECT_EQ(observers(), before + 1);
    EXPECT_EQ(frontmostPID(), mac->world().system.ownPID);
    EXPECT_TRUE(panel()->isKeyWindow());
    EXPECT_EQ(mac->world().pointer.cursor, CursorKind::arrow);
    EXPECT_GT(mac->world().pointer.cursorSets, sets);
    EXPECT_GT(mac->world().pointer.cursorRectInvalidations, 0u);

    // Another application comes forward: the guard takes the pointer back.
    mac->activateApplication(safariPID);
    // The news of Safari's activation reaches the guard through the run loop, so the front
    // application is read only after that.
    runtime.runUntilIdle();
    EXPECT_EQ(frontmostPID(), mac->world().system.ownPID);

    // Ordering out ends timer and observer.
    panel()->orderOut();
    // Both have to go with the panel. A guard that outlived it would go on pulling this
    // application to the front.
    EXPECT_FALSE(panel()->cursorGuardIsRunning());
    EXPECT_EQ(observers(), before);
}

TEST_F(CursorGuardTest, APeekKeepsThisApplicationInactive) {
    // Set directly, without a peek taking place. The id matches no record in the panel, so the
    // guard can go only by whether there is a value.
    controller->peekedWindowID = 7u;
    pointerAt({frame().midX(), frame().midY()});
    panel()->startInteractiveCursorGuard();
    EXPECT_TRUE(panel()->cursorGuardIsRunning());
    // Activating this program would cover the peeked window, so Safari stays in front. The panel
    // still becomes key and the arrow is set.
    EXPECT_EQ(frontmostPID(), safariPID);
    EXPECT_TRUE(panel()->isKeyWindow());
    EXPECT_EQ(mac->world().pointer.cursor, CursorKind::arrow);
}

TEST_F(CursorGuardTest, PointerEventsStartItKeysNever) {
    pointerAt({frame().midX(), frame().midY()});
    // The key event lies in the middle of the panel and names its window, so only its type can be
    // the reason that the guard does not start.
    Event key;
    key.type = EventType::keyDown;
    key.keyCode = 0;
    key.characters = "a";
    key.windowNumber = panel()->windowNumber();
    key.locationInScreen = {frame().midX(), frame().midY()};
    panel()->sendEvent(key);
    EXPECT_FALSE(panel()->cursorGuardIsRunning());
    // Copied from the key event, so place and window stay the same. The pointer's leaving is a
    // pointer event too, but no reason to start.
    Event exit = key;
    exit.type = EventType::mouseExited;
    panel()->sendEvent(exit);
    EXPECT_FALSE(panel()->cursorGuardIsRunning());

    // The machine's own pointer move reaches the panel through sendEvent.
    Driver driver(*mac);
    // One point further than the pointer already is, so that the machine has a real move to
    // report.
    driver.moveTo({frame().midX() + 1, frame().midY()});
    runtime.runUntilIdle();
    EXPECT_TRUE(panel()->cursorGuardIsRunning());
}

TEST_F(CursorGuardTest, AHideGivesTheFrontBackToWhoHadIt) {
    // The guard made this application active; without a peek or type search the hide gives the
    // front back to Safari, which had it before the panel came.
    pointerAt({frame().midX(), frame().midY()});
    panel()->startInteractiveCursorGuard();
    ASSERT_EQ(frontmostPID(), mac->world().system.ownPID);
    controller->hide(true);
    // The front application changes through the run loop, so it is read only after the loop has
    // run.
    runtime.runUntilIdle();
    EXPECT_EQ(frontmostPID(), safariPID);
    EXPECT_FALSE(panel()->cursorGuardIsRunning());
}

// Both actions dismiss the panel while this program is active. The hide must not hand the front to
// Safari then, since the chosen window's application is to have it.
TEST_F(CursorGuardTest, AClickOrACloseEndsWithThatWindowsApplicationInFront) {
    // Notes' real window, as the catalog lists it; the guard made this application active.
    vantelle::WindowCatalog catalog;
    auto notes = target("Notes", notesPID, bottomIcon(700));
    auto listing = catalog.windows(notes, vantelletest::previewEverythingHere());
    // The listing is a task that ends only when the run loop turns. The check after it stops the
    // test before an unfinished result is read.
    runtime.runUntilIdle();
    ASSERT_TRUE(listing.isFinished());
    const WindowRecords windows = listing.result();
    ASSERT_EQ(windows.size(), 1u);
    // Notes answers a close with a sheet, so the close ends with its window brought forward.
    for (auto& w : mac->world().windows)
        if (w.ownerPID == notesPID) w.closeBehavior = CloseBehavior::sheet;
    // The plus sign turns each lambda into a plain function pointer. Without it the two have
    // different types and cannot stand in one braced list.
    for (auto act : {+[](PreviewPanelController& c, const std::shared_ptr<WindowRecord>& w) { c.activate(w); },
                     +[](PreviewPanelController& c, const std::shared_ptr<WindowRecord>& w) { c.close(w); }}) {
        // Safari is brought forward in each round, since the first one leaves Notes in front and
        // the second could otherwise pass without doing anything.
        mac->activateApplication(safariPID);
        controller->show(notes, windows, *settings);
        advance(0.2);
        pointerAt({frame().midX(), frame().midY()});
        panel()->startInteractiveCursorGuard();
        ASSERT_EQ(frontmostPID(), mac->world().system.ownPID);
        act(*controller, windows.front());
        advance(0.1);
        EXPECT_FALSE(visible());
        EXPECT_EQ(frontmostPID(), notesPID);
    }
}

TEST_F(CursorGuardTest, AHideWithoutTheGuardsActivationChangesNoFront) {
    // SetUp made sure that the guard never started, so this program never took the front and the
    // hide has nothing to give back.
    controller->hide(true);
    runtime.runUntilIdle();
    EXPECT_EQ(frontmostPID(), safariPID);
    // Notes came forward by itself meanwhile: left alone.
    controller->show(target("Finder", finderPID, bottomIcon(600)), records(finderPID, {"A", "B"}), *settings);
    // Safari was in front when the panel came. Giving the front back to it now would take it from
    // Notes, which the user may be using.
    mac->activateApplication(notesPID);
    controller->hide(true);
    runtime.runUntilIdle();
    EXPECT_EQ(frontmostPID(), notesPID);
}

}  // namespace
}  // namespace paneltest
