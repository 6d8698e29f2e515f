/*
 * Exercises the accessibility helpers against a simulated Mac: typed attribute readers, writers,
 * hit tests, time-outs, trust, and walks up and down the element tree. A test takes an element
 * from the installed world, changes the world or overrides an attribute, and then compares what
 * the helper returns with the world or with the calls the machine recorded. Overrides stay on the
 * machine until they are cleared, so tests that use several clear them in between. Installing
 * another world replaces the state that earlier references and elements came from.
 */
#include <gtest/gtest.h>

#include <set>

#include "Vantelle/dock/AXUtilities.h"
#include "Vantelle/dock/DockObserver.h"
#include "platform/async/VirtualRuntime.h"
#include "tests/Vantelle/dock/DockWorld.h"
#include "tests/support/SimTest.h"

using namespace vantelle;
using namespace docktest;

namespace {

// Each test starts with a fresh Dock world. The window helpers look things up again on every call,
// so they follow the world that is installed at that moment.
class AXUtilitiesTest : public vantelletest::SimTest {
protected:
    void SetUp() override { useWorld(dockWorld()); }
    Accessibility& ax() { return mac->accessibility(); }

    // Dereferences the lookup without a check, so the installed world must hold a window of this
    // title. The reference points into the world's window list and must not be kept across
    // useWorld.
    const SimWindow& report() { return *findWindow("Report.txt"); }
    const SimWindow* findWindow(const std::string& title) {
        for (auto& w : mac->world().windows)
            if (w.title == title) return &w;
        return nullptr;
    }
    // Finds the element as a client would, by listing the windows of the owning application and
    // comparing object identifiers. If the application lists no such window the result is a null
    // element, which callers can test with isNull.
    AXElement windowElement(const SimWindow& w) {
        for (auto& e : AXUtilities::elements(ax().createApplication(w.ownerPID), ax::windows))
            if (e.objectID() == w.objectID) return e;
        return {};
    }
    // Counts recorded calls that set exactly the default time-out on elements of one process. The
    // record keeps growing while a machine is in use, so callers compare a count from before with
    // one from after.
    std::size_t timeoutsSetOn(std::int32_t pid) {
        std::size_t n = 0;
        for (auto& r : mac->recorder().axCalls(AXCallRecord::Call::setMessagingTimeout))
            if (r.pid == pid && r.value == AXValue(double(AXUtilities::defaultMessagingTimeout))) ++n;
        return n;
    }
};

// Which readers find something in a value of each kind. Booleans and numbers stay apart, an
// AXValue of one structure is never read as another, and errors read as absent.
TEST_F(AXUtilitiesTest, ReadersTakeOnlyTheirOwnKind) {
    AXElement window = windowElement(report());
    ASSERT_FALSE(window.isNull());
    AXElement other = ax().createApplication(501);

    struct Case {
        const char* label;
        AXError error;
        std::optional<AXValue> value;
        std::set<std::string> found;
    };
    // Each row names the complete set of readers that may succeed. Comparing whole sets makes a
    // reader that accepts too much fail the test just as one that accepts too little does.
    const std::vector<Case> cases = {
        // Text is also a (relative) URL.
        {"text", AXError::success, AXValue(std::string("Report")), {"value", "string", "url"}},
        {"boolean", AXError::success, AXValue(true), {"value", "boolean"}},
        {"number", AXError::success, AXValue(3.5), {"value", "number"}},
        {"point", AXError::success, AXValue(Point{1, 2}), {"value", "point"}},
        {"size", AXError::success, AXValue(Size{3, 4}), {"value", "size"}},
        {"rectangle", AXError::success, AXValue(Rect{1, 2, 3, 4}), {"value"}},
        {"URL object", AXError::success, AXValue(AXURL{"file:///Applications/Safari.app/"}), {"value", "url"}},
        {"element", AXError::success, AXValue(other), {"value", "element"}},
        {"element list", AXError::success, AXValue(std::vector<AXElement>{other, window}), {"value", "elements"}},
        {"no value", AXError::success, std::nullopt, {}},
        {"unsupported", AXError::attributeUnsupported, std::nullopt, {}},
        {"cannot complete", AXError::cannotComplete, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Drops the previous row's override, so that each row starts from the world's own
        // attributes.
        mac->clearAttributeOverrides();
        // 503 is the process that owns the report window; the override is keyed by process, object
        // and attribute name.
        mac->overrideAttribute(503, report().objectID, "AXTestValue", c.error, c.value);
        std::set<std::string> found;
        if (auto v = AXUtilities::value(window, "AXTestValue")) {
            found.insert("value");
            EXPECT_EQ(*v, *c.value);
        }
        if (auto v = AXUtilities::string(window, "AXTestValue")) {
            found.insert("string");
            EXPECT_EQ(*v, std::get<std::string>(*c.value));
        }
        if (auto v = AXUtilities::boolean(window, "AXTestValue")) {
            found.insert("boolean");
            EXPECT_EQ(*v, std::get<bool>(*c.value));
        }
        if (auto v = AXUtilities::number(window, "AXTestValue")) {
            found.insert("number");
            EXPECT_EQ(*v, std::get<double>(*c.value));
        }
        if (auto v = AXUtilities::point(window, "AXTestValue")) {
            found.insert("point");
            EXPECT_EQ(*v, std::get<Point>(*c.value));
        }
        if (auto v = AXUtilities::size(window, "AXTestValue")) {
            found.insert("size");
            EXPECT_EQ(*v, std::get<Size>(*c.value));
        }
        if (auto v = AXUtilities::url(window, "AXTestValue")) {
            found.insert("url");
            // Both a URL object and plain text satisfy the URL reader, so the expected text comes
            // from whichever of the two the row holds.
            const auto* u = std::get_if<AXURL>(&*c.value);
            EXPECT_EQ(v->absoluteString(), u ? u->absoluteString : std::get<std::string>(*c.value));
        }
        if (auto v = AXUtilities::element(window, "AXTestValue")) {
            found.insert("element");
            EXPECT_EQ(*v, std::get<AXElement>(*c.value));
        }
        // The list reader has no optional result: an absent value and a value of another kind both
        // come back as an empty list.
        if (auto v = AXUtilities::elements(window, "AXTestValue"); !v.empty()) {
            found.insert("elements");
            EXPECT_EQ(v, std::get<std::vector<AXElement>>(*c.value));
        }
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(AXUtilitiesTest, URLFallsBackToTextParsedAsAURL) {
    AXElement window = windowElement(report());
    struct Case {
        const char* label;
        AXValue value;
        std::optional<std::string> expected;
    };
    // Text counts as a URL only if it parses: the empty string and a host with a space in it give
    // nothing, and a number is never turned into text first.
    const std::vector<Case> cases = {
        {"URL object", AXURL{"file:///Applications/Safari.app/"}, "file:///Applications/Safari.app/"},
        {"text of a file URL", std::string("file:///Users/me/Downloads/"), "file:///Users/me/Downloads/"},
        {"empty text", std::string(""), std::nullopt},
        {"text with a bad host", std::string("http://exa mple.com/"), std::nullopt},
        {"a number", 42.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        mac->clearAttributeOverrides();
        mac->overrideAttribute(503, report().objectID, ax::url, AXError::success, c.value);
        auto url = AXUtilities::url(window, ax::url);
        EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.expected);
    }
}

TEST_F(AXUtilitiesTest, MissingBooleanAndIncompleteFrameReadAsAbsent) {
    AXElement window = windowElement(report());
    // The frame is put together from two attributes, position and size. The steps below spoil one
    // of them at a time, and the whole frame must then be absent, not filled in with zeros.
    EXPECT_EQ(AXUtilities::frame(window), report().frame);
    // A flag that is present and false must stay distinct from a flag that does not exist.
    EXPECT_EQ(AXUtilities::boolean(window, ax::minimized), false);
    EXPECT_EQ(AXUtilities::boolean(window, "AXNoSuchFlag"), std::nullopt);

    mac->overrideAttribute(503, report().objectID, ax::position, AXError::noValue);
    EXPECT_EQ(AXUtilities::frame(window), std::nullopt) << "position missing";
    mac->clearAttributeOverrides();
    mac->overrideAttribute(503, report().objectID, ax::size, AXError::success, AXValue(Point{10, 10}));
    EXPECT_EQ(AXUtilities::frame(window), std::nullopt) << "size holds a point";
    mac->clearAttributeOverrides();
    // A size of 10 × 10 and a point at (10, 10) carry the same two numbers, so only the
    // structure's type can tell the reader to refuse.
    mac->overrideAttribute(503, report().objectID, ax::position, AXError::success, AXValue(Size{10, 10}));
    EXPECT_EQ(AXUtilities::point(window, ax::position), std::nullopt) << "a point read of a size";
    EXPECT_EQ(AXUtilities::frame(window), std::nullopt);
}

TEST_F(AXUtilitiesTest, WritersAndActionsReachTheApplication) {
    AXElement window = windowElement(report());
    // The number identifies the window in the world after the writes, so the checks read the
    // world's state and not the element's.
    const std::uint32_t number = report().number;
    AXUtilities::setPoint({40, 60}, window);
    AXUtilities::setSize({500, 300}, window);
    EXPECT_EQ(mac->world().window(number)->frame, (Rect{40, 60, 500, 300}));

    EXPECT_TRUE(AXUtilities::perform(ax::raiseAction, window));
    EXPECT_FALSE(AXUtilities::perform("AXNoSuchAction", window));
    // A failing write changes nothing and reports nothing.
    AXUtilities::setPoint({1, 1}, window, ax::minimized);
    EXPECT_EQ(mac->world().window(number)->frame, (Rect{40, 60, 500, 300}));
}

// Elements that a helper reaches by going to a parent or by a hit test carry their own time-out;
// those listed from an application have none, and fall back on the process default.
TEST_F(AXUtilitiesTest, ParentAndHitTestResultsGetTheShortTimeOutAndListedElementsDoNot) {
    AXElement window = windowElement(report());
    EXPECT_EQ(window.messagingTimeout(), std::nullopt);
    auto parent = AXUtilities::parent(window);
    ASSERT_TRUE(parent);
    EXPECT_EQ(*parent, ax().createApplication(503));
    EXPECT_EQ(parent->messagingTimeout(), AXUtilities::defaultMessagingTimeout);

    // A copy, taken so that the centre of the window can be computed for the hit test.
    const Rect f = report().frame;
    auto hit = AXUtilities::element(Point{f.midX(), f.midY()});
    ASSERT_TRUE(hit);
    EXPECT_EQ(*hit, window);
    EXPECT_EQ(hit->messagingTimeout(), AXUtilities::defaultMessagingTimeout);
    EXPECT_EQ(AXUtilities::parent(ax().createApplication(503)), std::nullopt) << "the top has no parent";

    // Nothing at all under a point off every screen and window.
    EXPECT_EQ(AXUtilities::element(Point{-5000, -5000}), std::nullopt);
}

// Setting the time-out on the system-wide element sets the default of the whole process: a call
// to a hung application through an element without its own time-out waits 0.25 s, not the
// system's 6 s, on every machine installed, not only the first.
TEST_F(AXUtilitiesTest, HitTestsMakeTheShortTimeOutTheProcessDefaultOnEachMachine) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The application is marked busy before the world is installed, so it is hung from the
        // machine's first call on.
        World w = dockWorld();
        for (auto& a : w.apps)
            if (a.pid == 502) a.busy = true;
        useWorld(std::move(w));
        // Called for its side effect, and the result is dropped: the hit test is what sets the
        // process default. It has to come before the read below, whose element has no time-out of
        // its own.
        AXUtilities::element(Point{700, 300});
        AXElement busy = ax().createApplication(502);
        // The clock belongs to the simulation, so the cost of a hung call can be checked to a
        // microsecond. A default remembered from the previous round's machine would show here as a
        // longer wait.
        const double before = platform::systemUptime();
        EXPECT_EQ(AXUtilities::string(busy, ax::title), std::nullopt);
        EXPECT_NEAR(platform::systemUptime() - before, 0.25, 1e-6);
    }
}

TEST_F(AXUtilitiesTest, RunningApplicationOfAnElement) {
    auto app = AXUtilities::runningApplication(windowElement(report()));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier, "com.apple.TextEdit");
    // Neither a null element nor a process identifier without a process behind it is an error;
    // both give no application.
    EXPECT_EQ(AXUtilities::runningApplication(AXElement()), std::nullopt);
    EXPECT_EQ(AXUtilities::runningApplication(ax().createApplication(9999)), std::nullopt) << "no such process";
}

TEST_F(AXUtilitiesTest, TrustAndPrompt) {
    // Fetched while trusted, because finding the window itself needs accessibility reads. The same
    // element works again once trust returns.
    AXElement window = windowElement(report());
    EXPECT_TRUE(AXUtilities::isTrusted());
    mac->setAccessibilityTrusted(false);
    EXPECT_FALSE(AXUtilities::isTrusted());
    AXUtilities::requestTrust();
    EXPECT_EQ(mac->recorder().accessibilityPrompts, 1);
    EXPECT_EQ(AXUtilities::string(window, ax::title), std::nullopt) << "reads fail while untrusted";
    mac->setAccessibilityTrusted(true);
    EXPECT_EQ(AXUtilities::string(window, ax::title), "Report.txt");
}

// The walk over the Dock's nesting: the item is the start element, 11 levels above it (the 12th
// element examined), or 12 levels above (out of reach, although the parents go on).
TEST_F(AXUtilitiesTest, AncestorWalkExaminesAtMostTwelveElements) {
    struct Case {
        int extraDepth;
        bool found;
        int examined;
    };
    // With the item d levels up, the walk examines d + 1 elements: d = 11 gives 12 and succeeds,
    // while d = 12 would need a 13th and stops at 12.
    for (const Case c : {Case{0, true, 1}, Case{1, true, 2}, Case{11, true, 12}, Case{12, false, 12}, Case{20, false, 12}}) {
        SCOPED_TRACE(c.extraDepth);
        World w = dockWorld();
        w.dock.extraDepth = c.extraDepth;
        useWorld(std::move(w));
        const std::int32_t dockPID = mac->world().dock.pid;
        // pointOn answers in AppKit coordinates, with y pointing up, while the hit test takes
        // accessibility coordinates, with y pointing down from the primary screen's top.
        Point at = mac->world().appKitToWorld(pointOn(*mac, "Safari"));
        auto hit = AXUtilities::element(at);
        ASSERT_TRUE(hit);
        // Taken after the hit test, which sets a time-out on the element it returns. The
        // difference below then counts just the time-outs set by the walk.
        const std::size_t timeoutsBefore = timeoutsSetOn(dockPID);
        int examined = 0;
        auto item = AXUtilities::ancestor(*hit, [&](const std::string& role, const std::optional<std::string>& subrole) {
            ++examined;
            return DockObserver::isDockItem(role, subrole);
        });
        EXPECT_EQ(item.has_value(), c.found);
        EXPECT_EQ(examined, c.examined);
        if (item) {
            EXPECT_EQ(item->objectID(), dockItem(*mac, "Safari")->objectID);
            // The start element is not counted again: one time-out for each step up, so 11 for a
            // depth of 11 and none when the hit element is the item itself.
            EXPECT_EQ(timeoutsSetOn(dockPID) - timeoutsBefore, std::size_t(c.extraDepth)) << "each parent reached";
        }
    }
}

TEST_F(AXUtilitiesTest, AncestorWalkEndsAtTheTopOfTheHierarchy) {
    int examined = 0;
    std::vector<std::string> roles;
    // A predicate that refuses everything drives the walk to its natural end. The application has
    // no parent, so the walk stops after two elements, well short of its limit of twelve.
    auto found = AXUtilities::ancestor(windowElement(report()), [&](const std::string& role, const std::optional<std::string>&) {
        ++examined;
        roles.push_back(role);
        return false;
    });
    EXPECT_EQ(found, std::nullopt);
    EXPECT_EQ(roles, (std::vector<std::string>{"AXWindow", "AXApplication"}));
}

// 333 items two levels deep make 1,000 elements below the Dock application: the list, the items,
// then the first and the second level of every item.
TEST_F(AXUtilitiesTest, DescendantsAreBreadthFirstAndLimited) {
    // Built from an empty world that borrows just the screens, so that the element count depends
    // on nothing but the items added here.
    World w;
    w.screens = dockWorld().screens;
    for (int i = 0; i < 333; ++i) {
        SimDockItem item;
        item.kind = DockItemKind::file;
        item.title = "File " + std::to_string(i);
        item.url = "file:///Users/me/Documents/" + std::to_string(i) + ".txt";
        w.dock.items.push_back(item);
    }
    // Two nested levels under each item: 1 list + 333 items + 333 first-level + 333 second-level
    // elements = 1,000.
    w.dock.extraDepth = 2;
    w.dock.showRunningApplications = false;
    useWorld(std::move(w));
    const auto& items = mac->world().dock.items;
    ASSERT_EQ(items.size(), 333u);
    AXElement dockApp = ax().createApplication(mac->world().dock.pid);

    EXPECT_TRUE(AXUtilities::descendants(dockApp, 0).empty());

    // A limit of 5 ends inside the item level: the list and the first four items.
    auto some = AXUtilities::descendants(dockApp, 5);
    ASSERT_EQ(some.size(), 5u);
    EXPECT_EQ(AXUtilities::string(some[0], ax::role), "AXList");
    EXPECT_EQ(some[1].objectID(), items[0].objectID);

    auto list = AXUtilities::descendants(dockApp);
    // Without an argument the limit is 600, which cuts the walk inside the first nested level: 1 +
    // 333 + 266 = 600.
    ASSERT_EQ(list.size(), 600u);
    EXPECT_EQ(AXUtilities::string(list[0], ax::role), "AXList");
    for (std::size_t i = 0; i < 333; ++i) ASSERT_EQ(list[1 + i].objectID(), items[i].objectID) << i;
    // Index 334 is the first element after the list and the 333 items. The last one checked is 334
    // + 265 = 599, the end of the result.
    for (std::size_t k = 0; k < 266; ++k) {
        const AXElement& nested = list[334 + k];
        ASSERT_EQ(AXUtilities::string(nested, ax::role), "AXGroup") << k;
        // The parents come in item order, one nested element for each. A depth-first walk would
        // have put an item's second level before the next item.
        ASSERT_EQ(AXUtilities::element(nested, ax::parent)->objectID(), items[k].objectID) << k;
    }

    // A limit above the total returns every element, and the last one is from the deepest level.
    auto all = AXUtilities::descendants(dockApp, 5000);
    EXPECT_EQ(all.size(), 1000u);
    EXPECT_EQ(AXUtilities::string(all.back(), ax::role), "AXImage");
}

}  // namespace
