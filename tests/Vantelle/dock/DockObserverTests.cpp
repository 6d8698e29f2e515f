/*
 * Drives the Dock observer by moving a simulated pointer and advancing a simulated clock, and
 * compares the targets it publishes with the Dock's items. On each tick the observer checks trust,
 * decides whether a hit test is due, walks from the hit element up to a Dock item and publishes
 * the result if it differs from the last one. Tests therefore look at three things: the published
 * sequence, the current target, and the recorded number of hit tests. The pointer is set in AppKit
 * coordinates, while item frames and anchor frames are in accessibility coordinates, so the
 * conversion between them is under test as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Vantelle/dock/DockObserver.h"
#include "tests/Vantelle/dock/DockWorld.h"
#include "tests/support/Scenarios.h"
#include "tests/support/SimTest.h"

using namespace vantelle;
using namespace docktest;
using namespace std::chrono_literals;

namespace {

TEST(DockPollingPolicyTest, HitTestsWhenMovedOrAfterHalfASecond) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* label;
        Point pointer;
        std::optional<Point> previous;
        double elapsed;
        bool expected;
    };
    // Any difference in position calls for a hit test at once, however small, since points are
    // compared exactly. At rest the time since the last one decides, and half a second is
    // inclusive. With no previous point the elapsed time does not matter, and infinity stands for
    // no hit test so far.
    const std::vector<Case> cases = {
        {"first tick", {10, 10}, std::nullopt, 0, true},
        {"at rest", {10, 10}, Point{10, 10}, 0.49, false},
        {"at rest for half a second", {10, 10}, Point{10, 10}, 0.5, true},
        {"never hit-tested", {10, 10}, Point{10, 10}, inf, true},
        {"moved a hair in x", {10.0001, 10}, Point{10, 10}, 0, true},
        {"moved in y", {10, 9}, Point{10, 10}, 0.01, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockPollingPolicy::needsHitTest(c.pointer, c.previous, c.elapsed), c.expected) << c.label;
}

// Keeps one observer and the list of everything it published. An empty entry in that list is a
// published nil, which is not the same as no publication at all.
class DockObserverTest : public vantelletest::SimTest {
protected:
    std::unique_ptr<DockObserver> observer;
    std::vector<std::optional<DockTarget>> published;

    void SetUp() override { useWorld(dockWorld()); }
    void TearDown() override {
        observer.reset();
        SimTest::TearDown();
    }
    // Hides the base class's version, so that an observer never outlives the machine it was
    // started on: the old one goes first, then the world is replaced, then a new, stopped observer
    // is made. The published list is kept, so tests that install several worlds clear it
    // themselves.
    void useWorld(World world) {
        observer.reset();
        SimTest::useWorld(std::move(world));
        observer = std::make_unique<DockObserver>([this](const std::optional<DockTarget>& t) { published.push_back(t); });
    }
    // fx and fy are fractions of the item's frame, with the centre as the default, so a test can
    // move within one icon.
    void pointAt(const std::string& title, double fx = 0.5, double fy = 0.5) { mac->setPointer(pointOn(*mac, title, fx, fy)); }
    // One poll interval and a little, so that exactly one tick falls due.
    void tick() { runtime.advance(seconds(DockObserver::pollInterval)); }
    // Returns a copy, read afresh on each call, because an item's frame can change as the pointer
    // moves over a magnified Dock.
    Rect frameOf(const std::string& title) { return dockItem(*mac, title)->frame; }
};

TEST_F(DockObserverTest, StartPollsAtOnceAndPublishesTheHoveredItem) {
    pointAt("Safari");
    observer->start();
    // No time has passed yet, so this publication comes from start() itself and not from the first
    // tick of the timer.
    ASSERT_EQ(published.size(), 1u);
    ASSERT_TRUE(published[0]);
    const DockTarget& t = *published[0];
    EXPECT_EQ(t.identity, "com.apple.Safari");
    EXPECT_EQ(t.title, "Safari");
    EXPECT_EQ(t.bundleIdentifier, "com.apple.Safari");
    EXPECT_EQ(t.processIdentifier, 502);
    EXPECT_EQ(t.kind, DockTarget::Kind::application);
    EXPECT_EQ(t.anchorFrame, frameOf("Safari")) << "accessibility coordinates, as the Dock reports them";
    EXPECT_EQ(observer->currentTarget(), t);
}

// The flip against the primary screen is what puts the hit test under the pointer; against the
// upper display's top edge it would land 1080 points lower, off every screen.
TEST_F(DockObserverTest, HitTestLandsUnderThePointerWithADisplayAboveThePrimary) {
    // Guards the premise: with no display reaching higher than the primary, a flip against the
    // wrong screen would go unnoticed.
    ASSERT_GT(mac->world().screens[1].frame.maxY(), mac->world().screens[0].frame.maxY());
    for (const char* title : {"Finder", "Notes", "Downloads", "Trash"}) {
        pointAt(title, 0.1, 0.9);
        // Polls directly on an observer that was never started, so each title takes one poll and
        // no timer is involved. Each position is new, which makes the hit test due at once.
        observer->poll();
        ASSERT_TRUE(observer->currentTarget()) << title;
        EXPECT_EQ(observer->currentTarget()->anchorFrame, frameOf(title)) << title;
    }
}

TEST_F(DockObserverTest, DockOnTheUpperDisplay) {
    World w = dockWorld();
    // Moves the Dock to the display above. Accessibility coordinates start at the primary screen's
    // top edge and grow downwards, so everything up there has a negative y.
    w.dock.displayID = 2;
    useWorld(std::move(w));
    ASSERT_LT(frameOf("Finder").minY(), 0) << "above the primary screen in accessibility coordinates";
    pointAt("Finder");
    observer->start();
    ASSERT_TRUE(observer->currentTarget());
    EXPECT_EQ(observer->currentTarget()->identity, "com.apple.finder");
}

TEST_F(DockObserverTest, RestingPointerHitTestsEveryHalfSecondAndPublishesOnce) {
    pointAt("Finder");
    observer->start();
    ASSERT_EQ(published.size(), 1u);
    const std::size_t first = hitTests(*mac);
    EXPECT_EQ(first, 1u);

    runtime.advance(0.49);
    EXPECT_EQ(hitTests(*mac), first) << "no hit test before half a second at rest";
    // 0.49 + 0.06 = 0.55 s: enough for the first tick at or after the half second, and too short
    // for a second hit test.
    runtime.advance(0.06);
    EXPECT_EQ(hitTests(*mac), first + 1) << "re-hit-tested once half a second has passed";

    runtime.advance(5.0);
    // 5 s at one hit test per half second is 10. One more or less is allowed because a hit test
    // can happen only on a tick.
    EXPECT_NEAR(double(hitTests(*mac) - first), 10.0, 1.0);
    EXPECT_EQ(published.size(), 1u) << "an equal target is not published again";
}

TEST_F(DockObserverTest, MovingOverTheSameIconHitTestsEachMoveWithoutRepublishing) {
    pointAt("Finder", 0.3);
    observer->start();
    // The moves are one poll interval apart, far less than half a second, so it is the movement
    // that causes each hit test. The frame stays the same without magnification, and so does the
    // target.
    for (double fx : {0.4, 0.5, 0.6, 0.7}) {
        const std::size_t before = hitTests(*mac);
        pointAt("Finder", fx);
        tick();
        EXPECT_EQ(hitTests(*mac), before + 1);
    }
    EXPECT_EQ(published.size(), 1u);
}

TEST_F(DockObserverTest, MagnifiedFramesAreNewTargetsOfTheSameIdentity) {
    World w = dockWorld();
    w.dock.magnification = true;
    useWorld(std::move(w));
    pointAt("Safari", 0.4);
    observer->start();
    for (double fx : {0.45, 0.5, 0.55, 0.6}) {
        pointAt("Safari", fx);
        tick();
    }
    ASSERT_GE(published.size(), 3u);
    // The identity stays Safari throughout. What makes each target a new one is its anchor frame,
    // which is part of the comparison, so that whoever follows the target can follow the growing
    // icon.
    for (auto& t : published) {
        ASSERT_TRUE(t);
        EXPECT_EQ(t->identity, "com.apple.Safari");
    }
    for (std::size_t i = 1; i < published.size(); ++i) EXPECT_NE(published[i]->anchorFrame, published[i - 1]->anchorFrame);
    EXPECT_EQ(published.back()->anchorFrame, frameOf("Safari"));
    EXPECT_GT(published.back()->anchorFrame.width(), mac->world().dock.tileSize) << "magnified";
}

// What each kind of Dock item becomes.
TEST_F(DockObserverTest, TargetsOfEachKindOfItem) {
    World w = dockWorld();
    SimDockItem site;
    site.kind = DockItemKind::url;
    site.title = "Example";
    site.url = "https://example.com/";
    // Inserted before the last item, which leaves both ends of the Dock as they were.
    w.dock.items.insert(w.dock.items.end() - 1, site);
    SimDockItem described;
    described.kind = DockItemKind::file;
    described.description = "Notes.pdf";
    w.dock.items.insert(w.dock.items.end() - 1, described);
    // Neither title nor description: the case that needs the fallback title.
    SimDockItem bare;
    bare.kind = DockItemKind::file;
    bare.subrole = "AXDocumentDockItem";
    w.dock.items.insert(w.dock.items.end() - 1, bare);
    // Carries the application marker in its role and a plain value in its subrole, so its kind has
    // to come from the role while its identity still ends in the subrole.
    SimDockItem custom;
    custom.kind = DockItemKind::file;
    custom.role = "AXApplicationDockItem";
    custom.subrole = "AXDockItem";
    custom.title = "Custom";
    w.dock.items.insert(w.dock.items.end() - 1, custom);
    SimDockItem bundled;  // a document item whose URL is a bundle with a space in its name
    bundled.kind = DockItemKind::file;
    bundled.title = "Mail Tool";
    bundled.url = "file:///Applications/Utilities/Mail Tool.app/";
    w.dock.items.insert(w.dock.items.end() - 1, bundled);
    // The key holds the space unescaped, so the lookup must use the decoded form of the URL or it
    // finds no bundle.
    w.bundles["file:///Applications/Utilities/Mail Tool.app/"] = "com.example.MailTool";
    useWorld(std::move(w));

    struct Case {
        std::string item;  // title in the world; "" for the untitled ones, found by index
        std::string identity;
        std::string title;
        std::optional<std::string> bundle;
        std::optional<std::int32_t> pid;
        DockTarget::Kind kind;
    };
    // The identity is the bundle identifier if there is one, and otherwise the title, a hyphen and
    // the subrole. The title falls back to the description and then to "Dock Item": the bare item
    // becomes "Dock Item-AXDocumentDockItem". A process identifier needs a process: Notes has a
    // bundle identifier but none. Mail Tool counts as an application through its bundle, although
    // its item is of the file kind.
    const std::vector<Case> cases = {
        {"TextEdit", "com.apple.TextEdit", "TextEdit", "com.apple.TextEdit", 503, DockTarget::Kind::application},
        {"Notes", "com.apple.Notes", "Notes", "com.apple.Notes", std::nullopt, DockTarget::Kind::application},
        {"Downloads", "Downloads-AXFolderDockItem", "Downloads", std::nullopt, std::nullopt, DockTarget::Kind::folder},
        {"Trash", "Trash-AXTrashDockItem", "Trash", std::nullopt, std::nullopt, DockTarget::Kind::trash},
        {"Letter.txt", "Letter.txt-AXMinimizedWindowDockItem", "Letter.txt", std::nullopt, std::nullopt,
         DockTarget::Kind::minimizedWindow},
        {"Example", "Example-AXURLDockItem", "Example", std::nullopt, std::nullopt, DockTarget::Kind::unknown},
        {"#described", "Notes.pdf-AXDocumentDockItem", "Notes.pdf", std::nullopt, std::nullopt, DockTarget::Kind::unknown},
        {"#bare", "Dock Item-AXDocumentDockItem", "Dock Item", std::nullopt, std::nullopt, DockTarget::Kind::unknown},
        {"Custom", "Custom-AXDockItem", "Custom", std::nullopt, std::nullopt, DockTarget::Kind::application},
        {"Mail Tool", "com.example.MailTool", "Mail Tool", "com.example.MailTool", std::nullopt, DockTarget::Kind::application},
    };
    auto& items = mac->world().dock.items;
    // Searches the installed world and not the local copies above, since the frames and object
    // identifiers to compare with belong to the installed items. The two keys with "#" stand for
    // items that have no title to search by.
    auto findItem = [&](const std::string& key) -> const SimDockItem* {
        for (auto& i : items) {
            if (key == "#described" && i.description == std::optional<std::string>("Notes.pdf")) return &i;
            if (key == "#bare" && !i.title && !i.description) return &i;
            if (i.title == key) return &i;
        }
        return nullptr;
    };
    observer->start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const SimDockItem* item = findItem(c.item);
        ASSERT_TRUE(item);
        // Item frames are in accessibility coordinates and the pointer is not, so the centre is
        // converted first.
        mac->setPointer(mac->world().worldToAppKit(Point{item->frame.midX(), item->frame.midY()}));
        tick();
        auto t = observer->currentTarget();
        ASSERT_TRUE(t);
        EXPECT_EQ(t->identity, c.identity);
        EXPECT_EQ(t->title, c.title);
        EXPECT_EQ(t->bundleIdentifier, c.bundle);
        EXPECT_EQ(t->processIdentifier, c.pid);
        EXPECT_EQ(t->kind, c.kind);
        EXPECT_EQ(t->anchorFrame, item->frame);
    }
}

TEST_F(DockObserverTest, AnItemWithoutSubroleGivesATrailingHyphen) {
    const SimDockItem* folder = dockItem(*mac, "Downloads");
    // Removes the subrole alone. The item is still recognised, so its role is enough for that, but
    // its kind can no longer be told and the identity ends after the hyphen.
    mac->overrideAttribute(mac->world().dock.pid, folder->objectID, ax::subrole, AXError::noValue);
    pointAt("Downloads");
    observer->start();
    ASSERT_TRUE(observer->currentTarget());
    EXPECT_EQ(observer->currentTarget()->identity, "Downloads-");
    EXPECT_EQ(observer->currentTarget()->kind, DockTarget::Kind::unknown);
}

// Nothing to publish: another application's window, the Dock beside its items, an item without
// position or size. Each gives nil once after a target.
TEST_F(DockObserverTest, NoTargetAwayFromTheDockItems) {
    struct Case {
        const char* label;
        std::function<void(World&)> change;
        // A function and not a point, because the item frames are known only once the row's world
        // is installed.
        std::function<Point(SimulatedMac&)> pointer;
    };
    const std::vector<Case> cases = {
        {"another application's window", nullptr, [](SimulatedMac&) { return Point{500, 500}; }},
        {"the Dock's margin before its first item", nullptr,
         [](SimulatedMac& m) {
             // Two points to the left of the first item: close to it, but outside its frame.
             const Rect f = m.world().dock.items.front().frame;
             return m.world().worldToAppKit(Point{f.minX() - 2, f.midY()});
         }},
        {"an item without a frame",
         [](World& w) {
             for (auto& i : w.dock.items)
                 if (i.kind == DockItemKind::folder) i.omitFrame = true;
         },
         [](SimulatedMac& m) { return pointOn(m, "Downloads"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        World w = dockWorld();
        if (c.change) c.change(w);
        useWorld(std::move(w));
        // useWorld replaces the observer but keeps the list, which would still hold the previous
        // row's entries.
        published.clear();
        // Begins on a real target, because a nil is published only as a change from one.
        pointAt("TextEdit");
        observer->start();
        ASSERT_TRUE(observer->currentTarget());
        mac->setPointer(c.pointer(*mac));
        // About thirty ticks, with hit tests at rest among them. Two entries in the list after
        // that show that the nil is not repeated.
        runtime.advance(1.0);
        ASSERT_EQ(published.size(), 2u);
        EXPECT_EQ(published[1], std::nullopt);
        EXPECT_EQ(observer->currentTarget(), std::nullopt);
    }
}

// The hit element lies 12 levels below its item, beyond the walk: no item is ever found.
TEST_F(DockObserverTest, ItemsOutOfReachOfTheWalkAreNoTargets) {
    for (int depth : {11, 12}) {
        SCOPED_TRACE(depth);
        World w = dockWorld();
        w.dock.extraDepth = depth;
        useWorld(std::move(w));
        published.clear();
        pointAt("Safari");
        observer->start();
        pointAt("Finder");
        runtime.advance(1.0);
        // At depth 11 the item is the twelfth element examined and is just found. At depth 12 the
        // walk gives up before it, and as there was never a target, not even a nil is published.
        if (depth == 11) {
            ASSERT_EQ(published.size(), 2u);
            EXPECT_EQ(published[1]->identity, "com.apple.finder");
        } else {
            EXPECT_TRUE(published.empty());
            EXPECT_EQ(observer->currentTarget(), std::nullopt);
        }
    }
}

TEST_F(DockObserverTest, LeavingAndReturningPublishesEachChange) {
    pointAt("Finder");
    observer->start();
    pointAt("Safari");
    tick();
    mac->setPointer({500, 500});
    tick();
    // A second tick away from the Dock, which must not add another nil.
    tick();
    pointAt("Safari");
    tick();
    // The return to Safari is published although Safari was published before, because a target is
    // compared with the last one and not with the history.
    ASSERT_EQ(published.size(), 4u);
    EXPECT_EQ(published[0]->identity, "com.apple.finder");
    EXPECT_EQ(published[1]->identity, "com.apple.Safari");
    EXPECT_EQ(published[2], std::nullopt);
    EXPECT_EQ(published[3]->identity, "com.apple.Safari");
}

TEST_F(DockObserverTest, UntrustedPublishesNilOnceAndHitTestsAgainWhenTrusted) {
    pointAt("Finder");
    observer->start();
    ASSERT_TRUE(observer->currentTarget());
    const std::size_t before = hitTests(*mac);

    mac->setAccessibilityTrusted(false);
    // Far longer than the half second after which a resting pointer is normally hit-tested, so the
    // unchanged count shows that the trust check comes first.
    runtime.advance(2.0);
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(published[1], std::nullopt);
    EXPECT_EQ(hitTests(*mac), before) << "no hit test while untrusted";

    mac->setAccessibilityTrusted(true);
    // The pointer has not moved, so the hit test on this tick is due to the time elapsed since the
    // last one, which kept running while trust was missing.
    tick();
    EXPECT_EQ(hitTests(*mac), before + 1) << "more than half a second has passed since the last one";
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published[2]->identity, "com.apple.finder");
}

TEST_F(DockObserverTest, UntrustedFromTheStartPublishesNothing) {
    mac->setAccessibilityTrusted(false);
    pointAt("Finder");
    observer->start();
    runtime.advance(1.0);
    // The target was empty from the beginning, so losing it is no change and there is no nil to
    // publish.
    EXPECT_TRUE(published.empty());
}

TEST_F(DockObserverTest, StopDeliversNilAndForgets) {
    // Stopping an observer that never ran still delivers a nil. This differs from a poll without a
    // target, which publishes nothing if there was none before.
    observer->stop();
    ASSERT_EQ(published.size(), 1u) << "also when nothing was shown";
    EXPECT_EQ(published[0], std::nullopt);

    pointAt("Finder");
    observer->start();
    // Each poll checks trust once, so this count stands for the number of polls.
    const int polls = mac->recorder().trustChecks;
    observer->start();  // running: nothing
    EXPECT_TRUE(observer->isRunning());
    EXPECT_EQ(mac->recorder().trustChecks, polls) << "no poll either";
    EXPECT_EQ(published.size(), 2u);
    runtime.advance(1.0);
    // A second timer left by the repeated start() would have given 60.
    EXPECT_EQ(mac->recorder().trustChecks - polls, 30) << "one timer of 30 ticks a second, not two";

    observer->stop();
    EXPECT_FALSE(observer->isRunning());
    EXPECT_EQ(observer->currentTarget(), std::nullopt);
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(published[2], std::nullopt);
    const std::size_t afterStop = hitTests(*mac);
    runtime.advance(1.0);
    EXPECT_EQ(hitTests(*mac), afterStop) << "no more ticks";

    // Started again at the same spot: the memory was cleared, so it hit-tests and publishes.
    observer->start();
    // The pointer has not moved since the last hit test. If the old position had survived stop(),
    // this poll could have skipped the hit test, and an old target would have kept the result from
    // being published.
    EXPECT_EQ(hitTests(*mac), afterStop + 1);
    ASSERT_EQ(published.size(), 4u);
    EXPECT_EQ(published[3]->identity, "com.apple.finder");
}

TEST_F(DockObserverTest, ABusyDockCostsTheShortTimeOutAndNoTarget) {
    pointAt("Finder");
    observer->start();
    // Changes the installed world in place, so the Dock hangs only after the first target was
    // found.
    for (auto& a : mac->world().apps)
        if (a.pid == mac->world().dock.pid) a.busy = true;
    // The move makes a hit test due, so the poll below really calls the hung Dock.
    pointAt("Safari");
    const double before = platform::systemUptime();
    observer->poll();
    // One time-out is paid and no more: the failed hit test ends the poll, with no further reads
    // from the hung process.
    EXPECT_NEAR(platform::systemUptime() - before, 0.25, 1e-6);
    EXPECT_EQ(observer->currentTarget(), std::nullopt);
}

TEST_F(DockObserverTest, ADestroyedObserverLeavesNoTickBehind) {
    pointAt("Finder");
    observer->start();
    // Destroyed without stop(). The timer must not call into the dead observer, and no nil is
    // delivered, as the count of one publication below shows.
    observer.reset();
    const std::size_t before = hitTests(*mac);
    runtime.advance(1.0);
    EXPECT_EQ(hitTests(*mac), before);
    EXPECT_EQ(published.size(), 1u);
}

TEST_F(DockObserverTest, ACallbackMayStopTheObserver) {
    // The callback needs the observer it is passed to, so it goes through a pointer that is set
    // after construction and before start(). Nothing is published in between.
    DockObserver* self = nullptr;
    int calls = 0;
    DockObserver stopping([&](const std::optional<DockTarget>& t) {
        ++calls;
        // Stops for a real target only. stop() delivers a nil through this same callback, even to
        // a stopped observer, so calling it for the nil as well would recurse without end.
        if (t) self->stop();
    });
    self = &stopping;
    pointAt("Finder");
    stopping.start();
    EXPECT_EQ(calls, 2) << "the target, then the nil of stop()";
    // stop() ran inside the first poll, while start() was still on the stack. The observer must
    // nevertheless end up stopped, with no timer left that ticks later.
    EXPECT_FALSE(stopping.isRunning());
    runtime.advance(1.0);
    EXPECT_EQ(calls, 2);
}

}  // namespace

namespace {

// The demo world has its external display above the built-in one; every item of its Dock is
// found where the world draws it.
using DockObserverDemoWorldTest = vantelletest::SimTest;

TEST_F(DockObserverDemoWorldTest, EveryDockItemIsFoundUnderThePointer) {
    useWorld(vantelletest::scenarioWorld("demo.json"));
    const World& world = mac->world();
    ASSERT_GE(world.screens.size(), 2u);
    ASSERT_GT(world.screens[1].frame.maxY(), world.screens[0].frame.maxY()) << "a display above the primary";

    // Holds the latest publication, nil included, so an item that is not found after a hovered one
    // shows up as an empty value.
    std::optional<DockTarget> last;
    DockObserver observer([&](const std::optional<DockTarget>& t) { last = t; });
    observer.start();
    int found = 0;
    for (const auto& item : world.dock.items) {
        if (item.kind == DockItemKind::separator) continue;
        SCOPED_TRACE(item.title.value_or(item.bundleIdentifier.value_or("?")));
        // The frame is read from the installed world at the time of the move and turned into
        // AppKit coordinates for the pointer.
        mac->setPointer(world.worldToAppKit(Point{item.frame.midX(), item.frame.midY()}));
        runtime.advance(seconds(DockObserver::pollInterval));
        ASSERT_TRUE(last);
        EXPECT_EQ(last->anchorFrame, item.frame);
        // Items without a bundle identifier have their frame and kind checked but not their
        // identity.
        if (item.bundleIdentifier) {
            EXPECT_EQ(last->identity, *item.bundleIdentifier);
        }
        // Kinds not named here, files among them, are expected to be applications, so a document
        // item added to this world would need a case of its own.
        const DockTarget::Kind expected = item.kind == DockItemKind::folder  ? DockTarget::Kind::folder
                                          : item.kind == DockItemKind::trash ? DockTarget::Kind::trash
                                          : item.kind == DockItemKind::minimizedWindow
                                              ? DockTarget::Kind::minimizedWindow
                                              : DockTarget::Kind::application;
        EXPECT_EQ(last->kind, expected);
        ++found;
    }
    // Keeps the test from passing on a Dock that is empty or holds little but separators.
    EXPECT_GE(found, 10);
    observer.stop();
}

}  // namespace
