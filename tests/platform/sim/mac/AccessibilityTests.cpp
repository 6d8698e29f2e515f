// The accessibility interface: the Dock's tree as hit tests and ancestor walks see it, windows and
// their attributes, time-outs of busy applications.
#include "Fixture.h"
#include "platform/graphics/WindowChrome.h"

namespace platform::sim::testing {
namespace {

// Helpers that look at the simulated tree through the same calls a client makes, so the tests see
// roles, parents and hits just as a client would.
class AccessibilityTest : public MacTest {
protected:
    // A failed read gives an empty string, so a comparison with an expected role fails cleanly. A
    // value of another kind makes std::get throw.
    std::string role(const AXElement& e) {
        auto v = read(e, ax::role);
        return v ? std::get<std::string>(*v) : "";
    }
    std::string subrole(const AXElement& e) {
        auto v = read(e, ax::subrole);
        return v ? std::get<std::string>(*v) : "";
    }
    // Takes a point in top-left world coordinates. The error is handed out only if asked for;
    // without it, a caller has just the returned element to judge by.
    AXElement hit(Point p, AXError* error = nullptr) {
        AXElement e;
        AXError err = ax().copyElementAtPosition(ax().createSystemWide(), float(p.x), float(p.y), e);
        if (error) *error = err;
        return e;
    }
    // The walk the Dock observer makes: at most 12 elements, the start included.
    AXElement dockItemAbove(AXElement e) {
        // The first pass looks at the start itself and each later one at the next parent, so the
        // twelfth looks at the element eleven levels up. A parent fetched in that last pass is no
        // longer examined.
        for (int left = 12; e && left > 0; --left) {
            // A substring match, so "AXDockItem" as a role and "AXApplicationDockItem" as a
            // subrole both count.
            if (role(e).find("DockItem") != std::string::npos || subrole(e).find("DockItem") != std::string::npos) return e;
            auto parent = read(e, ax::parent);
            // At the top of the tree there is no parent element to follow, and the walk ends with
            // an empty element.
            if (!parent || !std::holds_alternative<AXElement>(*parent)) return {};
            e = std::get<AXElement>(*parent);
        }
        return {};
    }
    static Point centre(const Rect& r) { return {r.midX(), r.midY()}; }
};

TEST_F(AccessibilityTest, AHitOnADockIconIsTheDockItemOfTheDockProcess) {
    const SimDockItem& item = dockItem(DockItemKind::application);
    AXError error;
    AXElement e = hit(centre(item.frame), &error);
    ASSERT_EQ(error, AXError::success);
    std::int32_t pid = 0;
    ASSERT_EQ(ax().getPid(e, pid), AXError::success);
    // The element belongs to the Dock's process, not to the application whose icon it shows; that
    // application is reachable through the URL checked below.
    EXPECT_EQ(workspace().runningApplication(pid)->bundleIdentifier, "com.apple.dock");
    EXPECT_EQ(role(e), "AXDockItem");
    EXPECT_EQ(subrole(e), "AXApplicationDockItem");
    EXPECT_EQ(title(e), "Editor");
    EXPECT_EQ(std::get<Point>(*read(e, ax::position)), item.frame.origin);
    EXPECT_EQ(std::get<Size>(*read(e, ax::size)), item.frame.size);
    EXPECT_EQ(std::get<bool>(*read(e, ax::isApplicationRunning)), true);
    // AXURL is a URL object naming the bundle, which resolves to the application's identifier.
    auto url = std::get<AXURL>(*read(e, ax::url));
    EXPECT_EQ(workspace().bundleIdentifier(url.absoluteString), "com.example.editor");
}

TEST_F(AccessibilityTest, BetweenIconsTheHitIsTheDockListWithNoItemAbove) {
    const auto& items = mac->world().dock.items;
    // The separator's gap and the bar's margin both belong to the list.
    Point gap{items[2].frame.midX(), items[2].frame.minY() - 2};
    // The first point lies 2 points above the third item's top edge, the second 2 points left of
    // the first item, so neither is inside the item it is measured from.
    for (Point p : {gap, Point{items.front().frame.minX() - 2, items.front().frame.midY()}}) {
        AXError error;
        AXElement e = hit(p, &error);
        ASSERT_EQ(error, AXError::success) << p;
        EXPECT_EQ(role(e), "AXList") << p;
        // The walk starts at the list and goes upwards, so it must not pick up one of the list's
        // own items.
        EXPECT_FALSE(dockItemAbove(e)) << p;
    }
}

TEST_F(AccessibilityTest, DockItemKindsCarryTheirSubrolesAndURLs) {
    struct Case {
        DockItemKind kind;
        const char* subrole;
        bool bundle;
    };
    const Case cases[] = {{DockItemKind::application, "AXApplicationDockItem", true},
                          {DockItemKind::separator, "AXSeparatorDockItem", false},
                          {DockItemKind::folder, "AXFolderDockItem", false},
                          {DockItemKind::trash, "AXTrashDockItem", false}};
    for (const Case& c : cases) {
        const SimDockItem& item = dockItem(c.kind);
        AXElement e = hit(centre(item.frame));
        EXPECT_EQ(subrole(e), c.subrole);
        auto url = read(e, ax::url);
        std::optional<std::string> bundle;
        // An item without a URL and an item whose URL leads to no bundle both leave the optional
        // empty. The table asks only whether a bundle was found, so either passes for the folder
        // and the trash.
        if (url) bundle = workspace().bundleIdentifier(std::get<AXURL>(*url).absoluteString);
        EXPECT_EQ(bundle.has_value(), c.bundle) << c.subrole;
    }
}

// Minimizing is what adds this item to the Dock, and its title is the window's, not the
// application's.
TEST_F(AccessibilityTest, AMinimizedWindowGetsItsOwnDockItem) {
    mac->setMinimized(editorBack, true);
    const SimDockItem& item = dockItem(DockItemKind::minimizedWindow);
    AXElement e = hit(centre(item.frame));
    EXPECT_EQ(subrole(e), "AXMinimizedWindowDockItem");
    EXPECT_EQ(title(e), "Back");
}

TEST_F(AccessibilityTest, MagnificationGrowsTheIconUnderThePointer) {
    World w = smallWorld();
    w.dock.magnification = true;
    useWorld(w);
    // The frame is copied, since moving the pointer changes the item's frame and the old size is
    // needed for the comparison.
    const Rect before = dockItem(DockItemKind::application).frame;
    // Dock frames are in top-left coordinates while the pointer is set in AppKit's, so the point
    // has to be converted first.
    mac->setPointer(mac->world().worldToAppKit(centre(before)));
    const Rect after = dockItem(DockItemKind::application).frame;
    EXPECT_GT(after.width(), before.width());
    EXPECT_DOUBLE_EQ(after.maxY(), before.maxY());  // grows upwards from the Dock's edge
    AXElement e = hit(centre(after));
    // The accessibility size follows the magnified frame, not the resting one.
    EXPECT_EQ(std::get<Size>(*read(e, ax::size)), after.size);
}

TEST_F(AccessibilityTest, TheHitIsTheDeepestElementAndTheWalkReachesElevenLevelsUp) {
    // The three depths sit at the edges of the walk. At 0 the hit is the item itself, at 11 the
    // item is the twelfth and last element examined, and at 12 it is one level out of reach.
    for (int depth : {0, 11, 12}) {
        World w = smallWorld();
        w.dock.extraDepth = depth;
        useWorld(w);
        AXElement e = hit(centre(dockItem(DockItemKind::application).frame));
        EXPECT_EQ(bool(dockItemAbove(e)), depth <= 11) << "depth " << depth;
        if (depth > 0) {
            EXPECT_EQ(role(e), "AXImage");
        }
    }
}

TEST_F(AccessibilityTest, AHitOverWindowsFindsTheFrontOneAndNothingElsewhere) {
    AXElement e = hit({350, 250});  // editorFront and browserWindow overlap here; editor is in front
    EXPECT_EQ(title(e), "Front");
    EXPECT_EQ(role(e), "AXWindow");
    AXError error;
    hit({1430, 20}, &error);  // the menu bar's right end: nothing
    // Empty space answers with noValue, which a caller can tell apart from a failure such as
    // cannotComplete.
    EXPECT_EQ(error, AXError::noValue);
}

TEST_F(AccessibilityTest, WindowsListTheCurrentSpaceAndMinimizedWindowsInZOrder) {
    // Minimizing the back window puts both kinds into one list: a visible window and a minimized
    // one.
    mac->setMinimized(editorBack, true);
    auto app = ax().createApplication(editorPID);
    auto list = std::get<std::vector<AXElement>>(*read(app, ax::windows));
    std::vector<std::string> titles;
    for (auto& e : list) titles.push_back(title(e));
    EXPECT_EQ(titles, (std::vector<std::string>{"Front", "Back"}));  // "Elsewhere" is on Space 11
    EXPECT_EQ(std::get<bool>(*read(list[1], ax::minimized)), true);
    EXPECT_EQ(title(std::get<AXElement>(*read(app, ax::focusedWindow))), "Front");

    mac->switchSpace(1, 11);
    // The list has to be read again, as the earlier one was a copy. "Front" has left with its
    // Space, "Back" stays because it is minimized, and "Elsewhere" comes in, so the count is still
    // 2.
    list = std::get<std::vector<AXElement>>(*read(app, ax::windows));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(title(list[0]), "Back");  // minimized windows stay listed
    EXPECT_EQ(title(list[1]), "Elsewhere");
}

TEST_F(AccessibilityTest, WindowAttributesHaveTheirValueKinds) {
    AXElement front = windowElement(editorPID, 0);
    EXPECT_EQ(role(front), "AXWindow");
    EXPECT_EQ(subrole(front), "AXStandardWindow");
    EXPECT_EQ(std::get<Point>(*read(front, ax::position)), (Point{100, 100}));
    EXPECT_EQ(std::get<Size>(*read(front, ax::size)), (Size{600, 400}));
    EXPECT_TRUE(std::holds_alternative<bool>(*read(front, ax::modal)));
    // A window without sheets answers with an empty list, not with an error.
    EXPECT_TRUE(std::get<std::vector<AXElement>>(*read(front, ax::sheets)).empty());
    auto button = std::get<AXElement>(*read(front, ax::closeButton));
    EXPECT_EQ(subrole(button), "AXCloseButton");
    EXPECT_EQ(std::get<AXElement>(*read(button, ax::parent)), front);
    // The button is where the renderer draws it, and a hit test there finds it.
    const Rect drawn = WindowChrome::buttonRect(WindowButton::close, {100, 100});
    EXPECT_EQ(std::get<Point>(*read(button, ax::position)), drawn.origin);
    EXPECT_EQ(std::get<Size>(*read(button, ax::size)), drawn.size);
    EXPECT_EQ(hit({drawn.midX(), drawn.midY()}), button);
    // Four points past the button's right edge the hit falls through to the window behind it.
    EXPECT_EQ(hit({drawn.maxX() + 4, drawn.midY()}), front);
    AXError error;
    // Two ways of having nothing: a known attribute with no value gives noValue, and an unknown
    // name gives attributeUnsupported.
    EXPECT_FALSE(read(front, ax::description, &error));
    EXPECT_EQ(error, AXError::noValue);
    read(front, "AXNoSuchThing", &error);
    EXPECT_EQ(error, AXError::attributeUnsupported);
}

TEST_F(AccessibilityTest, ElementsKeepTheirIdentityAndHashAcrossListings) {
    AXElement a = windowElement(editorPID, 1);
    // Raising moves the back window from index 1 to index 0. The element fetched before must still
    // equal the one fetched after, so identity cannot depend on the place in the list.
    mac->raiseWindow(editorBack);
    AXElement b = windowElement(editorPID, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // Index 1 now holds the other window, which shows that the equality above is not true of just
    // any two elements.
    EXPECT_NE(a, windowElement(editorPID, 1));
}

TEST_F(AccessibilityTest, AScenarioHashIsTheElementHash) {
    World w = smallWorld();
    // A scenario can fix the hash of a window, and the element must report that number instead of
    // one of its own.
    w.windows[0].hash = 77;
    useWorld(w);
    EXPECT_EQ(windowElement(editorPID, 0).hash(), 77u);
}

TEST_F(AccessibilityTest, ABusyApplicationCostsItsTimeOutOnTheVirtualClock) {
    mac->world().app(editorPID)->busy = true;
    struct Case {
        const char* name;
        // An empty optional means that this time-out is not set, so the next wider one applies:
        // the element's, then the system-wide one, then the default of 6 seconds.
        std::optional<float> systemWide;
        std::optional<float> element;
        double expected;
    };
    const Case cases[] = {
        {"system default", std::nullopt, std::nullopt, 6.0},
        {"set on the system-wide element", 0.25f, std::nullopt, 0.25},
        {"an element override wins", 0.25f, 1.5f, 1.5},
    };
    for (const Case& c : cases) {
        // Each row starts from a new world in which the first application is busy.
        useWorld([&] {
            World w = smallWorld();
            w.apps[0].busy = true;
            return w;
        }());
        if (c.systemWide) ax().setMessagingTimeout(ax().createSystemWide(), *c.systemWide);
        AXElement app = ax().createApplication(editorPID);
        if (c.element) ax().setMessagingTimeout(app, *c.element);
        // Only the difference counts, because the clock need not stand at zero here. In the last
        // row the read must cost 1.5 seconds, although 0.25 is set system-wide.
        const double start = elapsed();
        AXError error;
        EXPECT_FALSE(read(app, ax::windows, &error));
        EXPECT_EQ(error, AXError::cannotComplete) << c.name;
        EXPECT_DOUBLE_EQ(elapsed() - start, c.expected) << c.name;
    }
}

TEST_F(AccessibilityTest, InjectedValuesReplaceWhatAnElementAnswers) {
    AXElement front = windowElement(editorPID, 0);
    // A Size where a Point belongs: the override is passed on with its kind unchanged, so tests
    // can feed a client values of the wrong kind.
    mac->overrideAttribute(editorPID, front.objectID(), ax::position, AXError::success, AXValue(Size{1, 2}));
    // With no value given, the read fails with the injected error.
    mac->overrideAttribute(editorPID, front.objectID(), ax::title, AXError::cannotComplete);
    EXPECT_TRUE(std::holds_alternative<Size>(*read(front, ax::position)));
    AXError error;
    EXPECT_FALSE(read(front, ax::title, &error));
    EXPECT_EQ(error, AXError::cannotComplete);
}

TEST_F(AccessibilityTest, ElementsOfAQuitApplicationFail) {
    // Both elements are fetched while the application still runs, since the test is about
    // references that outlive it. Afterwards the window's element is invalid, whereas the
    // application's cannot complete.
    AXElement front = windowElement(editorPID, 0);
    AXElement app = ax().createApplication(editorPID);
    mac->quitApplication(editorPID);
    AXError error;
    read(front, ax::role, &error);
    EXPECT_EQ(error, AXError::invalidUIElement);
    read(app, ax::windows, &error);
    EXPECT_EQ(error, AXError::cannotComplete);
}

TEST_F(AccessibilityTest, EveryCallIsRecordedInOrder) {
    AXElement front = windowElement(editorPID, 0);
    // Finding the window makes recorded calls too; without clearing them the three below would not
    // start at index 0.
    mac->recorder().ax.clear();
    ax().setAttributeValue(front, ax::minimized, AXValue(false));
    ax().performAction(front, ax::raiseAction);
    ax().setAttributeValue(front, ax::main, AXValue(true));
    auto& calls = mac->recorder().ax;
    // Stops the test on a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "AXMinimized");
    EXPECT_EQ(calls[1].call, AXCallRecord::Call::performAction);
    EXPECT_EQ(calls[1].name, "AXRaise");
    EXPECT_EQ(calls[2].name, "AXMain");
    EXPECT_EQ(calls[2].objectID, front.objectID());
}

}  // namespace
}  // namespace platform::sim::testing

namespace platform::sim::testing {
namespace {

TEST_F(AccessibilityTest, TheCallRecordStaysBoundedInALongRun) {
    AXElement wide = ax().createSystemWide();
    // Setting a time-out is recorded as well, so this makes ten calls more than the record may
    // hold.
    for (std::size_t i = 0; i < Recorder::maxAXRecords + 10; ++i) ax().setMessagingTimeout(wide, 0.25f);
    EXPECT_LE(mac->recorder().ax.size(), Recorder::maxAXRecords);
    // The lower bound leaves room for dropping old records in blocks, but not for emptying the
    // whole record when it is full.
    EXPECT_GE(mac->recorder().ax.size(), Recorder::maxAXRecords / 2);
}

}  // namespace
}  // namespace platform::sim::testing
