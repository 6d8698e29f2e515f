// The now-playing card in the panel with a player that suspends and fails on command.
#include <gtest/gtest.h>

#include "tests/Vantelle/panel/PanelFakes.h"
#include "tests/Vantelle/panel/PanelWorld.h"

namespace paneltest {
namespace {

constexpr std::int32_t playerPID = 310;

class MediaTest : public PanelTest {
protected:
    DockTarget spotifyIcon = target("Spotify", playerPID, bottomIcon(800));
    DockTarget musicIcon = target("Music", playerPID + 1, bottomIcon(860));
    std::shared_ptr<FakeProvider> spotify = std::make_shared<FakeProvider>("com.spotify.client");
    std::shared_ptr<FakeProvider> music = std::make_shared<FakeProvider>("com.apple.Music");
    int failures = 0;

    void SetUp() override {
        PanelTest::SetUp();
        spotify->state = playerState("com.spotify.client", 10, 200, true);
        music->state = playerState("com.apple.Music", 10, 200, false);
    }
    void show(const std::shared_ptr<FakeProvider>& p, const DockTarget& t) {
        controller->showMedia(t, *p->state, p, [this] { ++failures; });
    }
    int reads(const FakeProvider& p) const { return int(std::count(p.calls.begin(), p.calls.end(), "read")); }
};

TEST_F(MediaTest, ShownRefreshedAndUpdatedInPlace) {
    show(spotify, spotifyIcon);
    advance(0.2);
    EXPECT_EQ(frame().size, (Size{440, 220}));
    EXPECT_EQ(controller->title.get(), "Spotify");
    EXPECT_TRUE(controller->isPresentingMedia(*spotify));

    // One read a second, each applied; an error text goes with the next good read.
    spotify->state = playerState("com.spotify.client", 12, 200, true);
    controller->errorMessage = "old";
    advance(0.81);
    EXPECT_EQ(reads(*spotify), 1);
    EXPECT_DOUBLE_EQ(controller->mediaState.get()->position, 12);
    EXPECT_FALSE(controller->errorMessage->has_value());

    // The same item again: the snapshot changes in place, nothing is finished or moved.
    int moves = 0;
    controller->panel->setOnFrameChanged([&] { ++moves; });
    controller->showMedia(spotifyIcon, playerState("com.spotify.client", 40, 200, true), spotify, {});
    EXPECT_DOUBLE_EQ(controller->mediaState.get()->position, 40);
    EXPECT_EQ(moves, 0);
    EXPECT_EQ(spotify->finished, 0);

    // The same provider for another Dock item: re-presented, still not finished.
    auto elsewhere = spotifyIcon;
    elsewhere.identity = "com.example.SpotifyAgain";
    elsewhere.anchorFrame = bottomIcon(300);
    controller->showMedia(elsewhere, *spotify->state, spotify, {});
    EXPECT_EQ(spotify->finished, 0);
    EXPECT_TRUE(controller->isPresentingMedia(*spotify));

    // Not while fading out, not for another provider object, not for a grid.
    EXPECT_FALSE(controller->isPresentingMedia(*music));
    controller->hide(false);
    EXPECT_FALSE(controller->isPresentingMedia(*spotify));
    advance(0.5);
    EXPECT_EQ(spotify->finished, 1);
    controller->show(target("Finder", finderPID, bottomIcon(600)), records(finderPID, {"A"}), *settings);
    EXPECT_FALSE(controller->isPresentingMedia(*spotify));
}

TEST_F(MediaTest, MusicWithoutArtworkIsReadAgainUntilItComes) {
    show(music, musicIcon);
    advance(0.1);
    EXPECT_EQ(reads(*music), 1);
    music->state = playerState("com.apple.Music", 10, 200, true);
    advance(0.25);
    EXPECT_EQ(reads(*music), 2);
    EXPECT_TRUE(controller->mediaState.get()->artwork);
    advance(0.6);  // 0.95 s: the schedule stopped at the artwork, the loop has not read yet
    EXPECT_EQ(reads(*music), 2);

    // Without artwork all five re-reads come; Spotify has none of them.
    controller->hide(true);
    music->calls.clear();
    music->state = playerState("com.apple.Music", 10, 200, false);
    show(music, musicIcon);
    for (double at : {0.1, 0.25, 0.51}) advance(at);
    EXPECT_EQ(reads(*music), 3);
    controller->hide(true);
    spotify->state = playerState("com.spotify.client", 10, 200, false);
    show(spotify, spotifyIcon);
    advance(0.9);
    EXPECT_EQ(reads(*spotify), 0);
}

TEST_F(MediaTest, TrackChangesOnMusicStartTheShortSchedule) {
    struct Case {
        const char* name;
        std::function<void(PreviewPanelController&)> command;
        int readsBy900ms;  // the command's own refresh plus the schedule's 0.2 and 0.5 s
    };
    const Case cases[] = {
        {"next", [](PreviewPanelController& c) { c.mediaNext(); }, 3},
        {"previous", [](PreviewPanelController& c) { c.mediaPrevious(); }, 3},
        {"play/pause", [](PreviewPanelController& c) { c.mediaPlayPause(); }, 1},
        {"seek", [](PreviewPanelController& c) { c.mediaSeek(30); }, 1},
    };
    for (const auto& c : cases) {
        music->state = playerState("com.apple.Music", 10, 200, true);
        show(music, musicIcon);
        music->state = playerState("com.apple.Music", 10, 200, false);
        music->calls.clear();
        c.command(*controller);
        advance(0.9);
        EXPECT_EQ(reads(*music), c.readsBy900ms) << c.name;
        controller->hide(true);
    }
}

TEST_F(MediaTest, SeeksAreClamped) {
    struct Case {
        double duration;
        double position;
        std::optional<std::string> sent;
    };
    const Case cases[] = {
        {200, -5, "seek 0.000000"},
        {200, 500, "seek 200.000000"},
        {200, std::numeric_limits<double>::quiet_NaN(), "seek 0.000000"},
        {200, 42, "seek 42.000000"},
        {0, 42, std::nullopt},
    };
    for (const auto& c : cases) {
        spotify->state = playerState("com.spotify.client", 10, c.duration, true);
        show(spotify, spotifyIcon);
        spotify->calls.clear();
        controller->mediaSeek(c.position);
        runtime.runUntilIdle();
        const bool sent = !spotify->calls.empty() && spotify->calls.front().rfind("seek", 0) == 0;
        EXPECT_EQ(sent ? std::optional<std::string>(spotify->calls.front()) : std::nullopt, c.sent) << c.position;
        controller->hide(true);
    }
}

TEST_F(MediaTest, TheFirstFailureGoesToTheCallbackLaterOnesToTheText) {
    show(spotify, spotifyIcon);
    // A cancelled read is no failure: the loop goes on.
    spotify->failNext.push_back(std::make_exception_ptr(platform::CancellationError()));
    advance(1.01);
    EXPECT_EQ(failures, 0);
    spotify->failNext.push_back(std::make_exception_ptr(TestError("Spotify is not answering.")));
    advance(1.0);
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(controller->errorMessage->has_value());  // no text for a failed refresh
    const int readsSoFar = reads(*spotify);
    advance(3);
    EXPECT_EQ(reads(*spotify), readsSoFar);  // the loop stopped

    spotify->failNext.push_back(std::make_exception_ptr(TestError("The command failed.")));
    controller->mediaNext();
    runtime.runUntilIdle();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(controller->errorMessage.get(), std::optional<std::string>("The command failed."));

    // A cancelled command: no callback, no text.
    show(spotify, spotifyIcon);
    controller->errorMessage = std::nullopt;
    spotify->failNext.push_back(std::make_exception_ptr(platform::CancellationError()));
    controller->mediaPlayPause();
    runtime.runUntilIdle();
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(controller->errorMessage->has_value());
}

TEST_F(MediaTest, ACommandFailingAfterItsCardIsGoneIsDropped) {
    // The command is in flight when the pointer moves on to Music's card.
    show(spotify, spotifyIcon);
    spotify->holds = true;
    controller->mediaPlayPause();
    runtime.runUntilIdle();
    show(music, musicIcon);
    spotify->holds = false;
    spotify->failNext.push_back(std::make_exception_ptr(TestError("Spotify is not answering.")));
    spotify->release();
    runtime.runUntilIdle();
    EXPECT_EQ(failures, 0);  // Music's card keeps its callback
    EXPECT_FALSE(controller->errorMessage->has_value());
    EXPECT_TRUE(controller->isPresentingMedia(*music));

    // Nor does it reach a window grid shown meanwhile.
    spotify->holds = true;
    show(spotify, spotifyIcon);
    controller->mediaNext();
    runtime.runUntilIdle();
    controller->show(target("Finder", finderPID, bottomIcon(600)), records(finderPID, {"A", "B"}), *settings);
    spotify->holds = false;
    spotify->failNext.push_back(std::make_exception_ptr(TestError("Spotify is not answering.")));
    spotify->release();
    runtime.runUntilIdle();
    EXPECT_FALSE(controller->errorMessage->has_value());
    EXPECT_EQ(failures, 0);
}

TEST_F(MediaTest, ArtworkNewsRefreshesOnlyTheCurrentProvider) {
    show(music, musicIcon);
    ASSERT_TRUE(music->artworkCallback);
    auto stale = music->artworkCallback;
    music->calls.clear();
    music->artworkCallback();
    runtime.runUntilIdle();
    EXPECT_EQ(reads(*music), 1);
    show(spotify, spotifyIcon);
    music->calls.clear();
    stale();
    runtime.runUntilIdle();
    EXPECT_EQ(reads(*music), 0);
}

}  // namespace
}  // namespace paneltest
