// What the program's calls do to the world: minimize, close (with and without a sheet or dialog),
// Space switches, front-process switching, hiding and quitting.
#include "Fixture.h"

namespace platform::sim::testing {
namespace {

// Tests that need a different starting state edit a World and pass it to useWorld again, which
// takes the place of the one SetUp installed. The helpers ask mac->world() on each call, so they
// read whichever world is installed at that moment.
class Effects : public MacTest {
protected:
    // The lookup result is dereferenced unchecked, so the number must belong to a window that
    // still exists. A closed window looks up as null; tests that close one check
    // world().window(...) directly instead.
    bool onScreen(std::uint32_t number) { return mac->world().isOnScreen(*mac->world().window(number)); }
    std::size_t count(DockItemKind kind) {
        std::size_t n = 0;
        // The comparison binds tighter than += and adds 0 or 1, so n ends as the number of items
        // of that kind.
        for (auto& i : mac->world().dock.items) n += i.kind == kind;
        return n;
    }
    // The window must still exist and have a close button: an empty read is dereferenced here
    // without a check, and std::get throws if the value holds another kind.
    AXElement closeButton(const AXElement& window) { return std::get<AXElement>(*read(window, ax::closeButton)); }
};

TEST_F(Effects, MinimizingSendsTheWindowToTheDockAndBack) {
    // The same element is kept through the round trip. It still answers while the window is
    // minimized, which is what lets the test restore the window through it.
    AXElement front = windowElement(editorPID, 0);
    ASSERT_EQ(ax().setAttributeValue(front, ax::minimized, AXValue(true)), AXError::success);
    EXPECT_FALSE(onScreen(editorFront));
    // Exactly one item is expected, so an item added twice would fail as well as a missing one.
    // The restore below must bring the count back to 0.
    EXPECT_EQ(count(DockItemKind::minimizedWindow), 1u);
    EXPECT_EQ(std::get<bool>(*read(front, ax::minimized)), true);
    // The other window of the application becomes its main window.
    EXPECT_TRUE(mac->world().window(editorBack)->main);

    ASSERT_EQ(ax().setAttributeValue(front, ax::minimized, AXValue(false)), AXError::success);
    EXPECT_TRUE(onScreen(editorFront));
    EXPECT_EQ(count(DockItemKind::minimizedWindow), 0u);
    // Coming back also takes the main role again, which had passed to editorBack while this window
    // was in the Dock.
    EXPECT_TRUE(mac->world().window(editorFront)->main);
    // A wrong value kind is refused and changes nothing.
    EXPECT_EQ(ax().setAttributeValue(front, ax::minimized, AXValue(std::string("yes"))), AXError::illegalArgument);
    EXPECT_TRUE(onScreen(editorFront));
}

TEST_F(Effects, PressingTheCloseButtonFollowsTheWindowsCloseBehaviour) {
    // One row gives the close behaviour and what must be seen after a single press. For a window
    // that goes away the last two columns are not compared, because the loop moves on before
    // reading them.
    struct Case {
        CloseBehavior behavior;
        bool windowRemains;
        bool sheet;
        bool modalDialog;
    };
    const Case cases[] = {
        {CloseBehavior::close, false, false, false},
        {CloseBehavior::sheet, true, true, false},
        {CloseBehavior::dialog, true, false, true},
        {CloseBehavior::nothing, true, false, false},
    };
    for (const Case& c : cases) {
        // Each case gets a new world, since the one before may have lost its window or still show
        // a sheet or dialog.
        World w = smallWorld();
        w.windows[0].closeBehavior = c.behavior;
        useWorld(w);
        // Fetched after useWorld, so that the element refers to the window of this case and not to
        // one from the previous world.
        AXElement front = windowElement(editorPID, 0);
        ASSERT_EQ(ax().performAction(closeButton(front), ax::pressAction), AXError::success);
        AXError error;
        // Reading the role is a probe for whether the element is still alive; only the error code
        // is used. It is success while the window exists and invalidUIElement once it is gone.
        auto roleValue = read(front, ax::role, &error);
        EXPECT_EQ(error == AXError::success, c.windowRemains) << int(c.behavior);
        if (!c.windowRemains) {
            EXPECT_EQ(error, AXError::invalidUIElement);
            EXPECT_EQ(mac->world().window(editorFront), nullptr);
            // The sheet and modal checks below dereference attributes of the window, which can't
            // be read from a closed one.
            continue;
        }
        auto sheets = std::get<std::vector<AXElement>>(*read(front, ax::sheets));
        EXPECT_EQ(!sheets.empty(), c.sheet) << int(c.behavior);
        bool modal = false;
        // The list is held in a local because read returns a temporary. Looping straight over the
        // vector inside it could leave the loop with a destroyed list.
        const auto windows = std::get<std::vector<AXElement>>(*read(ax().createApplication(editorPID), ax::windows));
        // A dialog is looked for across the application's whole window list, not only on the
        // pressed window. Elements that give no modal value are skipped.
        for (auto& e : windows)
            if (auto m = read(e, ax::modal); m && std::get<bool>(*m)) modal = true;
        EXPECT_EQ(modal, c.modalDialog) << int(c.behavior);
    }
}

TEST_F(Effects, AnOpenSheetBlocksTheCloseButtonUntilDismissed) {
    World w = smallWorld();
    w.windows[0].closeBehavior = CloseBehavior::sheet;
    useWorld(w);
    AXElement front = windowElement(editorPID, 0);
    ax().performAction(closeButton(front), ax::pressAction);
    // The second press comes while the sheet from the first is open. It must neither close the
    // window nor get past the question, so the window is still there until dismissSheet is called
    // with true.
    ax().performAction(closeButton(front), ax::pressAction);
    EXPECT_TRUE(mac->world().window(editorFront));
    mac->dismissSheet(editorFront, true);
    EXPECT_FALSE(mac->world().window(editorFront));
}

TEST_F(Effects, ADelayedCloseTakesEffectOnTheVirtualClock) {
    World w = smallWorld();
    w.windows[0].closeDelay = 0.1;
    useWorld(w);
    ax().performAction(closeButton(windowElement(editorPID, 0)), ax::pressAction);
    // The two steps add up to the delay: 0.099 is just short of 0.1 and the window stays, then
    // 0.001 more reaches 0.1 and it closes. Time moves only through advance, so the test does not
    // wait.
    runtime.advance(0.099);
    EXPECT_TRUE(mac->world().window(editorFront));
    runtime.advance(0.001);
    EXPECT_FALSE(mac->world().window(editorFront));
}

TEST_F(Effects, ASpaceSwitchChangesWhatIsOnScreen) {
    int changes = 0;
    // The observer is registered before the switch so that it can't miss the notification. The
    // count is compared only after runUntilIdle, while the on-screen checks in between show that
    // the world itself changes at once.
    mac->workspaceCenter().addObserver(notification::workspaceActiveSpaceDidChange, nullptr, [&](auto&) { ++changes; });
    EXPECT_FALSE(onScreen(otherSpaceWindow));
    // Screen 1 owns Spaces 10 and 11 and starts on 10. Window 503 is placed on 11 alone, so the
    // switch swaps it with the editor's and the browser's windows.
    mac->switchSpace(1, 11);
    EXPECT_TRUE(onScreen(otherSpaceWindow));
    EXPECT_FALSE(onScreen(editorFront));
    EXPECT_FALSE(onScreen(browserWindow));
    runtime.runUntilIdle();
    EXPECT_EQ(changes, 1);

    // The private functions report the new current Space and each window's Spaces.
    auto& spaces = mac->spaceFunctions();
    // The lookup returns a function and the second pair of parentheses calls it. The connection it
    // yields is passed to the two calls below.
    auto cid = spaces.lookupCGSMainConnectionID()();
    auto displays = *spaces.lookupCGSCopyManagedDisplaySpaces()(cid);
    EXPECT_EQ(displays[0].find(kCGSCurrentSpaceKey)->find(kCGSManagedSpaceIDKey)->uint64(), 11u);
    // The upper screen keeps its own Space 20: a switch on one display leaves the other alone.
    EXPECT_EQ(displays[1].find(kCGSCurrentSpaceKey)->find(kCGSManagedSpaceIDKey)->uint64(), 20u);
    // A window's Spaces are its own property, not the current one, so editorFront still reports 10
    // although the screen now shows 11.
    auto ids = *spaces.lookupCGSCopySpacesForWindows()(cid, 7, Array{Value(editorFront)});
    EXPECT_EQ(ids, (Array{Value(10)}));
}

TEST_F(Effects, SettingTheFrontProcessSwitchesToTheWindowsSpace) {
    auto& spaces = mac->spaceFunctions();
    ASSERT_TRUE(spaces.openFramework(kSkyLightFrameworkPath));
    ProcessSerialNumber psn;
    ASSERT_EQ(spaces.lookupGetProcessForPID()(editorPID, &psn), 0);
    // The editor starts in front, so the browser is activated first. Otherwise the frontmost check
    // below would pass even if the call did nothing.
    workspace().activate(browserPID, std::nullopt, 0);
    // The window named here is on Space 11 while the screen shows 10. One call therefore has to
    // switch the Space, bring the editor to the front and make that window main.
    ASSERT_EQ(spaces.lookupSLPSSetFrontProcessWithOptions()(&psn, otherSpaceWindow, 0x200), 0);
    EXPECT_EQ(mac->world().screens[0].currentSpace, 11u);
    EXPECT_EQ(workspace().frontmostApplication()->processIdentifier, editorPID);
    EXPECT_TRUE(mac->world().window(otherSpaceWindow)->main);

    SLPSEventRecord record{};
    record[0x08] = 0x01;
    // Only a bare pointer is passed, with no length, so the buffer must be a whole
    // SLPSEventRecord. The recorder's copy is then compared byte for byte.
    spaces.lookupSLPSPostEventRecordTo()(&psn, record.data());
    ASSERT_EQ(mac->recorder().postedEventRecords.size(), 1u);
    EXPECT_EQ(mac->recorder().postedEventRecords[0].bytes, record);
    EXPECT_EQ(mac->recorder().postedEventRecords[0].psn, psn);
}

TEST_F(Effects, HidingAnApplicationTakesItsWindowsOffScreenAndPassesTheFront) {
    std::vector<std::string> names;
    mac->workspaceCenter().addObserver("", nullptr, [&](const Notification& n) { names.push_back(n.name); });
    EXPECT_TRUE(workspace().hide(editorPID));
    EXPECT_FALSE(onScreen(editorFront));
    EXPECT_FALSE(onScreen(editorBack));
    EXPECT_TRUE(onScreen(browserWindow));
    // The browser is the only other application in the small world, so the front has to pass to
    // it.
    EXPECT_EQ(workspace().frontmostApplication()->processIdentifier, browserPID);
    EXPECT_TRUE(workspace().runningApplication(editorPID)->isHidden);
    runtime.runUntilIdle();
    // Comparing the whole vector checks the order as well as the names: the editor is hidden, then
    // deactivated, and then the browser is activated. Unhiding comes after this comparison so that
    // it can't add to the list.
    EXPECT_EQ(names, (std::vector<std::string>{notification::workspaceDidHideApplication, notification::workspaceDidDeactivateApplication,
                                               notification::workspaceDidActivateApplication}));
    EXPECT_TRUE(workspace().unhide(editorPID));
    EXPECT_TRUE(onScreen(editorFront));
}

TEST_F(Effects, QuittingRemovesWindowsAndTheDockItemOfAnApplicationNotKept) {
    World w = smallWorld();
    w.apps[1].inDock = false;  // the browser has an item only while it runs
    useWorld(w);
    auto hasItem = [&](const char* bundle) {
        for (auto& i : mac->world().dock.items)
            if (i.bundleIdentifier == bundle) return true;
        return false;
    };
    EXPECT_TRUE(hasItem("com.example.browser"));
    // The application is copied out of the notification because the reference is only passed to
    // the callback, and after the quit the workspace no longer returns this process.
    std::optional<RunningApplication> terminated;
    mac->workspaceCenter().addObserver(notification::workspaceDidTerminateApplication, nullptr,
                                                    [&](const Notification& n) { terminated = *n.application; });
    mac->quitApplication(browserPID);
    runtime.runUntilIdle();
    EXPECT_FALSE(hasItem("com.example.browser"));
    EXPECT_FALSE(mac->world().window(browserWindow));
    EXPECT_FALSE(workspace().runningApplication(browserPID));
    ASSERT_TRUE(terminated);
    EXPECT_TRUE(terminated->isTerminated);
}

TEST_F(Effects, TheOwnApplicationsActivationAndPolicyAreVisible) {
    int becameActive = 0;
    // Activation of the program itself is observed on the default center, unlike the workspace
    // notifications about applications in the tests above.
    mac->defaultCenter().addObserver(notification::applicationDidBecomeActive, nullptr, [&](auto&) { ++becameActive; });
    EXPECT_FALSE(workspace().isActive());
    workspace().activateIgnoringOtherApps(true);
    EXPECT_TRUE(workspace().isActive());
    EXPECT_EQ(workspace().frontmostApplication()->processIdentifier, mac->world().system.ownPID);
    runtime.runUntilIdle();
    EXPECT_EQ(becameActive, 1);

    // Counting instead of searching also catches a second item for the same bundle when the policy
    // becomes regular.
    auto ownItems = [&] {
        std::size_t n = 0;
        for (auto& i : mac->world().dock.items) n += i.bundleIdentifier == mac->world().system.ownBundleIdentifier;
        return n;
    };
    EXPECT_EQ(workspace().activationPolicy(), ActivationPolicy::accessory);
    EXPECT_EQ(ownItems(), 0u);
    workspace().setActivationPolicy(ActivationPolicy::regular);
    EXPECT_EQ(ownItems(), 1u);
    workspace().setActivationPolicy(ActivationPolicy::accessory);
    EXPECT_EQ(ownItems(), 0u);
    // The recorder lists the policies that were set, in order. Neither the starting accessory
    // policy nor reading it makes an entry.
    EXPECT_EQ(mac->recorder().policyChanges, (std::vector<ActivationPolicy>{ActivationPolicy::regular, ActivationPolicy::accessory}));
}

TEST_F(Effects, EventsReachGlobalAndLocalMonitorsByMask) {
    std::vector<EventType> global;
    auto g = workspace().addGlobalMonitor(eventMask(EventType::leftMouseDown) | eventMask(EventType::scrollWheel),
                                          [&](const Event& e) { global.push_back(e.type); });
    // A local monitor decides what happens next: an empty result swallows the event, and a
    // returned event goes on to the window sink.
    auto l = workspace().addLocalMonitor(eventMask(EventType::keyDown), [](const Event& e) -> std::optional<Event> {
        if (e.keyCode == keycode::escape) return std::nullopt;
        return e;
    });
    Event click;
    click.type = EventType::leftMouseDown;
    Event move;
    move.type = EventType::mouseMoved;
    mac->dispatchGlobalEvent(click);
    mac->dispatchGlobalEvent(move);
    EXPECT_EQ(global, (std::vector<EventType>{EventType::leftMouseDown}));
    Event escape;
    escape.type = EventType::keyDown;
    escape.keyCode = keycode::escape;
    // Copied from escape so that it stays a keyDown within the mask and differs in the key code
    // alone.
    Event tab = escape;
    tab.keyCode = keycode::tab;
    std::vector<std::uint16_t> reachedWindows;
    setOwnWindowEventSink([&](const Event& e) {
        reachedWindows.push_back(e.keyCode);
        return true;
    });
    EXPECT_FALSE(mac->dispatchLocalEvent(escape));
    EXPECT_TRUE(mac->dispatchLocalEvent(tab));
    // The sink holds a reference to a local vector, so it is taken away before the vector goes out
    // of scope.
    setOwnWindowEventSink(nullptr);
    EXPECT_EQ(reachedWindows, std::vector<std::uint16_t>{keycode::tab}) << "a swallowed event never reaches a window";
    workspace().removeMonitor(g);
    mac->dispatchGlobalEvent(click);
    EXPECT_EQ(global.size(), 1u);
    workspace().removeMonitor(l);
    // The result is true although no sink is set, so it tells whether a monitor swallowed the
    // event, not whether a window took it.
    EXPECT_TRUE(mac->dispatchLocalEvent(escape));
}

}  // namespace
}  // namespace platform::sim::testing
