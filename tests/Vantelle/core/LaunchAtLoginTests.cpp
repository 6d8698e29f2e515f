/*
 * Tests how AppSettings keeps the system's login item in line with the user's stored wish.
 * Simulated login item services replace the system's before AppSettings is built, and tests steer
 * two entries in them: the launcher, and the main app's older registration. The wish is kept in
 * the store, whereas the visible state is derived from wish and system status and is published on
 * a later turn, so tests run the runtime until idle before reading it.
 */
#include <gtest/gtest.h>

#include "Vantelle/core/AppSettings.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/sim/SimulatedLoginItems.h"

using namespace vantelle;
using platform::LoginItemStatus;
using platform::PlistValue;
using platform::sim::SimulatedLoginItems;

namespace {

class LaunchAtLoginTest : public ::testing::Test {
protected:
    platform::VirtualRuntime runtime;
    std::shared_ptr<platform::UserDefaults> store = std::make_shared<platform::UserDefaults>();
    std::shared_ptr<SimulatedLoginItems> system = std::make_shared<SimulatedLoginItems>();

    // The services are set globally, so they must be in place before a test constructs
    // AppSettings. The main app starts unregistered, which leaves nothing to migrate unless a test
    // changes that.
    void SetUp() override {
        platform::setLoginItemServices(system);
        mainApp().status = LoginItemStatus::notRegistered;
    }
    void TearDown() override { platform::setLoginItemServices(nullptr); }

    SimulatedLoginItems::Service& launcher() { return system->service(AppSettings::loginItemIdentifier()); }
    SimulatedLoginItems::Service& mainApp() { return system->service(SimulatedLoginItems::mainAppKey); }
    // An empty result means that no wish was ever stored, which differs from a stored false: with
    // no wish, the first start may adopt what the system has.
    std::optional<bool> wish() { return store->optionalBool("launchAtLoginDesired"); }

    // Plays a program start. Migration runs before reconciliation so that an old registration has
    // become a wish before the wish is enforced, and the final run delivers the posted state.
    std::unique_ptr<AppSettings> start() {
        auto s = std::make_unique<AppSettings>(store);
        s->migrateLegacyLoginItemIfNeeded();
        s->reconcileLoginItemIfNeeded();
        runtime.runUntilIdle();
        return s;
    }
};

TEST_F(LaunchAtLoginTest, IdentifierFallsBackWhenTheBundleHasNone) {
    EXPECT_EQ(AppSettings::loginItemIdentifier(), "com.quenmora.Vantelle.LoginItem");
}

TEST_F(LaunchAtLoginTest, StateResolution) {
    struct Case {
        bool desired;
        LoginItemStatus status;
        LoginItemState state;
    };
    // An enabled item counts as on whatever the wish says. The wish decides just when approval is
    // pending: wanted means blocked, unwanted means off.
    for (auto c : {Case{true, LoginItemStatus::enabled, LoginItemState::on},
                   Case{false, LoginItemStatus::enabled, LoginItemState::on},
                   Case{true, LoginItemStatus::requiresApproval, LoginItemState::blockedBySystem},
                   Case{false, LoginItemStatus::requiresApproval, LoginItemState::off},
                   Case{true, LoginItemStatus::notRegistered, LoginItemState::off},
                   Case{true, LoginItemStatus::notFound, LoginItemState::off}})
        EXPECT_EQ(AppSettings::resolveLoginItemState(c.desired, c.status), c.state);
}

TEST_F(LaunchAtLoginTest, FirstStartAdoptsAnExistingRegistration) {
    struct Case {
        LoginItemStatus system;
        LoginItemState state;
    };
    for (auto c : {Case{LoginItemStatus::enabled, LoginItemState::on},
                   Case{LoginItemStatus::requiresApproval, LoginItemState::blockedBySystem}}) {
        // The iterations share one store, and the previous one left a wish of true in it. Removing
        // it makes this a first start again.
        store->removeObject("launchAtLoginDesired");
        launcher().status = c.system;
        auto s = start();
        EXPECT_EQ(wish(), true);
        EXPECT_EQ(s->loginItemState.get(), c.state);
        // Adoption records the existing registration as the wish and asks nothing of the system.
        EXPECT_EQ(launcher().registerCalls + launcher().unregisterCalls, 0);
    }
}

TEST_F(LaunchAtLoginTest, ReconciliationFollowsTheStoredWish) {
    // The wish and the system disagree, and the wish wins: the enabled launcher is unregistered.
    // The second half shows the reverse.
    store->set("launchAtLoginDesired", false);
    launcher().status = LoginItemStatus::enabled;
    auto off = start();
    EXPECT_EQ(launcher().status, LoginItemStatus::notRegistered);
    EXPECT_EQ(off->loginItemState.get(), LoginItemState::off);

    store->set("launchAtLoginDesired", true);
    auto on = start();
    EXPECT_EQ(launcher().status, LoginItemStatus::enabled);
    EXPECT_EQ(on->loginItemState.get(), LoginItemState::on);
}

TEST_F(LaunchAtLoginTest, LegacyRegistrationMovesToTheLauncher) {
    mainApp().status = LoginItemStatus::enabled;
    int announced = 0;
    // Built by hand instead of through start, so that the subscription exists before migration
    // runs.
    auto s = std::make_unique<AppSettings>(store);
    auto sub = s->objectWillChange.sink([&] { ++announced; });
    s->migrateLegacyLoginItemIfNeeded();
    runtime.runUntilIdle();
    EXPECT_EQ(mainApp().status, LoginItemStatus::notRegistered);
    EXPECT_EQ(launcher().status, LoginItemStatus::enabled);
    EXPECT_EQ(wish(), true);
    EXPECT_EQ(announced, 1);
}

TEST_F(LaunchAtLoginTest, FailedLegacyUnregistrationUndoesTheNewRegistration) {
    mainApp().status = LoginItemStatus::enabled;
    mainApp().unregisterError = "Operation not permitted";
    AppSettings s(store);
    s.migrateLegacyLoginItemIfNeeded();
    // The launcher is registered first and the old entry removed second. When the removal fails,
    // the launcher is unregistered again, so the program is not started twice at login, and no
    // wish is stored.
    EXPECT_EQ(launcher().registerCalls, 1);
    EXPECT_EQ(launcher().status, LoginItemStatus::notRegistered);
    EXPECT_EQ(mainApp().status, LoginItemStatus::enabled);
    EXPECT_FALSE(wish().has_value());
}

TEST_F(LaunchAtLoginTest, TurningOff) {
    AppSettings s(store);
    launcher().status = LoginItemStatus::notRegistered;
    s.setLaunchAtLogin(false);
    EXPECT_EQ(launcher().unregisterCalls, 1) << "only a missing launcher skips the unregistration";

    // With the launcher missing there is nothing to unregister, so the call count stays at 1, yet
    // the wish is still saved as false.
    launcher().found = false;
    s.setLaunchAtLogin(false);
    runtime.runUntilIdle();
    EXPECT_EQ(launcher().unregisterCalls, 1);
    EXPECT_EQ(s.loginItemState.get(), LoginItemState::off);
    EXPECT_EQ(wish(), false);
}

TEST_F(LaunchAtLoginTest, TurningOnWhenTheSystemAsksForApproval) {
    AppSettings s(store);
    launcher().requiresApproval = true;
    s.setLaunchAtLogin(true);
    runtime.runUntilIdle();
    EXPECT_EQ(s.loginItemState.get(), LoginItemState::blockedBySystem);
    // The switch reports on even while the system blocks the item, since the user has asked for
    // it.
    EXPECT_TRUE(s.launchAtLogin());
    s.setLaunchAtLogin(true);
    EXPECT_EQ(launcher().registerCalls, 1) << "a registration waiting for approval is not repeated";
}

TEST_F(LaunchAtLoginTest, TurningOnAlsoRemovesTheLegacyRegistration) {
    AppSettings s(store);
    mainApp().status = LoginItemStatus::enabled;
    s.setLaunchAtLogin(true);
    EXPECT_EQ(mainApp().status, LoginItemStatus::notRegistered);
    EXPECT_EQ(launcher().status, LoginItemStatus::enabled);
}

TEST_F(LaunchAtLoginTest, AFailingRegistrationKeepsTheWishAndReportsTheError) {
    AppSettings s(store);
    launcher().registerError = "The login item could not be registered.";
    try {
        s.setLaunchAtLogin(true);
        // Reached if nothing was thrown; without it a swallowed error would go unnoticed.
        FAIL() << "expected the service's error";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.description(), "The login item could not be registered.");
    }
    runtime.runUntilIdle();
    // The wish survives the error, while the state shows what the system really has.
    EXPECT_EQ(wish(), true);
    EXPECT_EQ(s.loginItemState.get(), LoginItemState::off);
}

TEST_F(LaunchAtLoginTest, StatePublicationWaitsForTheNextTurnAndSkipsADeadObject) {
    auto s = std::make_unique<AppSettings>(store);
    launcher().status = LoginItemStatus::enabled;
    s->refreshLoginItemState();
    // The refresh has been requested but not yet published, so the old state is still visible in
    // this turn.
    EXPECT_EQ(s->loginItemState.get(), LoginItemState::off);
    runtime.runUntilIdle();
    EXPECT_EQ(s->loginItemState.get(), LoginItemState::on);

    // Leaves a publication pending and then destroys its target before the queue runs.
    s->refreshLoginItemState();
    s.reset();
    runtime.runUntilIdle();  // must not touch the destroyed object
}

}  // namespace
