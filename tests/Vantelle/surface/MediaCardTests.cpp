// The now-playing card: times, subtitle, the seek bar's fraction and seeks, artwork by URL for
// Spotify but never for Music, the symbols, the spinner while there is no state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Vantelle/media/MediaArtworkImageCache.h"
#include "Vantelle/surface/MediaCardViews.h"
#include "platform/foundation/HTTPTransport.h"
#include "platform/foundation/URLSession.h"
#include "platform/graphics/ImageIO.h"
#include "platform/ui/ProgressIndicator.h"
#include "tests/Vantelle/surface/ViewsWorld.h"

namespace viewstest {
namespace {

using vantelle::MediaCardView;
using vantelle::MediaPreviewState;
using vantelle::MediaSeekBar;

// Player name and title are fixed, so a test spells out only what it checks. Position and duration
// are in seconds. The defaults carry neither an artwork image nor a URL, which leaves the card
// with its placeholder.
MediaPreviewState state(std::string bundle, std::string artist, std::string album, double position, double duration,
                        MediaPreviewState::PlaybackState playback = MediaPreviewState::PlaybackState::playing,
                        std::optional<std::string> artworkURL = std::nullopt, std::optional<SizedImage> artwork = std::nullopt) {
    std::optional<URL> url;
    if (artworkURL) url = URL::parse(*artworkURL);
    return MediaPreviewState(std::move(bundle), "Player", "Midnight City (Extended Version of a Rather Long Title)",
                             std::move(artist), std::move(album), position, duration, 0.5, playback, std::move(artwork),
                             url, std::nullopt);
}

TEST(MediaTimeTest, TextsOfSeconds) {
    const double inf = std::numeric_limits<double>::infinity();
    // Seconds are cut, not rounded, and minutes never turn into hours: 3725 = 62 × 60 + 5.
    // Infinity reads as 0:00, but a huge finite value is held at 2^63 − 1 seconds, which is
    // 153722867280912930 minutes and 7 seconds. The last row is 2^63 − 1024, the largest double
    // below that limit, and converts exactly.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"},
                 {59.99, "0:59"},
                 {90, "1:30"},
                 {200, "3:20"},
                 {3725, "62:05"},
                 {-1, "0:00"},
                 {std::nan(""), "0:00"},
                 {inf, "0:00"},
                 {-inf, "0:00"},
                 // 2^63 s and beyond: the largest 64-bit second count.
                 {9223372036854775808.0, "153722867280912930:07"},
                 {1e300, "153722867280912930:07"},
                 {9223372036854774784.0, "153722867280912913:04"}};
    for (const auto& c : cases) EXPECT_EQ(vantelle::mediaTime(c.seconds), c.text) << c.seconds;
}

TEST(MediaTimeTest, SubtitleAndProgress) {
    // The dash appears only between two texts that are both present, so a missing artist or album
    // leaves no stray separator.
    EXPECT_EQ(vantelle::mediaSubtitle(state("com.spotify.client", "M83", "", 0, 0)), "M83");
    EXPECT_EQ(vantelle::mediaSubtitle(state("com.spotify.client", "M83", "Hurry Up", 0, 0)), "M83 \u2014 Hurry Up");
    EXPECT_EQ(vantelle::mediaSubtitle(state("com.spotify.client", "", "Hurry Up", 0, 0)), "Hurry Up");
    EXPECT_EQ(vantelle::mediaSubtitle(state("com.spotify.client", "", "", 0, 0)), "");
    EXPECT_DOUBLE_EQ(vantelle::mediaProgress(state("x", "", "", 90, 200)), 0.45);
    EXPECT_DOUBLE_EQ(vantelle::mediaProgress(state("x", "", "", 900, 200)), 1);  // not capped by the player
    EXPECT_DOUBLE_EQ(vantelle::mediaProgress(state("x", "", "", 0, 0)), 0);      // 0 / 0
    // A duration of zero or less gives 0 instead of a division, and a NaN position gives 0 as
    // well, so the bar is never asked to draw a fraction outside 0 to 1.
    EXPECT_DOUBLE_EQ(MediaSeekBar::fraction(50, 0), 0);
    EXPECT_DOUBLE_EQ(MediaSeekBar::fraction(50, -3), 0);
    EXPECT_DOUBLE_EQ(MediaSeekBar::fraction(std::nan(""), 100), 0);
    EXPECT_DOUBLE_EQ(MediaSeekBar::fraction(150, 100), 1);
}

class MediaTest : public ViewsTest {
protected:
    // Declaration order matters in these three: the session is built on the transport and the
    // cache on the session.
    std::shared_ptr<HTTPFakeTransport> transport = std::make_shared<HTTPFakeTransport>();
    URLSession session{URLSessionConfiguration::defaultConfiguration(), transport};
    std::unique_ptr<vantelle::MediaArtworkImageCache> cache = std::make_unique<vantelle::MediaArtworkImageCache>(session);

    void SetUp() override {
        ViewsTest::SetUp();
        const auto png = encodePNG(picture(300, 300));
        // The responder captures the PNG by value because it is called long after SetUp has
        // returned. It answers whatever URL is asked for with the same picture.
        transport->setResponder([png](const HTTPTransferRequest&) -> std::optional<HTTPResult> {
            return HTTPFakeTransport::response(200, std::string(png->begin(), png->end()), {{"Content-Type", "image/png"}});
        });
    }
    void TearDown() override {
        // The view was handed a plain pointer to the cache, so the harness with the view goes
        // first. Draining the runtime then lets loads in flight end before the cache they report
        // to is destroyed.
        harness.reset();
        runtime.runUntilIdle();
        cache.reset();
        ViewsTest::TearDown();
    }
    // Sets the controller up before the view is built, then lets everything settle and returns the
    // card. Each call makes a new view, so a card pointer from an earlier call must not be used
    // afterwards.
    MediaCardView* show(std::optional<MediaPreviewState> s) {
        controller->contentKind = PreviewPanelController::ContentKind::media;
        controller->mediaState = std::move(s);
        auto* view = new vantelle::PreviewContentView(controller, nullptr, cache.get());
        harness = std::make_unique<ViewHarness>(view, QSizeF(440, 220));
        content = view;
        settle();
        return content->mediaCard();
    }
};

TEST_F(MediaTest, TheCardOfAPlayingTrack) {
    auto* card = show(state("com.spotify.client", "M83", "Hurry Up, We're Dreaming", 90, 200));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->layout().hasSeekRows);
    EXPECT_TRUE(card->seekBar()->isVisible());
    EXPECT_DOUBLE_EQ(card->seekBar()->shownFraction(), 0.45);
    EXPECT_EQ(card->transport()->playPauseButton()->symbol(), "pause.fill");
    EXPECT_EQ(MediaCardView::placeholderSymbol(*card->state()), "waveform.circle.fill");
    // The column starts 14 points inside the right half.
    EXPECT_DOUBLE_EQ(card->layout().title.left(), 234);
    // The transport row sits 7 points below the times. Without a duration there are no times to
    // hang it from, as the next test shows.
    EXPECT_NEAR(card->layout().transport.top(), card->layout().times.bottom() + 7, 0.01);
    const QImage shot = harness->render(2);
    harness->writeSnapshot("media-card-playing");
    // Black card; the placeholder's dark grey under the artwork; white title text somewhere in its row.
    EXPECT_EQ(ViewHarness::pixel(shot, {430, 210}), QColor(Qt::black));
    const QColor art = ViewHarness::pixel(shot, {20, 20});
    EXPECT_NEAR(art.red(), 18, 4);
    EXPECT_EQ(ViewHarness::pixel(shot, {236, 110}).alpha(), 255);
}

TEST_F(MediaTest, PausedWithoutADurationGivesTheButtonsMoreRoom) {
    // A duration of 0 is what removes the seek rows. The paused state separately turns the
    // button's symbol into play.
    auto* card = show(state("com.coppertino.Vox", "", "", 0, 0, MediaPreviewState::PlaybackState::paused));
    EXPECT_FALSE(card->layout().hasSeekRows);
    EXPECT_FALSE(card->seekBar()->isVisible());
    EXPECT_EQ(card->transport()->playPauseButton()->symbol(), "play.fill");
    // The placeholder depends on the player: the Spotify state above gave waveform.circle.fill.
    EXPECT_EQ(MediaCardView::placeholderSymbol(*card->state()), "music.note.list");
    EXPECT_NEAR(card->layout().transport.top(), card->layout().subtitle.bottom() + 10 + 14, 30);
    EXPECT_EQ(card->subtitleText(), "");
    harness->writeSnapshot("media-card-paused");
}

TEST_F(MediaTest, MusicNeverLoadsItsURLSpotifyDoes) {
    auto* card = show(state("com.apple.Music", "A", "B", 1, 10, MediaPreviewState::PlaybackState::playing,
                            "https://art.test/cover.png"));
    // Drained before counting, so that a request merely queued would show up in the count.
    runtime.runUntilIdle();
    EXPECT_EQ(MediaCardView::artworkKind(*card->state()), MediaCardView::Artwork::placeholder);
    EXPECT_EQ(transport->requestCount(), 0u);
    harness.reset();

    card = show(state("com.spotify.client", "A", "B", 1, 10, MediaPreviewState::PlaybackState::playing,
                      "https://art.test/cover.png"));
    ASSERT_NE(card->cachedArtwork(), nullptr);
    // The download can finish only when the runtime runs. The harness then gets its turn, so the
    // render below already shows the arrived image.
    runtime.runUntilIdle();
    harness->runUntilIdle();
    EXPECT_EQ(transport->requestCount(), 1u);
    ASSERT_TRUE(card->cachedArtwork()->image());
    const QImage shot = harness->render(2);
    harness->writeSnapshot("media-card-artwork");
    EXPECT_GT(ViewHarness::pixel(shot, {100, 150}).blue(), 150);  // the picture's blue field
    // The next card for the same URL starts from the cached image: no second download.
    harness.reset();
    // The position differs from the card before, 2 instead of 1, so this is a new state that
    // shares only the URL. The cache belongs to the fixture and outlives the harness that was just
    // reset.
    card = show(state("com.spotify.client", "A", "B", 2, 10, MediaPreviewState::PlaybackState::playing,
                      "https://art.test/cover.png"));
    EXPECT_TRUE(card->cachedArtwork()->image());
    runtime.runUntilIdle();
    EXPECT_EQ(transport->requestCount(), 1u);
}

TEST_F(MediaTest, AFailedDownloadKeepsThePlaceholder) {
    // Replaces the responder from SetUp, which would have answered with a picture.
    transport->setResponder([](const HTTPTransferRequest&) -> std::optional<HTTPResult> { return HTTPFakeTransport::response(404); });
    auto* card = show(state("com.spotify.client", "A", "B", 1, 10, MediaPreviewState::PlaybackState::paused,
                            "https://art.test/missing.png"));
    runtime.runUntilIdle();
    ASSERT_NE(card->cachedArtwork(), nullptr);
    // A failure must end the loading as well as leave no image, otherwise the entry would look
    // like a download still under way.
    EXPECT_FALSE(card->cachedArtwork()->isLoading());
    EXPECT_FALSE(card->cachedArtwork()->image());
    harness->writeSnapshot("media-card-placeholder");
}

TEST_F(MediaTest, WithoutAStateAWhiteSpinnerTurnsOnTheClock) {
    auto* card = show(std::nullopt);
    ASSERT_TRUE(card->spinner()->isVisible());
    EXPECT_TRUE(card->spinner()->isAnimating());
    EXPECT_EQ(card->spinner()->tint(), Color::white(1));
    const int first = card->spinner()->leadingSpoke();
    harness->advance(0.25);
    // A quarter of a second moves the bright spoke by 3 of 12, which is one turn a second. The
    // remainder covers a start at spoke 9 or later, where the count wraps round to 0.
    EXPECT_EQ(card->spinner()->leadingSpoke(), (first + 3) % 12);
    harness->writeSnapshot("media-card-spinner");
    // The state changes on the controller while the same view stays up, so the existing card has
    // to notice it, hide the spinner and also stop its animation.
    controller->mediaState = state("com.spotify.client", "A", "", 1, 10);
    settle();
    EXPECT_FALSE(card->spinner()->isVisible());
    EXPECT_FALSE(card->spinner()->isAnimating());
}

TEST_F(ViewsTest, TheSeekBarSeeksOnReleaseOnly) {
    std::vector<double> seeks;
    auto* bar = new MediaSeekBar;
    // The bar takes a fraction and a duration, but the callback receives a position in seconds.
    bar->set(0.25, 200, [&](double position) { seeks.push_back(position); });
    ViewHarness h(bar, {192, 14});
    h.press({20, 7});
    EXPECT_DOUBLE_EQ(*bar->draggedProgress(), 20.0 / 192);
    h.move({96, 7});
    EXPECT_DOUBLE_EQ(bar->shownFraction(), 0.5);  // follows the pointer at once
    EXPECT_TRUE(seeks.empty());                   // nothing while dragging
    h.release({96, 7});
    // The pointer at 96 of 192 points is half the bar, and half of 200 seconds is 100.
    EXPECT_EQ(seeks, std::vector<double>{100});
    EXPECT_FALSE(bar->draggedProgress());
    EXPECT_DOUBLE_EQ(bar->shownFraction(), 0.25);  // back to the snapshot until the next refresh
    // Releases beyond either end are held to the bar: −40 seeks to 0 and 400 to the full 200
    // seconds.
    h.drag({50, 7}, {-40, 7});
    h.drag({50, 7}, {400, 7});
    EXPECT_EQ(seeks, (std::vector<double>{100, 0, 200}));
    // No known duration: nothing to seek to.
    bar->set(0.25, 0, [&](double position) { seeks.push_back(position); });
    // With a duration of 0 a full press and release must not call back, so the count stays at the
    // three seeks above.
    h.click({96, 7});
    EXPECT_EQ(seeks.size(), 3u);
}

}  // namespace
}  // namespace viewstest
