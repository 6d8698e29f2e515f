// The window server's list: keys and their kinds, order front to back, options.
#include "Fixture.h"

namespace platform::sim::testing {
namespace {

// Checks the window list that the simulated window server hands out, and the shareable content
// built from the same windows. The helpers fetch a fresh list at each call, so a test changes the
// machine by raising, activating, minimizing or revoking a permission, and then asks again.
// Stacking order changes at once, but notifications and shareable content are read only after the
// runtime has run until idle.
class WindowList : public MacTest {
protected:
    // A failed copy is reported as a test failure and becomes an empty array, so the callers'
    // loops stay valid. A test that wants the failure itself has to call copyWindowInfo directly.
    Array list(std::uint32_t options = kCGWindowListExcludeDesktopElements) {
        auto l = mac->windowServer().copyWindowInfo(options, kCGNullWindowID);
        EXPECT_TRUE(l);
        return l ? *l : Array{};
    }
    // Window numbers of layer 0, front to back.
    std::vector<std::uint32_t> order(std::uint32_t options = kCGWindowListExcludeDesktopElements) {
        std::vector<std::uint32_t> numbers;
        // Keeps the order of the list, so results compare directly with an expected stacking.
        // Every entry needs a layer and every layer 0 entry a number, because both are
        // dereferenced unchecked; injected malformed entries would break this.
        for (auto& entry : list(options))
            if (entry.find(kCGWindowLayer)->int32() == 0) numbers.push_back(*entry.find(kCGWindowNumber)->uint32());
        return numbers;
    }
    // The result points into the array passed in, so the caller must keep that array in a variable
    // for as long as it uses the entry. A number that isn't listed gives null.
    const Value* entry(const Array& l, std::uint32_t number) {
        for (auto& e : l)
            if (e.find(kCGWindowNumber)->uint32() == number) return &e;
        return nullptr;
    }
};

TEST_F(WindowList, EntriesCarryTheKeysTheProgramReads) {
    mac->setMinimized(editorBack, true);
    Array l = list();
    const Value* front = entry(l, editorFront);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->find(kCGWindowOwnerPID)->int32(), editorPID);
    EXPECT_EQ(front->find(kCGWindowLayer)->int32(), 0);
    EXPECT_EQ(rectFromDictionary(*front->find(kCGWindowBounds)), Rect(100, 100, 600, 400));
    EXPECT_EQ(*front->find(kCGWindowName)->string(), "Front");
    EXPECT_EQ(front->find(kCGWindowIsOnscreen)->boolean(), true);
    EXPECT_EQ(*front->find(kCGWindowOwnerName)->string(), "Editor");
    // Minimized and other-Space windows are listed, without the on-screen key.
    for (std::uint32_t number : {editorBack, otherSpaceWindow}) {
        const Value* e = entry(l, number);
        ASSERT_TRUE(e) << number;
        // The key has to be absent, not present with the value false, so a reader must treat a
        // missing key as off screen.
        EXPECT_EQ(e->find(kCGWindowIsOnscreen), nullptr) << number;
    }
}

TEST_F(WindowList, RaisingAndActivatingReorderFrontToBack) {
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{editorFront, browserWindow, editorBack, otherSpaceWindow}));

    // Raising within the front application puts the window in front of everything.
    ASSERT_EQ(ax().performAction(windowElement(editorPID, 1), ax::raiseAction), AXError::success);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{editorBack, editorFront, browserWindow, otherSpaceWindow}));

    // Activating the browser brings its windows forward and makes it the front application.
    std::vector<std::string> activated, deactivated;
    mac->workspaceCenter().addObserver(notification::workspaceDidActivateApplication, nullptr,
                                                 [&](const Notification& n) { activated.push_back(*n.application->localizedName); });
    mac->workspaceCenter().addObserver(notification::workspaceDidDeactivateApplication, nullptr,
                                                 [&](const Notification& n) { deactivated.push_back(*n.application->localizedName); });
    // The browser's window moves from third place to first; the editor's two windows slide back
    // but stay in the order the raise gave them.
    EXPECT_TRUE(workspace().activate(browserPID, mac->world().system.ownPID, 0));
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{browserWindow, editorBack, editorFront, otherSpaceWindow}));
    EXPECT_EQ(workspace().frontmostApplication()->processIdentifier, browserPID);
    EXPECT_TRUE(activated.empty());  // delivered on a later turn, as the system does
    runtime.runUntilIdle();
    EXPECT_EQ(activated, (std::vector<std::string>{"Browser"}));
    EXPECT_EQ(deactivated, (std::vector<std::string>{"Editor"}));

    // Raising a window of an application in the background keeps it behind the front one.
    mac->raiseWindow(editorFront);
    EXPECT_EQ(order(), (std::vector<std::uint32_t>{browserWindow, editorFront, editorBack, otherSpaceWindow}));
}

TEST_F(WindowList, OptionsSelectDesktopElementsAndOnScreenWindows) {
    // Collects layers into a set, so the number of windows per layer and their order don't matter.
    // Comparing the first two results shows that excluding desktop elements drops just the lowest
    // layer.
    auto layers = [&](std::uint32_t options) {
        std::set<int> seen;
        for (auto& e : list(options)) seen.insert(*e.find(kCGWindowLayer)->int32());
        return seen;
    };
    EXPECT_EQ(layers(kCGWindowListOptionAll), (std::set<int>{-2147483623, 0, 20, 24}));  // desktop, windows, Dock, menu bars
    EXPECT_EQ(layers(kCGWindowListExcludeDesktopElements), (std::set<int>{0, 20, 24}));
    // The window on the other Space is the one that falls out here.
    EXPECT_EQ(order(kCGWindowListOptionOnScreenOnly), (std::vector<std::uint32_t>{editorFront, browserWindow, editorBack}));
    // Non-zero layers come before normal windows.
    EXPECT_NE(list().front().find(kCGWindowLayer)->int32(), 0);
}

TEST_F(WindowList, NamesAreBlankWithoutScreenRecordingExceptTheOwnWindows) {
    OwnWindowState state;
    state.title = "Vantelle Panel";
    state.frame = {10, 10, 100, 100};
    state.visible = true;
    const std::uint32_t own = mac->addOwnWindow(state, nullptr);
    // Without the permission the name key is missing from other applications' entries, not set to
    // an empty string. The window added above keeps its title because it belongs to the program
    // itself.
    mac->setScreenRecordingGranted(false);
    Array l = list();
    EXPECT_EQ(entry(l, editorFront)->find(kCGWindowName), nullptr);
    EXPECT_EQ(*entry(l, own)->find(kCGWindowName)->string(), "Vantelle Panel");
}

TEST_F(WindowList, AFailedOrMalformedAnswerCanBeInjected) {
    // Injected entries come last, in the given order. The first isn't a dictionary at all and the
    // second has text where a number belongs, which gives the two shapes a reader must survive.
    mac->extraWindowListEntries = {Value(42), Value(Dictionary{{kCGWindowNumber, Value("seven")}})};
    Array l = list();
    EXPECT_EQ(l[l.size() - 2], Value(42));
    EXPECT_EQ(*l.back().find(kCGWindowNumber)->string(), "seven");
    mac->windowListFails = true;
    EXPECT_FALSE(mac->windowServer().copyWindowInfo(0, 0));
}

TEST_F(WindowList, TheShareableContentListsOwnWindowsUnderTheOwnProcess) {
    OwnWindowState state;
    state.frame = {10, 10, 100, 100};
    state.visible = true;
    const std::uint32_t own = mac->addOwnWindow(state, nullptr);
    std::optional<SCShareableContent> content;
    mac->screenCapture().getShareableContent(false, true, [&](auto c, auto) { content = std::move(c); });
    // The answer comes through the callback, so the runtime has to run before content is read. The
    // callback writes to a local by reference, and the second request below overwrites it.
    runtime.runUntilIdle();
    ASSERT_TRUE(content);
    auto it = std::find_if(content->windows.begin(), content->windows.end(), [&](const SCWindow& w) { return w.windowID == own; });
    ASSERT_NE(it, content->windows.end());
    EXPECT_EQ(it->owningApplication->processID, mac->world().system.ownPID);
    // The y changes from 10 to 790 while x and size stay: the frame is measured from the opposite
    // edge, and 790 + 100 + 10 makes a height of 900.
    EXPECT_EQ(it->frame, Rect(10, 790, 100, 100));
    bool ownApp = std::any_of(content->applications.begin(), content->applications.end(),
                              [&](const SCRunningApplication& a) { return a.processID == mac->world().system.ownPID; });
    EXPECT_TRUE(ownApp);

    // Ordered out, the own application is no longer among the on-screen content's applications.
    state.visible = false;
    mac->updateOwnWindow(own, state);
    mac->screenCapture().getShareableContent(false, true, [&](auto c, auto) { content = std::move(c); });
    runtime.runUntilIdle();
    ownApp = std::any_of(content->applications.begin(), content->applications.end(),
                         [&](const SCRunningApplication& a) { return a.processID == mac->world().system.ownPID; });
    EXPECT_FALSE(ownApp);
}

}  // namespace
}  // namespace platform::sim::testing
