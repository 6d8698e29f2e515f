/*
 * Drives the artwork image cache through a fake transport on a virtual runtime, so no test here
 * touches the network or waits in real time. A load starts a task, the runtime runs until idle,
 * and the task's optional image is compared with what the transport answered. Some tests answer
 * from a table or a scripted responder; others leave the request held and answer it by hand, to
 * look at the cache while a download is open. The decoder tests need neither session nor runtime
 * and pass encoded bytes straight in.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "Vantelle/media/MediaArtworkImageCache.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/HTTPTransport.h"
#include "tests/Vantelle/media/ArtworkTestImages.h"

namespace vantelle {
namespace {

using namespace artwork_test;
using platform::HTTPFakeTransport;
using platform::HTTPResult;
using platform::HTTPTransferRequest;
using platform::SizedImage;
using platform::URL;
using platform::URLError;

URL url(const std::string& text) {
    auto u = URL::parse(text);
    EXPECT_TRUE(u) << text;
    return *u;
}

HTTPResult ok(const Bytes& body, int status = 200) { return HTTPFakeTransport::response(status, text(body)); }

class ArtworkImageCacheTest : public ::testing::Test {
protected:
    // Declaration order matters: the session is built from the transport and the cache from the
    // session, and destruction runs the other way round.
    platform::VirtualRuntime runtime;
    std::shared_ptr<HTTPFakeTransport> transport = std::make_shared<HTTPFakeTransport>();
    platform::URLSession session{platform::URLSessionConfiguration::defaultConfiguration(), transport};
    MediaArtworkImageCache cache{session};

    // Answers every request from this table by URL; anything else is a 404.
    std::map<std::string, HTTPResult> answers;
    // The lookup happens when a request arrives, so tests may add answers after calling this.
    // Without a responder a request stays held until respond() is called.
    void answerFromTable() {
        transport->setResponder([this](const HTTPTransferRequest& r) -> std::optional<HTTPResult> {
            if (auto it = answers.find(r.url); it != answers.end()) return it->second;
            return HTTPFakeTransport::response(404);
        });
    }

    // Needs a responder or an already stored image. With a held request the runtime goes idle
    // while the task is still open, and the isFinished expectation fails.
    std::optional<SizedImage> load(const std::string& u) {
        auto task = cache.load(url(u));
        runtime.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        return task.result();
    }
};

TEST_F(ArtworkImageCacheTest, ConcurrentLoadsOfOneURLJoinOneDownload) {
    auto first = cache.load(url("https://art.test/a.png"));
    auto second = cache.load(url("https://art.test/a.png"));
    runtime.runUntilIdle();
    ASSERT_EQ(transport->requestCount(), 1u);
    // A download in progress does not count as cached; the entry appears only after the reply has
    // been handled.
    EXPECT_FALSE(cache.cached(url("https://art.test/a.png")));
    // A third caller while the download runs joins it too.
    auto third = cache.load(url("https://art.test/a.png"));
    runtime.runUntilIdle();
    EXPECT_EQ(transport->requestCount(), 1u);

    ASSERT_TRUE(transport->respond(ok(png(40, 20))));
    runtime.runUntilIdle();
    ASSERT_TRUE(first.isFinished() && second.isFinished() && third.isFinished());
    ASSERT_TRUE(first.result() && second.result() && third.result());
    // Shared pixels show that the callers received one decoded picture, not separate decodes of
    // the same bytes.
    EXPECT_TRUE(first.result()->image.sharesPixelsWith(second.result()->image));
    EXPECT_TRUE(first.result()->image.sharesPixelsWith(third.result()->image));
    // The size field stays zero although the picture is 40 × 20, so it must not be read as the
    // pixel dimensions.
    EXPECT_EQ(first.result()->size, platform::Size::zero());
    ASSERT_TRUE(cache.cached(url("https://art.test/a.png")));

    // Stored: later loads answer without a request.
    EXPECT_TRUE(load("https://art.test/a.png"));
    EXPECT_EQ(transport->requestCount(), 1u);
}

TEST_F(ArtworkImageCacheTest, RequestIsAThreeSecondGetCappedAtEightMillionBytes) {
    answerFromTable();
    // The table is empty, so this load ends in a 404; only the request it sent is of interest.
    load("https://art.test/a.png");
    ASSERT_EQ(transport->requestCount(), 1u);
    const auto request = transport->requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "https://art.test/a.png");
    EXPECT_EQ(request.totalTimeout, std::chrono::seconds(3));
    EXPECT_EQ(request.maximumBodyBytes, 8'000'000u);
    EXPECT_TRUE(request.followRedirects);
}

// The store holds eight images and drops the one stored first. Images 0 to 7 fill it, storing 8
// drops 0, and storing 0 again drops 1.
TEST_F(ArtworkImageCacheTest, EvictsInStoreOrderEvenAfterARead) {
    answerFromTable();
    for (int i = 0; i < 9; ++i) answers.emplace("https://art.test/" + std::to_string(i), ok(png(8, 8)));
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(load("https://art.test/" + std::to_string(i)));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(cache.cached(url("https://art.test/" + std::to_string(i))));
    // Reading the oldest just before the ninth store does not save it, nor does a load hit.
    EXPECT_TRUE(cache.cached(url("https://art.test/0")));
    // This is answered from the store, so it neither sends a request nor moves 0 to the back of
    // the order.
    EXPECT_TRUE(load("https://art.test/0"));
    ASSERT_TRUE(load("https://art.test/8"));
    EXPECT_FALSE(cache.cached(url("https://art.test/0")));
    for (int i = 1; i < 9; ++i) EXPECT_TRUE(cache.cached(url("https://art.test/" + std::to_string(i)))) << i;
    // The evicted URL is downloaded again.
    const auto before = transport->requestCount();
    EXPECT_TRUE(load("https://art.test/0"));
    EXPECT_EQ(transport->requestCount(), before + 1);
    // Image 0 came back as the newest entry, which left 1 as the oldest.
    EXPECT_FALSE(cache.cached(url("https://art.test/1")));
}

TEST_F(ArtworkImageCacheTest, BodyCapIsInclusive) {
    answerFromTable();
    answers.emplace("https://art.test/exact", ok(pngOfByteCount(8'000'000)));
    answers.emplace("https://art.test/over", ok(pngOfByteCount(8'000'001)));
    // Checks the helper itself: one byte too many or too few would move both cases off the limit.
    ASSERT_EQ(text(pngOfByteCount(8'000'000)).size(), 8'000'000u);
    EXPECT_TRUE(load("https://art.test/exact"));
    EXPECT_FALSE(load("https://art.test/over"));
    EXPECT_FALSE(cache.cached(url("https://art.test/over")));
}

// Every reply carries the same decodable picture, so the status alone decides. Each status has its
// own URL, since the image stored for 200 would otherwise answer the loads after it.
TEST_F(ArtworkImageCacheTest, OnlyStatus200GivesAnImage) {
    answerFromTable();
    for (int status : {200, 201, 203, 204, 206, 301, 304, 404, 500}) {
        const std::string u = "https://art.test/status/" + std::to_string(status);
        answers.emplace(u, ok(png(16, 16), status));
        EXPECT_EQ(load(u).has_value(), status == 200) << status;
    }
}

TEST_F(ArtworkImageCacheTest, SchemeDecidesWhetherARequestIsSent) {
    answerFromTable();
    // The table matches the exact request text, so this load succeeds only if the capital scheme
    // reaches the transport unchanged.
    answers.emplace("HTTPS://art.test/caps.png", ok(png(16, 16)));
    answers.emplace("http://art.test/plain.png", ok(png(16, 16)));
    EXPECT_TRUE(load("HTTPS://art.test/caps.png"));
    EXPECT_TRUE(load("http://art.test/plain.png"));
    EXPECT_EQ(transport->requestCount(), 2u);
    // Besides other schemes and missing ones, the list has http and https addresses without a
    // host.
    for (const char* unsent : {"file:///tmp/cover.png", "art.test/cover.png", "/tmp/cover.png", "data:image/png;base64,AAAA",
                               "ftp://art.test/cover.png", "https:///cover.png", "http:cover.png", "https://"}) {
        EXPECT_FALSE(load(unsent)) << unsent;
    }
    // The count is the real proof: a request for one of these would get a 404 and also give no
    // image.
    EXPECT_EQ(transport->requestCount(), 2u);
}

TEST_F(ArtworkImageCacheTest, TransportFailuresGiveNoImageAndAreNotRemembered) {
    int calls = 0;
    // The call number picks the answer: time-out, connection error, 404, then a picture.
    transport->setResponder([&](const HTTPTransferRequest&) -> std::optional<HTTPResult> {
        switch (calls++) {
            case 0: return URLError(URLError::Code::timedOut);
            case 1: return URLError(URLError::Code::transport, "Couldn't connect to server");
            case 2: return HTTPFakeTransport::response(404);
            default: return ok(png(16, 16));
        }
    });
    EXPECT_FALSE(load("https://art.test/a.png"));
    EXPECT_FALSE(load("https://art.test/a.png"));
    EXPECT_FALSE(load("https://art.test/a.png"));
    EXPECT_FALSE(cache.cached(url("https://art.test/a.png")));
    EXPECT_TRUE(load("https://art.test/a.png"));
    // Four loads made four requests, so no failure was kept as an answer for the next load.
    EXPECT_EQ(calls, 4);
}

TEST_F(ArtworkImageCacheTest, CancelledCallerDoesNotStopTheDownload) {
    auto caller = platform::spawn([this]() -> platform::Task<bool> {
        auto image = co_await cache.load(url("https://art.test/a.png"));
        co_return image.has_value();
    });
    runtime.runUntilIdle();
    // The request must have reached the transport before the cancel, or there would be no running
    // download to test.
    ASSERT_EQ(transport->heldCount(), 1u);
    caller.cancel();
    runtime.runUntilIdle();
    EXPECT_EQ(transport->cancelledCount(), 0u);
    ASSERT_TRUE(transport->respond(ok(png(16, 16))));
    runtime.runUntilIdle();
    EXPECT_TRUE(cache.cached(url("https://art.test/a.png")));
    ASSERT_TRUE(caller.isFinished());
    EXPECT_TRUE(caller.result());  // the caller's wait is not ended by its cancellation either
}

// The decoder as the cache and the players' artwork use it.
TEST(ArtworkDecoding, BoundsSizeAppliesOrientationAndRefusesHugeDeclarations) {
    // The longer side is brought down to 1024 and the other follows: 1500 × 1024 / 3000 = 512.
    const auto wide = MediaArtworkImageCache::decode(png(3000, 1500));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->image.width(), 1024);
    EXPECT_EQ(wide->image.height(), 512);
    EXPECT_EQ(wide->pointSize(), (platform::Size{1024, 512}));

    const auto small = MediaArtworkImageCache::decode(png(300, 200));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->image.width(), 300);  // never enlarged

    // Orientation 6: the stored picture is shown turned 90° clockwise; its left (red) half ends on top.
    const auto upright = MediaArtworkImageCache::decode(withOrientation(jpeg(2000, 1000), 6));
    ASSERT_TRUE(upright);
    // The 2000 × 1000 picture is bounded to 1024 × 512 and turned, which swaps the sides.
    ASSERT_EQ(upright->image.width(), 512);
    ASSERT_EQ(upright->image.height(), 1024);
    // The colours meet at row 512, so rows 100 and 900 lie well inside each half. The threshold is
    // 200, not 255, because JPEG does not keep colours exactly.
    EXPECT_GT(upright->image.pixel(256, 100).r, 200);
    EXPECT_GT(upright->image.pixel(256, 900).b, 200);

    // 10000 × 5000 declares 50,000,000 pixels: refused on the header alone.
    EXPECT_FALSE(MediaArtworkImageCache::decode(pngDeclaring(10000, 5000)));
}

// The cases fail at different depths: no image signature, a signature with nothing after it, data
// that breaks off halfway, and headers with impossible sizes. 100000 × 100000 is 10,000,000,000
// pixels, more than a 32-bit count can hold.
TEST(ArtworkDecoding, BadBytesGiveNone) {
    const Bytes full = png(64, 64);
    const Bytes jpegFull = jpeg(256, 256);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"text", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
        {"html", Bytes{'<', 'h', 't', 'm', 'l', '>', '<', '/', 'h', 't', 'm', 'l', '>'}},
        {"png signature only", Bytes(full.begin(), full.begin() + 8)},
        {"truncated png", Bytes(full.begin(), full.begin() + std::ptrdiff_t(full.size() / 2))},
        {"truncated jpeg", Bytes(jpegFull.begin(), jpegFull.begin() + std::ptrdiff_t(jpegFull.size() / 2))},
        {"huge declared", pngDeclaring(100000, 100000)},
        {"zero declared", pngDeclaring(0, 10)},
    };
    for (const auto& c : cases) EXPECT_FALSE(MediaArtworkImageCache::decode(c.bytes)) << c.name;
}

// All four replies have status 200, so the missing images come from decoding and not from the
// status check.
TEST_F(ArtworkImageCacheTest, DownloadedImagesAreDecodedBounded) {
    answerFromTable();
    answers.emplace("https://art.test/wide.png", ok(png(3000, 1500)));
    answers.emplace("https://art.test/huge.png", ok(pngDeclaring(10000, 5000)));
    answers.emplace("https://art.test/notimage", HTTPFakeTransport::response(200, "<html>no</html>"));
    answers.emplace("https://art.test/empty", HTTPFakeTransport::response(200, ""));
    const auto wide = load("https://art.test/wide.png");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->image.width(), 1024);
    EXPECT_EQ(wide->image.height(), 512);
    EXPECT_FALSE(load("https://art.test/huge.png"));
    EXPECT_FALSE(load("https://art.test/notimage"));
    EXPECT_FALSE(load("https://art.test/empty"));
}

}  // namespace
}  // namespace vantelle
