// Listings on the simulated Mac: which windows come out, with which ids, flags, privacy modes and
// creation orders, for the pairing of accessibility and window-server windows, minimized windows,
// other Spaces, private browser windows, the Dock's display and a missing permission.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "tests/Vantelle/dock/catalog/CatalogWorld.h"

using namespace catalogtest;
using Mode = vantelle::WindowPrivacyMode;

namespace {

// The machine with its window list counted, to see that a listing did not ask for it.
class CountingWindowServer final : public WindowServer {
public:
    // Keeps a reference, not a copy, so the wrapped server must outlive this object. The answers
    // are those of the simulated Mac, so a listing made through the wrapper comes out as it would
    // without it.
    explicit CountingWindowServer(WindowServer& inner) : inner_(inner) {}
    std::optional<Array> copyWindowInfo(std::uint32_t options, std::uint32_t relativeTo) override {
        // Counted before the call is passed on, so a copy that returns no list counts as well.
        ++copies;
        return inner_.copyWindowInfo(options, relativeTo);
    }
    bool preflightScreenCaptureAccess() override { return inner_.preflightScreenCaptureAccess(); }
    bool requestScreenCaptureAccess() override { return inner_.requestScreenCaptureAccess(); }
    int copies = 0;

private:
    WindowServer& inner_;
};

// Passes each service through to the simulated Mac except the window server, which goes through
// the counter. The code under test therefore sees the same machine, and the test can tell how
// often the window list was copied.
class CountingSystem final : public System {
public:
    // The counter wraps the server that the Mac hands out at construction, so the Mac must exist
    // first and stay alive as long as this object.
    explicit CountingSystem(SimulatedMac& mac) : mac_(mac), windowServer_(mac.windowServer()) {}
    Accessibility& accessibility() override { return mac_.accessibility(); }
    WindowServer& windowServer() override { return windowServer_; }
    SpaceFunctions& spaceFunctions() override { return mac_.spaceFunctions(); }
    ScreenCapture& screenCapture() override { return mac_.screenCapture(); }
    Workspace& workspace() override { return mac_.workspace(); }
    DisplayOptions& displayOptions() override { return mac_.displayOptions(); }
    SystemInfo& systemInfo() override { return mac_.systemInfo(); }
    AppleScriptHost& appleScript() override { return mac_.appleScript(); }
    EventKit& eventKit() override { return mac_.eventKit(); }
    SignIn& signIn() override { return mac_.signIn(); }
    Pasteboard& pasteboard() override { return mac_.pasteboard(); }
    LoginItemServices& loginItems() override { return mac_.loginItems(); }
    OwnWindowHost& ownWindows() override { return mac_.ownWindows(); }
    NotificationCenter& defaultCenter() override { return mac_.defaultCenter(); }
    NotificationCenter& workspaceCenter() override { return mac_.workspaceCenter(); }
    NotificationCenter& distributedCenter() override { return mac_.distributedCenter(); }
    int windowListCopies() const { return windowServer_.copies; }

private:
    SimulatedMac& mac_;
    CountingWindowServer windowServer_;
};

// Builds small worlds around the editor application. The static helpers take a window by value and
// return a changed copy, so they can be nested: minimized(accessibilityOnly(w)) gives a minimized
// window without a window-server entry of its own.
class ListingTest : public CatalogTest {
protected:
    // The editor with the given windows (its own, whatever their owner says).
    void useEditorWindows(std::vector<SimWindow> windows, const std::function<void(World&)>& tweak = {}) {
        World w = emptyWorld();
        for (auto& window : windows) {
            // Owner 0 is what the tests pass when they mean the editor. A window that already
            // carries another owner keeps it.
            if (window.ownerPID == 0) window.ownerPID = editorPID;
            w.windows.push_back(std::move(window));
        }
        // Runs after the windows are in place and before the world is installed, so a tweak can
        // change applications, permissions and windows alike and no listing sees the state before
        // it.
        if (tweak) tweak(w);
        useWorld(std::move(w));
    }
    static SimWindow minimized(SimWindow w) {
        w.minimized = true;
        return w;
    }
    // Without an entry of its own such a window can only pair with one from
    // extraWindowListEntries. Unpaired, it is listed under a synthetic id if it is minimized and
    // dropped if it is not.
    static SimWindow accessibilityOnly(SimWindow w) {
        w.inWindowServer = false;
        return w;
    }
    // Replaces the whole list of Spaces, so the window is on the given Space alone and not also on
    // the current one.
    static SimWindow onSpace(SimWindow w, std::uint64_t space) {
        w.spaces = {space};
        return w;
    }
    // Fixes the hash of the accessibility element, which settles the order of matching between
    // windows that are otherwise equal.
    static SimWindow withHash(SimWindow w, std::uint64_t hash) {
        w.hash = hash;
        return w;
    }
};

TEST_F(ListingTest, WithoutAProcessIdentifierNothingIsAsked) {
    useEditorWindows({window(0, 201, "Doc", {100, 100, 600, 400})});
    CountingSystem counting(*mac);
    // From here on the catalog talks to the counting system, a local object. The Mac has to be
    // installed again before this test returns, or the installed pointer would outlast its target.
    platform::installSystem(&counting);
    DockTarget t = target(editorPID);
    t.processIdentifier.reset();
    EXPECT_TRUE(list(t, options()).empty());
    EXPECT_EQ(counting.windowListCopies(), 0);
    // Has to be checked before the next listing, which does read accessibility and would fill the
    // recorder.
    EXPECT_TRUE(mac->recorder().ax.empty());

    // The counterpart with a process identifier: one copy of the window list. It shows that the
    // zero above comes from the missing identifier and not from a counter that nobody calls.
    EXPECT_EQ(ids(list(editorPID)), (std::vector<std::uint32_t>{201}));
    EXPECT_EQ(counting.windowListCopies(), 1);
    // Puts the simulated Mac back while the counting system still exists.
    mac->install();
}

TEST_F(ListingTest, ACatalogGoneBeforeItsListingStartsListsNothing) {
    useEditorWindows({window(0, 201, "Doc", {100, 100, 600, 400})});
    auto gone = std::make_unique<WindowCatalog>();
    auto task = gone->windows(target(editorPID), options());
    // The catalog goes away between the request and the first turn of the run loop, so the task
    // starts without its owner. It must still finish, with an empty list, because a caller may be
    // waiting for it.
    gone.reset();
    runtime.runUntilIdle();
    ASSERT_TRUE(task.isFinished());
    EXPECT_TRUE(task.result().empty());
}

// Both limits are exclusive: a width of 80 or a height of 50 is too small, 81 x 51 is enough. They
// apply to the accessibility frame and, separately, to the bounds of the window-server entry
// paired with it.
TEST_F(ListingTest, SizeThresholds) {
    struct Case {
        const char* label;
        Rect accessibilityFrame;
        std::optional<Rect> serverBounds;  // none: the window's own entry
        bool listed;
    };
    const Case cases[] = {
        {"80 wide", {100, 100, 80, 300}, std::nullopt, false},
        {"50 high", {100, 100, 300, 50}, std::nullopt, false},
        {"81 x 51", {100, 100, 81, 51}, std::nullopt, true},
        // The accessibility window is large enough; its window-server window is not.
        {"server window 80 wide", {100, 100, 120, 300}, Rect{100, 100, 80, 300}, false},
        {"server window 81 wide", {100, 100, 120, 300}, Rect{100, 100, 81, 300}, true},
        {"server window 50 high", {100, 100, 300, 90}, Rect{100, 100, 300, 50}, false},
        {"server window 51 high", {100, 100, 300, 90}, Rect{100, 100, 300, 51}, true},
    };
    for (const auto& c : cases) {
        SimWindow w = window(0, 201, "Doc", c.accessibilityFrame);
        // Takes away the window's own entry so that 777 is the only candidate. Otherwise the
        // window would pair with its full-size entry and the small bounds would never be looked
        // at.
        if (c.serverBounds) w.inWindowServer = false;
        useEditorWindows({w});
        if (c.serverBounds) mac->extraWindowListEntries = {serverEntry(777, editorPID, *c.serverBounds, "Doc", true)};
        // Where the server window is too small, the accessibility window is not listed on its own
        // either: it is not minimized, so it gets no synthetic id.
        EXPECT_EQ(list(editorPID).size(), c.listed ? 1u : 0u) << c.label;
    }
}

// A window needs the role AXWindow and one of three subroles. An empty or unknown subrole is not
// enough, and a sheet fails on its role.
TEST_F(ListingTest, OnlyStandardWindowsAndDialogs) {
    struct Case {
        const char* role;
        const char* subrole;
        bool listed;
    };
    const Case cases[] = {
        {"AXWindow", "AXStandardWindow", true}, {"AXWindow", "AXDialog", true},  {"AXWindow", "AXSystemDialog", true},
        {"AXWindow", "AXFloatingWindow", false}, {"AXSheet", "", false},         {"AXWindow", "", false},
        {"AXWindow", "AXUnknown", false},
    };
    for (const auto& c : cases) {
        SimWindow w = window(0, 201, "Panel", {100, 100, 600, 400});
        w.role = c.role;
        w.subrole = c.subrole;
        // A good window-server match does not make up for the wrong role or subrole, so each
        // rejected case gives an empty list although the pairing itself would succeed.
        useEditorWindows({w});
        // Its window-server window has the same frame and title, and is on screen.
        EXPECT_EQ(list(editorPID).size(), c.listed ? 1u : 0u) << c.role << " " << c.subrole;
    }
}

TEST_F(ListingTest, EqualTwinsAreMatchedInHashOrder) {
    const Rect frame{100, 100, 600, 400};
    // The first in the accessibility list has the higher hash; the lower hash is matched first
    // and, both scores being equal, takes the lower window id.
    useEditorWindows({withHash(window(0, 201, "Untitled", frame), 50), withHash(window(0, 202, "Untitled", frame), 10)});
    const auto records = list(editorPID);
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) {
        ASSERT_TRUE(r->axElement());
        // The ids follow from the matching and not from the simulated windows: the element with
        // hash 10 belongs to window 202 but comes out as 201. What matters is that the outcome is
        // the same on every listing and does not depend on the accessibility order.
        EXPECT_EQ(r->id(), r->axElement()->hash() == 10 ? 201u : 202u);
    }
}

// Pairing adds up penalties for frame and title, and the lowest sum wins. Titled windows choose
// before untitled ones, even against the hash order, because their titles can tell equal frames
// apart.
TEST_F(ListingTest, TitledCandidatesAndLowerScoresWin) {
    const Rect frame{100, 100, 600, 400};
    // The untitled window has the lower hash but goes second: it would otherwise take 301 (equal
    // penalties 400, lower id) and leave the titled one the wrong window.
    useEditorWindows({withHash(accessibilityOnly(window(0, 201, "", frame)), 1),
                      withHash(accessibilityOnly(window(0, 202, "Doc", frame)), 99)});
    mac->extraWindowListEntries = {serverEntry(301, editorPID, frame, "Doc", true),
                                   serverEntry(302, editorPID, frame, "Other", true)};
    auto records = list(editorPID);
    ASSERT_EQ(records.size(), 2u);
    // Doc goes first and takes 301, which matches it exactly. The untitled window is left with 302
    // and is listed under the fallback title, not under the entry's title "Other".
    EXPECT_EQ(ids(records), (std::vector<std::uint32_t>{301, 302}));
    EXPECT_EQ(titles(records), (std::vector<std::string>{"Doc", "Untitled Window"}));

    // A closer frame beats a lower id; frames and titles add up.
    useEditorWindows({accessibilityOnly(window(0, 201, "Doc", frame))});
    // Both titles are equal, so only the frames count: 401 is 30 points off, 402 fits exactly and
    // wins despite its higher id.
    mac->extraWindowListEntries = {serverEntry(401, editorPID, frame.offsetBy(30, 0), "Doc", true),
                                   serverEntry(402, editorPID, frame, "Doc", true)};
    EXPECT_EQ(ids(list(editorPID)), (std::vector<std::uint32_t>{402}));
    // Now the sums are 30 + 0 for 401 and 0 + 200 for 402, whose title only contains the window's.
    // The shifted window with the exact title wins.
    mac->extraWindowListEntries = {serverEntry(401, editorPID, frame.offsetBy(30, 0), "Doc", true),
                                   serverEntry(402, editorPID, frame, "Doc - Editor", true)};
    EXPECT_EQ(ids(list(editorPID)), (std::vector<std::uint32_t>{401})) << "30 points against a penalty of 200";
    // Entries without titles are matched on their frames alone.
    mac->extraWindowListEntries = {serverEntry(401, editorPID, frame.offsetBy(30, 0), std::nullopt, true),
                                   serverEntry(402, editorPID, frame, std::nullopt, true)};
    EXPECT_EQ(ids(list(editorPID)), (std::vector<std::uint32_t>{402}));
}

// A minimized window without a credible window-server match is still listed. Its id is 0xFFFFFFFF
// minus its index in the accessibility list, which keeps it away from the low numbers of real
// windows.
TEST_F(ListingTest, MinimizedWindowsKnownOnlyToAccessibility) {
    // Index 0 is a palette too small to count; the synthetic id still counts it.
    useEditorWindows({window(0, 200, "Palette", {10, 10, 60, 60}), window(0, 201, "Doc", {100, 100, 600, 400}),
                      minimized(accessibilityOnly(window(0, 202, "Draft", {150, 150, 600, 400})))});
    // A window-server entry elsewhere on screen that does not match the draft credibly.
    mac->extraWindowListEntries = {serverEntry(777, editorPID, {900, 500, 300, 200}, "Draft", false)};
    const auto records = list(editorPID);
    ASSERT_EQ(records.size(), 2u);
    // The draft has index 2: palette 0, document 1, draft 2. Counting only the listed windows
    // would give 0xFFFFFFFF - 1 instead.
    const WindowRecord* draft = byID(records, 0xFFFFFFFFu - 2);
    ASSERT_NE(draft, nullptr);
    EXPECT_TRUE(draft->isMinimized());
    EXPECT_FALSE(draft->isOnScreen());
    EXPECT_FALSE(draft->isFrontmost());
    EXPECT_TRUE(draft->allowsThumbnailCapture());
    // First-seen numbers go to every listed pair in accessibility order: the document (paired,
    // ranked by its window id) took 1.
    EXPECT_EQ(draft->observedCreationOrder(), 2u);
    // A paired window ranks by its window id, so the document shows 201 although it used up
    // first-seen number 1. The palette, which is not listed, used none, hence 3 as the next
    // number.
    EXPECT_EQ(byID(records, 201)->observedCreationOrder(), 201u);
    EXPECT_EQ(catalog.nextCreationOrder(), 3u);

    // With minimized windows switched off the draft is gone, and the document stays as it was.
    EXPECT_EQ(ids(list(editorPID, options(false))), (std::vector<std::uint32_t>{201}));
}

// Minimizing takes a window off screen but leaves its window-server entry. The draft therefore
// keeps its real id, 202, and ranks by it, with no synthetic id involved.
TEST_F(ListingTest, MinimizedWindowsPairWithTheirOffScreenEntries) {
    useEditorWindows({window(0, 201, "Doc", {100, 100, 600, 400}), minimized(window(0, 202, "Draft", {150, 150, 600, 400}))});
    const auto records = list(editorPID);
    ASSERT_EQ(ids(records), (std::vector<std::uint32_t>{201, 202}));
    EXPECT_TRUE(records[1]->isMinimized());
    EXPECT_FALSE(records[1]->isOnScreen());
    EXPECT_EQ(records[1]->observedCreationOrder(), 202u);
}

TEST_F(ListingTest, MinimizedModes) {
    struct Case {
        Mode mode;
        bool listed;
        bool capture;
    };
    const Case cases[] = {{Mode::preview, true, true}, {Mode::titleOnly, true, false}, {Mode::hide, false, false}};
    for (const auto& c : cases) {
        // Draft pairs with a window-server entry and Notes does not, so each mode is checked on
        // both kinds of minimized record.
        useEditorWindows({window(0, 201, "Doc", {100, 100, 600, 400}), minimized(window(0, 202, "Draft", {150, 150, 600, 400})),
                          minimized(accessibilityOnly(window(0, 203, "Notes", {200, 200, 600, 400})))});
        WindowQueryOptions o = options();
        o.minimizedMode = c.mode;
        const auto records = list(editorPID, o);
        // Doc is listed in every mode; hide removes both minimized windows, which leaves 1 of 3.
        ASSERT_EQ(records.size(), c.listed ? 3u : 1u) << int(c.mode);
        for (const auto& r : records) {
            // The mode for minimized windows must be judged on them alone; the document is not
            // subject to it.
            if (!r->isMinimized()) continue;
            EXPECT_EQ(r->presentationMode(), c.mode) << r->title();
            EXPECT_EQ(r->allowsThumbnailCapture(), c.capture) << r->title();
        }
    }
}

TEST_F(ListingTest, WindowsOffScreenOnThisSpaceAreDropped) {
    // A hidden application: its windows stay in the accessibility list but are off screen, on
    // the current Space.
    useEditorWindows({window(0, 201, "Doc", {100, 100, 600, 400}), minimized(window(0, 202, "Draft", {150, 150, 600, 400}))},
                     [](World& w) { w.app(editorPID)->hidden = true; });
    // The document is neither on screen nor minimized, so there is nothing to show for it. The
    // draft was off screen anyway and is kept because accessibility reports it as minimized.
    EXPECT_EQ(ids(list(editorPID)), (std::vector<std::uint32_t>{202}));
    WindowQueryOptions o = options();
    // Being off screen must not be taken for being on another Space: the document is on the
    // current one and stays out even when other Spaces are asked for.
    o.includeOtherSpaces = true;
    EXPECT_EQ(ids(list(editorPID, o)), (std::vector<std::uint32_t>{202}));
}

// Windows on another Space are built from window-server data alone, since accessibility does not
// return them here. Title, frame and owner come from the entry, there is no element to act on, and
// the creation order is the window id.
TEST_F(ListingTest, WindowsOnOtherSpaces) {
    useEditorWindows({window(0, 201, "Doc", {100, 100, 600, 400}), onSpace(window(0, 500, "Build Log", {200, 150, 700, 500}), 2),
                      onSpace(window(0, 501, "", {250, 180, 700, 500}), 2)});
    WindowQueryOptions o = options();
    o.includeOtherSpaces = true;
    auto records = list(editorPID, o);
    ASSERT_EQ(ids(records), (std::vector<std::uint32_t>{201, 500, 501}));
    // Refers into records, so that list must stay untouched while log is in use.
    const WindowRecord& log = *records[1];
    EXPECT_EQ(log.title(), "Build Log");
    EXPECT_FALSE(log.axElement());
    EXPECT_TRUE(log.isOnOtherSpace());
    EXPECT_FALSE(log.isOnScreen());
    EXPECT_FALSE(log.isMinimized());
    EXPECT_FALSE(log.isFrontmost());
    EXPECT_EQ(log.observedCreationOrder(), 500u);
    EXPECT_EQ(log.frame(), (Rect{200, 150, 700, 500}));
    EXPECT_EQ(log.ownerName(), "Editor");
    EXPECT_TRUE(log.allowsThumbnailCapture());
    EXPECT_EQ(records[2]->title(), "Untitled Window");
    EXPECT_FALSE(records[0]->isOnOtherSpace());
    EXPECT_TRUE(records[0]->isFrontmost());

    // options() leaves other Spaces out, so the same world now gives the editor's one window on
    // the current Space.
    EXPECT_EQ(ids(list(editorPID, options())), (std::vector<std::uint32_t>{201})) << "other Spaces not asked for";

    // Without the private Space functions no window is on another Space.
    for (auto missing : {&PrivateFunctions::mainConnectionID, &PrivateFunctions::copyManagedDisplaySpaces,
                         &PrivateFunctions::copySpacesForWindows}) {
        // Switches off one function per pass through a pointer to member and switches it on again
        // below, so each pass shows that this single function is indispensable. The window on the
        // current Space is listed regardless.
        mac->world().privateFunctions.*missing = false;
        EXPECT_EQ(ids(list(editorPID, o)), (std::vector<std::uint32_t>{201}));
        mac->world().privateFunctions.*missing = true;
    }
}

// The window server cannot tell a minimized window from one on another Space. A window
// minimized while its Space was showing must come out once, as the minimized window it is.
TEST_F(ListingTest, AMinimizedWindowOnAnotherSpaceIsListedOnce) {
    useEditorWindows({window(0, 201, "Doc", {100, 100, 600, 400}),
                      minimized(onSpace(window(0, 600, "Draft", {150, 150, 600, 400}), 2))});
    // The result must be the same with and without other Spaces: the accessibility record wins,
    // and window 600 must not come out a second time as an other-Space record.
    for (bool otherSpaces : {true, false}) {
        WindowQueryOptions o = options();
        o.includeOtherSpaces = otherSpaces;
        const auto records = list(editorPID, o);
        ASSERT_EQ(ids(records), (std::vector<std::uint32_t>{201, 600})) << "other Spaces " << otherSpaces;
        const WindowRecord& draft = *records[1];
        EXPECT_TRUE(draft.isMinimized());
        EXPECT_FALSE(draft.isOnOtherSpace()) << "restored through accessibility onto the current Space";
        EXPECT_TRUE(draft.axElement());

        // Hidden minimized windows stay hidden: no other-Space record leaks them.
        o.minimizedMode = Mode::hide;
        EXPECT_EQ(ids(list(editorPID, o)), (std::vector<std::uint32_t>{201})) << "other Spaces " << otherSpaces;
        // Back to preview, so that in the next listing includeMinimized alone keeps the draft out.
        o.minimizedMode = Mode::preview;
        o.includeMinimized = false;
        EXPECT_EQ(ids(list(editorPID, o)), (std::vector<std::uint32_t>{201})) << "other Spaces " << otherSpaces;
    }
}

// A browser with private and public windows on both the current and another Space. Windows 301 and
// 302 are close in frame and share the page title "Bank", so one could be mistaken for the other;
// News has a frame and title of its own.
class PrivateBrowserListingTest : public ListingTest {
protected:
    const Rect bankFrame{200, 120, 1000, 700};
    void useBrowser(std::int32_t pid, std::function<void(World&)> tweak = {}) {
        World w = emptyWorld();
        w.windows.push_back(window(pid, 301, "Bank \u2014 Private Browsing", bankFrame));
        // A shift of 20 and 10 points is small enough for this window to pass for the private one,
        // which is what makes it uncapturable while private windows are restricted.
        w.windows.push_back(window(pid, 302, "Bank", bankFrame.offsetBy(20, 10)));
        w.windows.push_back(window(pid, 303, "News", {100, 80, 600, 400}));
        w.windows.push_back(onSpace(window(pid, 304, "Mail \u2014 Private Browsing", {300, 200, 800, 500}), 2));
        w.windows.push_back(onSpace(window(pid, 305, "Weather", {320, 220, 800, 500}), 2));
        if (tweak) tweak(w);
        useWorld(std::move(w));
    }
    // Other Spaces are included by default here, so windows 304 and 305 take part unless a test
    // turns them off.
    WindowQueryOptions privateOptions(Mode mode) {
        WindowQueryOptions o = options();
        o.privateBrowserMode = mode;
        o.includeOtherSpaces = true;
        return o;
    }
    // Mode and capture are separate expectations because they can disagree: the look-alike 302 is
    // shown in preview mode and still must not be captured.
    struct Expect {
        std::uint32_t id;
        Mode mode;
        bool capture;
    };
    // Looks records up by id, so their order is not checked. With distinct expected ids, equal
    // counts also rule out unexpected records. A failed ASSERT leaves only this helper, and the
    // test goes on.
    void expectRecords(const WindowRecords& records, const std::vector<Expect>& expected, const std::string& label) {
        ASSERT_EQ(records.size(), expected.size()) << label;
        for (const auto& e : expected) {
            const WindowRecord* r = byID(records, e.id);
            ASSERT_NE(r, nullptr) << label << ": " << e.id;
            EXPECT_EQ(r->presentationMode(), e.mode) << label << ": " << e.id;
            EXPECT_EQ(r->allowsThumbnailCapture(), e.capture) << label << ": " << e.id;
        }
    }
};

TEST_F(PrivateBrowserListingTest, PrivateWindowsAndTheirLookAlikes) {
    useBrowser(browserPID);
    // Private windows take the mode; the public "Bank" window could pass for the private one
    // and is not captured; other-Space windows of a browser are never captured while private
    // windows are restricted, since accessibility cannot be asked about them.
    expectRecords(list(browserPID, privateOptions(Mode::titleOnly)),
                  {{301, Mode::titleOnly, false}, {302, Mode::preview, false}, {303, Mode::preview, true},
                   {304, Mode::titleOnly, false}, {305, Mode::preview, false}},
                  "title only");
    // Hidden private windows are not listed, and still make their look-alikes uncapturable.
    expectRecords(list(browserPID, privateOptions(Mode::hide)),
                  {{302, Mode::preview, false}, {303, Mode::preview, true}, {305, Mode::preview, false}}, "hide");

    // The two restricted listings above may have read descriptions, so the test compares the count
    // before and after instead of expecting zero.
    const std::size_t descriptionsBefore = axReads(ax::description);
    expectRecords(list(browserPID, privateOptions(Mode::preview)),
                  {{301, Mode::preview, true}, {302, Mode::preview, true}, {303, Mode::preview, true},
                   {304, Mode::preview, true}, {305, Mode::preview, true}},
                  "preview");
    EXPECT_EQ(axReads(ax::description), descriptionsBefore) << "no description read when it cannot matter";
}

// The same titles in an editor mean nothing: "Private Browsing" is then just text. Even with hide,
// and with two windows in exactly the same place, every window is listed and capturable.
TEST_F(PrivateBrowserListingTest, OnlyBrowsersHavePrivateWindows) {
    World w = emptyWorld();
    w.windows.push_back(window(editorPID, 301, "Bank \u2014 Private Browsing", bankFrame));
    w.windows.push_back(window(editorPID, 302, "Bank", bankFrame));
    w.windows.push_back(onSpace(window(editorPID, 304, "Mail \u2014 Private Browsing", {300, 200, 800, 500}), 2));
    useWorld(std::move(w));
    expectRecords(list(editorPID, privateOptions(Mode::hide)),
                  {{301, Mode::preview, true}, {302, Mode::preview, true}, {304, Mode::preview, true}}, "editor");
    EXPECT_EQ(axReads(ax::description), 0u);
}

TEST_F(PrivateBrowserListingTest, DescriptionsAndMinimizedLookAlikes) {
    useBrowser(browserPID, [&](World& w) {
        SimWindow tab = window(browserPID, 306, "New Tab", {400, 300, 700, 500});
        // The title says nothing about private browsing, so only the description can give this
        // window away. It has to be treated like 301.
        tab.description = "Private Browsing";
        w.windows.push_back(tab);
        // A minimized public window with the private window's frame and page: not ambiguous,
        // since the two differ in being minimized.
        w.windows.push_back(minimized(window(browserPID, 307, "Bank", bankFrame)));
        // Minimized and known only to accessibility: no window-server picture to check it by.
        w.windows.push_back(minimized(accessibilityOnly(window(browserPID, 308, "Notes", {500, 400, 700, 500}))));
    });
    // Without other Spaces 304 and 305 drop out, which leaves six windows. The last of them has
    // accessibility index 5, hence the id 0xFFFFFFFF - 5.
    WindowQueryOptions o = privateOptions(Mode::titleOnly);
    o.includeOtherSpaces = false;
    const auto records = list(browserPID, o);
    expectRecords(records,
                  {{301, Mode::titleOnly, false},
                   {302, Mode::preview, false},
                   {303, Mode::preview, true},
                   {306, Mode::titleOnly, false},
                   {307, Mode::preview, true},
                   {0xFFFFFFFFu - 5, Mode::preview, false}},
                  "descriptions");
}

// First-seen numbers belong to accessibility elements and are remembered by the catalog from one
// listing to the next. First takes 1, Doc takes 2 but ranks by its id 700, and Second takes 3.
TEST_F(ListingTest, CreationOrdersAcrossListings) {
    useEditorWindows({minimized(accessibilityOnly(window(0, 201, "First", {100, 100, 600, 400}))),
                      window(0, 700, "Doc", {120, 120, 600, 400}),
                      minimized(accessibilityOnly(window(0, 202, "Second", {140, 140, 600, 400})))});
    // Keyed by title, which works because the titles in this test are all different.
    auto orders = [&](const WindowRecords& records) {
        std::map<std::string, std::uint64_t> m;
        for (auto& r : records) m[r->title()] = r->observedCreationOrder();
        return m;
    };
    const auto first = orders(list(editorPID));
    EXPECT_EQ(first, (std::map<std::string, std::uint64_t>{{"First", 1}, {"Doc", 700}, {"Second", 3}}));
    EXPECT_EQ(orders(list(editorPID)), first) << "the same elements keep their numbers";

    // Names the editor as owner itself, since addWindow does not go through useEditorWindows and
    // its replacement of owner 0.
    SimWindow later = minimized(accessibilityOnly(window(editorPID, 0, "Third", {160, 160, 600, 400})));
    // Added to the running machine, not through a new world, so that the earlier windows remain
    // the same elements and keep 1, 700 and 3. The newcomer gets the next free number, 4.
    mac->addWindow(later);
    const auto records = list(editorPID);
    EXPECT_EQ(orders(records), (std::map<std::string, std::uint64_t>{{"First", 1}, {"Doc", 700}, {"Second", 3}, {"Third", 4}}));

    WindowQueryOptions o = options();
    o.sortOrder = WindowSortOrder::creationDescending;
    // The orders compared are 700, 4, 3 and 1: real window ids and first-seen numbers share one
    // scale, so Doc comes before the window that was added last.
    EXPECT_EQ(titles(list(editorPID, o)), (std::vector<std::string>{"Doc", "Third", "Second", "First"}));
    o.sortOrder = WindowSortOrder::title;
    EXPECT_EQ(titles(list(editorPID, o)), (std::vector<std::string>{"Doc", "First", "Second", "Third"}));
}

TEST_F(ListingTest, TheFrontWindow) {
    useEditorWindows({window(0, 201, "A", {100, 100, 600, 400}), window(0, 202, "B", {120, 120, 600, 400}),
                      minimized(window(0, 203, "C", {140, 140, 600, 400}))});
    // Makes exactly one window the main one. B is second in the list, so finding it shows that the
    // main flag counts before the position.
    for (auto& w : mac->world().windows) w.main = w.number == 202;
    // Lists afresh on each call, so it sees the changes made to the world in between.
    auto front = [&] {
        std::vector<std::uint32_t> out;
        for (auto& r : list(editorPID))
            if (r->isFrontmost()) out.push_back(r->id());
        return out;
    };
    EXPECT_EQ(front(), (std::vector<std::uint32_t>{202}));
    // A minimized main window does not count; the first window that is not minimized does.
    for (auto& w : mac->world().windows) w.main = w.number == 203;
    EXPECT_EQ(front(), (std::vector<std::uint32_t>{201}));
    // With no windows there is no front window, and the search for the first one that is not
    // minimized must cope with an empty list.
    mac->world().windows.clear();
    EXPECT_EQ(front(), (std::vector<std::uint32_t>{}));
}

// Frames have their origin at the top left of the main display, so negative y values lie above it.
// The straddling window has 300 of its 500 points of height above y = 0 and goes with the upper
// display.
TEST_F(ListingTest, TheDockDisplay) {
    useEditorWindows({window(0, 201, "Here", {100, 100, 600, 400}), window(0, 202, "There", {1600, -900, 800, 600}),
                      window(0, 203, "Straddling", {1200, -300, 600, 500})});
    WindowQueryOptions o = options();
    o.includeOtherDisplays = false;
    EXPECT_EQ(ids(list(editorPID, o)), (std::vector<std::uint32_t>{201}));

    // The warm-up's targets have no icon, so no display to keep to.
    DockTarget t = target(editorPID);
    // An empty anchor frame switches the display filter off, even though includeOtherDisplays is
    // still false.
    t.anchorFrame = Rect::zero();
    EXPECT_EQ(ids(list(t, o)), (std::vector<std::uint32_t>{201, 202, 203}));

    // An icon on the upper display keeps that display's windows.
    t.anchorFrame = {2000, -60, 48, 48};
    EXPECT_EQ(ids(list(t, o)), (std::vector<std::uint32_t>{202, 203}));

    // Once other displays are allowed, the position of the icon no longer matters.
    o.includeOtherDisplays = true;
    EXPECT_EQ(ids(list(editorPID, o)), (std::vector<std::uint32_t>{201, 202, 203}));
}

// Minimized windows and those on the current Space need accessibility to be recognized, so without
// the permission both are missing. Build Log needs only the window server and the Space functions.
TEST_F(ListingTest, WithoutAccessibilityOnlyOtherSpacesRemain) {
    useEditorWindows({window(0, 201, "Doc", {100, 100, 600, 400}), minimized(window(0, 202, "Draft", {150, 150, 600, 400})),
                      onSpace(window(0, 500, "Build Log", {200, 150, 700, 500}), 2)},
                     [](World& w) { w.permissions.accessibilityTrusted = false; });
    WindowQueryOptions o = options();
    o.includeOtherSpaces = true;
    EXPECT_EQ(ids(list(editorPID, o)), (std::vector<std::uint32_t>{500}));
    // Without other Spaces nothing is left, and the listing ends empty instead of failing.
    EXPECT_TRUE(list(editorPID, options()).empty());
}

TEST_F(ListingTest, TheApplicationElementGetsTheShortTimeout) {
    useEditorWindows({window(0, 201, "Doc", {100, 100, 600, 400})});
    list(editorPID);
    const auto calls = mac->recorder().axCalls(AXCallRecord::Call::setMessagingTimeout);
    // One call for the whole listing, made on the application's element and not repeated for its
    // windows.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].pid, editorPID);
    EXPECT_EQ(calls[0].objectID, mac->world().app(editorPID)->objectID);
    // The time-out is a float widened to double for the recorder. 0.25 is exact in both, so an
    // equality check works here.
    EXPECT_EQ(calls[0].value, AXValue(double(0.25f)));

    // A busy application costs one time-out per read, not the system's default of 6 s.
    mac->world().app(editorPID)->busy = true;
    const auto before = platform::systemUptime();
    // The first read that times out must end the listing. A second attempt would already bring the
    // elapsed time to 0.5 s and miss the expectation below.
    EXPECT_TRUE(list(editorPID).empty());
    EXPECT_NEAR(platform::systemUptime() - before, 0.25, 1e-6);
}

// Each entry is sound except for one defect, so an entry that was wrongly accepted would show up
// in the result under its own number.
TEST_F(ListingTest, MalformedWindowListEntriesAreSkipped) {
    const Rect frame{100, 100, 600, 400};
    useEditorWindows({accessibilityOnly(window(0, 201, "Doc", frame)),
                      minimized(accessibilityOnly(window(0, 202, "Draft", frame)))});
    // Returns the dictionary by value, so every variant below starts from its own intact copy.
    auto entry = [&](std::uint32_t id) { return *serverEntry(id, editorPID, frame, "Doc", true).dictionary(); };
    Dictionary noNumber = entry(901), badBounds = entry(902), otherLayer = entry(903), noLayer = entry(904),
               otherOwner = entry(905), textNumber = entry(906), offScreen = entry(907);
    noNumber.erase(kCGWindowNumber);
    // The width is text instead of a number. Bounds that can be read only in part make the whole
    // entry unusable.
    badBounds[kCGWindowBounds] = Value(Dictionary{{kCGRectX, Value(100)}, {kCGRectY, Value(100)}, {kCGRectWidth, Value("600")},
                                                  {kCGRectHeight, Value(400)}});
    otherLayer[kCGWindowLayer] = Value(3);
    noLayer.erase(kCGWindowLayer);
    otherOwner[kCGWindowOwnerPID] = Value(browserPID);
    textNumber[kCGWindowNumber] = Value("906");
    offScreen.erase(kCGWindowIsOnscreen);
    // The first two values are not dictionaries at all and must be passed over without disturbing
    // the entries after them.
    mac->extraWindowListEntries = {Value(5),          Value("window"),   Value(noNumber),   Value(badBounds),
                                   Value(otherLayer), Value(noLayer),    Value(otherOwner), Value(textNumber),
                                   Value(offScreen)};
    // Only the entry without an on-screen flag is usable, and it counts as off screen: the
    // document has no match, the draft takes it.
    EXPECT_EQ(ids(list(editorPID)), (std::vector<std::uint32_t>{907}));
    EXPECT_TRUE(byID(list(editorPID), 907)->isMinimized());

    // Gives the document an on-screen entry to pair with. The draft keeps 907, so the two do not
    // compete although their frames are equal.
    mac->extraWindowListEntries.push_back(serverEntry(950, editorPID, frame, "Doc", true));
    EXPECT_EQ(ids(list(editorPID)), (std::vector<std::uint32_t>{907, 950}));

    // No window list at all: only the minimized window, under its synthetic id.
    mac->windowListFails = true;
    // The draft has index 1 in the accessibility list, hence 0xFFFFFFFF - 1. The document is not
    // minimized and cannot be listed without a window-server entry.
    EXPECT_EQ(ids(list(editorPID)), (std::vector<std::uint32_t>{0xFFFFFFFFu - 1}));
}

// The default world, end to end.
class DemoWorldTest : public CatalogTest {
protected:
    void SetUp() override {
        CatalogTest::SetUp();
        const char* root = std::getenv("VANTELLE_SOURCE_DIR");
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the scenario.
        ASSERT_NE(root, nullptr);
        useMachine(SimulatedMac::fromScenarioFile(std::filesystem::path(root) / "scenarios" / "demo.json"));
    }
    // The bundle identifier must belong to an application in the scenario, because the lookup
    // result is used directly.
    std::int32_t pidOf(const std::string& bundle) { return mac->world().appWithBundle(bundle)->pid; }
    // The settings' defaults as the hover pipeline would pass them.
    static WindowQueryOptions settings() {
        WindowQueryOptions o;
        o.includeMinimized = true;
        o.sortOrder = WindowSortOrder::creationAscending;
        o.minimizedMode = Mode::preview;
        o.privateBrowserMode = Mode::titleOnly;
        o.includeOtherDisplays = false;
        o.includeOtherSpaces = true;
        return o;
    }
};

TEST_F(DemoWorldTest, FinderWithAMinimizedWindow) {
    const auto records = list(pidOf("com.apple.finder"), settings());
    EXPECT_EQ(titles(records), (std::vector<std::string>{"Documents", "Downloads", "Projects"}));
    // Projects is minimized but has a window-server entry, so it appears under its real id and
    // sorts by it with the others.
    EXPECT_EQ(ids(records), (std::vector<std::uint32_t>{1001, 1002, 1003}));
    EXPECT_TRUE(records[2]->isMinimized());
    EXPECT_FALSE(records[2]->isOnScreen());
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](auto& r) { return r->isFrontmost(); }), 1);
    for (auto& r : records) {
        EXPECT_EQ(r->ownerName(), "Finder");
        EXPECT_TRUE(r->allowsThumbnailCapture());
        EXPECT_TRUE(r->axElement());
    }
}

TEST_F(DemoWorldTest, SafariOnTheDockDisplayWithItsPrivateWindow) {
    const std::int32_t safari = pidOf("com.apple.Safari");
    auto records = list(safari, settings());
    // "Weather Forecast" is on the external display.
    EXPECT_EQ(titles(records), (std::vector<std::string>{"Vantelle Documentation", "Bank Statement \u2014 Private Browsing"}));
    const WindowRecord* bank = byID(records, 1103);
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->presentationMode(), Mode::titleOnly);
    EXPECT_FALSE(bank->allowsThumbnailCapture());
    EXPECT_TRUE(byID(records, 1101)->allowsThumbnailCapture());
    EXPECT_TRUE(byID(records, 1101)->isFrontmost());

    // Two settings change at once: allowing other displays brings in Weather Forecast, and hiding
    // private windows removes the bank statement that was listed by title before.
    WindowQueryOptions o = settings();
    o.includeOtherDisplays = true;
    o.privateBrowserMode = Mode::hide;
    o.sortOrder = WindowSortOrder::title;
    EXPECT_EQ(titles(list(safari, o)), (std::vector<std::string>{"Vantelle Documentation", "Weather Forecast"}));
}

TEST_F(DemoWorldTest, TerminalOnTheSecondSpace) {
    const std::int32_t terminal = pidOf("com.apple.Terminal");
    const auto records = list(terminal, settings());
    ASSERT_EQ(ids(records), (std::vector<std::uint32_t>{1201}));
    EXPECT_TRUE(records[0]->isOnOtherSpace());
    // There is no element on the other Space, so the title checked next can only come from the
    // window server.
    EXPECT_FALSE(records[0]->axElement());
    EXPECT_EQ(records[0]->title(), "demo \u2014 zsh \u2014 80\u00d724");

    WindowQueryOptions o = settings();
    o.includeOtherSpaces = false;
    EXPECT_TRUE(list(terminal, o).empty());

    // Switching to the Space brings it back as an ordinary window.
    mac->switchSpace(1, 2);
    // Uses the options that just gave an empty list. With other Spaces still excluded, the window
    // can only appear because its Space is now the current one.
    const auto here = list(terminal, o);
    ASSERT_EQ(ids(here), (std::vector<std::uint32_t>{1201}));
    EXPECT_FALSE(here[0]->isOnOtherSpace());
    EXPECT_TRUE(here[0]->axElement());
    EXPECT_TRUE(here[0]->isOnScreen());
}

TEST_F(DemoWorldTest, EveryApplicationListsWithoutSurprises) {
    for (const auto& a : mac->world().apps) {
        // Leaves out the program's own entry and the Dock.
        if (a.isSelf || a.bundleIdentifier == "com.apple.dock") continue;
        const auto records = list(a.pid, settings());
        std::set<std::uint32_t> unique;
        for (auto& r : records) {
            // A window found through accessibility and again as an other-Space window would add
            // its id only once, leaving the set smaller than the list.
            unique.insert(r->id());
            EXPECT_EQ(r->ownerPID(), a.pid);
            // Holds for untitled windows too, since they are given a fallback title.
            EXPECT_FALSE(r->title().empty());
        }
        EXPECT_EQ(unique.size(), records.size()) << a.name.value_or("?") << ": no window twice";
        EXPECT_LE(records.size(), 3u) << a.name.value_or("?");
    }
}

}  // namespace
