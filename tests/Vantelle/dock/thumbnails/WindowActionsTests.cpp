/*
 * Runs window activation, Space switching, closing, minimizing and focus restoring against a
 * simulated Mac, then checks both the calls it recorded and the state the windows end in. A
 * typical test installs a world, builds a record for a window by its number, clears the recorders
 * so that the setup leaves no trace, and calls the action. Accessibility calls, activations,
 * posted events and log lines land in separate recorders, so one action is judged from several
 * sides. The last test needs no world, because it checks a pure decision.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Vantelle/dock/WindowActions.h"
#include "Vantelle/dock/WindowRecord.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Log.h"
#include "tests/Vantelle/dock/thumbnails/ThumbnailWorld.h"
#include "tests/support/SimTest.h"

using namespace vantelle;
using namespace thumbtest;

namespace {

class WindowActionsTest : public vantelletest::SimTest {
protected:
    platform::LogCapture log;

    void SetUp() override { useWorld(thumbnailWorld()); }
    // Dereferences the lookup directly, so the window must still exist. After a close, ask
    // `mac->world().window(n)` instead, which returns null for a window that is gone.
    const SimWindow& win(std::uint32_t n) { return *mac->world().window(n); }

    // The accessibility writes and actions on one window, as "name=value" / "name".
    std::vector<std::string> changesOn(std::uint32_t number) {
        // Matches by the window's accessibility object and keeps the order of the calls, so a test
        // can compare a whole sequence. Calls of other kinds are skipped. It finds the object
        // through `win`, so it too needs a window that still exists.
        std::vector<std::string> out;
        const std::uint64_t object = win(number).objectID;
        for (auto& r : mac->recorder().ax) {
            if (r.objectID != object) continue;
            if (r.call == AXCallRecord::Call::performAction) out.push_back(r.name);
            if (r.call == AXCallRecord::Call::setAttribute) {
                // The value is tested for presence before it is dereferenced. A missing value and
                // one that is not a bool both print as "?", so such a write still shows up in the
                // list.
                const bool* b = r.value ? std::get_if<bool>(&*r.value) : nullptr;
                out.push_back(r.name + "=" + (b ? (*b ? "true" : "false") : "?"));
            }
        }
        return out;
    }
    std::vector<ActivationRecord::Kind> activationKinds() {
        std::vector<ActivationRecord::Kind> out;
        for (auto& a : mac->recorder().activations) out.push_back(a.kind);
        return out;
    }
    // Empties the records only; the world keeps its state. Call it after `recordOf` and other
    // preparation and right before the action, or their calls would be counted with those of the
    // action.
    void clearRecorders() {
        mac->recorder().ax.clear();
        mac->recorder().activations.clear();
        mac->recorder().postedEventRecords.clear();
        log.clear();
    }
};

using Kind = ActivationRecord::Kind;

// Un-minimize, raise, make main, hand activation over (this application first, then the
// target), and raise once more: the window ends in front, visible and main, its application active.
TEST_F(WindowActionsTest, ActivatingAMinimizedWindowBringsItBackInFront) {
    auto letter = recordOf(*mac, 202);
    clearRecorders();
    EXPECT_TRUE(WindowActions::activate(*letter));

    // Accessibility changes and activations are recorded in two lists, so these checks fix the
    // order within each list, and the final state below shows their combined effect.
    EXPECT_EQ(changesOn(202), (std::vector<std::string>{"AXMinimized=false", "AXRaise", "AXMain=true", "AXRaise"}));
    EXPECT_EQ(activationKinds(), (std::vector<Kind>{Kind::activateIgnoringOtherApps, Kind::yieldActivation, Kind::activate}));
    const auto& activate = mac->recorder().activations.back();
    EXPECT_EQ(activate.pid, editorPID);
    // The target is activated on behalf of this application, which is why it has to come forward
    // itself and yield before this last step.
    EXPECT_EQ(activate.fromPID, mac->world().system.ownPID);
    EXPECT_EQ(activate.options, 0u);

    EXPECT_FALSE(win(202).minimized);
    EXPECT_TRUE(win(202).main);
    EXPECT_EQ(mac->world().frontmostPID, editorPID);
    EXPECT_EQ(mac->world().windowsFrontToBack().front()->number, 202u);
}

// A window on another Space: the Space switch is tried first and, when it works, no AppKit
// activation follows. Without the private functions (or without an element) the usual way is
// taken.
TEST_F(WindowActionsTest, OtherSpaceWindowsSwitchSpaceWhenThePrivateFunctionsExist) {
    // `skyLight` and `element` are the inputs. `switched` picks which group of checks applies, and
    // the two lists hold the exact calls expected, in order.
    struct Case {
        const char* label;
        bool skyLight;
        bool element;
        bool switched;
        std::vector<std::string> changes;
        std::vector<Kind> activations;
    };
    // With SkyLight a missing element only drops the raise and make-main writes; the switch itself
    // still works. Without SkyLight a missing element drops the accessibility writes, but the
    // three activation steps stay the same. All four rows count as success.
    const std::vector<Case> cases = {
        {"switch with element", true, true, true, {"AXRaise", "AXMain=true"}, {Kind::setFrontProcess}},
        {"switch without element", true, false, true, {}, {Kind::setFrontProcess}},
        {"no SkyLight, element", false, true, false, {"AXMinimized=false", "AXRaise", "AXMain=true", "AXRaise"},
         {Kind::activateIgnoringOtherApps, Kind::yieldActivation, Kind::activate}},
        {"no SkyLight, no element", false, false, false, {},
         {Kind::activateIgnoringOtherApps, Kind::yieldActivation, Kind::activate}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row gets a new world, because a successful switch changes the current Space and the
        // front application. The flag has to be set before the world is installed.
        World world = thumbnailWorld();
        world.privateFunctions.skyLight = c.skyLight;
        useWorld(world);
        auto away = recordOf(*mac, 203, c.element, true);
        clearRecorders();

        EXPECT_TRUE(WindowActions::activate(*away));
        EXPECT_EQ(changesOn(203), c.changes);
        EXPECT_EQ(activationKinds(), c.activations);
        // A switch posts a pair of event records for the window; the usual way posts none.
        EXPECT_EQ(mac->recorder().postedEventRecords.size(), c.switched ? 2u : 0u);
        if (c.switched) {
            EXPECT_EQ(mac->recorder().activations.front().windowID, 203u);
            EXPECT_EQ(mac->recorder().activations.front().options, SpaceSwitcher::frontProcessOptions);
            EXPECT_EQ(mac->world().screens[0].currentSpace, 2u);
            EXPECT_EQ(mac->world().frontmostPID, editorPID);
            // The "Activation" line belongs to the AppKit path, so its absence confirms that the
            // switch was not followed by a second activation.
            EXPECT_TRUE(log.records("Activation").empty());
        } else {
            EXPECT_EQ(log.records("Activation").size(), 1u);
        }
    }
}

// A missing function and a non-zero status are treated alike: `focus` returns false, nothing is
// posted and Space 1 stays current. Even a missing event function leaves the Space alone, so no
// half-done switch remains for the caller's usual way to deal with.
TEST_F(WindowActionsTest, SpaceSwitchFailsWhenAnyStepFails) {
    struct Case {
        const char* label;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*change)(PrivateFunctions&);
        std::size_t posts;
    };
    const std::vector<Case> cases = {
        {"no GetProcessForPID", [](PrivateFunctions& f) { f.getProcessForPID = false; }, 0},
        {"no event posting", [](PrivateFunctions& f) { f.postEventRecordTo = false; }, 0},
        {"process lookup fails", [](PrivateFunctions& f) { f.getProcessForPIDStatus = -600; }, 0},
        {"front process refused", [](PrivateFunctions& f) { f.setFrontProcessStatus = -50; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        World world = thumbnailWorld();
        c.change(world.privateFunctions);
        useWorld(world);
        EXPECT_FALSE(SpaceSwitcher::focus(203, editorPID));
        EXPECT_EQ(mac->recorder().postedEventRecords.size(), c.posts);
        EXPECT_EQ(mac->world().screens[0].currentSpace, 1u);
    }
}

TEST_F(WindowActionsTest, EventRecordsAddressTheWindowAndDifferOnlyInTheirStep) {
    ASSERT_TRUE(SpaceSwitcher::focus(203, editorPID));
    const auto& posted = mac->recorder().postedEventRecords;
    // Has to be fatal, as the lines below index both records.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].psn.lowLongOfPSN, std::uint32_t(editorPID));

    // Starts as all zeros, so comparing the whole array also proves that no byte beyond those set
    // here is written.
    platform::SLPSEventRecord expected{};
    expected[0x04] = 0xF8;
    expected[0x08] = 0x01;
    for (int i = 0x20; i < 0x30; ++i) expected[i] = 0xFF;
    expected[0x3A] = 0x10;
    expected[0x3C] = 203;  // little-endian window id
    EXPECT_EQ(posted[0].bytes, expected);
    // Reusing the same array with one byte changed shows that the second record repeats the first
    // except for its step, 1 and then 2.
    expected[0x08] = 0x02;
    EXPECT_EQ(posted[1].bytes, expected);

    // 203 fits in one byte and would not reveal a wrong byte order. 0x12345678 fills all four, and
    // they must come out lowest first: 78, 56, 34, 12.
    const auto wide = SpaceSwitcher::eventRecord(0x12345678, 1);
    EXPECT_EQ((std::vector<int>{wide[0x3C], wide[0x3D], wide[0x3E], wide[0x3F]}), (std::vector<int>{0x78, 0x56, 0x34, 0x12}));
}

TEST_F(WindowActionsTest, ActivationLogLineTellsTheOutcome) {
    platform::Logger::setProgramSubsystem("com.quenmora.Vantelle");  // as the program names itself from its bundle
    auto report = recordOf(*mac, 201);
    EXPECT_TRUE(WindowActions::activate(*report));
    // Makes the simulated system refuse the activation. The refusal becomes the return value and
    // is logged like a success, with `result=false`.
    mac->activateResult = false;
    auto photo = recordOf(*mac, 301);
    EXPECT_FALSE(WindowActions::activate(*photo));

    auto lines = log.records("Activation");
    // One line per call, in call order: the editor's window first, then the viewer's.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].subsystem, "com.quenmora.Vantelle");
    EXPECT_EQ(lines[0].level, platform::LogLevel::info);
    EXPECT_EQ(lines[0].text, "activate pid=503 result=true selfWasActive=false frontmost=com.example.Editor");
    // The refused activation leaves this application in front.
    EXPECT_EQ(lines[1].text, "activate pid=504 result=false selfWasActive=true frontmost=com.quenmora.Vantelle");
}

TEST_F(WindowActionsTest, ActivatingTheWindowOfAQuitApplicationFails) {
    auto report = recordOf(*mac, 201);
    mac->quitApplication(editorPID);
    // Cleared after the quit, so that the empty lists below speak only for the two calls. The
    // record outlives its application, and both calls must notice that before they activate or log
    // anything.
    clearRecorders();
    EXPECT_FALSE(WindowActions::activate(*report));
    EXPECT_FALSE(WindowActions::activateForPeek(*report));
    EXPECT_TRUE(mac->recorder().activations.empty());
    EXPECT_TRUE(log.records("Activation").empty());
}

TEST_F(WindowActionsTest, CloseExistsAndMinimizeNeedTheElement) {
    auto report = recordOf(*mac, 201);
    auto spaceOnly = recordOf(*mac, 203, false, true);

    EXPECT_TRUE(WindowActions::exists(*report));
    EXPECT_FALSE(WindowActions::exists(*spaceOnly));
    EXPECT_FALSE(WindowActions::close(*spaceOnly));
    EXPECT_FALSE(WindowActions::hasCloseConfirmation(*spaceOnly));
    // Neither call returns anything, so only the window can tell. One check covers both: the
    // window starts out not minimized, and if either call had worked it would be minimized by now.
    WindowActions::toggleMinimize(*spaceOnly);
    WindowActions::setMinimized(true, *spaceOnly);
    EXPECT_FALSE(win(203).minimized);

    // Toggling follows the current state, false to true to false, whereas `setMinimized` sets the
    // value it is given.
    WindowActions::toggleMinimize(*report);
    EXPECT_TRUE(win(201).minimized);
    WindowActions::toggleMinimize(*report);
    EXPECT_FALSE(win(201).minimized);
    WindowActions::setMinimized(true, *report);
    EXPECT_TRUE(win(201).minimized);

    // Comes last because it removes the window. The same record then answers false to `exists`,
    // although it still has its element.
    EXPECT_TRUE(WindowActions::close(*report));
    EXPECT_EQ(mac->world().window(201), nullptr);
    EXPECT_FALSE(WindowActions::exists(*report));
}

TEST_F(WindowActionsTest, CloseWithoutACloseButtonDoesNothing) {
    World world = thumbnailWorld();
    // The first window of the world is number 201, the one closed below.
    world.windows[0].hasCloseButton = false;
    useWorld(world);
    auto report = recordOf(*mac, 201);
    clearRecorders();
    // Without a button `close` reports false and leaves no accessibility change behind, not even
    // an attempted press.
    EXPECT_FALSE(WindowActions::close(*report));
    EXPECT_NE(mac->world().window(201), nullptr);
    EXPECT_TRUE(changesOn(201).empty());
}

TEST_F(WindowActionsTest, CloseConfirmationIsASheetOrAnyModalOrDialogWindow) {
    struct Case {
        const char* label;
        CloseBehavior behavior;
        // Optional change to the world before it is installed; null means none, hence the test
        // before the call below.
        void (*extra)(World&);
        bool confirmation;
    };
    const std::vector<Case> cases = {
        {"closes", CloseBehavior::close, nullptr, false},
        {"nothing happens", CloseBehavior::nothing, nullptr, false},
        {"unsaved-changes sheet", CloseBehavior::sheet, nullptr, true},
        {"modal dialog window", CloseBehavior::dialog, nullptr, true},
        {"another window with the dialog role", CloseBehavior::nothing,
         [](World& w) {
             // This dialog is open before the close and has nothing to do with it, yet it counts.
             // The empty subrole makes sure that the role alone decides.
             SimWindow d = window(editorPID, 250, "Find", {400, 300, 300, 200});
             d.role = "AXDialog";
             d.subrole = "";
             w.windows.push_back(d);
         },
         true},
        // The subrole is not what counts.
        {"dialog subrole only", CloseBehavior::nothing,
         [](World& w) {
             SimWindow d = window(editorPID, 250, "Inspector", {400, 300, 300, 200});
             d.subrole = "AXDialog";
             w.windows.push_back(d);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        World world = thumbnailWorld();
        world.windows[0].closeBehavior = c.behavior;
        if (c.extra) c.extra(world);
        useWorld(world);
        auto report = recordOf(*mac, 201);
        // True in every row, even where the window stays open: the result says that the close was
        // requested, not that the window went away. That is why a caller also needs
        // `hasCloseConfirmation` and `exists`.
        EXPECT_TRUE(WindowActions::close(*report));
        EXPECT_EQ(WindowActions::hasCloseConfirmation(*report), c.confirmation);
    }
}

TEST_F(WindowActionsTest, FocusCaptureAndRestore) {
    // Another application in front: its focused window is captured.
    auto snapshot = WindowActions::captureFocus();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->processIdentifier, viewerPID);
    EXPECT_EQ(snapshot->focusedWindow, windowElement(*mac, 301));
    // With a pid the focused window of that application is captured, even though another one is in
    // front.
    EXPECT_EQ(WindowActions::captureFocus(editorPID)->focusedWindow, windowElement(*mac, 201));

    // The peek brings the editor forward; restoring gives the viewer its focus back.
    EXPECT_TRUE(WindowActions::activate(*recordOf(*mac, 201)));
    // Restoring proves something only if the focus really moved first, so this check is fatal.
    ASSERT_EQ(mac->world().frontmostPID, editorPID);
    EXPECT_TRUE(WindowActions::restoreFocus(*snapshot));
    EXPECT_EQ(mac->world().frontmostPID, viewerPID);
    EXPECT_EQ(mac->world().windowsFrontToBack().front()->number, 301u);

    // While this application is in front nothing is captured.
    mac->activateApplication(mac->world().system.ownPID);
    EXPECT_FALSE(WindowActions::captureFocus());
    // The decision behind the case above: two different process numbers allow a capture, equal
    // ones do not.
    EXPECT_TRUE(WindowActions::shouldCaptureFocus(1, 2));
    EXPECT_FALSE(WindowActions::shouldCaptureFocus(2, 2));
}

TEST_F(WindowActionsTest, RestoringTheWindowOrderRaisesTheFocusedWindow) {
    auto snapshot = WindowActions::captureFocus(editorPID);
    ASSERT_TRUE(snapshot);
    // Puts another window of the same application ahead of 201, so there is an order to restore.
    mac->raiseWindow(203);
    clearRecorders();
    WindowActions::restoreWindowOrder(*snapshot);
    EXPECT_EQ(changesOn(201), (std::vector<std::string>{"AXRaise", "AXMain=true"}));

    clearRecorders();
    // A snapshot may lack a focused window. There is then nothing to raise, and no accessibility
    // call is made at all.
    WindowActions::restoreWindowOrder(WindowActions::FocusSnapshot{editorPID, std::nullopt});
    EXPECT_TRUE(mac->recorder().ax.empty());
}

TEST_F(WindowActionsTest, RestoringTheFocusOfAQuitApplicationTouchesNothing) {
    auto snapshot = WindowActions::captureFocus();
    ASSERT_TRUE(snapshot);
    mac->quitApplication(viewerPID);
    clearRecorders();
    EXPECT_FALSE(WindowActions::restoreFocus(*snapshot));
    EXPECT_TRUE(mac->recorder().ax.empty());
    EXPECT_TRUE(mac->recorder().activations.empty());

    // A window of an application without a focused window: nothing to capture.
    World world = thumbnailWorld();
    // The application keeps running but has no window that could hold the focus. The capture then
    // returns nothing, rather than a snapshot without a window.
    for (auto& w : world.windows)
        if (w.ownerPID == editorPID) w.minimized = true;
    useWorld(world);
    EXPECT_FALSE(WindowActions::captureFocus(editorPID));
}

// The rows fit `exists && (confirmation || finished)`. A window that is gone is never activated,
// as in the first row, and one that exists without a confirmation has to wait until the closing
// has finished, as in the second and fourth.
TEST(WindowActionsPolicy, ActivateAfterCloseOnlyWhileTheWindowStillExists) {
    struct Case {
        bool exists, confirmation, finished, expected;
    };
    for (const Case& c : std::vector<Case>{{false, true, true, false},
                                           {true, false, false, false},
                                           {true, true, false, true},
                                           {true, false, true, true}})
        EXPECT_EQ(WindowActions::shouldActivateAfterClose(c.exists, c.confirmation, c.finished), c.expected);
}

}  // namespace
