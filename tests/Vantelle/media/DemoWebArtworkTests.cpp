// The demo world's web as the artwork code meets it: the catalogue search at the build's hosts,
// the covers it points to and Spotify's artwork, all on the virtual clock and offline.
#include <gtest/gtest.h>

#include "Vantelle/media/MediaArtworkImageCache.h"
#include "Vantelle/media/MusicArtworkCache.h"
#include "Vantelle/media/MusicCatalogArtworkLoader.h"
#include "platform/sim/SimWeb.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"
#include "tests/support/Scenarios.h"
#include "tests/support/SimTest.h"

namespace vantelle {
namespace {

// Joins the two caches over one session on the simulated web. A request to covers runs the
// catalogue search, hands the URL it finds to images for loading, and reports the key through
// ready. Both steps go through the same transport, so the transcript shows them in order.
class DemoWebArtworkTest : public vantelletest::SimTest {
protected:
    // The web holds a pointer to this object. A test may therefore assign a fresh transcript to
    // it, but must not replace the object itself.
    platform::sim::Transcript transcript;
    std::unique_ptr<platform::URLSession> session;
    std::unique_ptr<MediaArtworkImageCache> images;
    std::unique_ptr<MusicArtworkCache> covers;
    std::vector<std::string> ready;

    void SetUp() override {
        useWorld(vantelletest::scenarioWorld("demo.json"));
        mac->web().setTranscript(&transcript);
        session = std::make_unique<platform::URLSession>(platform::URLSessionConfiguration::defaultConfiguration(),
                                                         mac->web().transport());
        images = std::make_unique<MediaArtworkImageCache>(*session);
        auto service = MusicCatalogArtworkLoader::Service::standard();
        // The session has to be set before the lambda below copies the service; a later change
        // would not reach that copy.
        service.session = session.get();
        covers = std::make_unique<MusicArtworkCache>(
            [service](MusicArtworkCache::Metadata m) { return MusicCatalogArtworkLoader::fetch(std::move(m), service); },
            [this](platform::URL url) { return images->load(std::move(url)); });
        covers->setOnImageReady([this](const std::string& key) { ready.push_back(key); });
    }
    void TearDown() override {
        // The cover cache goes first because its callbacks use images and ready through this. The
        // remaining work then runs while the session and image cache still exist, and the
        // transcript is detached before the base class tears down.
        covers.reset();
        runtime.runUntilIdle();
        mac->web().setTranscript(nullptr);
        SimTest::TearDown();
    }

    // Makes one line per request, the URL followed by the status, or by the error name when no
    // status was received.
    std::vector<std::string> requestLines() const {
        std::vector<std::string> out;
        for (const auto& e : transcript.entriesNamed("http-request"))
            out.push_back(e["url"].get<std::string>() + " " +
                          (e.contains("status") ? std::to_string(e["status"].get<int>()) : e["error"].get<std::string>()));
        return out;
    }
};

TEST_F(DemoWebArtworkTest, AStreamedTrackGetsItsCoverAfterTheSearchAndTheCover) {
    covers->request("gymnopedie", MusicArtworkCache::Metadata("Gymnopédie No. 1", "Erik Satie", "Trois Gymnopédies"));
    runtime.advance(1.0);
    // Exactly one key is expected: one request reports its image once.
    ASSERT_EQ(ready, (std::vector<std::string>{"gymnopedie"}));
    const auto image = covers->image("gymnopedie");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image.width(), 600);
    EXPECT_EQ(covers->url("gymnopedie")->absoluteString(),
              "https://is1-ssl.mzstatic.com/image/thumb/Music/demo/sun/600x600bb.png");
    const auto lines = requestLines();
    ASSERT_EQ(lines.size(), 2u);
    // rfind with position 0 finds the text only at the very start, which makes it a prefix test.
    // The é is sent as its UTF-8 bytes, %C3%A9, and the status 200 closes the line.
    EXPECT_EQ(lines[0].rfind("https://itunes.apple.com/search?term=Gymnop%C3%A9die%20No.%201%20Erik%20Satie%20Trois%20Gymnop%C3%A9dies"
                             "&media=music&entity=song&limit=25&country=US 200",
                             0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1], "https://is1-ssl.mzstatic.com/image/thumb/Music/demo/sun/600x600bb.png 200");

    // The bracketed live entry listed first is not the studio track.
    covers->request("clair", MusicArtworkCache::Metadata("Clair de Lune", "Claude Debussy", "Suite bergamasque"));
    runtime.advance(1.0);
    EXPECT_EQ(covers->url("clair")->absoluteString(), "https://is1-ssl.mzstatic.com/image/thumb/Music/demo/moon/600x600bb.png");
}

TEST_F(DemoWebArtworkTest, TheTrackMissingFromTheAnswerAndAnOfflineLookupStaySilent) {
    covers->request("reverie", MusicArtworkCache::Metadata("Rêverie", "Claude Debussy", ""));
    // Three seconds cover the full series of attempts, the last of which comes at 2 s.
    runtime.advance(3.0);
    EXPECT_FALSE(covers->isPending("reverie"));
    EXPECT_FALSE(covers->image("reverie"));
    // The web did answer, yet there are three searches: an answer without a match is tried again
    // just like a failed request.
    EXPECT_EQ(requestLines().size(), 3u);  // three searches, no cover

    // Drops the three earlier entries, so the count and the times below belong to the offline
    // lookup alone.
    transcript = platform::sim::Transcript();
    mac->web().setOnline(false);
    covers->request("arabesque", MusicArtworkCache::Metadata("Arabesque No. 1", "Claude Debussy", ""));
    runtime.advance(3.0);
    const auto lines = transcript.entriesNamed("http-request");
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) EXPECT_EQ(line["error"], "unreachable");
    // The transcript counts from its own start: the lookup's attempts come at 0, 0.5 and 2 s.
    EXPECT_NEAR(lines[0]["t"].get<double>(), 0.0, 0.001);
    EXPECT_NEAR(lines[1]["t"].get<double>(), 0.5, 0.001);
    EXPECT_NEAR(lines[2]["t"].get<double>(), 2.0, 0.001);
    EXPECT_FALSE(covers->image("arabesque"));
    // Neither the unmatched track nor the offline one called the ready callback.
    EXPECT_TRUE(ready.empty());

    // Back online, the same track's cover arrives (its credit "Claude Debussy" is shared).
    mac->web().setOnline(true);
    // The same key is requested again. A lookup that ended without a cover does not block a new
    // one, and the first attempt now succeeds within the second allowed.
    covers->request("arabesque", MusicArtworkCache::Metadata("Arabesque No. 1", "Claude Debussy", ""));
    runtime.advance(1.0);
    EXPECT_TRUE(covers->image("arabesque"));
}

TEST_F(DemoWebArtworkTest, SpotifysArtworkURLIsServed) {
    auto url = platform::URL::parse("https://images.example.com/kind-of-blue.jpg");
    auto task = images->load(*url);
    runtime.advance(1.0);
    ASSERT_TRUE(task.isFinished());
    ASSERT_TRUE(task.result());
    // The image keeps its own width of 640: this path loads the given URL directly, with no
    // catalogue search or size rewrite before it.
    EXPECT_EQ(task.result()->image.width(), 640);
    mac->web().setOnline(false);
    // A different URL from the one above, so an image kept from the first load cannot answer for
    // it.
    auto offline = images->load(*platform::URL::parse("https://images.example.com/other.jpg"));
    runtime.advance(1.0);
    // Being offline gives an empty result and not an exception.
    EXPECT_FALSE(offline.result());
}

}  // namespace
}  // namespace vantelle
