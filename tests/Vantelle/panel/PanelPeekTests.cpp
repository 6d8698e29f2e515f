// Hover, peek and type search of the panel on the simulated Mac, with recorded window operations.
#include <gtest/gtest.h>

#include "Vantelle/panel/TypeSearch.h"
#include "tests/Vantelle/panel/PanelFakes.h"
#include "tests/Vantelle/panel/PanelWorld.h"

namespace paneltest {
namespace {

using vantelle::WindowPrivacyMode;

// The record is built from a copy of extra, so a caller's flags such as isMinimized or
// isOnOtherSpace survive, while id, owner, title, frame and isOnScreen are overwritten whatever
// the caller put there. Finder, 301, owns each window made here, which is why the peek restores
// below name application 301.
std::shared_ptr<WindowRecord> window(std::uint32_t id, const std::string& title, WindowRecord::Parameters extra = {}) {
    extra.id = id;
    extra.ownerPID = finderPID;
    extra.title = title;
    extra.frame = {200, 200, 640, 400};
    extra.isOnScreen = true;
    return WindowRecord::make(extra);
}

// Runs the panel on recorded window operations: what the controller asks for arrives in log as
// text such as "activate 1", in the order of the calls, so a whole exchange can be compared as one
// list.
class InteractionTest : public PanelTest {
protected:
    PeekLog log;
    DockTarget finder = target("Finder", finderPID, bottomIcon(600));
    // Holds the list as it was handed to show, before any type search narrows it, so shown[0]
    // stays window 1 whatever the grid displays.
    WindowRecords shown;

    void SetUp() override {
        // The base has to run first: it creates settings and the simulated machine. The controller
        // it makes works on live operations and is replaced two lines further down.
        PanelTest::SetUp();
        // Set before makeController, because that call hands the settings to configure.
        settings->bringWindowForwardOnHover = true;
        makeController(log.actions());
    }
    // Presents the list and leaves a quiet starting point. The 0.2 s outlast the 0.15 s fade-in,
    // and the final take empties the log so that a test reads only the calls it caused itself.
    void showWindows(WindowRecords list) {
        shown = std::move(list);
        controller->show(finder, shown, *settings);
        advance(0.2);
        log.take();
    }
    std::string id(std::size_t index) const { return std::to_string(shown.at(index)->id()); }
};

// ---- Peek.

TEST_F(InteractionTest, PeekStates) {
    // One row of the table: act drives the controller, calls is the complete log expected
    // afterwards, and peeked is the window still in front through a peek when act returns, or
    // nullopt for none.
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::string> calls;
        std::optional<std::uint32_t> peeked;
    };
    // The closures capture this and look up shown when they run. That matters because shown is
    // still empty while the table is built and is filled anew for each case.
    const std::vector<Case> cases = {
        {"499 ms and away: nothing",
         [this] {
             // The pointer leaves 1 ms before the peek is due. The second that follows would
             // reveal a start that had been left pending.
             controller->beginWindowPeek(shown[0]);
             advance(0.499);
             controller->endWindowPeek(shown[0]);
             advance(1);
         },
         {},
         std::nullopt},
        {"500 ms: brought forward",
         [this] {
             controller->beginWindowPeek(shown[0]);
             advance(0.5);
         },
         {"activate 1"},
         1u},
        {"another Space: the running peek ends, the window is never peeked",
         [this] {
             // Window 1 is already in front when the pointer enters window 3, which lies on
             // another Space. The old peek is undone first, Finder's order and then Safari, 302,
             // as front application, and the further second shows that no "activate 3" follows.
             controller->beginWindowPeek(shown[0]);
             advance(0.5);
             controller->beginWindowPeek(shown[2]);
             advance(1);
         },
         {"activate 1", "restoreApplication 301", "restoreForeground 302"},
         std::nullopt},
        {"no capture allowed: never peeked",
         [this] {
             controller->beginWindowPeek(shown[3]);
             advance(1);
         },
         {},
         std::nullopt},
        {"straight to the next card within 0.07 s: handed over, the minimised one minimised again",
         [this] {
             // The next card is entered 0.03 s after leaving, inside the 0.07 s of grace, so
             // neither restore call appears. Window 5 had been minimised before its peek and goes
             // back to that state before window 2 comes forward.
             controller->beginWindowPeek(shown[4]);
             advance(0.5);
             controller->endWindowPeek(shown[4]);
             advance(0.03);
             controller->beginWindowPeek(shown[1]);
             advance(0.5);
         },
         {"activate 5", "minimize 5", "activate 2"},
         2u},
        {"left for 0.07 s: restored",
         [this] {
             // The two advances straddle the grace period: after 0.069 s the log still holds the
             // one "activate 5", and at 0.071 s the restore has run. The minimising comes first,
             // then the application's window order, then the front application.
             controller->beginWindowPeek(shown[4]);
             advance(0.5);
             controller->endWindowPeek(shown[4]);
             advance(0.069);
             EXPECT_EQ(log.calls.size(), 1u);
             advance(0.002);
         },
         {"activate 5", "minimize 5", "restoreApplication 301", "restoreForeground 302"},
         std::nullopt},
        {"click: kept in front, nothing restored",
         [this] {
             // Activating turns the peek into the user's choice. Window 5 therefore is neither
             // minimised again nor followed by a restore, and the panel is gone within the half
             // second.
             controller->beginWindowPeek(shown[4]);
             advance(0.5);
             controller->activate(shown[4]);
             advance(0.5);
             EXPECT_FALSE(visible());
         },
         {"activate 5", "select 5"},
         std::nullopt},
        {"hide after a peek: order and front application restored",
         [this] {
             // The hide comes during the grace period and no time passes afterwards, so the
             // restore has to happen inside hide itself and not wait for the 0.07 s timer.
             controller->beginWindowPeek(shown[0]);
             advance(0.5);
             controller->endWindowPeek(shown[0]);
             controller->hide(true);
         },
         {"activate 1", "restoreApplication 301", "restoreForeground 302"},
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case gets new records in the same order, so the indexes keep their meaning: 0 and 1
        // are plain windows, 2 is on another Space, 3 forbids capture and 4 is minimised.
        showWindows({window(1, "Documents"), window(2, "Downloads"), window(3, "Elsewhere", {.isOnOtherSpace = true}),
                     window(4, "Protected", {.allowsThumbnailCapture = false}),
                     window(5, "Minimised", {.isMinimized = true})});
        // Taken after the presentation, so that only a change made by the peek counts. The
        // revision has to grow whenever a case ends with a window peeked.
        const auto revision = controller->backdropRevision;
        c.act();
        EXPECT_EQ(log.take(), c.calls) << c.name;
        EXPECT_EQ(controller->peekedWindowID.get(), c.peeked) << c.name;
        if (c.peeked) {
            EXPECT_GT(controller->backdropRevision, revision) << c.name;
        }
        // One controller serves the whole table. This hide ends a peek that a case left running,
        // and the take after it drops the resulting restore calls before the next case starts.
        controller->hide(true);
        log.take();
    }
}

TEST_F(InteractionTest, WithPeekingOffHoverOnlyMarks) {
    settings->bringWindowForwardOnHover = false;
    // SetUp has already configured the controller with peeking on, so the changed setting has to
    // be passed on again.
    controller->configure(*settings);
    showWindows({window(1, "Documents"), window(2, "Downloads")});
    controller->beginWindowPeek(shown[0]);
    // Twice the 0.5 s a peek needs, so a missing peek is not merely a late one.
    advance(1);
    EXPECT_EQ(controller->hoveredWindowID.get(), 1u);
    // The arrow goes through the published property to the optional inside it. The hovered window
    // is recorded even though no peek starts.
    EXPECT_FALSE(controller->peekedWindowID->has_value());
    EXPECT_TRUE(log.take().empty());
}

TEST_F(InteractionTest, HitTestGapsAndInsets) {
    showWindows({window(1, "Documents"), window(2, "Downloads")});
    const Rect f = frame();
    const double w = controller->thumbnailWidth.get();
    const double h = controller->windowRowHeights->at(0);
    // Screen coordinates grow upwards, so the cards begin 40 points below maxY, and a card's
    // middle is at top - h / 2.
    const double top = f.maxY() - 40;  // the tray header shows the name
    struct Case {
        const char* name;
        Point point;
        std::optional<std::uint32_t> hit;
    };
    // Cards start 10 points from the left edge and are 8 points apart. With w at 320 the first
    // would span 10 to 330 and the second would begin at 338, so the gap's middle is at 334, which
    // is 10 + w + 4.
    const Case cases[] = {
        {"first card", {f.minX() + 10 + w / 2, top - h / 2}, 1u},
        {"second card", {f.minX() + 10 + w + 8 + w / 2, top - h / 2}, 2u},
        {"the gap between them", {f.minX() + 10 + w + 4, top - h / 2}, std::nullopt},
        {"the top inset", {f.minX() + 10 + w / 2, top + 5}, std::nullopt},
        {"the left inset", {f.minX() + 5, top - h / 2}, std::nullopt},
        {"outside the panel", {f.maxX() + 5, top - h / 2}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto card = controller->windowCard(c.point);
        // windowCard returns an empty pointer where there is no card, so the result is turned into
        // an optional id before it is compared.
        EXPECT_EQ(card ? std::optional<std::uint32_t>(card->id()) : std::nullopt, c.hit) << c.name;
    }

    // Hover follows the pointer; a point between cards keeps the hovered card.
    controller->syncWindowHoverWithPointer(cases[0].point);
    EXPECT_EQ(controller->hoveredWindowID.get(), 1u);
    // The gap is visited between the two cards on purpose: window 1 must still be the hovered one
    // there, and the change to 2 comes only with the next point.
    controller->syncWindowHoverWithPointer(cases[2].point);
    EXPECT_EQ(controller->hoveredWindowID.get(), 1u);
    controller->syncWindowHoverWithPointer(cases[1].point);
    EXPECT_EQ(controller->hoveredWindowID.get(), 2u);

    // Without a header the inset is 10 points: the same height now lies on the card.
    settings->showApplicationName = false;
    controller->configure(*settings);
    showWindows({window(1, "Documents")});
    // The frame is read again because both the header and the number of windows changed. A point
    // 15 below the top is past the 10-point inset and hits the card, one 5 below is still inside
    // the inset.
    const Rect g = frame();
    EXPECT_TRUE(controller->windowCard({g.minX() + 20, g.maxY() - 15}));
    EXPECT_FALSE(controller->windowCard({g.minX() + 20, g.maxY() - 5}));
}

TEST_F(InteractionTest, ThePictureWait) {
    auto pending = window(1, "Pending");
    auto protectedWindow = window(2, "Protected", {.allowsThumbnailCapture = false});
    auto arriving = window(3, "Arriving");
    auto never = window(4, "Never");
    // The wait concerns records whose picture is pending, so that phase is set by hand here, with
    // no loader running.
    for (const auto& w : {pending, protectedWindow, arriving, never}) w->thumbnailPhase = WindowRecord::ThumbnailPhase::pending;
    auto task = vantelle::WindowThumbnailLoading::waitForInitialImages({pending, protectedWindow},
                                                                       std::chrono::milliseconds(150));
    // The wait may take 150 ms: it is still open at 149 ms and over at 159 ms. A picture that did
    // not come by then turns its record's phase to unavailable.
    advance(0.149);
    EXPECT_FALSE(task.isFinished());
    advance(0.01);
    ASSERT_TRUE(task.isFinished());
    EXPECT_EQ(pending->thumbnailPhase.get(), WindowRecord::ThumbnailPhase::unavailable);

    // A picture that comes ends the wait; a cancelled wait throws.
    auto waiting = vantelle::WindowThumbnailLoading::waitForInitialImages({arriving});
    // The picture is set on the record while the wait is under way. The short advance afterwards
    // lets the waiting task notice it and finish.
    advance(0.05);
    arriving->thumbnail = platform::Image::filled(2, 2, {1, 2, 3, 255});
    advance(0.01);
    EXPECT_TRUE(waiting.isFinished());
    auto cancelled = vantelle::WindowThumbnailLoading::waitForInitialImages({never});
    advance(0.05);
    // Cancelling only asks the task to stop. It needs a turn of the run loop to finish, and the
    // error then comes out of result().
    cancelled.cancel();
    advance(0.01);
    ASSERT_TRUE(cancelled.isFinished());
    EXPECT_THROW(cancelled.result(), platform::CancellationError);
}

// ---- Type search.

Event keyEvent(std::uint16_t code, std::string characters, std::uint64_t modifiers = 0) {
    Event e;
    e.type = EventType::keyDown;
    e.keyCode = code;
    // Both character fields get the same text, so a Control combination is passed as the control
    // character itself, such as "\x01" for Control-A.
    e.characters = characters;
    e.charactersIgnoringModifiers = characters;
    e.modifierFlags = modifiers;
    return e;
}

// The steps form one typing session: each starts from the query its predecessor left, so moving or
// removing a row changes what the later rows must expect.
TEST_F(InteractionTest, TheKeyTable) {
    namespace key = platform::keycode;
    // consumed is the handler's answer: true keeps the key from going further, even when it
    // changes nothing, and false passes it on. query and windows describe the state after the key.
    struct Step {
        const char* name;
        Event event;
        bool consumed;
        std::string query;
        std::size_t windows;
    };
    // With the four titles below, "r" leaves Résumé, Report and Letter, "re" drops Letter, and
    // "resum" leaves only Résumé. The space counts in the query but not in the match, and "sum"
    // shows that one event may add several characters.
    const Step steps[] = {
        {"a letter", keyEvent(0, "r"), true, "r", 3},
        {"another", keyEvent(14, "e"), true, "re", 2},
        {"a trailing space: the grid stays", keyEvent(key::space, " "), true, "re ", 2},
        {"Delete", keyEvent(key::deleteKey, "\x7f"), true, "re", 2},
        {"tab", keyEvent(key::tab, "\t"), true, "re", 2},
        {"an arrow", keyEvent(key::leftArrow, "\xef\x9c\x82"), true, "re", 2},
        {"a function key (F1, U+F704)", keyEvent(122, "\xef\x9c\x84"), true, "re", 2},
        {"Command-W passed on", keyEvent(13, "w", platform::ModifierFlag::command), false, "re", 2},
        {"Control-A passed on", keyEvent(0, "\x01", platform::ModifierFlag::control), false, "re", 2},
        {"more letters", keyEvent(1, "sum"), true, "resum", 1},
        {"Forward Delete", keyEvent(key::forwardDelete, "\xef\x9c\xa8"), true, "resu", 1},
        {"Return clears", keyEvent(key::returnKey, "\r"), true, "", 4},
        {"no match", keyEvent(6, "zq"), true, "zq", 0},
        {"Escape with text clears", keyEvent(key::escape, "\x1b"), true, "", 4},
    };
    showWindows({window(1, "Résumé"), window(2, "Report"), window(3, "Letter"), window(4, "Ｆｕｌｌ width")});
    ASSERT_TRUE(controller->typeSearchKeyMonitor);
    for (const auto& s : steps) {
        EXPECT_EQ(controller->handleTypeSearchKey(s.event), s.consumed) << s.name;
        EXPECT_EQ(controller->typeSearchQuery.get(), s.query) << s.name;
        EXPECT_EQ(controller->windows->size(), s.windows) << s.name;
        // An empty result keeps the tray at the size of a one-window layout, so the panel does not
        // collapse while the user mistypes.
        if (s.windows == 0) {
            EXPECT_EQ(controller->windowTraySize.get(), controller->windowLayout(1, finder.anchorFrame).panelSize);
        }
        advance(0.3);
    }
    // Escape with nothing typed hides.
    EXPECT_TRUE(controller->handleTypeSearchKey(keyEvent(key::escape, "\x1b")));
    // The last step left the query empty, which is what makes this Escape hide the panel instead
    // of clearing text. The key monitor goes with it.
    EXPECT_FALSE(controller->isPresenting());
    EXPECT_FALSE(controller->typeSearchKeyMonitor);
}

TEST_F(InteractionTest, MatchingIgnoresCaseAccentsAndWidth) {
    struct Case {
        const char* title;
        const char* query;
        bool matches;
    };
    // Folding applies to both sides, so full-width letters may stand in the title or in the query,
    // and ß equals ss. Spaces around a query are ignored, but a query of spaces alone matches
    // nothing.
    const Case cases[] = {
        {"Résumé.pages", "resume", true}, {"Ｆｕｌｌ width", "full", true}, {"full width", "ＦＵＬＬ", true},
        {"Straße", "STRASSE", true},      {"Report", "  rep  ", true},     {"Report", "   ", false},
        {"Letter", "x", false},           {"日本語のメモ", "メモ", true},
    };
    for (const auto& c : cases) EXPECT_EQ(vantelle::TypeSearch::matches(c.title, c.query), c.matches) << c.title;
}

TEST_F(InteractionTest, DeleteRemovesAWholeCharacter) {
    showWindows({window(1, "Documents"), window(2, "Downloads")});
    // Each of these is one character to a reader but several code points: the flag and the thumb
    // take 8 bytes each, the accented letter 3. Removing a byte or a code point would leave a
    // broken remainder.
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";            // a flag: two regional indicators
    const std::string thumbsUp = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";        // with a skin-tone modifier
    const std::string accented = "e\xCC\x81";                               // e and a combining acute
    controller->updateTypeSearch("d" + accented + thumbsUp + flag);
    // Characters disappear from the end: flag, thumb, accented letter, then d. The plain literals
    // are wrapped in std::string because a braced list in a range-for needs one element type.
    for (const std::string& expected : {"d" + accented + thumbsUp, "d" + accented, std::string("d"), std::string("")}) {
        controller->handleTypeSearchKey(keyEvent(platform::keycode::deleteKey, "\x7f"));
        EXPECT_EQ(controller->typeSearchQuery.get(), expected);
    }
    // Control characters and private-use keys alone change nothing.
    controller->handleTypeSearchKey(keyEvent(0, std::string("\x01\x1f") + "\xef\x9c\x80"));
    EXPECT_EQ(controller->typeSearchQuery.get(), "");
}

TEST_F(InteractionTest, OneWindowInstallsNoMonitor) {
    showWindows({window(1, "Documents")});
    EXPECT_FALSE(controller->typeSearchKeyMonitor);
    // False means the key was not taken, so with a single window it can go on to whoever else
    // wants it.
    EXPECT_FALSE(controller->handleTypeSearchKey(keyEvent(0, "a")));
    EXPECT_EQ(controller->typeSearchQuery.get(), "");
    // The same for a panel with the setting off.
    settings->typeSearchEnabled = false;
    controller->configure(*settings);
    showWindows({window(1, "Documents"), window(2, "Downloads")});
    EXPECT_FALSE(controller->typeSearchKeyMonitor);
}

TEST_F(InteractionTest, TheSameWindowsAreNotLaidOutAgain) {
    showWindows({window(1, "Documents"), window(2, "Downloads")});
    int assignments = 0, moves = 0;
    auto counting = controller->windows.publisher().sink([&](const WindowRecords&) { ++assignments; });
    controller->panel->setOnFrameChanged([&] { ++moves; });
    // Subscribing can deliver the current list at once, so the count starts again after the setup.
    assignments = 0;
    controller->updateTypeSearch("d");   // both titles
    controller->updateTypeSearch("do");  // both again
    EXPECT_EQ(assignments, 0);
    EXPECT_EQ(moves, 0);
    // "d" and "do" begin both titles, but "dow" fits only Downloads, so this is the first query
    // that changes the list, and it does so with a single assignment.
    controller->updateTypeSearch("dow");
    EXPECT_EQ(assignments, 1);
    EXPECT_EQ(controller->windows->size(), 1u);
    counting.cancel();
}

TEST_F(InteractionTest, KeysThroughTheMachineReachThePanel) {
    showWindows({window(1, "Documents"), window(2, "Downloads")});
    // Keys typed on the machine go to the key window, so without this the driver's text would
    // never reach the search.
    ASSERT_TRUE(panel()->isKeyWindow());
    Driver driver(*mac);
    driver.type("dow");
    // Function keys carry private-use characters. They travel the same way as the letters and must
    // leave "dow" as it is.
    driver.key(KeyChord::parse("f1"));
    driver.key(KeyChord::parse("f12"));
    runtime.runUntilIdle();
    EXPECT_EQ(controller->typeSearchQuery.get(), "dow");
    EXPECT_EQ(controller->windows->size(), 1u);
    // One key per character, whatever the characters are.
    driver.key(KeyChord::parse("escape"));
    driver.type("ｄé👍🏽");
    runtime.runUntilIdle();
    EXPECT_EQ(controller->typeSearchQuery.get(), "ｄé👍🏽");
    // The thumb and its skin tone are two code points, yet one Delete takes both away.
    driver.key(KeyChord::parse("delete"));
    runtime.runUntilIdle();
    EXPECT_EQ(controller->typeSearchQuery.get(), "ｄé");
}

TEST_F(InteractionTest, FocusGoesBackOnHide) {
    // The previous front application is no longer in front: it is asked to come back.
    log.foreground = vantelle::WindowActions::FocusSnapshot{notesPID, {}};
    // Safari is in front in this world while the snapshot names Notes, 303, so the hide has to ask
    // for Notes through the recorded restore.
    showWindows({window(1, "Documents"), window(2, "Downloads")});
    ASSERT_TRUE(controller->typeSearchKeyMonitor);
    controller->hide(true);
    EXPECT_EQ(log.take(), std::vector<std::string>{"restoreForeground 303"});

    // It is still in front while the panel held the keyboard: activated directly, no restore.
    log.foreground = vantelle::WindowActions::FocusSnapshot{safariPID, {}};
    mac->activateApplication(safariPID);
    showWindows({window(1, "Documents"), window(2, "Downloads")});
    controller->hide(true);
    // The direct activation goes through the machine and leaves no entry in the log. The run loop
    // gets its turn before the front application is read.
    runtime.runUntilIdle();
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(frontmostPID(), safariPID);

    // After a peek the focus is the peek's to restore, not the keyboard's.
    showWindows({window(1, "Documents"), window(2, "Downloads")});
    controller->beginWindowPeek(shown[0]);
    advance(0.5);
    controller->hide(true);
    // The exact list shows a single "restoreForeground": the peek's restore has dealt with the
    // focus, and the keyboard's own return adds no second one.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"activate 1", "restoreApplication 301", "restoreForeground 302"}));
}

}  // namespace
}  // namespace paneltest
