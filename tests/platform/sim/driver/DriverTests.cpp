/*
 * Runs scripted and direct pointer, key and Dock input against a simulated two-display Mac and
 * checks both the state it leaves and the transcript it writes. Input goes in AppKit coordinates
 * through a script driver or a plain driver, which act on the shared simulated machine; a recorder
 * compares the world with what it saw before and adds a transcript entry for what differs. Tests
 * then read the world under its lock, the monitors' collected events, the snapshot images or the
 * transcript. Time is simulated, so instants such as 0.5 or 1.25 seconds can be compared exactly.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <fstream>

#include "platform/graphics/WindowChrome.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"
#include "tests/platform/sim/driver/TestWorld.h"
#include "tests/support/SimTest.h"

namespace platform::sim {
namespace {

using namespace testing;
using Json = nlohmann::ordered_json;

// GoogleTest builds a new fixture for each test, so windows closed or moved by one test are back
// for the next. Own windows, monitors and drivers are set up by the tests that need them.
class DriverTest : public vantelletest::SimTest {
protected:
    DriverTest() {
        useWorld(smallWorld());
    }

    // AppKit point of a top-left world point.
    Point appKit(double x, double y) {
        // The lock covers the conversion, and the point is returned by value, so nothing refers
        // into the world after the lock is released.
        auto lock = mac->lock();
        return mac->world().worldToAppKit(Point{x, y});
    }
    // Lists the windows of the simulated applications front to back, leaving out those the program
    // itself added, so order().front() is the foremost application window even while an own panel
    // is up.
    std::vector<std::uint32_t> order() {
        auto lock = mac->lock();
        std::vector<std::uint32_t> numbers;
        for (const SimWindow* w : mac->world().windowsFrontToBack())
            if (!w->own) numbers.push_back(w->number);
        return numbers;
    }
    // Parses one JSON document per line. A file that can't be opened gives an empty list rather
    // than an error, which is why callers assert that lines were read before using front(); a
    // blank line would make the parser throw.
    static std::vector<Json> readLines(const std::filesystem::path& file) {
        std::vector<Json> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
        return lines;
    }
    // Keeps one name per line in the same order, so an index found here is also the index into the
    // parsed lines.
    static std::vector<std::string> eventNames(const std::vector<Json>& lines) {
        std::vector<std::string> names;
        for (const auto& l : lines) names.push_back(l.at("event"));
        return names;
    }
    // Filters without reordering, so with several entries of one kind, index 0 is the earliest
    // written and back() the latest.
    static std::vector<Json> named(const std::vector<Json>& lines, const std::string& event) {
        std::vector<Json> out;
        for (const auto& l : lines)
            if (l.at("event") == event) out.push_back(l);
        return out;
    }
};

TEST_F(DriverTest, AHeadlessScriptWritesSnapshotsAndATranscriptOfAClickThatRaisesAWindow) {
    const auto out = scratchDirectory("script-run");
    // The Shopping window (Notes) lies behind Inbox (Mail); (200, 300) top-left is Shopping alone.
    const Point shopping = appKit(200, 300);
    // The two waits fix the instants checked below: the click falls at 0.5 and the second snapshot
    // at 0.5 + 0.5 = 1.0. The last line comes after quit and must leave no file. On the 900-point
    // primary display, top-left (200, 300) becomes AppKit (200, 600).
    const std::string text = "snapshot before\n"
                             "move " + std::to_string(shopping.x) + " " + std::to_string(shopping.y) + "\n"
                             "wait 0.5\n"
                             "click\n"
                             "wait 0.5\n"
                             "snapshot after\n"
                             "hover-dock Mail\n"
                             "quit\n"
                             "snapshot never\n";
    const Script script = Script::parse(text, "raise.script");
    {
        // The enclosing block ends the transcript's life before the file is read back below. The
        // driver is declared after the transcript it writes to, so it is destroyed first.
        Transcript transcript(out / "transcript.jsonl");
        ScriptDriver driver(*mac, runtime, transcript, {out});
        driver.run(script);
    }

    // Snapshots: the whole arrangement, one pixel per point; quit stops the script.
    for (const char* name : {"before", "after"}) {
        SCOPED_TRACE(name);
        QImage img(QString::fromStdString((out / (std::string(name) + ".png")).string()));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(img.width(), 1440);
        // The primary display is 900 points high, which leaves 720 rows above it for the second
        // display.
        EXPECT_EQ(img.height(), 1620);
        EXPECT_EQ(arrangementPixel(img, 170, 350), rgbOf(notesColor));  // beside the pointer
        // (550, 400) lies in both windows, so its colour tells which one is in front: Mail before
        // the click, Notes after it.
        EXPECT_EQ(arrangementPixel(img, 550, 400), std::string(name) == "before" ? rgbOf(mailColor) : rgbOf(notesColor))
            << "the overlap shows the front window";
    }
    EXPECT_FALSE(std::filesystem::exists(out / "never.png"));
    EXPECT_EQ(order().front(), notesWindow);

    const auto lines = readLines(out / "transcript.jsonl");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().at("event"), "world");
    EXPECT_EQ(lines.front().at("screens").size(), 2u);

    const auto clicks = named(lines, "click");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].at("target").at("kind"), "window");
    EXPECT_EQ(clicks[0].at("target").at("window"), notesWindow);
    // Transcript times count simulated seconds from the start of the run, so the first wait alone
    // puts the click at 0.5.
    EXPECT_DOUBLE_EQ(clicks[0].at("t").get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(clicks[0].at("location")[0].get<double>(), shopping.x);

    // After the click: Notes becomes active and its window comes forward, at the click's instant.
    const auto names = eventNames(lines);
    // A name that isn't found gives names.size(), which equals lines.size(). The two ASSERT_LT
    // checks below therefore have to come before the results are used as indexes.
    const auto clickAt = std::find(names.begin(), names.end(), "click") - names.begin();
    const auto activatedAt = std::find(names.begin(), names.end(), "application-activated") - names.begin();
    const auto raisedAt = std::find(names.begin(), names.end(), "window-raised") - names.begin();
    ASSERT_LT(activatedAt, std::ptrdiff_t(lines.size()));
    ASSERT_LT(raisedAt, std::ptrdiff_t(lines.size()));
    EXPECT_GT(activatedAt, clickAt);
    EXPECT_EQ(lines[activatedAt].at("pid"), notesPID);
    EXPECT_EQ(lines[activatedAt].at("app"), "Notes");
    const auto raised = named(lines, "window-raised");
    ASSERT_FALSE(raised.empty());
    EXPECT_EQ(raised.back().at("window"), notesWindow);
    EXPECT_EQ(raised.back().at("title"), "Shopping");
    EXPECT_DOUBLE_EQ(raised.back().at("t").get<double>(), 0.5);
    // Bringing Notes forward also changes Mail's place in the order. That shift must not be
    // written as a raise, or a reader of the transcript would see two windows come forward for one
    // click.
    for (const auto& r : raised) EXPECT_NE(r.at("window"), mailWindow) << "the window that fell back was not raised";

    const auto snapshots = named(lines, "snapshot");
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[1].at("name"), "after");
    EXPECT_DOUBLE_EQ(snapshots[1].at("t").get<double>(), 1.0);
    EXPECT_EQ(snapshots[1].at("size"), Json::array({1440, 1620}));

    // The pointer went to the centre of the Mail Dock item.
    const auto moves = named(lines, "pointer-moved");
    // One entry comes from the move command and one from hover-dock, so index 1 is the hover.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].at("over").at("kind"), "dock-item");
    EXPECT_EQ(moves[1].at("over").at("title"), "Mail");
    EXPECT_EQ(named(lines, "quit").size(), 1u);
    // Stopping by quit and running off the end of a script are told apart in the transcript: a run
    // that quits has the first entry and not the second.
    EXPECT_TRUE(named(lines, "script-finished").empty());
}

TEST_F(DriverTest, ScriptErrorsWhileRunningNameTheFileAndLine) {
    Transcript transcript;
    ScriptDriver driver(*mac, runtime, transcript, {scratchDirectory("run-error")});
    try {
        driver.run(Script::parse("wait 1\n\nhover-dock Calculator\n", "tour.script"));
        FAIL() << "no error";
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.line(), 3);
        EXPECT_NE(std::string(e.what()).find("tour.script:3: no Dock item titled 'Calculator'"), std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("Notes"), std::string::npos) << "it lists what the Dock has";
    }
}

TEST_F(DriverTest, EventsGoToGlobalMonitorsForOtherAppsAndLocalOnesForOwnWindows) {
    std::vector<Event> global, local;
    auto& ws = mac->workspace();
    // Setting every bit subscribes to all event types, so the exact lists compared below would
    // show an unexpected extra event.
    const EventMask all = ~EventMask(0);
    ws.addGlobalMonitor(all, [&](const Event& e) { global.push_back(e); });
    // As with AppKit's local monitors, the handler's result is the event to carry on with.
    // Returning it unchanged lets the test observe without altering delivery.
    ws.addLocalMonitor(all, [&](const Event& e) -> std::optional<Event> {
        local.push_back(e);
        return e;
    });
    OwnWindowState panel;
    panel.title = "Panel";
    // The panel covers x 500 to 700 and y 300 to 400 from the bottom left. The Shopping point
    // (200, 600) is therefore outside it, and (550, 320) is inside.
    panel.frame = {500, 300, 200, 100};  // AppKit
    panel.visible = true;
    panel.level = WindowLevel::popUpMenu;
    const std::uint32_t number = mac->addOwnWindow(panel, [](double) { return Image::filled(1, 1, {}); });

    Driver driver(*mac);
    // Over Shopping (another application): global.
    driver.moveTo(appKit(200, 300));
    driver.click();
    // One move and one click make at least three events. The assertion also guards the size() - 2
    // index below, which would wrap around on a shorter list because size() is unsigned.
    ASSERT_GE(global.size(), 3u);
    EXPECT_EQ(global[global.size() - 2].type, EventType::leftMouseDown);
    EXPECT_EQ(global.back().type, EventType::leftMouseUp);
    EXPECT_FALSE(global.back().windowNumber);
    EXPECT_TRUE(local.empty());

    // Into the own window: entered, moved, then the click, all local with window coordinates.
    global.clear();
    driver.moveTo({550, 320});
    driver.click(true);
    driver.scroll(-2);
    std::vector<EventType> types;
    for (const auto& e : local) types.push_back(e.type);
    // A single moveTo across the panel's edge gives both mouseEntered and mouseMoved, in that
    // order, before the right button's pair and the scroll.
    EXPECT_EQ(types, (std::vector<EventType>{EventType::mouseEntered, EventType::mouseMoved, EventType::rightMouseDown,
                                             EventType::rightMouseUp, EventType::scrollWheel}));
    for (const auto& e : local) {
        EXPECT_EQ(e.windowNumber, number);
        // Window coordinates are the screen point less the frame's origin: (550 − 500, 320 − 300)
        // = (50, 20). The pointer stays put after the move, so the same values hold for the click
        // and scroll events.
        EXPECT_EQ(e.locationInWindow, (Point{50, 20}));
        EXPECT_EQ(e.locationInScreen, (Point{550, 320}));
    }
    EXPECT_DOUBLE_EQ(local.back().scrollingDeltaY, -2);
    EXPECT_TRUE(global.empty());

    // Leaving it tells the window.
    local.clear();
    driver.moveTo({50, 50});
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(local.front().type, EventType::mouseExited);

    // Keys: to the front application while the program is inactive, to the program's key window.
    global.clear();
    local.clear();
    driver.key(KeyChord::parse("cmd+,"));
    // One chord gives two events, the first of them the key press.
    ASSERT_EQ(global.size(), 2u);
    EXPECT_EQ(global[0].type, EventType::keyDown);
    EXPECT_EQ(global[0].charactersIgnoringModifiers, ",");
    // The mask drops device-dependent bits, leaving the Command flag alone to compare.
    EXPECT_EQ(global[0].modifierFlags & deviceIndependentFlagsMask, std::uint64_t(command));
    EXPECT_TRUE(local.empty());
    // The flag is set on the test's own struct, so it has no effect on the machine until
    // updateOwnWindow passes the state on. From then on keys go to this window instead of the
    // global monitors.
    panel.isKey = true;
    mac->updateOwnWindow(number, panel);
    driver.key(KeyChord::parse("escape"));
    ASSERT_EQ(local.size(), 2u);
    // 53 is the macOS virtual key code for Escape.
    EXPECT_EQ(local[0].keyCode, 53);
    EXPECT_EQ(local[0].windowNumber, number);
}

TEST_F(DriverTest, ClicksHaveTheirEffectsOnWindowsAndTheDock) {
    Driver driver(*mac);
    // Returns a copy of the frame, which stays usable after the window is closed. The window must
    // exist at the time of the call, as the lookup gives null for a closed one.
    auto windowFrame = [&](std::uint32_t n) {
        auto lock = mac->lock();
        return mac->world().window(n)->frame;
    };
    auto dockCentre = [&](const std::string& title) {
        // A missing title is reported as a failure, and the origin stands in for its centre so
        // that the empty optional is never dereferenced.
        auto c = driver.dockItemCenter(title);
        EXPECT_TRUE(c) << title;
        return c.value_or(Point{});
    };
    // The minimize button sends Inbox to the Dock; its Dock item brings it back.
    const Rect inbox = windowFrame(mailWindow);
    // The minimize button is the second one, so its centre is one spacing to the right of the
    // first, half a title bar below the window's top edge. The sum is made in top-left coordinates
    // and then converted for the driver.
    driver.moveTo(appKit(inbox.minX() + WindowChrome::firstButtonCenterX + WindowChrome::buttonSpacing,
                         inbox.minY() + WindowChrome::titleBarHeight / 2));
    driver.click();
    {
        auto lock = mac->lock();
        EXPECT_TRUE(mac->world().window(mailWindow)->minimized);
    }
    // While minimized, the window has a Dock item under its own title, Inbox, separate from the
    // application's item, Mail.
    driver.moveTo(dockCentre("Inbox"));
    driver.click();
    {
        auto lock = mac->lock();
        EXPECT_FALSE(mac->world().window(mailWindow)->minimized);
    }
    EXPECT_EQ(order().front(), mailWindow);

    // Clicking Notes in the Dock activates it and brings its windows forward.
    driver.moveTo(dockCentre("Notes"));
    driver.click();
    {
        auto lock = mac->lock();
        EXPECT_EQ(mac->world().frontmostPID, notesPID);
    }
    EXPECT_EQ(order().front(), notesWindow);

    // A right click on the Dock changes nothing.
    driver.moveTo(dockCentre("Mail"));
    driver.click(true);
    {
        auto lock = mac->lock();
        EXPECT_EQ(mac->world().frontmostPID, notesPID);
    }

    // The close button closes the window.
    const Rect shopping = windowFrame(notesWindow);
    driver.moveTo(appKit(shopping.minX() + WindowChrome::firstButtonCenterX,
                         shopping.minY() + WindowChrome::titleBarHeight / 2));
    driver.click();
    {
        auto lock = mac->lock();
        EXPECT_EQ(mac->world().window(notesWindow), nullptr);
    }

    // With its only window on another Space, the Dock switches there.
    mac->closeWindow(mailWindow);
    driver.moveTo(dockCentre("Mail"));
    driver.click();
    auto lock = mac->lock();
    EXPECT_EQ(mac->world().screen(1)->currentSpace, 2u);
    EXPECT_EQ(mac->world().frontmostPID, mailPID);
}

TEST_F(DriverTest, TheTranscriptRecordsSystemWindowsShownChangedAndHidden) {
    Transcript transcript;
    // Each check compares the world with the state at the previous check, so a change made between
    // two checks gives its entries once.
    WorldRecorder recorder(*mac, transcript);
    OwnWindowState state;
    state.title = "Preview";
    state.frame = {300, 100, 440, 220};
    const std::uint32_t number = mac->addOwnWindow(state, [](double) { return Image(); });
    recorder.check();
    EXPECT_TRUE(transcript.entriesNamed("system-window-shown").empty()) << "not ordered in yet";

    state.visible = true;
    mac->updateOwnWindow(number, state);
    recorder.check();
    auto shown = transcript.entriesNamed("system-window-shown");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].at("window"), number);
    EXPECT_EQ(shown[0].at("title"), "Preview");
    EXPECT_EQ(shown[0].at("frame"), Json::array({300, 100, 440, 220}));
    EXPECT_EQ(shown[0].at("level"), int(WindowLevel::normal));

    state.frame = {320, 100, 440, 360};
    mac->updateOwnWindow(number, state);
    // Checking after each update keeps the steps apart: the new frame gives the one changed entry,
    // the alpha step adds none, and hiding is written under its own event name.
    recorder.check();
    state.alpha = 0.5;  // a fade is not a change worth a line
    mac->updateOwnWindow(number, state);
    recorder.check();
    state.visible = false;
    mac->updateOwnWindow(number, state);
    recorder.check();
    const auto changed = transcript.entriesNamed("system-window-changed");
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].at("frame"), Json::array({320, 100, 440, 360}));
    ASSERT_EQ(transcript.entriesNamed("system-window-hidden").size(), 1u);

    // Space switches, closes and minimizing are lines too.
    mac->switchSpace(1, 2);
    mac->closeWindow(notesWindow);
    mac->setMinimized(mailWindow, true);
    // Three different changes are left for a single check, which must write an entry for each and
    // not stop at the first.
    recorder.check();
    const auto spaces = transcript.entriesNamed("space-switched");
    ASSERT_EQ(spaces.size(), 1u);
    EXPECT_EQ(spaces[0].at("display"), 1);
    EXPECT_EQ(spaces[0].at("space"), 2);
    ASSERT_EQ(transcript.entriesNamed("window-closed").size(), 1u);
    // The entry carries the window's title even though the check runs after the window was closed.
    EXPECT_EQ(transcript.entriesNamed("window-closed")[0].at("title"), "Shopping");
    ASSERT_EQ(transcript.entriesNamed("window-minimized").size(), 1u);
    EXPECT_EQ(transcript.entriesNamed("window-minimized")[0].at("window"), mailWindow);
}

TEST_F(DriverTest, WhatHappensWhileWaitingIsRecordedAtItsInstant) {
    Transcript transcript;
    ScriptDriver driver(*mac, runtime, transcript, {scratchDirectory("wait")});
    const SuspendingInstant start = SuspendingClock::now();
    // Both tasks fall due inside the two-second wait below. They run when simulated time reaches
    // them, not when they are posted.
    MainQueue::shared().postAfter(seconds(0.3), [&] { mac->closeWindow(notesWindow); });
    MainQueue::shared().postAfter(seconds(1.25), [&] { mac->switchSpace(1, 2); });
    driver.wait(2);
    const auto closed = transcript.entriesNamed("window-closed");
    ASSERT_EQ(closed.size(), 1u);
    // The wait has to record at each task's due time. Recording once at the end would stamp both
    // changes with 2.0 instead of 0.3 and 1.25.
    EXPECT_DOUBLE_EQ(closed[0].at("t").get<double>(), 0.3);
    const auto switched = transcript.entriesNamed("space-switched");
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_DOUBLE_EQ(switched[0].at("t").get<double>(), 1.25);
    EXPECT_DOUBLE_EQ(toSeconds(SuspendingClock::now() - start), 2.0);
}

}  // namespace
}  // namespace platform::sim
