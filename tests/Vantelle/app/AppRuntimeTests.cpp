// The runtime's construction, start and stop, its settings subscriptions and the Dock-scroll
// volume, on the demo machine.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/ProcessInfo.h"
#include "tests/Vantelle/app/AppWorld.h"

namespace apptest {

// Changes the process-wide information object, so the version stays in force for later tests until
// it is set again.
void setOperatingSystemMajorVersion(int major) { platform::ProcessInfo::processInfo().setOperatingSystemVersion({major, 0, 0}); }

namespace {

using vantelle::PreviewPanelController;
using vantelle::WindowPrivacyMode;

class AppRuntimeWiring : public AppTest {};

TEST_F(AppRuntimeWiring, BuildsStartsAndStopsItsServicesInOrder) {
    makeRuntime();
    // The vectors are compared whole, so a step that is added, dropped or moved fails the test.
    // The names come from the runtime's step observer, which the fixture appends to `steps`.
    EXPECT_EQ(steps, (std::vector<std::string>{"permissions", "windowCatalog", "previewPanel", "panelArtwork",
                                               "calendarAgenda", "compatibility", "panelArtwork.configure",
                                               "previewPanel.onDismiss"}));
    // Compares addresses: the panel must use the runtime's own artwork object, not another one.
    EXPECT_EQ(app->previewPanel().panelArtwork.get(), &app->panelArtwork());
    EXPECT_FALSE(app->hasSpecialPreviews()) << "nothing starts at construction";
    EXPECT_FALSE(app->dockObserver().isRunning());

    // Emptied so that the next comparison sees the steps of `start` without those of construction.
    steps.clear();
    app->start();
    EXPECT_EQ(steps, (std::vector<std::string>{"bindSettings", "calendarAgenda.configure", "calendarAgenda.start",
                                               "permissions.onPermissionsChanged", "permissions.startMonitoring",
                                               "settings.migrateLegacyLoginItemIfNeeded",
                                               "settings.reconcileLoginItemIfNeeded", "previewPanel.configure",
                                               "dockObserver.start", "dockGestures.start", "startThumbnailWarming"}));
    EXPECT_TRUE(app->dockObserver().isRunning());
    EXPECT_TRUE(app->dockGestures().isRunning());
    EXPECT_TRUE(app->calendarAgenda().isStarted());
    EXPECT_TRUE(app->isWarmingThumbnails());
    EXPECT_EQ(coordinatorsMade, 0) << "the players are made when first needed";

    steps.clear();
    app->stop();
    // This is not the start order reversed. The agenda stops first, running tasks are cancelled
    // before the Dock observer stops, and the panel is hidden last.
    EXPECT_EQ(steps, (std::vector<std::string>{"calendarAgenda.stop", "cancelTasks", "permissions.stopMonitoring",
                                               "dockObserver.stop", "dockGestures.stop", "stopThumbnailWarming",
                                               "previewPanel.hide"}));
    EXPECT_FALSE(app->dockObserver().isRunning());
    EXPECT_FALSE(app->dockGestures().isRunning());
    EXPECT_FALSE(app->isWarmingThumbnails());
}

TEST_F(AppRuntimeWiring, StopWithoutStartMakesAndStopsTheDockServices) {
    makeRuntime();
    // `stop` must cope with a runtime that was built but not started, when the Dock services were
    // not yet running.
    app->stop();
    runtime.runUntilIdle();
    EXPECT_FALSE(app->dockObserver().isRunning());
    EXPECT_FALSE(app->dockGestures().isRunning());
}

TEST_F(AppRuntimeWiring, NoTaskOutlivesStop) {
    // The one-second delay keeps the load task waiting: `hover` advances 0.05 s, so the task is
    // still there when `stop` comes.
    settings->hoverDelay = 1;
    startedRuntime();
    hover("Finder");
    ASSERT_TRUE(app->hasLoadTask());
    // Kept from before `stop`, so that the task itself can be asked afterwards whether it ended.
    const auto hoverTask = app->loadTask();
    app->stop();
    runtime.runUntilIdle();
    EXPECT_TRUE(hoverTask.isFinished());
    EXPECT_FALSE(app->hasWarmupTask());
    EXPECT_TRUE(app->pendingWarmups().empty());
    EXPECT_FALSE(panelVisible());
    // Nothing left scheduled but the runtime's own timers of other services is due to act.
    advance(5);
    EXPECT_FALSE(panelVisible());
    // An empty cache shows that no capture from the abandoned hover was stored late.
    EXPECT_EQ(app->windowCatalog().thumbnailCache().count(), 0u);
}

TEST_F(AppRuntimeWiring, StartHandsThePanelItsSurfaceSettingsOnce) {
    settings->panelTransparency = 0.4;
    settings->liquidGlassClear = true;
    startedRuntime();
    EXPECT_DOUBLE_EQ(panel().panelTransparency.get(), 0.4);
    EXPECT_TRUE(panel().liquidGlassClear);
    // An assignment after the start reaches the panel immediately, with no turn of the run loop in
    // between.
    settings->panelTransparency = 0.6;
    EXPECT_DOUBLE_EQ(panel().panelTransparency.get(), 0.6);
}

TEST_F(AppRuntimeWiring, GlassIsOnlyUsedFromMacOS26) {
    for (int major : {14, 26}) {
        SCOPED_TRACE(major);
        // Set before the runtime is built and started, since the check looks at what the panel was
        // given by then.
        setOperatingSystemMajorVersion(major);
        settings->liquidGlassEnabled = true;
        startedRuntime();
        EXPECT_EQ(panel().usesLiquidGlass.get(), major >= 26);
        app.reset();
    }
    // Leaves the shared version at 26 for whatever test runs next in this process.
    setOperatingSystemMajorVersion(26);
}

// The privacy-mode and agenda subscriptions: what an assignment does to a visible panel.
TEST_F(AppRuntimeWiring, PrivacyAndAgendaChangesActOnlyOnRealChangesAndTheRightContent) {
    struct Case {
        const char* name;
        const char* icon;
        std::function<void(vantelle::AppSettings&)> change;
        bool hides;
        bool purges;
    };
    const Case cases[] = {
        {"same minimized mode again", "Finder", [](auto& s) { s.minimizedWindowMode = WindowPrivacyMode::preview; }, false, false},
        {"minimized mode changed", "Finder", [](auto& s) { s.minimizedWindowMode = WindowPrivacyMode::titleOnly; }, true, true},
        {"private mode changed", "Finder", [](auto& s) { s.privateBrowserWindowMode = WindowPrivacyMode::hide; }, true, true},
        {"agenda switched while a grid shows", "Finder", [](auto& s) { s.outlookAgendaEnabled = false; }, false, false},
        {"agenda switched while an agenda shows", "Calendar", [](auto& s) { s.outlookAgendaEnabled = false; }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets new settings on empty defaults, so the change made by one does not become
        // the starting point of the next. No runtime is alive at this point: the previous round
        // ended with `app.reset()`.
        settings = std::make_unique<vantelle::AppSettings>(std::make_shared<UserDefaults>());
        startedRuntime();
        hover(c.icon);
        advance(0.5);
        ASSERT_TRUE(panelVisible());
        const std::size_t cached = app->windowCatalog().thumbnailCache().count();
        // Without a filled cache the purge check below would pass even if nothing had been purged.
        ASSERT_GT(cached, 0u);
        c.change(*settings);
        // Checked without advancing time, so the panel must react during the assignment itself.
        EXPECT_EQ(!panelVisible(), c.hides);
        EXPECT_EQ(app->windowCatalog().thumbnailCache().count() == 0, c.purges);
        app.reset();
        // Gives tasks that were asleep when the runtime went away a chance to wake and end before
        // the next round.
        advance(1);
    }
}

TEST_F(AppRuntimeWiring, AnyChangeOfAPermissionForgetsEveryBackOffAndRedrawsObservers) {
    startedRuntime();
    app->compatibility().recordFailure("media:com.apple.Music", "failed");
    int redraws = 0;
    auto token = app->objectWillChange.sink([&] { ++redraws; });
    mac->setScreenRecordingGranted(false);
    // Asks for the permissions again by hand instead of waiting for the monitoring to notice the
    // change. The recorded failure must be gone on return, while the announcement waits for the
    // next turn.
    app->permissions().refresh();
    EXPECT_FALSE(app->compatibility().state("media:com.apple.Music"));
    EXPECT_EQ(redraws, 0) << "the runtime announces on the next turn";
    runtime.runUntilIdle();
    EXPECT_GE(redraws, 1);
}

TEST_F(AppRuntimeWiring, ScrollingOverAPlayerChangesItsVolumeOneStepAtATime) {
    // Half a second per change leaves the first step running when the second one arrives; the 0.6
    // s advance then outlasts it.
    music->latency = 0.5;
    startedRuntime();
    vantelle::DockTarget musicIcon;
    hover("Music");
    musicIcon = *app->dockObserver().currentTarget();
    app->adjustMediaVolume(musicIcon, 0.05);
    app->adjustMediaVolume(musicIcon, 0.05);  // dropped: the first still runs
    advance(0.6);
    EXPECT_EQ(music->volumeDeltas, std::vector<double>{0.05});
    EXPECT_FALSE(app->hasVolumeTask());
    app->adjustMediaVolume(musicIcon, -0.05);
    advance(0.6);
    EXPECT_EQ(music->volumeDeltas, (std::vector<double>{0.05, -0.05}));

    // A failure backs the player's volume off; further steps are dropped until it allows one.
    music->failure = "no volume";
    // This step does reach the player, which counts the call before it fails.
    app->adjustMediaVolume(musicIcon, 0.05);
    advance(0.6);
    ASSERT_TRUE(app->compatibility().state("media-volume:com.apple.Music"));
    app->adjustMediaVolume(musicIcon, 0.05);
    advance(0.6);
    // Five steps were requested and three reached the player: 0.05, -0.05 and the failing one. One
    // was dropped because another was running, one because of the back-off.
    EXPECT_EQ(music->volumeChanges, 3);
}

TEST_F(AppRuntimeWiring, TheVolumeIsLeftAloneForOtherIconsAndWithTheSettingOff) {
    startedRuntime();
    hover("Finder");
    const auto finderIcon = *app->dockObserver().currentTarget();
    app->adjustMediaVolume(finderIcon, 0.05);
    advance(0.1);
    EXPECT_FALSE(app->hasVolumeTask());
    EXPECT_EQ(music->volumeChanges + spotify->volumeChanges + vox->volumeChanges, 0);
    leaveDock();
    app.reset();

    settings->dockScrollVolumeEnabled = false;
    // The Finder hover above has already made the players once, so the count starts again for the
    // second runtime.
    coordinatorsMade = 0;
    startedRuntime();
    // Built by hand instead of taken from the observer, because a hover makes the players by
    // itself and would spoil the count of zero.
    vantelle::DockTarget musicIcon;
    musicIcon.identity = "com.apple.Music";
    musicIcon.bundleIdentifier = "com.apple.Music";
    app->adjustMediaVolume(musicIcon, 0.05);
    advance(0.1);
    EXPECT_EQ(coordinatorsMade, 0) << "with the setting off the players are not even made";
    EXPECT_EQ(music->volumeChanges, 0);
}

TEST_F(AppRuntimeWiring, ThePlayersAreMadeAtTheFirstHoverThatIsNotSuppressed) {
    startedRuntime();
    EXPECT_EQ(coordinatorsMade, 0);
    hover("Finder");
    EXPECT_EQ(coordinatorsMade, 1);
    leaveDock();
    hover("Safari");
    // The second hover reuses the players made at the first; a runtime makes them once.
    EXPECT_EQ(coordinatorsMade, 1);
}

}  // namespace
}  // namespace apptest
