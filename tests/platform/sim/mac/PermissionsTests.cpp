// Denied permissions and missing private functions: what fails, what is counted, and grants
// that arrive later on the virtual clock.
#include "Fixture.h"

#include "platform/system/SystemError.h"

namespace platform::sim::testing {
namespace {

// Permissions are changed in two ways here: the setters on mac alter the running world, while
// values in World take effect only when useWorld installs it. Scripted outcomes and delays go in
// by the second way.
class Permission : public MacTest {};

TEST_F(Permission, WithoutAccessibilityTrustReadsAndHitTestsOfOtherProcessesFail) {
    mac->setAccessibilityTrusted(false);
    EXPECT_FALSE(ax().isProcessTrusted());
    std::optional<AXValue> v;
    // Making the application element reports no error by itself; the refusal shows when an
    // attribute is read, and v must then stay empty.
    EXPECT_EQ(ax().copyAttributeValue(ax().createApplication(editorPID), ax::windows, v), AXError::apiDisabled);
    EXPECT_FALSE(v);
    AXElement hit;
    EXPECT_EQ(ax().copyElementAtPosition(ax().createSystemWide(), 200, 200, hit), AXError::apiDisabled);
    EXPECT_FALSE(hit);
    // Actions are refused with the same code as reads and hit tests, so a caller can recognise
    // missing trust in one way.
    EXPECT_EQ(ax().performAction(ax().createApplication(editorPID), ax::raiseAction), AXError::apiDisabled);
    // Granting it again takes effect at once.
    mac->setAccessibilityTrusted(true);
    EXPECT_EQ(ax().copyAttributeValue(ax().createApplication(editorPID), ax::windows, v), AXError::success);
}

TEST_F(Permission, ThePromptIsCountedAndCanGrantLater) {
    World w = smallWorld();
    w.permissions.accessibilityTrusted = false;
    w.permissions.accessibilityGrantAfterPrompt = 3;
    useWorld(w);
    // The call that prompts still answers false, because the grant comes 3 seconds later on the
    // virtual clock, counted from this prompt.
    EXPECT_FALSE(ax().isProcessTrustedWithOptions(true));
    EXPECT_FALSE(ax().isProcessTrustedWithOptions(false));  // no prompt
    EXPECT_EQ(mac->recorder().accessibilityPrompts, 1);
    // 2.9 seconds is just short of the grant, and the next 0.1 reaches 3. The clock must not move
    // between the prompt and this line, or the first check would fall too late.
    runtime.advance(2.9);
    EXPECT_FALSE(ax().isProcessTrusted());
    runtime.advance(0.1);
    EXPECT_TRUE(ax().isProcessTrusted());
    EXPECT_TRUE(ax().isProcessTrustedWithOptions(true));
    EXPECT_EQ(mac->recorder().accessibilityPrompts, 1);  // trusted: nothing to prompt for
}

TEST_F(Permission, WithoutScreenRecordingCaptureFailsAndThePreflightSaysSo) {
    mac->setScreenRecordingGranted(false);
    EXPECT_FALSE(mac->windowServer().preflightScreenCaptureAccess());
    // Preflights and requests have separate counters, so a check that wrongly asked the user would
    // show in the second one.
    EXPECT_EQ(mac->recorder().screenRecordingPreflights, 1);
    EXPECT_EQ(mac->recorder().screenRecordingRequests, 0);  // the preflight never prompts

    // Each callback gets its own slot. A null pointer left after the run means either that no
    // error was given or that the callback never ran, and the loop below fails on both.
    std::exception_ptr contentError, shotError;
    bool contentArrived = false;
    mac->screenCapture().getShareableContent(false, false, [&](auto c, auto e) {
        contentArrived = c.has_value();
        contentError = e;
    });
    // The window ID is the only field filled in, so the filter is built without first listing the
    // content, which is refused here.
    SCWindow window;
    window.windowID = editorFront;
    mac->screenCapture().captureImage(SCContentFilter::desktopIndependentWindow(window), {}, [&](auto, auto e) { shotError = e; });
    runtime.runUntilIdle();
    EXPECT_FALSE(contentArrived);
    for (auto e : {contentError, shotError}) {
        // This has to stop the test before the rethrow: calling std::rethrow_exception with a null
        // pointer is undefined.
        ASSERT_TRUE(e);
        try {
            std::rethrow_exception(e);
        } catch (const DomainError& d) {
            EXPECT_EQ(d.domain(), SCStreamErrorDomain);
            EXPECT_EQ(d.code(), -3801);
        }
    }
}

TEST_F(Permission, TheCaptureRequestAnswersAsScripted) {
    // The result of the request and the later grant are independent: an empty grantAfter means
    // that no grant follows, and a request can answer false and still be granted later.
    struct Case {
        const char* name;
        bool result;
        std::optional<double> grantAfter;
        bool grantedAtOnce;
        bool grantedAfterFiveSeconds;
    };
    const Case cases[] = {
        {"denied", false, std::nullopt, false, false},
        {"granted by the request", true, std::nullopt, true, true},
        {"granted later in System Settings", false, 4.0, false, true},
    };
    for (const Case& c : cases) {
        World w = smallWorld();
        w.permissions.screenRecordingGranted = false;
        w.permissions.screenRecordingRequestResult = c.result;
        w.permissions.screenRecordingGrantAfterRequest = c.grantAfter;
        useWorld(w);
        EXPECT_EQ(mac->windowServer().requestScreenCaptureAccess(), c.result) << c.name;
        // In the third case the request answers false and so does this preflight. The grant comes
        // at 4.0 seconds, so after advancing 5.0 the same preflight answers true.
        EXPECT_EQ(mac->windowServer().preflightScreenCaptureAccess(), c.grantedAtOnce) << c.name;
        runtime.advance(5.0);
        EXPECT_EQ(mac->windowServer().preflightScreenCaptureAccess(), c.grantedAfterFiveSeconds) << c.name;
        // A count of 1 in each pass shows that useWorld also starts a new recorder; otherwise it
        // would grow from case to case.
        EXPECT_EQ(mac->recorder().screenRecordingRequests, 1) << c.name;
    }
}

TEST_F(Permission, MissingPrivateFunctionsLookUpEmpty) {
    struct Case {
        // A pointer to member picks which flag of PrivateFunctions to clear, so that one loop can
        // switch off each function in turn.
        bool PrivateFunctions::*member;
        const char* name;
    };
    const Case cases[] = {{&PrivateFunctions::mainConnectionID, "CGSMainConnectionID"},
                          {&PrivateFunctions::copyManagedDisplaySpaces, "CGSCopyManagedDisplaySpaces"},
                          {&PrivateFunctions::copySpacesForWindows, "CGSCopySpacesForWindows"},
                          {&PrivateFunctions::getProcessForPID, "GetProcessForPID"},
                          {&PrivateFunctions::setFrontProcessWithOptions, "_SLPSSetFrontProcessWithOptions"},
                          {&PrivateFunctions::postEventRecordTo, "SLPSPostEventRecordTo"}};
    for (const Case& c : cases) {
        World w = smallWorld();
        w.privateFunctions.*(c.member) = false;
        useWorld(w);
        auto& f = mac->spaceFunctions();
        ASSERT_TRUE(f.openFramework(kSkyLightFrameworkPath));
        // The order must match cases, because the loop compares the two arrays by index. A new
        // function needs a row in cases, an entry here and a higher bound in the loop.
        const bool present[] = {bool(f.lookupCGSMainConnectionID()),      bool(f.lookupCGSCopyManagedDisplaySpaces()),
                                bool(f.lookupCGSCopySpacesForWindows()),  bool(f.lookupGetProcessForPID()),
                                bool(f.lookupSLPSSetFrontProcessWithOptions()), bool(f.lookupSLPSPostEventRecordTo())};
        // The names are compared as pointers, which works because c refers to an element of this
        // same array. Only the function switched off is expected to be absent.
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(present[i], cases[i].name != c.name) << c.name << " / " << cases[i].name;
    }
}

TEST_F(Permission, WithoutTheFrameworkTheSkyLightFunctionsAreAbsent) {
    World w = smallWorld();
    w.privateFunctions.skyLight = false;
    useWorld(w);
    auto& f = mac->spaceFunctions();
    EXPECT_FALSE(f.openFramework(kSkyLightFrameworkPath));
    // Losing the framework takes this function away even though its own flag is still set, while
    // the CGS lookup below does not depend on it.
    EXPECT_FALSE(f.lookupSLPSSetFrontProcessWithOptions());
    EXPECT_TRUE(f.lookupCGSMainConnectionID());
}

TEST_F(Permission, InjectedStatusesFailTheFrontProcessSwitchWithoutEffect) {
    World w = smallWorld();
    w.privateFunctions.setFrontProcessStatus = -50;
    useWorld(w);
    auto& f = mac->spaceFunctions();
    f.openFramework(kSkyLightFrameworkPath);
    ProcessSerialNumber psn;
    // The injected status belongs to the front-process call alone, so the process lookup still
    // succeeds and supplies a valid psn.
    ASSERT_EQ(f.lookupGetProcessForPID()(editorPID, &psn), 0);
    EXPECT_EQ(f.lookupSLPSSetFrontProcessWithOptions()(&psn, otherSpaceWindow, 0x200), -50);
    // With status 0 the same call would switch the screen to Space 11. A failed one must leave it
    // on 10.
    EXPECT_EQ(mac->world().screens[0].currentSpace, 10u);
    ProcessSerialNumber none;
    // No application in the world has pid 9999, so the lookup has to report an error.
    EXPECT_NE(f.lookupGetProcessForPID()(9999, &none), 0);
}

TEST_F(Permission, DeniedCalendarsReadNothingAndTheRequestAnswersAsScripted) {
    World w = smallWorld();
    w.calendars = {{"c1", "Work"}};
    w.events = {{"e1", "Meeting", Date{1767607200}, Date{1767610800}, "c1"}};
    w.permissions.calendar = EKAuthorizationStatus::notDetermined;
    w.permissions.calendarRequestOutcome = EKAuthorizationStatus::fullAccess;
    useWorld(w);
    auto store = mac->eventKit().makeStore();
    // The result is empty only for lack of permission: the event runs from 1767607200 to
    // 1767610800, well inside the range asked for.
    EXPECT_TRUE(store->events(Date{1767600000}, Date{1767700000}, std::nullopt).empty());
    // An optional keeps an unanswered request apart from a refused one, since an empty value does
    // not equal true.
    std::optional<bool> granted;
    mac->eventKit().requestFullAccessToEvents([&](bool g, std::exception_ptr) { granted = g; });
    runtime.runUntilIdle();
    EXPECT_EQ(granted, true);
    EXPECT_EQ(mac->eventKit().authorizationStatus(), EKAuthorizationStatus::fullAccess);
    // The store made before the grant is used again, so permission is checked at each query and
    // not fixed when the store is created. An event ending exactly where a query starts, at
    // 1767610800, does not count as overlapping.
    auto events = store->events(Date{1767600000}, Date{1767700000}, std::nullopt);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, "Meeting");
    EXPECT_EQ(events[0].calendar->title, "Work");
    // Outside the window nothing overlaps.
    EXPECT_TRUE(store->events(Date{1767610800}, Date{1767700000}, std::nullopt).empty());
}

}  // namespace
}  // namespace platform::sim::testing
