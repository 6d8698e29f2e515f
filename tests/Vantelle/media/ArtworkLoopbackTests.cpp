// The catalogue lookup and the artwork download over libcurl against a real TLS server on the
// loopback address (cpp-httplib), with a certificate authority made for the test. These take
// real time; the main queue stays virtual and is pumped while the server and libcurl work.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Vantelle/media/MediaArtworkImageCache.h"
#include "Vantelle/media/MusicArtworkCache.h"
#include "Vantelle/media/MusicCatalogArtworkLoader.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Locale.h"
#include "tests/Vantelle/media/ArtworkTestImages.h"
#include "tests/Vantelle/media/TestCertificates.h"

namespace vantelle {
namespace {

using namespace artwork_test;
using namespace std::chrono_literals;

// The certificate is made for both names, and the URLs use them while the server listens on
// 127.0.0.1.
constexpr const char* catalogHost = "catalog.localhost";
constexpr const char* imageHost = "art.covers.localhost";

// Handlers run on the server's threads while the test thread pumps the runtime. What both sides
// touch is therefore guarded: the mutex covers the search target and the release flag, and the hit
// count is atomic.
class ArtworkLoopbackTest : public ::testing::Test {
protected:
    // Must stay ahead of the server, whose constructor takes the paths of the certificate and key.
    TestCertificates certificates{{catalogHost, imageHost}};
    httplib::SSLServer server{certificates.certificatePath().c_str(), certificates.keyPath().c_str()};
    std::thread serverThread;
    int port = 0;
    platform::VirtualRuntime runtime;
    std::unique_ptr<platform::URLSession> session;

    std::mutex mutex;
    std::condition_variable releaseCv;
    bool released = false;
    std::string lastSearchTarget;
    std::atomic<int> imageHits{0};

    // Only meaningful once SetUp has bound the server, because the port is 0 until then.
    std::string imageURL(const std::string& path) { return "https://" + std::string(imageHost) + ":" + std::to_string(port) + path; }

    void SetUp() override {
        ASSERT_TRUE(server.is_valid());
        // One request a connection, so that stopping the server waits for no idle connection.
        server.set_keep_alive_max_count(1);
        // Local to SetUp, so the handlers that send it capture a copy; they run after SetUp has
        // returned.
        const Bytes cover = jpeg(600, 600);
        server.Get("/search", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex);
                lastSearchTarget = req.target;
            }
            // Titles that ask for a bad reply.
            const std::string term = req.get_param_value("term");
            // The search term is title, blank, artist, so the title "missing" arrives as "missing
            // Artist A". "Song Artist A" matches none of these prefixes and falls through to the
            // good reply.
            if (term.rfind("missing ", 0) == 0) {
                res.status = 404;
                res.set_content("{}", "application/json");
                return;
            }
            if (term.rfind("large ", 0) == 0) {
                std::string body = R"({"results":[]})";
                // Trailing blanks keep the JSON well formed while the body grows to 1,000,001
                // bytes.
                body.resize(1'000'001, ' ');
                res.set_content(body, "application/json");
                return;
            }
            // The status stays 200 here, so the loader has to notice that the body is not JSON.
            if (term.rfind("busy ", 0) == 0) {
                res.set_content("<html>Service Unavailable</html>", "text/html");
                return;
            }
            if (term.rfind("downgrade ", 0) == 0) {
                res.set_redirect("http://catalog.localhost/search");
                return;
            }
            // The result names the 100x100 picture, but the server only has the 600x600 one, so
            // the loader must rewrite the size in the path. The first result is another track and
            // has no artwork, so taking the first entry would not do.
            const std::string art = imageURL("/image/thumb/a/100x100bb.jpg");
            res.set_content(R"({"resultCount":2,"results":[{"trackName":"Other","artistName":"Artist A"},)"
                            R"({"trackName":"Song","artistName":"Artist A","collectionName":"Album","artworkUrl100":")" +
                                art + R"("}]})",
                            "application/json");
        });
        server.Get("/image/thumb/a/600x600bb.jpg", [this, cover](const httplib::Request&, httplib::Response& res) {
            ++imageHits;
            res.set_content(text(cover), "image/jpeg");
        });
        server.Get("/status/(\\d+)", [cover](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            // A 304 reply has no body by definition. The other statuses get a complete picture, so
            // a refusal is due to the status.
            if (res.status != 304) res.set_content(text(cover), "image/jpeg");
        });
        server.Get("/bytes/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(text(pngOfByteCount(std::stoul(req.matches[1]))), "image/png");
        });
        // /hop/5 redirects five times, through 4, 3, 2 and 1 to 0, which sends the picture. The
        // number in the path is thus the number of redirects.
        server.Get("/hop/(\\d+)", [this](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1]);
            if (n == 0) {
                res.set_content(text(png(32, 32)), "image/png");
            } else {
                res.set_redirect("/hop/" + std::to_string(n - 1));
            }
        });
        server.Get("/elsewhere", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://art.covers.localhost/a.png"); });
        server.Get("/text", [](const httplib::Request&, httplib::Response& res) { res.set_content("<html>busy</html>", "text/html"); });
        server.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
            // The reply announces 100000 bytes, so the client can tell that the body broke off.
            res.set_content_provider(100000, "image/png", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset > 0) return false;  // hangs up after the first piece
                const Bytes head = png(64, 64);
                sink.write(reinterpret_cast<const char*>(head.data()), head.size() / 2);
                return true;
            });
        });
        server.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(1000, "image/png", [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write("\x89PNG", 4);
                    return true;
                }
                // Blocks after four bytes until TearDown sets the flag, or for ten seconds, which
                // is longer than the client's time-out.
                std::unique_lock lock(mutex);
                releaseCv.wait_for(lock, 10s, [this] { return released; });
                return false;
            });
        });
        // Binding comes before listening so that the port chosen by the system is known to the
        // test and its URLs.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
        // The bound socket already queues connections; the wait is for stop(), which only acts
        // on a server that is running.
        while (!server.is_running()) std::this_thread::yield();

        platform::URLSessionConfiguration config;
        // Makes this session accept the test's own authority; the session in the untrusted-server
        // test goes without it.
        config.caBundlePath = certificates.caPath();
        session = std::make_unique<platform::URLSession>(config);
    }

    void TearDown() override {
        {
            // Setting the flag under the lock keeps a stalled handler from missing the
            // notification between its check and its wait. Handlers must be let go before the join
            // below, which would otherwise wait for them.
            std::lock_guard lock(mutex);
            released = true;
        }
        releaseCv.notify_all();
        session.reset();
        server.stop();
        // GoogleTest calls TearDown even when an assertion in SetUp failed, and then the thread
        // may never have been started.
        if (serverThread.joinable()) serverThread.join();
    }

    // Pumps the virtual runtime in real time until the task finishes. The limit is a guard against
    // hanging, not an expected duration.
    template <class T>
    T await(platform::Task<T> task, std::chrono::milliseconds limit = 10s) {
        EXPECT_TRUE(runtime.waitFor([&] { return task.isFinished(); }, limit));
        return task.result();
    }

    // The session is passed as a plain pointer, so the result must not be used after TearDown. The
    // cover host is a subdomain of the second entry.
    MusicCatalogArtworkLoader::Service service() {
        return {std::string(catalogHost) + ":" + std::to_string(port), "covers.localhost", session.get()};
    }
};

TEST_F(ArtworkLoopbackTest, TheWholePathGivesTheLargeCoverAndItsImage) {
    // The region of this locale becomes country=GB in the search.
    platform::Locale::setCurrent(platform::Locale("en_GB"));
    // Declared before the artwork cache, whose image loader keeps a reference to it.
    MediaArtworkImageCache images(*session);
    const auto svc = service();
    MusicArtworkCache cache([svc](MusicArtworkCache::Metadata m) { return MusicCatalogArtworkLoader::fetch(std::move(m), svc); },
                            [&images](platform::URL url) { return images.load(std::move(url)); });
    std::string readyKey;
    cache.setOnImageReady([&](const std::string& key) { readyKey = key; });
    cache.request("track-1", MusicArtworkCache::Metadata("Song", "Artist A & Artist B", ""));
    ASSERT_TRUE(runtime.waitFor([&] { return !readyKey.empty(); }, 10s));
    platform::Locale::resetCurrent();

    EXPECT_EQ(readyKey, "track-1");
    ASSERT_TRUE(cache.url("track-1"));
    EXPECT_EQ(cache.url("track-1")->absoluteString(), imageURL("/image/thumb/a/600x600bb.jpg"));
    ASSERT_TRUE(cache.image("track-1"));
    EXPECT_EQ(cache.image("track-1")->image.width(), 600);
    EXPECT_TRUE(images.cached(*cache.url("track-1")));
    // One hit covers the whole path: both caches hold the picture after a single download.
    EXPECT_EQ(imageHits.load(), 1);
    std::lock_guard lock(mutex);
    // Only the first of the two artists is searched for, and the empty album adds nothing to the
    // term.
    EXPECT_EQ(lastSearchTarget, "/search?term=Song%20Artist%20A&media=music&entity=song&limit=25&country=GB");
}

TEST_F(ArtworkLoopbackTest, ImageRepliesThatGiveNoImage) {
    MediaArtworkImageCache images(*session);
    // Pairs mark the limits: 8,000,000 bytes pass and 8,000,001 do not; five redirects pass and
    // six do not.
    const struct {
        const char* path;
        bool image;
    } cases[] = {
        {"/status/200", true},     {"/status/201", false},       {"/status/206", false},
        {"/status/304", false},    {"/status/404", false},       {"/bytes/8000000", true},
        {"/bytes/8000001", false}, {"/hop/5", true},             {"/hop/6", false},
        {"/elsewhere", false},     {"/truncated", false},        {"/text", false},
    };
    for (const auto& c : cases) {
        auto url = platform::URL::parse(imageURL(c.path));
        ASSERT_TRUE(url);
        EXPECT_EQ(await(images.load(*url)).has_value(), c.image) << c.path;
    }
}

TEST_F(ArtworkLoopbackTest, SearchRepliesThatGiveNone) {
    for (const char* title : {"missing", "large", "busy", "downgrade"}) {
        EXPECT_FALSE(await(MusicCatalogArtworkLoader::fetch(MusicArtworkCache::Metadata(title, "Artist A", ""), service())))
            << title;
    }
    // The server answers the good title with a cover.
    EXPECT_TRUE(await(MusicCatalogArtworkLoader::fetch(MusicArtworkCache::Metadata("Song", "Artist A", ""), service())));
}

TEST_F(ArtworkLoopbackTest, AStalledBodyEndsAtTheTimeOut) {
    MediaArtworkImageCache images(*session);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(await(images.load(*platform::URL::parse(imageURL("/stall")))));
    const auto waited = std::chrono::steady_clock::now() - began;
    // The time-out is three seconds; the lower bound leaves a little room for timer precision. The
    // upper bound lies below the handler's ten seconds, so the client must have ended the wait.
    EXPECT_GE(waited, 2900ms);
    EXPECT_LT(waited, 8s);
}

TEST_F(ArtworkLoopbackTest, AnUntrustedServerIsRefused) {
    platform::URLSession untrusting;  // the system's trust store knows nothing of the test CA
    MediaArtworkImageCache images(untrusting);
    // The same path gives an image in the reply table above, so the only difference is the missing
    // trust in the certificate.
    EXPECT_FALSE(await(images.load(*platform::URL::parse(imageURL("/status/200")))));
    MusicCatalogArtworkLoader::Service svc = service();
    // The search must be refused as well, so its service is pointed at the same session.
    svc.session = &untrusting;
    EXPECT_FALSE(await(MusicCatalogArtworkLoader::fetch(MusicArtworkCache::Metadata("Song", "Artist A", ""), svc)));
}

}  // namespace
}  // namespace vantelle
