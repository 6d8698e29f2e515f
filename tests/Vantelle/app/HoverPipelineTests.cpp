// What the panel shows while the pointer rests on a Dock icon, on the demo machine.
#include <gtest/gtest.h>

#include "Vantelle/dock/ScreenCoordinates.h"
#include "Vantelle/media/MediaPreviewError.h"
#include "tests/Vantelle/app/AppWorld.h"

namespace apptest {
namespace {

using vantelle::PreviewPanelController;
using Kind = PreviewPanelController::ContentKind;

class HoverPipeline : public AppTest {};

TEST_F(HoverPipeline, RestingOnTheFileManagerShowsItsWindowsNextToTheIcon) {
    startedRuntime();
    hover("Finder");
    advance(0.3);
    ASSERT_TRUE(panelVisible());
    EXPECT_EQ(panel().title.get(), "Finder");
    EXPECT_EQ(panel().contentKind.get(), Kind::windows);
    // The order matters in this comparison, and the minimized window is listed with the others.
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Documents", "Downloads", "Projects"}));
    EXPECT_EQ(mac->world().window(panel().panel->windowNumber())->ownState.level, platform::WindowLevel::popUpMenu);
    // Just above the Dock icon.
    const auto icon = vantelle::ScreenCoordinates::axToAppKit(panel().presentedDockTarget->anchorFrame);
    // After the conversion y grows upwards, so `minY` is the panel's lower edge. It may touch the
    // top of the icon but must stay less than 20 points above it.
    EXPECT_GE(panel().panel->frame().minY(), icon.maxY());
    EXPECT_LT(panel().panel->frame().minY(), icon.maxY() + 20);

    leaveDock();
    advance(1);
    EXPECT_FALSE(panelVisible());
}

TEST_F(HoverPipeline, TheListingRunsDuringTheHoverDelayAndThePanelOpensAtTheDeadline) {
    settings->hoverDelay = 0.5;
    startedRuntime();
    // Taken after the start, so that captures made before the hover do not count.
    const int before = mac->recorder().screenshots;
    hover("Finder");
    advance(0.3);
    EXPECT_FALSE(panelVisible());
    EXPECT_GT(mac->recorder().screenshots, before) << "the windows were listed and captured before the deadline";
    // With the 0.05 s inside `hover` the pointer has now rested for 0.6 s, past the 0.5 s delay;
    // at the check above it was 0.35 s.
    advance(0.25);
    EXPECT_TRUE(panelVisible());
}

TEST_F(HoverPipeline, ComingBackToTheIconOfTheVisibleGridKeepsItWithoutANewListing) {
    startedRuntime();
    hover("Finder");
    advance(0.3);
    ASSERT_TRUE(panelVisible());
    // Holds the records themselves, so the comparison at the end is of identity and not of equal
    // titles.
    const auto shown = panel().windows.get();
    // A step off the icon (the hide is pending while the pointer is near), then back on it.
    Driver driver(*mac);
    const auto centre = *driver.dockItemCenter("Finder");
    mac->setPointer({centre.x, centre.y + 40});
    // Short enough that the pending hide has not yet closed the panel.
    advance(0.05);
    hover("Finder");
    advance(0.5);
    ASSERT_TRUE(panelVisible());
    // Fatal on a mismatch, because the loop below indexes both lists by the length of the first.
    ASSERT_EQ(panel().windows.get().size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(panel().windows.get()[i], shown[i]) << "the same records";
}

TEST_F(HoverPipeline, ASingleWindowShowsOnlyWhenTheSettingAllowsIt) {
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        settings->showSingleWindow = allowed;
        startedRuntime();
        hover("TextEdit");
        advance(0.3);
        EXPECT_EQ(panelVisible(), allowed);
        leaveDock();
        advance(1);
        app.reset();
    }
}

TEST_F(HoverPipeline, ACalendarApplicationGetsItsAgendaOnlyWhileTheAgendaIsOn) {
    settings->calendarAgendaEnabled = false;
    startedRuntime();
    hover("Calendar");
    advance(0.3);
    ASSERT_TRUE(panelVisible());
    EXPECT_EQ(panel().contentKind.get(), Kind::windows);
    leaveDock();
    advance(1);

    // Changed while the runtime is running: the next hover must follow the new value without a
    // restart.
    settings->calendarAgendaEnabled = true;
    hover("Calendar");
    advance(0.5);
    ASSERT_TRUE(panelVisible());
    EXPECT_EQ(panel().contentKind.get(), Kind::agenda);
    EXPECT_EQ(panel().title.get(), "Calendar");
}

TEST_F(HoverPipeline, ARunningPlayerGetsItsCardAndAPlayerThatIsNotRunningItsWindows) {
    startedRuntime();
    hover("Music");
    advance(0.3);
    ASSERT_TRUE(panelVisible());
    EXPECT_EQ(panel().contentKind.get(), Kind::media);
    ASSERT_TRUE(panel().mediaState.get());
    EXPECT_EQ(panel().mediaState.get()->title, "Clair de Lune");
    EXPECT_EQ(music->prepared, 1);
    EXPECT_EQ(music->finished, 0) << "a card on screen is not told its presentation ended";
    leaveDock();
    advance(1);

    mac->quitApplication(musicPID);
    runtime.runUntilIdle();
    // The card may have refreshed itself while it was up, so the count is compared with this value
    // and not with a fixed number.
    const int reads = music->stateReads;
    hover("Music");
    advance(0.3);
    EXPECT_EQ(music->stateReads, reads) << "no process, no state read";
    EXPECT_FALSE(panelVisible()) << "and no windows either";
}

TEST_F(HoverPipeline, AFailedStateReadShowsTheGridAndBacksOffUntilTheWaitHasPassed) {
    music->failure = "Music got confused.";
    startedRuntime();
    hover("Music");
    advance(0.3);
    ASSERT_TRUE(panelVisible());
    EXPECT_EQ(panel().contentKind.get(), Kind::windows);
    // The fallback is the ordinary grid, which still lists the player's own window.
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Music"});
    const auto state = app->compatibility().state("media:com.apple.Music");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->failureCount, 1);
    EXPECT_EQ(state->lastReason, "Music got confused.");
    leaveDock();
    advance(1);

    // During the back-off: the grid at once, no read.
    music->failure.reset();
    hover("Music");
    advance(0.3);
    EXPECT_EQ(music->stateReads, 1);
    EXPECT_EQ(panel().contentKind.get(), Kind::windows);
    leaveDock();
    advance(1);

    // After it (the back-off runs on the wall clock): one read, and the card.
    runtime.jumpWall(vantelle::CompatibilityCenter::backoffDelay(1) + 1);
    hover("Music");
    advance(0.3);
    EXPECT_GE(music->stateReads, 2) << "the card's own refreshes read it too";
    EXPECT_EQ(panel().contentKind.get(), Kind::media);
    // A read that succeeds removes the failure record, so the next failure would count from one
    // again.
    EXPECT_FALSE(app->compatibility().state("media:com.apple.Music"));
}

TEST_F(HoverPipeline, AReadThatEndsAsCancelledOnItsOwnShowsTheGridWithoutBackOff) {
    music->failsWithCancellation = true;
    startedRuntime();
    hover("Music");
    advance(0.3);
    ASSERT_TRUE(panelVisible());
    EXPECT_EQ(panel().contentKind.get(), Kind::windows);
    EXPECT_FALSE(app->compatibility().state("media:com.apple.Music"));
    // The player was prepared for a card that did not appear, so it must be told once that the
    // presentation is over.
    EXPECT_EQ(music->finished, 1);
}

TEST_F(HoverPipeline, ACardThatStopsWorkingIsReplacedByTheGridAndBacksOff) {
    startedRuntime();
    hover("Music");
    advance(0.3);
    ASSERT_EQ(panel().contentKind.get(), Kind::media);
    ASSERT_TRUE(panel().mediaIntegrationFailure);
    // Called by the test in place of the card, which is how a failure after a successful read
    // reaches the runtime.
    panel().mediaIntegrationFailure();
    advance(0.3);
    EXPECT_EQ(panel().contentKind.get(), Kind::windows);
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Music"});
    const auto state = app->compatibility().state("media:com.apple.Music");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->lastReason, "Media controls changed.");
}

TEST_F(HoverPipeline, TheFirstPicturesAreWaitedForAtMostAHundredAndFiftyMilliseconds) {
    // A capture now takes far longer than the allowed wait, so the panel can open in time only by
    // giving up on the pictures.
    mac->world().timing.screenshotLatency = 1.0;
    startedRuntime();
    hover("Finder");
    // The pointer has been on the icon for 0.17 s by now, but the wait begins after the observer's
    // tick has noticed it. At 0.27 s, after the next advance, the limit has passed.
    advance(0.12);
    EXPECT_FALSE(panelVisible()) << "still waiting for the first pictures";
    advance(0.1);
    ASSERT_TRUE(panelVisible());
    // No capture can have finished yet, but the records must already have left the pending phase
    // when the grid opens.
    for (const auto& w : panel().windows.get())
        EXPECT_NE(w->thumbnailPhase.get(), vantelle::WindowRecord::ThumbnailPhase::pending) << w->title();
}

TEST_F(HoverPipeline, AfterASecondaryClickNoIconShowsAPreviewUntilThePointerLeavesTheDock) {
    startedRuntime();
    hover("Finder");
    advance(0.3);
    ASSERT_TRUE(panelVisible());
    Driver driver(*mac);
    driver.click(true);
    runtime.runUntilIdle();
    EXPECT_FALSE(panelVisible());
    // Going straight from one icon to another does not lift the suppression; the pointer has to
    // leave the Dock first, as it does below.
    hover("Safari");
    advance(0.5);
    EXPECT_FALSE(panelVisible());
    EXPECT_TRUE(app->dockPreviewSuppression().isSuppressed);
    leaveDock();
    hover("Safari");
    advance(0.5);
    EXPECT_TRUE(panelVisible());
}

// The ending steps on every way out of a hover: the preparation cancelled, the player told unless
// its card is on screen, the prefetched pictures' work stopped unless the grid was shown.
TEST_F(HoverPipeline, EveryWayOutOfAHoverRunsTheEndingSteps) {
    // `finished` is the expected number of times the player is told its presentation ended, and
    // `pendingAfter` is checked in the rows that leave the icon.
    struct Case {
        const char* name;
        std::string icon;
        double playerLatency;
        double screenshotLatency;
        double leaveAfter;  // seconds after the hover; negative: stay
        bool cardShown;
        int finished;
        bool pendingAfter;
    };
    // In the second row the pointer leaves about 0.25 s after arriving, while the read takes 1 s
    // and the hover delay is 0.5 s. So no card appears and the player is told once. The third row
    // does the same to a 2 s capture, where no player is involved.
    const Case cases[] = {
        {"card shown", "Music", 0, 0, -1, true, 0, false},
        {"left during the state read", "Music", 1.0, 0, 0.2, false, 1, false},
        {"left while the prefetched pictures are captured", "Finder", 0, 2.0, 0.1, false, 0, false},
        {"grid shown", "Finder", 0, 0, -1, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced before the hover, since the runtime picks up `music` when it first makes the
        // players. A new object also starts its counters at zero.
        music = std::make_shared<FakePlayer>("com.apple.Music");
        music->latency = c.playerLatency;
        mac->world().timing.screenshotLatency = c.screenshotLatency;
        // Rows that leave need a delay longer than their stay, so that the panel has not opened
        // when the pointer goes.
        settings->hoverDelay = c.leaveAfter > 0 ? 0.5 : 0;
        startedRuntime();
        hover(c.icon);
        if (c.leaveAfter > 0) {
            advance(c.leaveAfter);
            leaveDock();
            advance(0.05);
            EXPECT_FALSE(panelVisible());
            EXPECT_EQ(app->windowCatalog().hasPendingThumbnails(), c.pendingAfter);
        } else {
            advance(0.3);
            EXPECT_TRUE(panelVisible());
        }
        EXPECT_EQ(panel().contentKind.get() == Kind::media && panelVisible(), c.cardShown);
        EXPECT_EQ(music->finished, c.finished);
        // Outlasts the slowest row, the 2 s capture, so no work of this round runs on into the
        // next.
        advance(3);
        app.reset();
        advance(1);
    }
}

TEST_F(HoverPipeline, LeavingTheDockDuringTheDelayShowsNothingAndResumesTheWarmUp) {
    settings->hoverDelay = 1.0;
    startedRuntime();
    advance(0.1);
    ASSERT_TRUE(app->hasWarmupTask()) << "the start-up warm-up waits for its 2 s";
    hover("Finder");
    EXPECT_FALSE(app->hasWarmupTask()) << "a hover stops the warm-up";
    EXPECT_EQ(app->pendingWarmups().size(), 9u) << "and keeps its queue";
    advance(0.3);
    // Taken once the hover has made its own captures, so that any increase after this comes from
    // the warm-up.
    const int captured = mac->recorder().screenshots;
    leaveDock();
    // Together with the 0.05 s in `leaveDock` this is 0.55 s off the Dock, just short of 0.6 s.
    // The 0.15 s that follow bring it to 0.7 s.
    advance(0.5);
    EXPECT_FALSE(panelVisible());
    EXPECT_EQ(mac->recorder().screenshots, captured) << "nothing is warmed before 0.6 s";
    advance(0.15);
    EXPECT_GT(mac->recorder().screenshots, captured) << "0.6 s after the pointer left the Dock";
    EXPECT_TRUE(app->pendingWarmups().empty());
    // Runs well past the one-second hover delay, to show that the abandoned hover does not open
    // the panel late.
    advance(2);
    EXPECT_FALSE(panelVisible());
}

}  // namespace
}  // namespace apptest
