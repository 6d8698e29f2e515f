// The three providers against the simulated players: the exact scripts go out, the replies come
// back as states, stale reads fail with the cancellation error, and commands change the players.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "MediaWorld.h"
#include "Vantelle/core/AppSettings.h"
#include "Vantelle/media/AppleScriptRunner.h"
#include "Vantelle/media/MediaPlayerScripts.h"
#include "Vantelle/media/MusicPreviewProvider.h"
#include "Vantelle/media/MediaPreviewCoordinator.h"
#include "Vantelle/media/MediaPreviewError.h"
#include "Vantelle/media/SpotifyPreviewProvider.h"
#include "Vantelle/media/VOXPreviewProvider.h"
#include "platform/foundation/Numbers.h"
#include "platform/graphics/ImageIO.h"

namespace vantelle::testing {
namespace {

using platform::Task;
using P = MediaPreviewState::PlaybackState;

// No catalogue in these tests: every lookup finds nothing at once.
std::shared_ptr<MusicPreviewProvider> musicProvider() {
    // The empty Execute and Now leave the provider to its own script runner and clock, so its
    // scripts reach the simulated Mac and show up in the recorder.
    return std::make_shared<MusicPreviewProvider>(
        MusicPreviewProvider::Execute{}, MusicPreviewProvider::Now{},
        [](MusicArtworkCache::Metadata) -> Task<std::optional<platform::URL>> { co_return std::nullopt; });
}

// An 8 × 8 cover, so a test can tell it by size alone from the demo track's 320 × 320 one.
std::vector<std::uint8_t> pngBytes() {
    return *platform::encodePNG(platform::Image::filled(8, 8, platform::Pixel{200, 40, 40, 255}));
}

TEST(MediaPlayerScripts, Numbers) {
    struct Case {
        double value;
        const char* want;
    };
    // Whole values keep their ".0", negative zero keeps its sign, and very small or large values
    // are written without an exponent. The sum 0.55 + 0.05 is not exactly 0.6 in binary; the
    // volume test for VOX below meets the same 60.00000000000001.
    const Case cases[] = {{42, "42.0"},       {12.5, "12.5"},      {215, "215.0"},      {0, "0.0"},
                          {-0.0, "-0.0"},     {100000, "100000.0"}, {0.55 + 0.05, "0.6000000000000001"},
                          {(0.55 + 0.05) * 100, "60.00000000000001"}, {1e-05, "0.00001"}, {1e16, "10000000000000000.0"}};
    // Numbers go into commands and keys as the platform describes a double.
    for (const auto& c : cases) EXPECT_EQ(platform::doubleDescription(c.value), c.want) << c.value;
    EXPECT_EQ(state("kPSP"), P::stopped);
    // The capital P must not matter: the word still reads as playing.
    EXPECT_EQ(state("Playing"), P::playing);
    EXPECT_EQ(state("paused"), P::paused);
    EXPECT_EQ(state(""), P::stopped);
}

TEST(MusicPreviewProvider, TrackKeys) {
    // Kept as a string of its own: in a literal such as "\x1FA" the compiler would take the A as
    // another hex digit of the escape.
    const std::string s = "\x1F";
    // The key joins the five fields with the separator and reduces the duration to a whole number,
    // so 215.4 becomes "215.0". A negative or NaN duration becomes "0.0", and empty fields still
    // keep their separators.
    EXPECT_EQ(MusicPreviewProvider::trackIdentifier("ID", "T", "A", "B", 215.4), "ID" + s + "T" + s + "A" + s + "B" + s + "215.0");
    EXPECT_EQ(MusicPreviewProvider::trackIdentifier("", "", "", "", -3), s + s + s + s + "0.0");
    EXPECT_EQ(MusicPreviewProvider::trackIdentifier("", "", "", "", std::nan("")), s + s + s + s + "0.0");
    // The accepted combination comes first; each call after it spoils one condition. Two equal
    // identifiers are not enough when both are empty, and neither is a matching pair with a count
    // of 0.
    EXPECT_TRUE(MusicPreviewProvider::canUseDirectArtwork("a", "a", 1, true, true));
    EXPECT_FALSE(MusicPreviewProvider::canUseDirectArtwork("", "", 1, true, true));
    EXPECT_FALSE(MusicPreviewProvider::canUseDirectArtwork("a", "b", 1, true, true));
    EXPECT_FALSE(MusicPreviewProvider::canUseDirectArtwork("a", "a", 0, true, true));
    EXPECT_FALSE(MusicPreviewProvider::canUseDirectArtwork("a", "a", 1, false, true));
    EXPECT_FALSE(MusicPreviewProvider::canUseDirectArtwork("a", "a", 1, true, false));
}

// Adds the two ways to end a read: value() for one that should succeed and failure() for one that
// should not. Both drive virtual time through finish(), so the simulated latency costs no real
// waiting.
class Providers : public MediaWorld {
protected:
    template <class T>
    T value(const Task<T>& task) {
        // The task has to be finished before its result is taken; a failed task throws its error
        // from result(), which then fails the test.
        finish(task);
        return task.result();
    }
    // Turns the outcome into text so that a test can compare it in one line. Handlers are tried in
    // order, so cancellation gets its fixed word before the general handler could answer with a
    // description.
    std::string failure(const Task<MediaPreviewState>& task) {
        finish(task);
        try {
            task.result();
        } catch (const platform::CancellationError&) {
            return "cancelled";
        } catch (const platform::Error& e) {
            return e.description();
        }
        // A read that unexpectedly succeeds gives this word, which then shows in the failed
        // comparison.
        return "success";
    }
    std::vector<std::string> kindsRun() const {
        std::vector<std::string> out;
        for (const auto& r : mac->recorder().scriptRuns) out.push_back(r.kind);
        return out;
    }
};

// Music on injected operations: its artwork cycle on its own clock.
struct ScriptedMusic {
    using D = platform::AppleEventDescriptor;
    // Seconds on the provider's injected clock. Only the test moves it, independently of the
    // runtime's virtual time.
    double now = 100;
    // Sent as the last item of the artwork reply; false makes the track a streamed one.
    bool local = true;
    // Empty means the track has no artwork: the reply then carries a count of 0 and a missing
    // value instead of data.
    std::vector<std::uint8_t> artwork;
    int artworkReads = 0;
    std::optional<platform::URL> catalogue;
    std::shared_ptr<MusicPreviewProvider> provider;

    // The operations capture this, so the object must stay where it was built for as long as its
    // provider is used. The tests keep it as a local and pass it by reference.
    ScriptedMusic() {
        provider = std::make_shared<MusicPreviewProvider>(
            [this](std::string source) -> Task<D> {
                // An injected Execute gets the bare script, so the artwork script can be
                // recognised by comparison. Whatever else is sent gets the status reply below.
                if (source == MusicPreviewProvider::artworkScript) {
                    ++artworkReads;
                    // Identifier, title, artist, album and duration each appear twice with equal
                    // values, as from a track that did not change while the script ran. A
                    // differing pair would make the reply stale.
                    co_return D::list({D::text("ID"), D::text("ID"), D::int32(artwork.empty() ? 0 : 1),
                                       artwork.empty() ? D::missingValue() : D::data(artwork), D::text("T"), D::text("A"), D::text("B"),
                                       D::real(200), D::text("T"), D::text("A"), D::text("B"), D::real(200), D::boolean(local)});
                }
                co_return D::list({D::text("ID"), D::text("ID"), D::text("T"), D::text("A"), D::text("B"), D::real(200), D::real(1),
                                   D::int32(50), D::text("playing")});
            },
            [this] { return now; },
            [this](MusicArtworkCache::Metadata) -> Task<std::optional<platform::URL>> { co_return catalogue; },
            [](platform::URL) -> Task<std::optional<platform::SizedImage>> { co_return std::nullopt; });
    }
};

TEST_F(Providers, MusicArtworkCycleOnItsClock) {
    auto read = [&](ScriptedMusic& m) { return value(m.provider->currentState()); };
    {
        // A local track with artwork: read at the change, once more after 0.75 s, then no more.
        ScriptedMusic m;
        m.artwork = pngBytes();
        EXPECT_TRUE(read(m).artwork);
        EXPECT_EQ(m.artworkReads, 1);
        // The first read happened at 100, so the second one is due at 100 + 0.75. At 100.5 nothing
        // is read yet; at 101 the deadline has passed, the second read runs and the deadline is
        // cleared.
        EXPECT_DOUBLE_EQ(*m.provider->artworkRefreshDeadline(), 100.75);
        m.now = 100.5;
        read(m);
        EXPECT_EQ(m.artworkReads, 1);
        m.now = 101;
        read(m);
        EXPECT_EQ(m.artworkReads, 2);
        EXPECT_FALSE(m.provider->artworkRefreshDeadline());
        read(m);
        EXPECT_EQ(m.artworkReads, 2);
    }
    {
        // A streamed track: once after the change, again only after the next presentation starts.
        ScriptedMusic m;
        m.local = false;
        read(m);
        read(m);
        EXPECT_EQ(m.artworkReads, 1);
        EXPECT_EQ(m.provider->hasLocalArtworkSource(), false);
        // Past the 100.75 at which a local track would be read again; for a streamed one the time
        // alone starts nothing.
        m.now = 102;
        read(m);
        EXPECT_EQ(m.artworkReads, 1);
        // Permits one more artwork read: the next state read uses it up and the one after it runs
        // no artwork script.
        m.provider->prepareForPresentation();
        read(m);
        EXPECT_EQ(m.artworkReads, 2);
        read(m);
        EXPECT_EQ(m.artworkReads, 2);
    }
    {
        // A local track without artwork: every read until the catalogue has a URL for it.
        ScriptedMusic m;
        // With the lookup off no URL can arrive, so the artwork script runs on each pass, although
        // the clock stands still at 100 and no deadline is reached.
        m.provider->setOnlineArtworkLookupEnabled(false);
        for (int i = 1; i <= 3; ++i) {
            read(m);
            EXPECT_EQ(m.artworkReads, i);
        }
        EXPECT_FALSE(m.provider->hasLocalArtworkSource());
        m.catalogue = platform::URL::parse("https://covers.example.com/t.jpg");
        m.provider->setOnlineArtworkLookupEnabled(true);
        read(m);  // this read asks the catalogue
        EXPECT_EQ(m.artworkReads, 4);
        // Lets the lookup finish. The injected image operation finds nothing, so it is the URL
        // alone, not a picture, that ends the repeated artwork reads.
        runtime.runUntilIdle();
        read(m);
        EXPECT_EQ(m.artworkReads, 4);
    }
}

TEST_F(Providers, MusicReadsTheDemoTrack) {
    auto music = musicProvider();
    const MediaPreviewState s = value(music->currentState());
    EXPECT_EQ(s.appName, "Music");
    EXPECT_EQ(s.title, "Clair de Lune");
    EXPECT_EQ(s.artist, "Claude Debussy");
    EXPECT_EQ(s.album, "Suite bergamasque");
    EXPECT_DOUBLE_EQ(s.position, 42);
    EXPECT_DOUBLE_EQ(s.duration, 300);
    // The player counts its volume from 0 to 100 and the state from 0 to 1, so 60 reads as 0.6.
    EXPECT_DOUBLE_EQ(s.volume, 0.6);
    EXPECT_EQ(s.playbackState, P::playing);
    // The artwork key is the track identifier itself, with the duration written as "300.0".
    // Artwork kept under this key can therefore be matched to the track of a later read.
    EXPECT_EQ(s.artworkKey, MusicPreviewProvider::trackIdentifier("5F1A2B3C4D5E6F70", "Clair de Lune", "Claude Debussy",
                                                                  "Suite bergamasque", 300));
    // A local track: the direct artwork script ran too and brought the file's own cover, decoded.
    EXPECT_EQ(kindsRun(), (std::vector<std::string>{"status", "artwork"}));
    ASSERT_TRUE(s.artwork);
    EXPECT_EQ(s.artwork->image.pixelSize(), platform::Size(320, 320));
    // The recorder keeps the text as sent, wrapper included, so the expected text has to go
    // through timedSource as well.
    EXPECT_EQ(mac->recorder().scripts[0], AppleScriptRunner::timedSource(MusicPreviewProvider::statusScript, 5));
}

TEST_F(Providers, MusicShowsTheFilesOwnArtwork) {
    // Here music still names the bundle constant from MediaWorld.h. The local provider declared on
    // the next line hides it, which is why code after such a declaration spells the bundle out.
    changePlayer(music, [](auto& p) { p.tracks[0].artwork = pngBytes(); });
    auto music = musicProvider();
    const MediaPreviewState s = value(music->currentState());
    ASSERT_TRUE(s.artwork);
    EXPECT_EQ(s.artwork->image.pixelSize(), platform::Size(8, 8));
    EXPECT_EQ(music->hasLocalArtworkSource(), true);
}

TEST_F(Providers, MusicReadsGoneStaleFailWithTheCancellationError) {
    // The track ends while the script runs: its two identifiers differ.
    changePlayer(music, [](auto& p) {
        // The track is 300 s long, so it ends half a second into a script that takes one second.
        p.position = 299.5;
        p.latency = 1;
    });
    auto music = musicProvider();
    // The failed read still counts: the revision rises by one, while the cached track identifier
    // stays empty.
    const auto revision = music->requestRevision();
    EXPECT_EQ(failure(music->currentState()), "cancelled");
    EXPECT_EQ(music->requestRevision(), revision + 1);
    EXPECT_EQ(music->cachedTrackIdentifier(), "");  // nothing else changed

    // Two reads back to back: only the newer completes.
    SetUp();
    auto again = musicProvider();
    // Both reads would bring the same track. The first fails only because starting the second
    // makes it out of date.
    auto first = again->currentState();
    auto second = again->currentState();
    EXPECT_EQ(failure(first), "cancelled");
    EXPECT_EQ(value(second).title, "Clair de Lune");

    // The presentation ends during a read.
    changePlayer("com.apple.Music", [](auto& p) { p.latency = 1; });
    auto read = again->currentState();
    // Half of the one-second latency, so the presentation ends while the reply is still on its
    // way.
    runtime.advance(0.5);
    again->finishPresentation();
    EXPECT_EQ(failure(read), "cancelled");
}

TEST_F(Providers, MusicCatalogueArtworkGoesWhenTheLookupIsTurnedOff) {
    // The demo track has a cover of its own, which would be shown in place of the catalogue's.
    changePlayer(music, [](auto& p) { p.tracks[0].artwork.clear(); });  // the catalogue's cover, then
    const auto cover = *platform::URL::parse("https://covers.example.com/clair.jpg");
    int changed = 0;
    auto music = std::make_shared<MusicPreviewProvider>(
        MusicPreviewProvider::Execute{}, MusicPreviewProvider::Now{},
        [cover](MusicArtworkCache::Metadata) -> Task<std::optional<platform::URL>> { co_return cover; },
        [](platform::URL) -> Task<std::optional<platform::SizedImage>> {
            co_return platform::SizedImage{platform::Image::filled(2, 2, platform::Pixel{1, 2, 3, 255}), {}};
        });
    // The coordinator reaches the provider's switch only through this function, so the test covers
    // the way from the setting through configure() to the provider.
    SpecialPreviewProviders providers;
    providers.music = music;
    providers.setOnlineArtworkLookupEnabled = [music](bool on) { music->setOnlineArtworkLookupEnabled(on); };
    SpecialPreviewCoordinator coordinator(providers);
    AppSettings settings(std::make_shared<platform::UserDefaults>());
    coordinator.configure(settings);

    music->prepareForPresentation();
    music->setArtworkDidChange([&] { ++changed; });
    const MediaPreviewState first = value(music->currentState());
    runtime.runUntilIdle();  // the catalogue answers
    // One finished lookup gives one notification, however many steps it took to get the URL and
    // the picture.
    EXPECT_EQ(changed, 1);
    // Works on the state already read and returns it with the cover and its URL, so a picture that
    // arrives late needs no new status script.
    const MediaPreviewState shown = music->resolveArtwork(first);
    ASSERT_TRUE(shown.artwork);
    EXPECT_EQ(shown.artworkURL->absoluteString(), cover.absoluteString());

    // Changed on the same settings object and handed over again by configure(). The track is still
    // the same, so the next state would show the cached cover if switching off did not drop it.
    settings.onlineArtworkLookupEnabled = false;
    coordinator.configure(settings);
    const MediaPreviewState next = value(music->currentState());
    EXPECT_FALSE(next.artwork);
    EXPECT_FALSE(next.artworkURL);
}

TEST_F(Providers, MusicCommands) {
    auto music = musicProvider();
    // NaN cannot be clamped to a position, so no command goes out. The recorder is checked before
    // the other commands fill it.
    finish(music->seek(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(mac->recorder().scripts.empty());
    // A negative position is clamped to the start and written as "0.0".
    finish(music->seek(-3));
    EXPECT_EQ(mac->recorder().scripts.back(), AppleScriptRunner::timedSource(command("com.apple.Music", "set player position to 0.0"), 5));
    // The argument is a step on the 0 to 1 scale, not a level: 60 + 0.05 × 100 = 65.
    finish(music->changeVolume(0.05));
    EXPECT_EQ(player("com.apple.Music").volume, 65);
    finish(music->playPause());
    EXPECT_EQ(player("com.apple.Music").state, "paused");
}

TEST_F(Providers, SpotifyMapsItsReply) {
    SpotifyPreviewProvider spotify;
    const MediaPreviewState s = value(spotify.currentState());
    EXPECT_EQ(s.title, "Blue in Green");
    EXPECT_DOUBLE_EQ(s.duration, 337);  // reported in milliseconds
    EXPECT_DOUBLE_EQ(s.position, 120);
    EXPECT_DOUBLE_EQ(s.volume, 0.45);
    EXPECT_EQ(s.playbackState, P::paused);
    ASSERT_TRUE(s.artworkURL);
    EXPECT_EQ(s.artworkURL->absoluteString(), "https://images.example.com/kind-of-blue.jpg");
    // From 45, a step of -0.05 takes off 5 and leaves 40.
    finish(spotify.changeVolume(-0.05));
    EXPECT_EQ(player("com.spotify.client").volume, 40);
    // Nothing follows this track in the demo world, so skipping it leaves the player without a
    // current track.
    finish(spotify.next());
    EXPECT_FALSE(player("com.spotify.client").currentTrack());
}

TEST_F(Providers, VOXWhenItIsNotRunningSendsNothing) {
    {
        // Held only for this block, so the lock is free again before the provider turns to the
        // machine.
        auto l = mac->lock();
        mac->world().appWithBundle("com.coppertino.Vox")->terminated = true;
    }
    VOXPreviewProvider vox;
    // The check has to come before any script: a tell block addressed to an application that has
    // quit would launch it.
    EXPECT_EQ(failure(vox.currentState()), "VOX is not running.");
    EXPECT_TRUE(mac->recorder().scripts.empty());
}

TEST_F(Providers, VOXArtworkVolumeScalesAndState) {
    changePlayer("com.coppertino.Vox", [](auto& p) {
        // The unique ID is left empty, so the provider has to recognise the track by its title.
        platform::sim::PlayerTrack t;
        t.name = "Song";
        t.duration = 200;
        t.artwork = pngBytes();
        p.tracks = {t};
        p.current = 0;
        p.state = "paused";
        p.volume = 55;
    });
    VOXPreviewProvider vox;
    const MediaPreviewState s = value(vox.currentState());
    EXPECT_EQ(s.title, "Song");
    EXPECT_EQ(s.playbackState, P::paused);
    EXPECT_DOUBLE_EQ(s.volume, 0.55);
    ASSERT_TRUE(s.artwork);  // the player's TIFF, decoded
    EXPECT_EQ(s.artwork->image.pixelSize(), platform::Size(8, 8));
    // The same track again: no second artwork command (the empty unique ID keys by title).
    value(vox.currentState());
    EXPECT_EQ(kindsRun(), (std::vector<std::string>{"status", "artwork", "status"}));
    finish(vox.changeVolume(0.05));
    // Compared exactly: 0.55 + 0.05 gives 0.6000000000000001, and times 100 this becomes
    // 60.00000000000001. The player receives the unrounded value.
    EXPECT_EQ(player("com.coppertino.Vox").volume, 60.00000000000001);
    changePlayer("com.coppertino.Vox", [](auto& p) {
        // This player now counts its volume from 0 to 1. 0.98 + 0.05 would be 1.03, so the result
        // is held at 1.0 and written on the player's own scale, not as 100.0.
        p.unitVolume = true;
        p.volume = 0.98;
    });
    finish(vox.changeVolume(0.05));
    EXPECT_EQ(player("com.coppertino.Vox").volume, 1.0);
    EXPECT_EQ(mac->recorder().scripts.back(), AppleScriptRunner::timedSource(command("com.coppertino.Vox", "set player volume to 1.0"), 5));

    // Code 2 means stopped with an empty second argument and paused with a filled one. Code 1
    // means playing even when that argument is empty.
    EXPECT_EQ(VOXPreviewProvider::playbackState(2, "", 0), P::stopped);
    EXPECT_EQ(VOXPreviewProvider::playbackState(2, "x", 0), P::paused);
    EXPECT_EQ(VOXPreviewProvider::playbackState(1, "", 0), P::playing);
    // Values on either scale are accepted: 40 is read as a percentage, but 1 as full volume and
    // not as one percent. NaN gives silence.
    EXPECT_DOUBLE_EQ(VOXPreviewProvider::normalizedVolume(40), 0.4);
    EXPECT_DOUBLE_EQ(VOXPreviewProvider::normalizedVolume(1), 1);
    EXPECT_DOUBLE_EQ(VOXPreviewProvider::normalizedVolume(std::nan("")), 0);
}

TEST_F(Providers, RepliesOfAnyShapeReadToTheDefaults) {
    using D = platform::AppleEventDescriptor;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // From no reply at all to lists that are too short, of the wrong types, full of NaN or holding
    // invalid UTF-8. The text "1e999" is beyond the range of a double, and the last list adds huge
    // and negative numbers.
    const std::vector<D> replies = {
        D(),
        D::text("not a list"),
        D::list({}),
        D::list({D::int32(7), D::boolean(true), D::missingValue()}),
        D::list({D::real(nan), D::real(nan), D::real(nan), D::real(nan), D::real(nan), D::real(nan), D::real(nan), D::real(nan),
                 D::real(nan), D::real(nan)}),
        D::list({D::text("x"), D::text("x"), D::text("\xFF\xFE"), D::list({}), D::data({1, 2, 3}), D::text("1e999"),
                 D::real(-1e308), D::real(1e308), D::int32(-5)}),
    };
    for (std::size_t i = 0; i < replies.size(); ++i) {
        // A fresh world for each reply, so nothing an earlier one left behind can answer for it.
        // The handler is installed afterwards, on the new machine.
        SetUp();
        const D reply = replies[i];
        // Answers each script alike, whatever its source, so the three providers and their volume
        // commands all meet the same reply.
        mac->appleScriptHandler = [reply](const std::string&) {
            platform::AppleScriptResult r;
            r.reply = reply;
            return r;
        };
        auto music = musicProvider();
        SpotifyPreviewProvider spotify;
        VOXPreviewProvider vox;
        // The casts give the list one element type; a loop over a braced list of different pointer
        // types would not compile.
        for (MediaPreviewProvider* provider : {static_cast<MediaPreviewProvider*>(music.get()),
                                               static_cast<MediaPreviewProvider*>(&spotify), static_cast<MediaPreviewProvider*>(&vox)}) {
            auto read = provider->currentState();
            finish(read);
            // A lambda, so that s can be initialised from either outcome. The checks below run on
            // the substitute state too; its title is passed in empty and must still come out
            // filled.
            MediaPreviewState s = [&] {
                try {
                    return read.result();
                } catch (const platform::CancellationError&) {
                    // Music: the two identifiers of this reply differ.
                    return MediaPreviewState("", "", "", "", "", 0, 0, 0, P::stopped, std::nullopt, std::nullopt, std::nullopt);
                }
            }();
            EXPECT_FALSE(s.title.empty()) << i;
            EXPECT_TRUE(std::isfinite(s.position) && s.position >= 0) << i;
            EXPECT_TRUE(std::isfinite(s.duration) && s.duration >= 0) << i;
            // NaN fails both comparisons, so this line needs no separate check for a finite value.
            EXPECT_TRUE(s.volume >= 0 && s.volume <= 1) << i;
            EXPECT_FALSE(s.artworkURL) << i;
        }
        // Commands read a reply too.
        finish(spotify.changeVolume(0.05));
        finish(vox.changeVolume(0.05));
    }
}

TEST_F(Providers, TheCoordinatorCreatesTheThreePlayers) {
    SpecialPreviewCoordinator coordinator;
    for (const char* bundle : {"com.apple.Music", "com.spotify.client", "com.coppertino.Vox"}) {
        // The coordinator was given no providers, so it has to make them itself; each must then
        // report the bundle it was asked for.
        auto provider = coordinator.mediaProvider(std::string(bundle));
        ASSERT_TRUE(provider) << bundle;
        EXPECT_EQ(provider->bundleIdentifier(), bundle);
    }
}

}  // namespace
}  // namespace vantelle::testing
