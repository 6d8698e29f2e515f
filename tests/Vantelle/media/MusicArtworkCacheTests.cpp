/*
 * Drives the artwork cache on virtual time with two recorded operations, one that searches for a
 * cover's URL and one that loads its picture. A request takes one of two running places or waits
 * in a queue of sixteen, and goes through search, picture and announcement, with up to three
 * attempts. The tests answer the operations at once or hold them, so they can cancel, clear or
 * destroy the cache at a chosen step. They also fix the bounds of eight pictures and thirty-two
 * URLs, and the difference between catalogue pictures and those a provider stored.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "Vantelle/media/MusicArtworkCache.h"
#include "platform/async/Patterns.h"
#include "platform/async/VirtualRuntime.h"

namespace vantelle {
namespace {

using Metadata = MusicArtworkCache::Metadata;
using platform::Continuation;
using platform::SizedImage;
using platform::Task;
using platform::URL;

using URLAnswer = std::optional<URL>;
using ImageAnswer = std::optional<SizedImage>;

// The shade ends up in the red channel, so a test can read pixel (0, 0) to see which picture the
// cache kept.
SizedImage picture(std::uint8_t shade) {
    return {platform::Image::filled(4, 4, {shade, shade, shade, 255}), platform::Size::zero()};
}

// loadImage() gets the key back by cutting the last four characters off the file name, so the
// ending here and the cut there must agree.
URL coverURL(const std::string& key) { return *URL::parse("https://art.test/" + key + ".jpg"); }

// The two operations the cache is given. Each call is recorded with the virtual time it came;
// it is answered at once from an answer function, or held until the test answers it.
struct Operations {
    struct Call {
        std::string key;  // the metadata's title, or the URL's last path component without ".jpg"
        // Seconds on the runtime's suspending clock; tests compare differences, not absolute
        // values.
        double at;
    };
    // In call order, and written before the answer is decided, so held calls count as well.
    std::vector<Call> loads, imageLoads;
    // One continuation per key: a second held call for the same key takes the place of the first.
    std::map<std::string, Continuation<URLAnswer>> heldLoads;
    std::map<std::string, Continuation<ImageAnswer>> heldImages;
    // The two optionals mean different things. An empty outer one holds the call, while a filled
    // outer one around an empty inner one answers at once that nothing was found.
    std::function<std::optional<URLAnswer>(const std::string&)> loadAnswer;      // none: hold
    std::function<std::optional<ImageAnswer>(const std::string&)> imageAnswer;   // none: hold

    static double now() { return platform::toSeconds(platform::SuspendingClock::now().sinceOrigin); }

    // A static coroutine with its arguments by value: they live in its own frame, so a held call
    // can still be resumed after the cache and the lambda that started it are gone. The Operations
    // object itself must outlive the call.
    static Task<URLAnswer> load(Operations* ops, Metadata metadata) {
        const std::string key = metadata.title;
        ops->loads.push_back({key, now()});
        if (ops->loadAnswer)
            if (auto answer = ops->loadAnswer(key)) co_return *answer;
        // Parks the call: the continuation goes into the map under its key, and the coroutine
        // waits until answerLoad() resumes it.
        auto held = platform::withContinuation<URLAnswer>([ops, key](Continuation<URLAnswer> c) {
            ops->heldLoads.insert_or_assign(key, c);
        });
        co_return co_await held;
    }

    static Task<ImageAnswer> loadImage(Operations* ops, URL url) {
        std::string key = url.lastPathComponent();
        // Cuts off ".jpg", so "A.jpg" is recorded under the same key "A" as the search before it.
        key = key.substr(0, key.size() - 4);
        ops->imageLoads.push_back({key, now()});
        if (ops->imageAnswer)
            if (auto answer = ops->imageAnswer(key)) co_return *answer;
        auto held = platform::withContinuation<ImageAnswer>([ops, key](Continuation<ImageAnswer> c) {
            ops->heldImages.insert_or_assign(key, c);
        });
        co_return co_await held;
    }

    // Returns false when no search is held for the key. The continuation is taken out of the map
    // before it is resumed, so a new call held under the same key during the resume is not erased
    // with the old one.
    bool answerLoad(const std::string& key, URLAnswer answer) {
        auto it = heldLoads.find(key);
        if (it == heldLoads.end()) return false;
        auto c = it->second;
        heldLoads.erase(it);
        return c.resume(std::move(answer));
    }
    // The counterpart for pictures, with the same order of erasing and resuming.
    bool answerImage(const std::string& key, ImageAnswer answer) {
        auto it = heldImages.find(key);
        if (it == heldImages.end()) return false;
        auto c = it->second;
        heldImages.erase(it);
        return c.resume(std::move(answer));
    }
    std::vector<std::string> loadKeys() const {
        std::vector<std::string> keys;
        for (auto& c : loads) keys.push_back(c.key);
        return keys;
    }
};

class MusicArtworkCacheTest : public ::testing::Test {
protected:
    platform::VirtualRuntime runtime;
    Operations ops;
    // Declared after the runtime and the operations, so it is destroyed before them and its
    // lookups never lose what they run on.
    MusicArtworkCache cache{[this](Metadata m) { return Operations::load(&ops, std::move(m)); },
                            [this](URL u) { return Operations::loadImage(&ops, std::move(u)); }};
    // The announced keys in order, so a test sees a missing announcement as well as a repeated
    // one.
    std::vector<std::string> ready;

    void SetUp() override {
        cache.setOnImageReady([this](const std::string& key) {
            // The image is stored before the callback runs.
            EXPECT_TRUE(cache.image(key)) << key;
            ready.push_back(key);
        });
    }

    // The key also serves as the title, because the operations record a search by its title.
    void request(const std::string& key) { cache.request(key, Metadata(key, "Artist", "")); }
    // Every held lookup of `key` succeeds: its URL, then its image.
    void succeed(const std::string& key, std::uint8_t shade = 100) {
        // The search must already be held, so callers run the runtime to idle after a request. The
        // second run in the middle carries the lookup from the URL to the picture, which is only
        // then held and can be answered.
        ASSERT_TRUE(ops.answerLoad(key, coverURL(key))) << key;
        runtime.runUntilIdle();
        ASSERT_TRUE(ops.answerImage(key, picture(shade))) << key;
        runtime.runUntilIdle();
    }
    std::vector<std::string> running() const {
        // Sorted for comparison, so the tests do not depend on the order in which the cache lists
        // running lookups.
        auto keys = cache.runningKeys();
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    using Keys = std::vector<std::string>;
};

TEST_F(MusicArtworkCacheTest, TwoRunAtOnceAndTheNewestWaitingStartsNext) {
    request("A");
    request("B");
    request("C");
    runtime.runUntilIdle();
    EXPECT_EQ(running(), (Keys{"A", "B"}));
    EXPECT_EQ(cache.queuedKeys(), (Keys{"C"}));
    EXPECT_EQ(ops.loadKeys(), (Keys{"A", "B"}));
    for (const char* key : {"A", "B", "C"}) EXPECT_TRUE(cache.isPending(key));

    request("D");
    EXPECT_EQ(cache.queuedKeys(), (Keys{"D", "C"}));
    // Finishing A frees a place, and D takes it although C has waited longer, since the queue is
    // served from its front.
    succeed("A");
    EXPECT_EQ(running(), (Keys{"B", "D"}));
    EXPECT_EQ(ready, (Keys{"A"}));
    EXPECT_FALSE(cache.isPending("A"));
    EXPECT_TRUE(cache.image("A"));
    EXPECT_EQ(cache.url("A"), coverURL("A"));
    EXPECT_TRUE(cache.isCatalogImage("A"));

    succeed("B");
    EXPECT_EQ(running(), (Keys{"C", "D"}));
    // The order in which the searches started: C came third but ran last, after D.
    EXPECT_EQ(ops.loadKeys(), (Keys{"A", "B", "D", "C"}));
}

TEST_F(MusicArtworkCacheTest, FullQueueDropsItsOldestRequest) {
    request("run1");
    request("run2");
    // Two requests are running, so these sixteen fill the queue exactly, with q15 in front and q0
    // at the back. The next request pushes q0 out. The runtime is not run in between: the queue is
    // already up to date when request() returns.
    for (int i = 0; i < 16; ++i) request("q" + std::to_string(i));
    ASSERT_EQ(cache.queuedKeys().size(), 16u);
    request("newest");
    const auto queued = cache.queuedKeys();
    ASSERT_EQ(queued.size(), 16u);
    EXPECT_EQ(queued.front(), "newest");
    EXPECT_EQ(queued.back(), "q1");
    EXPECT_FALSE(cache.isPending("q0"));
    // The dropped key is accepted again, at the front, and pushes out the next oldest.
    request("q0");
    EXPECT_TRUE(cache.isPending("q0"));
    EXPECT_EQ(cache.queuedKeys().front(), "q0");
    EXPECT_FALSE(cache.isPending("q1"));
}

TEST_F(MusicArtworkCacheTest, RequestsForKnownKeysChangeNothing) {
    cache.store(picture(1), "stored");
    request("stored");
    request("A");
    request("B");
    request("C");
    runtime.runUntilIdle();
    // Taken with A and B running and C waiting, so the repeated requests below can be compared
    // with both the queue and the number of searches.
    const auto queued = cache.queuedKeys();
    const auto loads = ops.loads.size();
    request("A");                               // running
    request("C");                               // waiting
    // Other metadata under a waiting key neither adds a second entry nor starts a search.
    cache.request("C", Metadata("C", "Someone else", "Other album"));
    request("stored");                          // has an image
    runtime.runUntilIdle();
    EXPECT_EQ(cache.queuedKeys(), queued);
    EXPECT_EQ(ops.loads.size(), loads);
    EXPECT_FALSE(cache.isPending("stored"));
    EXPECT_FALSE(cache.isCatalogImage("stored"));
}

TEST_F(MusicArtworkCacheTest, ThreeEmptySearchesPauseHalfASecondThenOneAndAHalf) {
    // A filled outer optional around an empty answer: each search ends at once without a URL, so
    // the times below contain nothing but the pauses.
    ops.loadAnswer = [](const std::string&) { return std::optional<URLAnswer>(URLAnswer{}); };
    const double start = Operations::now();
    request("A");
    ASSERT_TRUE(runtime.runUntil([&] { return !cache.isPending("A"); }, std::chrono::seconds(10)));
    ASSERT_EQ(ops.loads.size(), 3u);
    EXPECT_DOUBLE_EQ(ops.loads[0].at - start, 0.0);
    EXPECT_NEAR(ops.loads[1].at - start, 0.5, 1e-9);
    // The pauses add up: 0.5 + 1.5 = 2.0 s after the first search.
    EXPECT_NEAR(ops.loads[2].at - start, 2.0, 1e-9);
    EXPECT_NEAR(Operations::now() - start, 2.0, 0.0015);  // it ends with the third search
    EXPECT_TRUE(ops.imageLoads.empty());
    EXPECT_FALSE(cache.image("A"));
    EXPECT_FALSE(cache.url("A"));
    EXPECT_TRUE(cache.runningKeys().empty());
    EXPECT_TRUE(ready.empty());
    // Not remembered: a new request searches again.
    request("A");
    runtime.runUntilIdle();
    // Three searches from before plus one. Running to idle does not carry time over the
    // half-second pause, so the new request has made only its first attempt.
    EXPECT_EQ(ops.loads.size(), 4u);
}

TEST_F(MusicArtworkCacheTest, FoundURLIsReusedAfterFailedImages) {
    ops.loadAnswer = [](const std::string& key) { return std::optional<URLAnswer>(coverURL(key)); };
    ops.imageAnswer = [](const std::string&) { return std::optional<ImageAnswer>(ImageAnswer{}); };
    request("A");
    // Longer than the 2 s that three attempts take, so a fourth one would be seen.
    runtime.advance(5.0);
    EXPECT_FALSE(cache.isPending("A"));
    // The URL found by the first attempt serves the later ones too; only the picture is tried
    // again, at 0, 0.5 and 2 s.
    EXPECT_EQ(ops.loads.size(), 1u);
    ASSERT_EQ(ops.imageLoads.size(), 3u);
    EXPECT_NEAR(ops.imageLoads[1].at - ops.imageLoads[0].at, 0.5, 1e-9);
    EXPECT_NEAR(ops.imageLoads[2].at - ops.imageLoads[0].at, 2.0, 1e-9);
    EXPECT_EQ(cache.url("A"), coverURL("A"));
    EXPECT_FALSE(cache.image("A"));

    // A later request starts over from the recorded URL, without a search.
    ops.imageAnswer = [](const std::string&) { return std::optional<ImageAnswer>(picture(9)); };
    request("A");
    runtime.runUntilIdle();
    EXPECT_EQ(ops.loads.size(), 1u);
    // Three failed loads plus the one that succeeds at once.
    EXPECT_EQ(ops.imageLoads.size(), 4u);
    EXPECT_TRUE(cache.image("A"));
    EXPECT_EQ(ready, (Keys{"A"}));
}

TEST_F(MusicArtworkCacheTest, CancelledLookupsStaySilent) {
    request("A");
    request("B");
    request("C");
    runtime.runUntilIdle();
    // Moves B on to its picture, so the cancellation meets a lookup in each stage: A searching, B
    // loading and C waiting.
    ASSERT_TRUE(ops.answerLoad("B", coverURL("B")));
    runtime.runUntilIdle();
    ASSERT_EQ(ops.heldImages.count("B"), 1u);  // B is loading its image, A still searching

    // Takes effect at once: the checks below hold before the runtime runs again.
    cache.cancelRequests();
    for (const char* key : {"A", "B", "C"}) EXPECT_FALSE(cache.isPending(key)) << key;
    EXPECT_TRUE(cache.runningKeys().empty());
    EXPECT_TRUE(cache.queuedKeys().empty());

    // Their operations deliver afterwards: nothing is stored, searched further or announced.
    ops.answerLoad("A", coverURL("A"));
    ops.answerImage("B", picture(3));
    // Long enough for both pauses, so an attempt that survived the cancellation would show.
    runtime.advance(5.0);
    EXPECT_FALSE(cache.image("A"));
    EXPECT_FALSE(cache.image("B"));
    EXPECT_FALSE(cache.url("A"));
    EXPECT_EQ(cache.url("B"), coverURL("B"));  // URLs stay
    // The one load is B's, from before the cancellation. The late URL for A starts none.
    EXPECT_EQ(ops.imageLoads.size(), 1u);
    EXPECT_TRUE(ready.empty());

    // The same key may be asked again at once, while the old task is gone for good.
    request("A");
    runtime.runUntilIdle();
    EXPECT_TRUE(cache.isPending("A"));
    // Answers the new search for A. The old one was taken out of the map by its late answer above,
    // so the two cannot be confused.
    succeed("A");
    EXPECT_EQ(ready, (Keys{"A"}));
}

TEST_F(MusicArtworkCacheTest, CancelInterruptsAPauseWithoutAnotherAttempt) {
    ops.loadAnswer = [](const std::string&) { return std::optional<URLAnswer>(URLAnswer{}); };
    request("A");
    runtime.advance(0.2);  // inside the 500 ms pause
    ASSERT_EQ(ops.loads.size(), 1u);
    cache.cancelRequests();
    // Passes 0.5 s and 2 s, when the second and third searches would have come.
    runtime.advance(5.0);
    EXPECT_EQ(ops.loads.size(), 1u);
}

TEST_F(MusicArtworkCacheTest, ClearCatalogKeepsTheProvidersImages) {
    request("A");
    runtime.runUntilIdle();
    succeed("A");
    // Stored by a provider, not found by a lookup: this difference decides what clearCatalog()
    // keeps.
    cache.store(picture(7), "B");
    request("C");
    runtime.runUntilIdle();
    ASSERT_TRUE(cache.isPending("C"));

    // Drops the picture and URL of A and stops the running search for C, all before it returns.
    cache.clearCatalog();
    EXPECT_FALSE(cache.image("A"));
    EXPECT_FALSE(cache.url("A"));
    EXPECT_FALSE(cache.isCatalogImage("A"));
    EXPECT_FALSE(cache.isPending("C"));
    ASSERT_TRUE(cache.image("B"));
    EXPECT_EQ(cache.image("B")->image.pixel(0, 0).r, 7);
    // The cleared key is requestable again; the late search of C changes nothing.
    ops.answerLoad("C", coverURL("C"));
    runtime.runUntilIdle();
    // The late URL for C leads to no picture load.
    EXPECT_TRUE(ops.heldImages.empty());
    request("A");
    runtime.runUntilIdle();
    EXPECT_TRUE(cache.isPending("A"));
}

TEST_F(MusicArtworkCacheTest, ProviderImageOverACatalogueImageSurvivesClearing) {
    request("A");
    runtime.runUntilIdle();
    succeed("A", 50);
    ASSERT_TRUE(cache.isCatalogImage("A"));
    // The provider's picture replaces the catalogue's under the same key and takes away its
    // catalogue mark, so clearing leaves it alone. Shade 60 instead of 50 shows which of the two
    // survived.
    cache.store(picture(60), "A");
    EXPECT_FALSE(cache.isCatalogImage("A"));
    cache.clearCatalog();
    ASSERT_TRUE(cache.image("A"));
    EXPECT_EQ(cache.image("A")->image.pixel(0, 0).r, 60);
}

TEST_F(MusicArtworkCacheTest, NinthStoreEvictsTheOldestEvenJustAfterItWasRead) {
    request("cat");
    runtime.runUntilIdle();
    succeed("cat");
    // With "cat" these seven make eight pictures, the most the cache keeps.
    for (int i = 1; i < 8; ++i) cache.store(picture(std::uint8_t(i)), "p" + std::to_string(i));
    EXPECT_TRUE(cache.image("cat"));  // read just before the ninth store
    EXPECT_TRUE(cache.url("cat"));
    // The ninth picture pushes out "cat", the first one stored. Reading it just before did not
    // help: the order of storing counts, not the last use.
    cache.store(picture(8), "p8");
    EXPECT_FALSE(cache.image("cat"));
    EXPECT_FALSE(cache.isCatalogImage("cat"));
    EXPECT_TRUE(cache.url("cat"));  // URLs have their own bound
    for (int i = 1; i <= 8; ++i) EXPECT_TRUE(cache.image("p" + std::to_string(i))) << i;
    // The evicted key can be requested again, and its recorded URL spares the search.
    ops.imageAnswer = [](const std::string&) { return std::optional<ImageAnswer>(picture(1)); };
    request("cat");
    runtime.runUntilIdle();
    // Still only the search from the start of the test.
    EXPECT_EQ(ops.loads.size(), 1u);
    EXPECT_TRUE(cache.image("cat"));
}

TEST_F(MusicArtworkCacheTest, URLsAreBoundedToThirtyTwoInRecordOrder) {
    ops.loadAnswer = [](const std::string& key) { return std::optional<URLAnswer>(coverURL(key)); };
    ops.imageAnswer = [](const std::string&) { return std::optional<ImageAnswer>(picture(1)); };
    // Each lookup runs to its end before the next request, so the URLs are recorded in the order
    // k0 to k32. The thirty-third pushes out k0 and leaves k1 to k32.
    for (int i = 0; i < 33; ++i) {
        request("k" + std::to_string(i));
        runtime.runUntilIdle();
    }
    EXPECT_FALSE(cache.url("k0"));
    for (int i = 1; i < 33; ++i) EXPECT_TRUE(cache.url("k" + std::to_string(i))) << i;
    EXPECT_EQ(ready.size(), 33u);
}

TEST_F(MusicArtworkCacheTest, DestroyedCacheLeavesItsLookupsSilent) {
    bool called = false;
    {
        // A cache of its own on the fixture's operations, so it can be destroyed at the end of the
        // block while its search is still held.
        MusicArtworkCache local{[this](Metadata m) { return Operations::load(&ops, std::move(m)); },
                                [this](URL u) { return Operations::loadImage(&ops, std::move(u)); }};
        local.setOnImageReady([&](const std::string&) { called = true; });
        local.request("gone", Metadata("gone", "Artist", ""));
        runtime.runUntilIdle();
        ASSERT_EQ(ops.heldLoads.count("gone"), 1u);
    }
    // Resumes the search after the cache is gone. Its coroutine still has its own arguments, but
    // the URL it returns must start no picture load and reach no callback.
    ops.answerLoad("gone", coverURL("gone"));
    runtime.advance(5.0);
    EXPECT_TRUE(ops.imageLoads.empty());
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace vantelle
