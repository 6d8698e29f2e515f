// Closing windows from the panel on the simulated Mac (its close button, sheets, slow and stubborn
// windows) and the display badges.
#include <gtest/gtest.h>

#include "Vantelle/dock/WindowCatalog.h"
#include "tests/Vantelle/panel/PanelFakes.h"
#include "tests/Vantelle/panel/PanelWorld.h"
#include "tests/support/QueryOptionPresets.h"

namespace paneltest {
namespace {

// Gives Finder five windows and Notes two, in a world that the closes really change. A case that
// closes one window after another therefore works on what the earlier closes left.
class ClosingTest : public PanelTest {
protected:
    DockTarget finder = target("Finder", finderPID, bottomIcon(600));
    DockTarget notes = target("Notes", notesPID, bottomIcon(700));

    void SetUp() override {
        PanelTest::SetUp();
        // The controller made by the base class goes before the world is replaced, and a new one
        // is made only after, so none lives through the swap.
        controller.reset();
        World w = panelWorld();
        for (const char* title : {"Downloads", "Pictures", "Music", "Movies"})
            w.windows.push_back(makeWindow(0, finderPID, title, {150, 150, 700, 500}));
        w.windows.push_back(makeWindow(0, notesPID, "Groceries", {520, 220, 500, 400}));
        useWorld(w);
        makeController();
    }

    // The reference points into the world's vector and holds only until windows are added or
    // erased there. Fetch it again after that; an unknown title throws.
    SimWindow& simWindow(const std::string& title) {
        for (auto& w : mac->world().windows)
            if (w.title == title) return w;
        throw std::runtime_error("no window " + title);
    }

    WindowRecords list(const DockTarget& t) {
        vantelle::WindowCatalog catalog;
        auto listing = catalog.windows(t, vantelletest::previewEverythingHere());
        // The listing is a task on the test's runtime: it has to run to its end before result() is
        // read.
        runtime.runUntilIdle();
        return listing.result();
    }
    std::shared_ptr<WindowRecord> named(const WindowRecords& windows, const std::string& title) {
        for (const auto& w : windows)
            if (w->title() == title) return w;
        // Null means that no card has this title, which the cases use to check that a window has
        // left.
        return nullptr;
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& w : controller->windows.get()) out.push_back(w->title());
        return out;
    }
    // Lists the windows anew on every call, so those closed earlier in the case do not come back.
    void showFinder() {
        controller->show(finder, list(finder), *settings);
        advance(0.2);
    }
};

TEST_F(ClosingTest, AClosedWindowLeavesAndThePanelShrinksInPlace) {
    showFinder();
    ASSERT_EQ(controller->windows->size(), 5u);
    const Rect before = frame();
    controller->close(named(controller->windows.get(), "Downloads"));
    // The close is checked every 0.02 s; the extra 0.001 s takes the clock just past the first
    // check.
    advance(0.021);
    EXPECT_EQ(controller->windows->size(), 4u);
    EXPECT_FALSE(named(controller->windows.get(), "Downloads"));
    // The list behind type search is separate from the cards shown and has to lose the window too.
    EXPECT_EQ(controller->typeSearchSource->size(), 4u);
    EXPECT_TRUE(visible());
    // Shrunk at once around the icon, no slide.
    EXPECT_LT(frame().area(), before.area());
    EXPECT_DOUBLE_EQ(frame().midX(), before.midX());
    EXPECT_DOUBLE_EQ(frame().minY(), before.minY());
    EXPECT_FALSE(controller->slideDestination);
}

TEST_F(ClosingTest, TheOnlyWindowFadesThePanelOut) {
    // Notes has two windows in this world, but only one is handed to the panel. What counts for
    // the fade is the last card, not the application's last window.
    controller->show(notes, {named(list(notes), "Shopping")}, *settings);
    advance(0.2);
    controller->close(controller->windows->front());
    advance(0.021);
    EXPECT_TRUE(controller->isDismissing);
    EXPECT_TRUE(visible());  // fading
    advance(0.3);
    EXPECT_FALSE(visible());
    EXPECT_EQ(dismissals, 1);
}

TEST_F(ClosingTest, WindowsThatDoNotGoAreBroughtForward) {
    struct Case {
        const char* name;
        std::function<void(SimWindow&)> setUp;
        double closedBy;  // seconds after the press the panel hides
    };
    // Twelve polls 0.02 s apart end at 0.24 s, so the stubborn window is given up by 0.241 s. A
    // sheet or a dialog is noticed at the first poll, by 0.021 s, and without a close button there
    // is nothing to wait for.
    const Case cases[] = {
        {"a sheet at the first poll", [](SimWindow& w) { w.closeBehavior = CloseBehavior::sheet; }, 0.021},
        {"a dialog", [](SimWindow& w) { w.closeBehavior = CloseBehavior::dialog; }, 0.021},
        {"nothing happens: 12 polls", [](SimWindow& w) { w.closeBehavior = CloseBehavior::nothing; }, 0.241},
        {"no close button: at once", [](SimWindow& w) { w.hasCloseButton = false; }, 0},
    };
    for (const auto& c : cases) {
        // With Safari in front at the start of each round, Finder being frontmost later can only
        // come from this close.
        mac->activateApplication(safariPID);
        auto& sim = simWindow("Downloads");
        // The window survives each round, so both properties go back to normal before the case
        // changes one of them.
        sim.closeBehavior = CloseBehavior::close;
        sim.hasCloseButton = true;
        c.setUp(sim);
        showFinder();
        controller->close(named(controller->windows.get(), "Downloads"));
        // Only the slow case has room for a look beforehand: at 0.211 s the panel must still be
        // up, and 0.03 s later, at 0.241 s, it must be gone.
        if (c.closedBy > 0.03) {
            advance(c.closedBy - 0.03);
            EXPECT_TRUE(controller->isPresenting()) << c.name;
            advance(0.03);
        } else {
            advance(c.closedBy);
        }
        // Hidden outright at this moment, with no fade as after the last card's close.
        EXPECT_FALSE(visible()) << c.name;
        EXPECT_EQ(frontmostPID(), finderPID) << c.name;
        EXPECT_EQ(controller->windows->size(), 0u) << c.name;
        advance(0.5);
        // The rounds share one world: a dialog or sheet left open here would still be there in the
        // next one.
        mac->world().windows.erase(std::remove_if(mac->world().windows.begin(), mac->world().windows.end(),
                                                  [](const SimWindow& w) { return w.modal && w.ownerPID == finderPID; }),
                                   mac->world().windows.end());
        for (auto& w : mac->world().windows) w.sheet.reset();
    }
}

TEST_F(ClosingTest, ClosingThePeekedWindowEndsThePeekFirst) {
    PeekLog log;
    settings->bringWindowForwardOnHover = true;
    // The log receives calls only through the actions given at construction, so the controller is
    // made again, after the setting is changed.
    makeController(log.actions());
    showFinder();
    auto downloads = named(controller->windows.get(), "Downloads");
    controller->beginWindowPeek(downloads);
    advance(0.5);
    ASSERT_EQ(controller->peekedWindowID.get(), downloads->id());
    // Drops what the peek itself logged, so that the next take holds the calls made by the close
    // alone.
    log.take();
    controller->close(downloads);
    advance(0.021);
    // The whole list is compared: both restores, in this order, and no further call.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"restoreApplication 301", "restoreForeground 302"}));
    EXPECT_FALSE(controller->peekedWindowID->has_value());
    EXPECT_EQ(controller->windows->size(), 4u);
}

TEST_F(ClosingTest, ACloseActsOnlyOnThePresentationItStartedIn) {
    // The window takes 0.1 s to close while the pointer moves on to Notes' icon.
    simWindow("Downloads").closeDelay = 0.1;
    showFinder();
    controller->close(named(controller->windows.get(), "Downloads"));
    // At 0.05 s the window is still open, as it needs 0.1 s, so the close is pending when Notes
    // takes over the panel.
    advance(0.05);
    controller->show(notes, list(notes), *settings);
    // Takes the clock to 0.35 s after the press, past both the window's closing and the 0.24 s of
    // polling, so a late effect on Notes' panel would show by now.
    advance(0.3);
    EXPECT_TRUE(controller->isPresenting());
    EXPECT_EQ(controller->title.get(), "Notes");
    EXPECT_EQ(controller->windows->size(), 2u);
    // Finder was not brought forward either, although its close ended under another presentation.
    EXPECT_EQ(frontmostPID(), safariPID);
}

TEST_F(ClosingTest, ReduceMotionMovesTheCardsLinearlyAndResyncsSooner) {
    struct Round {
        bool reduced;
        const char* first;
        const char* second;
    };
    // Windows closed in the first round stay closed in the second, so each close names a different
    // one: five cards become three, then three become one.
    for (const Round& round : {Round{false, "Pictures", "Downloads"}, Round{true, "Music", "Movies"}}) {
        const bool reduced = round.reduced;
        mac->setAppearance({.reduceMotion = reduced});
        showFinder();
        std::optional<PreviewPanelController::CardAnimation> seen;
        // The animation is set only while the list changes and is gone afterwards, as checked
        // below, so it has to be read from inside the subscription.
        auto watching = controller->windows.publisher().sink([&](const WindowRecords&) { seen = controller->windowsAnimation; });
        // Forgets anything seen on subscribing; what is found later comes from the close.
        seen.reset();
        controller->close(named(controller->windows.get(), round.first));
        advance(0.021);
        ASSERT_TRUE(seen) << reduced;
        EXPECT_EQ(seen->timing, reduced ? vantelle::PanelAnimationTiming::linear : vantelle::PanelAnimationTiming::easeInEaseOut);
        EXPECT_DOUBLE_EQ(seen->duration, reduced ? 0.05 : 0.18);
        EXPECT_FALSE(controller->windowsAnimation);
        watching.cancel();

        // The hover follows the card now under the pointer after 0.06 s (0.2 s).
        controller->close(named(controller->windows.get(), round.second));
        advance(0.021);
        const Rect f = frame();
        // Uses the frame after the shrink, so the pointer lands on a card where it lies now, not
        // where it lay before the close.
        pointerAt({f.minX() + 10 + controller->thumbnailWidth.get() / 2, f.maxY() - 60});
        // Cleared by hand, so that only the later resync can set it again.
        controller->hoveredWindowID = std::nullopt;
        // Counted from the press, the two looks fall at 0.191 s and 0.211 s, either side of 0.2 s.
        // With reduced motion they fall at 0.051 s and 0.071 s, either side of 0.06 s.
        advance(reduced ? 0.03 : 0.17);
        EXPECT_FALSE(controller->hoveredWindowID->has_value()) << reduced;
        advance(0.02);
        EXPECT_TRUE(controller->hoveredWindowID->has_value()) << reduced;
        controller->hide(true);
        advance(0.5);
    }
}

// ---- Display badges.

TEST_F(ClosingTest, BadgesFollowTheLargestOverlap) {
    // The second display lies above the primary (AX y from -1080 to 0).
    auto record = [](std::uint32_t id, Rect frame) {
        return WindowRecord::make({.id = id, .ownerPID = finderPID, .title = "W" + std::to_string(id), .frame = frame,
                                   .isOnScreen = true});
    };
    // AX y grows downwards, so window 3 spans -100 to 200, with 100 rows above the border and 200
    // below it. Window 4 spans -150 to 150, 150 rows on each side.
    const WindowRecords windows = {
        record(1, {100, 100, 400, 300}),    // on the primary
        record(2, {100, -900, 400, 300}),   // on the upper display
        record(3, {100, -100, 400, 300}),   // mostly the primary: 200 of 300 rows
        record(4, {100, -150, 400, 300}),   // exactly half on each: the display listed first
        record(5, {5000, 5000, 100, 100}),  // on no display
        record(6, Rect::null()),
    };
    controller->show(finder, windows, *settings);
    const auto& badges = controller->windowDisplays.get();
    // Turns a missing entry into nullopt, so that "no badge" can be compared like a number.
    auto number = [&](std::uint32_t id) -> std::optional<int> {
        auto it = badges.find(id);
        return it == badges.end() ? std::nullopt : std::optional<int>(it->second.number);
    };
    EXPECT_EQ(number(1), 1);
    EXPECT_EQ(number(2), 2);
    EXPECT_EQ(number(3), 1);
    EXPECT_EQ(number(4), 1);
    EXPECT_EQ(number(5), std::nullopt);
    EXPECT_EQ(number(6), std::nullopt);

    // Off: empty; on again while the grid shows: filled at once.
    settings->showDisplayIndicator = false;
    controller->configure(*settings);
    EXPECT_TRUE(controller->windowDisplays->empty());
    settings->showDisplayIndicator = true;
    controller->configure(*settings);
    // Windows 1 to 4 again; the two that touch no display still get no entry.
    EXPECT_EQ(controller->windowDisplays->size(), 4u);
}

}  // namespace
}  // namespace paneltest
