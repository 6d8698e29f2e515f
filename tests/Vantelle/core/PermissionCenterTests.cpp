/*
 * Drives PermissionCenter through a simulated Mac on virtual time, covering permission requests,
 * the polls that wait for a grant, and regular monitoring. A request that is not granted at once
 * sets a flag and starts a poll, which ends on a grant, at its deadline or by cancellation. Tests
 * change the simulated permissions, advance the runtime, then read the center's properties, the
 * recorder's counts of system calls and the number of change callbacks.
 */
#include <gtest/gtest.h>

#include "Vantelle/core/PermissionCenter.h"
#include "platform/sim/SimulatedMac.h"
#include "tests/support/SimTest.h"

using namespace vantelle;
using namespace std::chrono_literals;

namespace {

class PermissionCenterTest : public vantelletest::SimTest {
protected:
    std::unique_ptr<PermissionCenter> center;
    int changes = 0;

    // The world, with both permissions denied, is installed before the center is created, so the
    // center's first look at the system already finds them denied.
    void SetUp() override {
        platform::sim::World w;
        w.permissions.accessibilityTrusted = false;
        w.permissions.screenRecordingGranted = false;
        useWorld(std::move(w));
        center = std::make_unique<PermissionCenter>();
        center->onPermissionsChanged = [this] { ++changes; };
    }
    // The center goes first, while the simulated Mac it was created on is still there; the base
    // class is torn down afterwards.
    void TearDown() override {
        center.reset();
        SimTest::TearDown();
    }
    platform::sim::Recorder& rec() { return mac->recorder(); }
};

TEST_F(PermissionCenterTest, RepeatedRequestShowsOnePromptAndRunsOnePoll) {
    center->requestAccessibility();
    center->requestAccessibility();
    EXPECT_EQ(rec().accessibilityPrompts, 1);
    EXPECT_TRUE(center->isRequestingAccessibility.get());
    // Checks both sides of the deadline: still polling at 59 seconds, finished at 60.
    runtime.advance(59s);
    EXPECT_TRUE(center->isRequestingAccessibility.get());
    runtime.advance(1s);
    EXPECT_FALSE(center->isRequestingAccessibility.get()) << "the poll ends at the 60 s deadline";
}

TEST_F(PermissionCenterTest, RequestWhenAlreadyGrantedOnlyRefreshes) {
    mac->setAccessibilityTrusted(true);
    center->requestAccessibility();
    EXPECT_TRUE(center->accessibilityGranted.get());
    EXPECT_FALSE(center->isRequestingAccessibility.get());
    EXPECT_EQ(rec().accessibilityPrompts, 0);
    // Goes past the 60-second grace, so a prompt time recorded by mistake would show up as a used
    // prompt.
    runtime.advance(61s);
    center->refresh();
    EXPECT_FALSE(center->accessibilityPromptWasUsed.get()) << "no prompt time was recorded";
}

TEST_F(PermissionCenterTest, PromptGraceOpensSystemSettingsAfterSixtySeconds) {
    center->requestAccessibility();
    runtime.advance(59s);
    center->refresh();
    EXPECT_FALSE(center->accessibilityPromptWasUsed.get());
    runtime.advance(1s);
    center->refresh();
    EXPECT_TRUE(center->accessibilityPromptWasUsed.get());
    runtime.advance(10s);
    // This is 70 seconds after the first prompt. If the request restarted the time, the prompt
    // would be 0 seconds old and the flag would fall back to false.
    center->requestAccessibility();  // a later request does not reset the first prompt time
    center->refresh();
    EXPECT_TRUE(center->accessibilityPromptWasUsed.get());
}

TEST_F(PermissionCenterTest, AGrantDuringThePollEndsItAndAnnouncesOnce) {
    center->requestAccessibility();
    runtime.advance(1s);
    mac->setAccessibilityTrusted(true);
    // The grant came between two looks of the poll, and 400 ms is enough for the next one to find
    // it.
    runtime.advance(400ms);
    EXPECT_TRUE(center->accessibilityGranted.get());
    EXPECT_FALSE(center->isRequestingAccessibility.get());
    EXPECT_EQ(changes, 1);
    // The further five seconds would expose a poll that kept running or announced the same grant
    // again.
    runtime.advance(5s);
    EXPECT_EQ(changes, 1);
}

TEST_F(PermissionCenterTest, RefreshWithoutChangeDoesNotAnnounce) {
    center->refresh();
    center->refresh();
    EXPECT_EQ(changes, 0);
    mac->setScreenRecordingGranted(true);
    center->refresh();
    EXPECT_EQ(changes, 1);
}

TEST_F(PermissionCenterTest, ScreenRecordingRequestThatTheSystemGrantsAtOnce) {
    // The request itself reports success, so no poll is needed and the flag is clear when the call
    // returns.
    mac->world().permissions.screenRecordingRequestResult = true;
    center->requestScreenRecording();
    EXPECT_EQ(rec().screenRecordingRequests, 1);
    EXPECT_FALSE(center->isRequestingScreenRecording.get());
}

TEST_F(PermissionCenterTest, DeniedScreenRecordingPollsAndNoticesALaterGrant) {
    center->requestScreenRecording();
    EXPECT_TRUE(center->isRequestingScreenRecording.get());
    runtime.advance(2s);
    mac->setScreenRecordingGranted(true);
    runtime.advance(400ms);
    EXPECT_TRUE(center->screenRecordingGranted.get());
    EXPECT_FALSE(center->isRequestingScreenRecording.get());
}

TEST_F(PermissionCenterTest, StopMonitoringCancelsAPollAndItsEndClearsTheFlag) {
    center->startMonitoring();
    center->requestAccessibility();
    runtime.advance(1s);
    center->stopMonitoring();
    // No time is advanced, so it is the cancellation that ends the poll, not its deadline. The
    // flag is cleared when the cancelled task gets its turn.
    runtime.runUntilIdle();
    EXPECT_FALSE(center->isRequestingAccessibility.get());
}

TEST_F(PermissionCenterTest, MonitoringPollsEveryFiveSecondsAndAfterActivation) {
    center->startMonitoring();
    center->startMonitoring();  // nothing added twice
    // Taken after both start calls. A doubled timer would add 2 checks in the next five seconds
    // instead of 1.
    int checks = rec().trustChecks;
    runtime.advance(5s);
    EXPECT_EQ(rec().trustChecks, checks + 1);

    checks = rec().trustChecks;
    // Activation leads to three checks: one at once, one within 350 ms and one in the following
    // two seconds. Together that is 2.35 seconds, short of the next five-second tick, so the
    // regular poll does not disturb the count.
    mac->defaultCenter().post("NSApplicationDidBecomeActiveNotification");
    runtime.runUntilIdle();
    EXPECT_EQ(rec().trustChecks, checks + 1);
    runtime.advance(350ms);
    EXPECT_EQ(rec().trustChecks, checks + 2);
    runtime.advance(2s);
    EXPECT_EQ(rec().trustChecks, checks + 3);
}

TEST_F(PermissionCenterTest, PrivacyPaneLinks) {
    center->openPrivacyPane(PrivacyPane::screenRecording);
    ASSERT_EQ(rec().openedURLs.size(), 1u);
    EXPECT_EQ(rec().openedURLs[0], "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
    EXPECT_EQ(fromRawValue<PrivacyPane>("Privacy_Accessibility"), PrivacyPane::accessibility);
    // An unknown pane name gives no value instead of some default pane.
    EXPECT_FALSE(fromRawValue<PrivacyPane>("Privacy_Calendars"));
}

TEST(PermissionRequestPolicyTest, Rules) {
    platform::Date t{1000};
    EXPECT_FALSE(PermissionRequestPolicy::offersSystemSettings(std::nullopt, t));
    // 941 is 59 seconds before t, one short of the grace period; 940 is exactly 60 and already
    // qualifies.
    EXPECT_FALSE(PermissionRequestPolicy::offersSystemSettings(platform::Date{941}, t));
    EXPECT_TRUE(PermissionRequestPolicy::offersSystemSettings(platform::Date{940}, t));
    // A request begins when both arguments are false; either one being true is enough to prevent
    // it.
    EXPECT_TRUE(PermissionRequestPolicy::shouldBegin(false, false));
    EXPECT_FALSE(PermissionRequestPolicy::shouldBegin(true, false));
    EXPECT_FALSE(PermissionRequestPolicy::shouldBegin(false, true));
}

}  // namespace

namespace {

TEST_F(PermissionCenterTest, DestroyingTheCenterDuringAPollReachesNoCallback) {
    center->requestAccessibility();
    runtime.advance(1s);
    mac->setAccessibilityTrusted(true);
    // The center is destroyed from the main queue while its poll is waiting and a grant is ready
    // to be found. The following second gives a leftover poll time to wake, and it must not call
    // back.
    platform::MainQueue::shared().post([this] { center.reset(); });
    runtime.advance(1s);
    EXPECT_EQ(changes, 0);
}

}  // namespace
