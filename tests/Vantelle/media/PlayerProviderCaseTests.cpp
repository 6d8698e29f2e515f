// The providers' remaining cases: Music's stale reads and artwork callbacks on injected operations
// and on the simulated Music (a track change during either script, a track known by its database
// ID, nothing playing), the exact command texts of the three players, Spotify's and VOX's
// mappings, VOX's artwork per track and the file-icon fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "MediaWorld.h"
#include "Vantelle/media/AppleScriptRunner.h"
#include "Vantelle/media/MusicPreviewProvider.h"
#include "Vantelle/media/SpotifyPreviewProvider.h"
#include "Vantelle/media/VOXPreviewProvider.h"
#include "platform/graphics/ImageIO.h"
#include "platform/sim/SimPlayers.h"
#include "platform/system/System.h"

namespace vantelle::testing {
namespace {

using platform::Task;
using D = platform::AppleEventDescriptor;
using P = MediaPreviewState::PlaybackState;

// The helpers end a provider's task and reduce it to something a test can compare, and read back
// what the simulated Mac recorded. The recorder and the lookup count are shared by all providers
// made in one test, so expectations are either totals for the whole test or differences from a
// count taken just before.
class PlayerCases : public MediaWorld {
protected:
    // The result is asked for only once finish has driven the task. A task that failed throws
    // here, out of the test, so this suits reads that are expected to succeed; failure() is for
    // the others.
    template <class T>
    T value(const Task<T>& task) {
        finish(task);
        return task.result();
    }
    // Turns the outcome into text, so that one comparison tells a cancelled read from a failed or
    // a successful one. Cancellation has its own handler and gives a fixed word, while other
    // platform errors give their description.
    std::string failure(const Task<MediaPreviewState>& task) {
        finish(task);
        try {
            task.result();
        } catch (const platform::CancellationError&) {
            return "cancelled";
        } catch (const platform::Error& e) {
            return e.description();
        }
        return "success";
    }
    std::vector<std::string> kindsRun() const {
        std::vector<std::string> out;
        for (const auto& r : mac->recorder().scriptRuns) out.push_back(r.kind);
        return out;
    }
    // Counts since the start of the test and over all providers, so a second provider's scripts
    // add to the first one's.
    int runsOf(const std::string& kind) const {
        int n = 0;
        for (const auto& k : kindsRun()) n += k == kind ? 1 : 0;
        return n;
    }
    // An empty text stands for "no script yet", because back() on an empty vector is undefined.
    std::string lastScript() const { return mac->recorder().scripts.empty() ? "" : mac->recorder().scripts.back(); }

    // Music over the simulated player, with a catalogue that answers after `delay` seconds.
    std::shared_ptr<MusicPreviewProvider> music(std::optional<platform::URL> url, double delay = 0.2) {
        // The empty Execute and Now inject nothing, so the scripts run against the simulated
        // player and show up in its recorder.
        return std::make_shared<MusicPreviewProvider>(
            MusicPreviewProvider::Execute{}, MusicPreviewProvider::Now{},
            [this, url, delay](MusicArtworkCache::Metadata) -> Task<std::optional<platform::URL>> {
                // Counted before the sleep, so a test can see that a lookup has started while its
                // answer is still out. The url is read after the sleep through the closure, which
                // therefore has to outlive the suspended coroutine, as does the fixture.
                ++lookups;
                co_await platform::sleep(platform::seconds(delay));
                co_return url;
            },
            [](platform::URL) -> Task<std::optional<platform::SizedImage>> {
                // The address is ignored and a fixed 4 by 4 image comes back, so no test depends
                // on a network.
                co_return platform::SizedImage{platform::Image::filled(4, 4, platform::Pixel{9, 9, 9, 255}), {}};
            });
    }
    int lookups = 0;
};

std::vector<std::uint8_t> pngBytes(int w = 8, int h = 8) {
    return *platform::encodePNG(platform::Image::filled(w, h, platform::Pixel{200, 40, 40, 255}));
}

// ---- Music on injected operations ----

TEST_F(PlayerCases, MusicReplyWhoseIdentifiersDifferChangesOnlyTheRequestRevision) {
    // This local count hides the fixture's member of the same name, which only providers from
    // music() raise.
    int scripts = 0, lookups = 0;
    MusicPreviewProvider provider(
        [&](std::string) -> Task<D> {
            ++scripts;
            // The reply opens with the identifier as read first and as read last, then title,
            // artist, album and duration. Here they are "A" and "B", as if the track had changed
            // between the two reads, so the other fields may belong to either track.
            co_return D::list({D::text("A"), D::text("B"), D::text("T"), D::text("x"), D::text("y"), D::real(200), D::real(1),
                               D::int32(50), D::text("playing")});
        },
        [] { return 10.0; },
        [&](MusicArtworkCache::Metadata) -> Task<std::optional<platform::URL>> {
            ++lookups;
            co_return std::nullopt;
        });
    // The read has begun, which takes the request revision from 0 to 1, but the mixed reply must
    // not reach the cached identifier, the track revision or the artwork state.
    EXPECT_EQ(failure(provider.currentState()), "cancelled");
    EXPECT_EQ(provider.requestRevision(), 1u);
    EXPECT_EQ(provider.trackRevision(), 0u);
    EXPECT_EQ(provider.cachedTrackIdentifier(), "");
    EXPECT_FALSE(provider.artworkRefreshDeadline());
    // The value is optional: EXPECT_FALSE passes only while it is empty, meaning not yet known. A
    // known "not local" would fail here.
    EXPECT_FALSE(provider.hasLocalArtworkSource());
    // Lets any work the cancelled read might have left behind run first; otherwise the two
    // zero-effect checks below could pass too early.
    runtime.runUntilIdle();
    EXPECT_EQ(scripts, 1);  // no artwork script
    EXPECT_EQ(lookups, 0);
}

TEST_F(PlayerCases, MusicPresentationEndingDuringTheArtworkReadKeepsTheImageButFailsTheRead) {
    // The script closure has to call the provider that is being constructed with it, so it goes
    // through this pointer. It is set before the first read, and no script runs earlier than that.
    MusicPreviewProvider* self = nullptr;
    const auto png = pngBytes();
    MusicPreviewProvider provider(
        [&](std::string source) -> Task<D> {
            if (source == MusicPreviewProvider::artworkScript) {
                self->finishPresentation();  // while the artwork script is out
                // Both identifiers and both sets of title, artist, album and duration agree, so
                // the reply itself is valid. The end of the presentation is then the only reason
                // left for the read to be cancelled.
                co_return D::list({D::text("ID"), D::text("ID"), D::int32(1), D::data(png), D::text("T"), D::text("A"), D::text("B"),
                                   D::real(200), D::text("T"), D::text("A"), D::text("B"), D::real(200), D::boolean(true)});
            }
            co_return D::list({D::text("ID"), D::text("ID"), D::text("T"), D::text("A"), D::text("B"), D::real(200), D::real(1),
                               D::int32(50), D::text("playing")});
        },
        [] { return 10.0; },
        [](MusicArtworkCache::Metadata) -> Task<std::optional<platform::URL>> { co_return std::nullopt; });
    self = &provider;
    EXPECT_EQ(failure(provider.currentState()), "cancelled");
    // The cache key is built from the identifier together with title, artist, album and duration,
    // so it has to be given the same values as the replies above.
    const std::string key = MusicPreviewProvider::trackIdentifier("ID", "T", "A", "B", 200);
    EXPECT_TRUE(provider.artworkCache().image(key));  // stored before the check
    EXPECT_FALSE(provider.hasLocalArtworkSource());
}

TEST_F(PlayerCases, MusicResolveArtwork) {
    auto provider = music(platform::URL::parse("https://covers.example.com/c.jpg"), 0);
    changePlayer(testing::music, [](auto& p) { p.current = 1; });  // streamed: the catalogue's cover
    // The state is returned before the catalogue has answered: it carries the key but no image.
    // Running until idle then lets the cover reach the cache, even with a delay of 0.
    const MediaPreviewState first = value(provider->currentState());
    runtime.runUntilIdle();
    ASSERT_TRUE(first.artworkKey);
    EXPECT_FALSE(first.artwork);
    // The cover is filled in by key on a new state; the one passed in stays as it was, and the
    // text and position are carried over.
    const MediaPreviewState resolved = provider->resolveArtwork(first);
    ASSERT_TRUE(resolved.artwork);
    EXPECT_EQ(resolved.artworkURL->absoluteString(), "https://covers.example.com/c.jpg");
    EXPECT_EQ(resolved.title, first.title);
    EXPECT_DOUBLE_EQ(resolved.position, first.position);

    // Without a key: unchanged, though the cache holds the current track's cover.
    const MediaPreviewState keyless(first.bundleIdentifier, first.appName, first.title, first.artist, first.album, first.position,
                                    first.duration, first.volume, first.playbackState, std::nullopt, std::nullopt, std::nullopt);
    const MediaPreviewState same = provider->resolveArtwork(keyless);
    EXPECT_FALSE(same.artwork);
    EXPECT_FALSE(same.artworkURL);
    // A key the cache does not know keeps the state's own artwork.
    const MediaPreviewState own(first.bundleIdentifier, first.appName, first.title, first.artist, first.album, first.position,
                                first.duration, first.volume, first.playbackState, resolved.artwork,
                                platform::URL::parse("https://own.example.com/a.jpg"), std::string("other"));
    EXPECT_EQ(provider->resolveArtwork(own).artworkURL->absoluteString(), "https://own.example.com/a.jpg");
}

// ---- Music on the simulated player ----

TEST_F(PlayerCases, MusicTrackChangeDuringAScript) {
    // `player Music next` while the status script waits between its first and last reads.
    changePlayer(testing::music, [](auto& p) { p.latency = 1; });
    auto provider = music(std::nullopt);
    auto read = provider->currentState();
    // Half of the one-second latency: the status script has begun but its last reads are still to
    // come. The identifiers then differ, which cancels the read just as the injected "A" and "B"
    // do.
    runtime.advance(0.5);
    platform::sim::playerAction(*mac, "Music", "next", "");
    EXPECT_EQ(failure(read), "cancelled");
    EXPECT_EQ(provider->cachedTrackIdentifier(), "");

    // The change falls into the direct-artwork script instead: the read succeeds without artwork
    // and leaves the track's local-ness unsettled.
    changePlayer(testing::music, [](auto& p) { p.current = 0; });
    auto second = provider->currentState();
    runtime.advance(1.5);  // the status script is done, the artwork script waits
    // Guards the setup: had the read already finished, the track change below would come too late
    // to test anything.
    ASSERT_FALSE(second.isFinished());
    platform::sim::playerAction(*mac, "Music", "next", "");
    const MediaPreviewState s = value(second);
    // The title is that of the track the status script saw, not of the one playing after the
    // change.
    EXPECT_EQ(s.title, "Clair de Lune");
    EXPECT_FALSE(s.artwork);
    EXPECT_FALSE(provider->hasLocalArtworkSource());
    // One run for both reads: the cancelled first read never got as far as the artwork script.
    EXPECT_EQ(runsOf("artwork"), 1);
}

TEST_F(PlayerCases, MusicTracksByDatabaseIDAndNothingPlaying) {
    changePlayer(testing::music, [](auto& p) { p.current = 2; });  // Rêverie has no persistent ID
    auto provider = music(std::nullopt);
    const MediaPreviewState s = value(provider->currentState());
    EXPECT_EQ(s.title, "R\u00eaverie");
    // The database ID takes the persistent ID's place as text, and the rest of the key is built as
    // usual.
    EXPECT_EQ(s.artworkKey, MusicPreviewProvider::trackIdentifier("4242", "R\u00eaverie", "Claude Debussy", "R\u00eaverie", 276));
    // Unlike EXPECT_FALSE, this needs the optional to hold false: the artwork script has settled
    // the question.
    EXPECT_EQ(provider->hasLocalArtworkSource(), false);  // streamed

    // The same provider is used again after a track has been cached, so the zeros below also show
    // that nothing of the earlier track is carried over.
    changePlayer(testing::music, [](auto& p) {
        p.current.reset();
        p.state = "stopped";
    });
    const auto before = mac->recorder().scriptRuns.size();
    const MediaPreviewState none = value(provider->currentState());
    EXPECT_EQ(none.playbackState, P::stopped);
    EXPECT_DOUBLE_EQ(none.duration, 0);
    EXPECT_DOUBLE_EQ(none.volume, 0);
    EXPECT_FALSE(none.artwork);
    EXPECT_EQ(mac->recorder().scriptRuns.size(), before + 1);  // no identifier: no artwork script
}

TEST_F(PlayerCases, MusicEmbeddedArtworkIsDecodedWithTheGuard) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::optional<platform::Size> size;
    };
    std::vector<std::uint8_t> truncated = pngBytes();
    // Half of the bytes still start like a PNG but lack the end, so this case reaches the decoder
    // in a way that the "hello" bytes do not.
    truncated.resize(truncated.size() / 2);
    // A size means that the image is expected to decode, and nullopt that the read succeeds
    // without artwork. The large image is fitted to 1024 on its longer side: 3000 becomes 1024 and
    // 1500 becomes 1500 * 1024 / 3000 = 512.
    const Case cases[] = {
        {"an image", pngBytes(), platform::Size(8, 8)},
        {"a large image, as a thumbnail", pngBytes(3000, 1500), platform::Size(1024, 512)},
        {"truncated", truncated, std::nullopt},
        {"not an image", {'h', 'e', 'l', 'l', 'o'}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        changePlayer(testing::music, [&](auto& p) { p.tracks[0].artwork = c.bytes; });
        // The cache key does not depend on the artwork bytes, so all cases share one key. A new
        // provider for each keeps an earlier case's image from answering for a later one.
        auto provider = music(std::nullopt);
        const MediaPreviewState s = value(provider->currentState());
        // An ASSERT, because the size check below dereferences the artwork.
        ASSERT_EQ(s.artwork.has_value(), c.size.has_value()) << c.what;
        if (c.size) {
            EXPECT_EQ(s.artwork->image.pixelSize(), *c.size) << c.what;
        }
    }
}

TEST_F(PlayerCases, MusicArtworkDidChangeOnceForTheCurrentKeyAndNeverAfterTheEnd) {
    changePlayer(testing::music, [](auto& p) { p.current = 1; });  // streamed
    auto provider = music(platform::URL::parse("https://covers.example.com/g.jpg"));
    int changed = 0;
    provider->prepareForPresentation();
    provider->setArtworkDidChange([&] { ++changed; });
    value(provider->currentState());
    value(provider->currentState());  // no second lookup for the same track
    // One second is well past the catalogue's 0.2, so the cover has arrived. Two reads of one
    // track must give one callback.
    runtime.advance(1);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(provider->resolveArtwork(value(provider->currentState())).artwork);

    // The track changes before its cover arrives: the late cover calls nobody.
    platform::sim::playerAction(*mac, "Music", "next", "");
    value(provider->currentState());  // Rêverie: its lookup starts
    platform::sim::playerAction(*mac, "Music", "next", "");
    value(provider->currentState());  // Arabesque, while Rêverie's lookup is out
    // Shorter than the catalogue's 0.2 seconds, so Arabesque's cover cannot have arrived yet and a
    // callback at this point could only come from Rêverie.
    runtime.advance(0.1);
    EXPECT_EQ(changed, 1);
    runtime.advance(1);
    // Two and not three: one for the first track and one for Arabesque. Rêverie's lookup has
    // answered by now too, but its key was no longer the current one.
    EXPECT_EQ(changed, 2);  // Arabesque's own

    // The presentation ends while a lookup is out: no callback, then or later.
    changePlayer(testing::music, [](auto& p) { p.tracks[3].name = "Arabesque No. 2"; });
    provider->prepareForPresentation();
    provider->setArtworkDidChange([&] { ++changed; });
    // The title is part of the key, so the renamed track is a new one and its cover is not in the
    // cache. The count proves that a lookup is really out before the presentation ends.
    const int before = lookups;
    value(provider->currentState());
    EXPECT_EQ(lookups, before + 1);
    provider->finishPresentation();
    EXPECT_FALSE(provider->artworkDidChange());
    // Far longer than the lookup takes, so a callback that had survived the end would show in the
    // count.
    runtime.advance(5);
    EXPECT_EQ(changed, 2);
}

// ---- Commands of the three players ----

TEST_F(PlayerCases, CommandTexts) {
    auto provider = music(std::nullopt);
    SpotifyPreviewProvider spotify;
    VOXPreviewProvider vox;
    struct Case {
        std::function<Task<void>()> send;
        std::string bundle;
        std::string text;  // the last command sent
    };
    // Seconds are written with a decimal part even when whole, so 42 becomes "42.0", and a
    // negative position is raised to "0.0". VOX has its own vocabulary: "next" without "track",
    // and "current time" in place of "player position".
    const Case cases[] = {
        {[&] { return provider->playPause(); }, testing::music, "playpause"},
        {[&] { return provider->next(); }, testing::music, "next track"},
        {[&] { return provider->previous(); }, testing::music, "previous track"},
        {[&] { return provider->seek(12.5); }, testing::music, "set player position to 12.5"},
        {[&] { return provider->seek(42); }, testing::music, "set player position to 42.0"},
        {[&] { return spotify.playPause(); }, testing::spotify, "playpause"},
        {[&] { return spotify.next(); }, testing::spotify, "next track"},
        {[&] { return spotify.previous(); }, testing::spotify, "previous track"},
        {[&] { return spotify.seek(-3); }, testing::spotify, "set player position to 0.0"},
        {[&] { return vox.playPause(); }, testing::vox, "playpause"},
        {[&] { return vox.next(); }, testing::vox, "next"},
        {[&] { return vox.previous(); }, testing::vox, "previous"},
        {[&] { return vox.seek(-3); }, testing::vox, "set current time to 0.0"},
        {[&] { return vox.seek(61.25); }, testing::vox, "set current time to 61.25"},
    };
    for (const auto& c : cases) {
        finish(c.send());
        // Compares the whole script, with the application wrapper from command() and the timeout
        // wrapper, and not just the command within it.
        EXPECT_EQ(lastScript(), AppleScriptRunner::timedSource(command(c.bundle, c.text), 5)) << c.text;
    }
    // Not a number: nothing is sent, and the seek succeeds.
    const auto before = mac->recorder().scripts.size();
    // The three providers are of different types, so each pointer is cast to the common base; a
    // braced list needs one element type. The conditional further down casts its references for
    // the same reason.
    for (MediaPreviewProvider* p : {static_cast<MediaPreviewProvider*>(provider.get()), static_cast<MediaPreviewProvider*>(&spotify),
                                    static_cast<MediaPreviewProvider*>(&vox)}) {
        auto seek = p->seek(std::numeric_limits<double>::quiet_NaN());
        finish(seek);
        EXPECT_NO_THROW(seek.result());
    }
    EXPECT_EQ(mac->recorder().scripts.size(), before);

    // Volumes: a read, then the write on the player's scale.
    struct Volume {
        std::string bundle;
        double reported;
        bool unit;
        double delta;
        std::string written;
    };
    // The change is a fraction of full volume and the result stays within the scale: 98 + 5 is
    // capped at 100, and 0.02 - 0.05 is raised to 0. Music and Spotify are sent whole numbers. VOX
    // is sent the unrounded double, so 55 plus 5 points keeps its binary rounding error, and on
    // the unit scale the same steps apply to 0…1.
    const Volume volumes[] = {
        {testing::music, 98, false, 0.05, "set sound volume to 100"},
        {testing::spotify, 45, false, -0.05, "set sound volume to 40"},
        {testing::vox, 55, false, 0.05, "set player volume to 60.00000000000001"},
        {testing::vox, 0.98, true, 0.05, "set player volume to 1.0"},
        {testing::vox, 1, true, -0.05, "set player volume to 0.95"},
        {testing::vox, 0.02, true, -0.05, "set player volume to 0.0"},
    };
    for (const auto& v : volumes) {
        changePlayer(v.bundle, [&](auto& p) {
            p.volume = v.reported;
            p.unitVolume = v.unit;
        });
        MediaPreviewProvider& p = v.bundle == testing::music     ? static_cast<MediaPreviewProvider&>(*provider)
                                  : v.bundle == testing::spotify ? static_cast<MediaPreviewProvider&>(spotify)
                                                                 : static_cast<MediaPreviewProvider&>(vox);
        // Works with lastScript because the write comes after the read; the read's script is
        // recorded too, but earlier.
        finish(p.changeVolume(v.delta));
        EXPECT_EQ(lastScript(), AppleScriptRunner::timedSource(command(v.bundle, v.written), 5)) << v.written;
    }
}

// ---- Spotify ----

TEST_F(PlayerCases, SpotifyMapping) {
    struct Case {
        const char* what;
        std::string artworkURL;
        std::optional<std::string> url;
    };
    // Only http and https addresses are passed on. Anything else leaves the address empty without
    // failing the read, as the other fields are still checked for each case.
    const Case cases[] = {
        {"https", "https://covers.example.com/a.jpg", "https://covers.example.com/a.jpg"},
        {"http", "http://covers.example.com/a.jpg", "http://covers.example.com/a.jpg"},
        {"another scheme", "ftp://covers.example.com/a.jpg", std::nullopt},
        {"a file", "file:///tmp/a.jpg", std::nullopt},
        {"empty", "", std::nullopt},
        {"no URL", "not a url at all", std::nullopt},
    };
    for (const auto& c : cases) {
        changePlayer(testing::spotify, [&](auto& p) {
            p.tracks[0].artworkURL = c.artworkURL;
            p.tracks[0].duration = 215;
            p.volume = 65;
            p.state = "playing";
        });
        SpotifyPreviewProvider spotify;
        const MediaPreviewState s = value(spotify.currentState());
        EXPECT_DOUBLE_EQ(s.duration, 215) << c.what;  // reported as 215000 milliseconds
        // The player reports 65 on a scale of 100 and the state holds 65 / 100.
        EXPECT_DOUBLE_EQ(s.volume, 0.65) << c.what;
        EXPECT_EQ(s.playbackState, P::playing) << c.what;
        // Spotify's state offers the cover as an address only, with neither a cache key nor a
        // decoded image.
        EXPECT_FALSE(s.artworkKey) << c.what;
        EXPECT_FALSE(s.artwork) << c.what;
        ASSERT_EQ(s.artworkURL.has_value(), c.url.has_value()) << c.what;
        if (c.url) {
            EXPECT_EQ(s.artworkURL->absoluteString(), *c.url) << c.what;
        }
    }
    // Nothing loaded: empty texts and zeros.
    changePlayer(testing::spotify, [](auto& p) {
        p.current.reset();
        p.state = "stopped";
    });
    // A new provider, so the empty values come from the player's reply and not from a track read
    // earlier.
    SpotifyPreviewProvider spotify;
    const MediaPreviewState none = value(spotify.currentState());
    EXPECT_EQ(none.artist, "");
    EXPECT_DOUBLE_EQ(none.duration, 0);
    EXPECT_DOUBLE_EQ(none.position, 0);
    EXPECT_EQ(none.playbackState, P::stopped);
    EXPECT_FALSE(none.artworkURL);
}

// ---- VOX ----

TEST_F(PlayerCases, VOXArtworkPerTrackAndTheFileIconFallback) {
    // The demo's VOX: its own cover, as TIFF, once for the track.
    VOXPreviewProvider vox;
    const MediaPreviewState first = value(vox.currentState());
    ASSERT_TRUE(first.artwork);
    EXPECT_EQ(first.artwork->image.pixelSize(), platform::Size(320, 320));
    // A second read of the same track: the script count must stay at 1.
    value(vox.currentState());
    EXPECT_EQ(runsOf("artwork"), 1);

    struct Case {
        const char* what;
        std::string trackUrl;
        std::optional<std::string> iconPath;
    };
    // A path is expected only where the source names a local file absolutely. The file URL is also
    // unescaped, so "My%20Song" becomes "My Song"; a stream, a relative path or an empty text
    // gives no icon and thus no artwork.
    const Case cases[] = {
        {"a file URL with escapes", "file:///Users/demo/Music/My%20Song.flac", "/Users/demo/Music/My Song.flac"},
        {"a plain path", "/Users/demo/Music/b.mp3", "/Users/demo/Music/b.mp3"},
        {"an http stream", "http://radio.example.com/stream", std::nullopt},
        {"a relative path", "Music/c.mp3", std::nullopt},
        {"empty", "", std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        // No artwork, no unique ID: a new track for each source.
        changePlayer(testing::vox, [&](auto& p) {
            // With artwork and unique ID cleared, the provider has to tell the tracks apart by
            // what is left. The running number in the name, "Track 1" to "Track 5", makes sure
            // that each case counts as new.
            p.tracks[0].artwork.clear();
            p.tracks[0].persistentID.clear();
            p.tracks[0].trackUrl = c.trackUrl;
            p.tracks[0].name = "Track " + std::to_string(++n);
        });
        const MediaPreviewState s = value(vox.currentState());
        ASSERT_EQ(s.artwork.has_value(), c.iconPath.has_value()) << c.what;
        if (c.iconPath) {
            // The expected icon comes from the same workspace; its size and one corner pixel stand
            // in for comparing the whole image.
            const platform::Image icon = platform::system().workspace().iconForFile(*c.iconPath);
            EXPECT_EQ(s.artwork->image.pixelSize(), icon.pixelSize()) << c.what;
            EXPECT_EQ(s.artwork->image.pixel(0, 0), icon.pixel(0, 0)) << c.what;
        }
    }
    // 1 for the demo track plus 5 cases gives 6. The script also runs for tracks that end up with
    // the file icon or with nothing, since only its reply shows that there is no artwork.
    EXPECT_EQ(runsOf("artwork"), 1 + int(std::size(cases)));  // one per track
}

TEST_F(PlayerCases, VOXReadsStopAtTheFirstFailure) {
    changePlayer(testing::vox, [](auto& p) {
        // Makes the album read fail. Title and artist come before it and are kept; album,
        // position, duration, volume and player state fall back to their defaults.
        p.tracks[0].missing = {"album"};
        p.state = "playing";
    });
    VOXPreviewProvider vox;
    const MediaPreviewState s = value(vox.currentState());
    EXPECT_EQ(s.title, "Nocturne in E-flat");
    EXPECT_EQ(s.artist, "Fr\u00e9d\u00e9ric Chopin");
    EXPECT_EQ(s.album, "");
    EXPECT_DOUBLE_EQ(s.position, 0);
    EXPECT_DOUBLE_EQ(s.duration, 0);
    EXPECT_DOUBLE_EQ(s.volume, 0);
    EXPECT_EQ(s.playbackState, P::paused);  // the state was not read; a title is there

    // Both volume scales read to 0…1.
    for (auto [reported, unit] : {std::pair{0.4, true}, std::pair{40.0, false}, std::pair{1.0, true}}) {
        // Uses the same provider again with the album readable, so the earlier failure must not
        // stick.
        changePlayer(testing::vox, [&](auto& p) {
            p.tracks[0].missing.clear();
            p.volume = reported;
            p.unitVolume = unit;
        });
        // Only a value above 1 is divided: 40 becomes 0.4, while 0.4 and 1.0 stay, so a reported
        // 1.0 means full volume and not one percent.
        EXPECT_DOUBLE_EQ(value(vox.currentState()).volume, reported > 1 ? reported / 100 : reported) << reported;
    }
}

}  // namespace
}  // namespace vantelle::testing
