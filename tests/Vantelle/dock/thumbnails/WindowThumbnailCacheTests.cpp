/*
 * Checks the thumbnail cache on its own: how entries are keyed, counted in bytes, evicted, aged
 * and removed. An entry belongs to a process and a window id, and carries its capture time and the
 * session it was taken in; together these decide whether it must be refreshed. Most tests set the
 * time by hand through `now`, and the last one uses the default clock. Ending a session keeps the
 * pictures of stable windows but makes their age count from then on.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Vantelle/dock/WindowRecord.h"
#include "Vantelle/dock/WindowThumbnailCache.h"
#include "platform/async/VirtualRuntime.h"

using namespace vantelle;
using platform::Image;

namespace {

// An image of exactly `bytes` bytes (one row of that length).
Image imageOf(std::size_t bytes) {
    // The picture is one pixel, and the row length alone sets its size. A pixel of this format
    // needs 4 bytes, so smaller requests are raised to 4.
    return Image::fromPixels(1, 1, platform::PixelFormat::rgba8Premultiplied, std::vector<std::uint8_t>(std::max<std::size_t>(bytes, 4)),
                             std::max<std::size_t>(bytes, 4));
}

// Entries are found by process and window id, so a new record with the same two numbers reaches
// the same entry. The tests rely on this when they look something up through a temporary record.
std::shared_ptr<WindowRecord> record(std::int32_t pid, std::uint32_t id, bool capture = true) {
    return WindowRecord::make({.id = id, .ownerPID = pid, .allowsThumbnailCapture = capture});
}

class ThumbnailCacheTest : public ::testing::Test {
protected:
    // The cache asks for the time through the lambda, so assigning here ages all entries at once.
    // Declared before the cache so that it has a value before the lambda can read it.
    double now = 0;
    WindowThumbnailCache cache{WindowThumbnailCache::defaultByteBudget, [this] { return now; }};

    // Also sets the time for caches that a test creates itself, as their clocks read the same
    // `now`.
    void storeAt(double t, WindowThumbnailCache& c, const Image& image, const WindowRecord& r, bool background = false) {
        now = t;
        c.store(image, r, background);
    }
};

TEST_F(ThumbnailCacheTest, KeysAndWindowIDs) {
    EXPECT_EQ(WindowThumbnailCache::key(*record(412, 8731)), "412:8731");
    struct Case {
        const char* key;
        std::uint32_t id;
    };
    // The last non-empty part between colons counts, so "7::5::" gives 5 and "42" needs no colon
    // at all. What is not a number that fits 32 bits gives 0: 4294967295 is still read, 4294967296
    // is not.
    for (const Case& c : std::vector<Case>{{"412:8731", 8731},
                                           {"7:4294967295", 4294967295u},
                                           {"7::5::", 5},
                                           {"7:4294967296", 0},
                                           {"7:x", 0},
                                           {"7:-1", 0},
                                           {"", 0},
                                           {":::", 0},
                                           {"42", 42}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(WindowThumbnailCache::windowID(c.key), c.id);
    }
    // 0xFFFFEFFE is the last id regarded as stable; synthetic ids begin right above it.
    EXPECT_TRUE(WindowThumbnailCache::hasStableIdentity(0xFFFFEFFE));
    EXPECT_FALSE(WindowThumbnailCache::hasStableIdentity(0xFFFFEFFF));
}

TEST_F(ThumbnailCacheTest, StoringAgainReplacesTheEntryAndItsBytes) {
    auto r = record(1, 10);
    cache.store(imageOf(400), *r, false);
    Image second = imageOf(100);
    cache.store(second, *r, false);
    EXPECT_EQ(cache.count(), 1u);
    // The bytes of the replaced picture are taken off, so the total is 100 and not 500.
    EXPECT_EQ(cache.totalBytes(), 100);
    ASSERT_TRUE(cache.image(*r));
    EXPECT_TRUE(cache.image(*r)->sharesPixelsWith(second));

    // A picture without rows still counts one byte.
    auto flat = record(1, 11);
    // Zero rows of 4 bytes make 0, which is raised to 1, hence 100 + 1 = 101.
    cache.store(Image::fromPixels(1, 0, platform::PixelFormat::rgba8Premultiplied, {}, 4), *flat, false);
    EXPECT_EQ(cache.totalBytes(), 101);
}

TEST_F(ThumbnailCacheTest, EvictsOldestFirstButNeverTheNewEntry) {
    WindowThumbnailCache small(10, [this] { return now; });
    auto a = record(1, 1), b = record(1, 2), c = record(1, 3), d = record(1, 4);
    storeAt(1, small, imageOf(4), *a);
    storeAt(2, small, imageOf(4), *b);
    EXPECT_EQ(small.totalBytes(), 8);
    storeAt(3, small, imageOf(4), *c);  // 12 → 8: the entry of time 1 goes
    EXPECT_EQ(small.totalBytes(), 8);
    EXPECT_FALSE(small.image(*a));
    EXPECT_TRUE(small.image(*b) && small.image(*c));
    storeAt(4, small, imageOf(7), *d);  // 15 → 11 → 7
    EXPECT_EQ(small.totalBytes(), 7);
    EXPECT_EQ(small.count(), 1u);
    EXPECT_TRUE(small.image(*d));

    // Larger than the whole budget: kept alone, over budget until the next store.
    auto big = record(2, 1);
    // 7 + 20 = 27 exceeds the budget of 10, so the older entry goes. The new one stays although 20
    // is still too much, because the entry being stored is never evicted.
    storeAt(5, small, imageOf(20), *big);
    EXPECT_EQ(small.count(), 1u);
    EXPECT_EQ(small.totalBytes(), 20);
    auto next = record(2, 2);
    // 20 + 4 = 24, so now the large picture is the oldest and goes, leaving 4.
    storeAt(6, small, imageOf(4), *next);
    EXPECT_EQ(small.count(), 1u);
    EXPECT_EQ(small.totalBytes(), 4);
    EXPECT_TRUE(small.image(*next));
}

// A re-stored window counts from its new capture time.
TEST_F(ThumbnailCacheTest, ReplacingAnEntryMakesItTheYoungest) {
    WindowThumbnailCache small(10, [this] { return now; });
    auto a = record(1, 1), b = record(1, 2), c = record(1, 3);
    storeAt(1, small, imageOf(4), *a);
    storeAt(2, small, imageOf(4), *b);
    storeAt(3, small, imageOf(4), *a);
    // The total reaches 12 and one entry has to go. The first window was stored again at time 3,
    // so the second, from time 2, is the oldest.
    storeAt(4, small, imageOf(4), *c);
    EXPECT_FALSE(small.image(*b));
    EXPECT_TRUE(small.image(*a) && small.image(*c));
}

TEST_F(ThumbnailCacheTest, RefreshFollowsTheSessionAndTheAge) {
    auto r = record(1, 10);
    // Without a picture there is always something to capture.
    EXPECT_TRUE(cache.needsRefresh(*r));
    storeAt(0, cache, imageOf(16), *r);
    now = 600;  // minutes old, but captured for this panel
    EXPECT_FALSE(cache.needsRefresh(*r));

    cache.endSession();
    EXPECT_TRUE(cache.needsRefresh(*r));
    storeAt(700, cache, imageOf(16), *r);
    cache.endSession();
    // Once the session has ended the age decides, and the limit of 1 s is inclusive: at 0.999 s
    // the picture still serves, at exactly 1 s it is due.
    now = 700.999;
    EXPECT_FALSE(cache.needsRefresh(*r));
    now = 701;
    EXPECT_TRUE(cache.needsRefresh(*r));

    // Warm-up pictures carry session 0: always of another session.
    auto warmed = record(1, 11);
    storeAt(800, cache, imageOf(16), *warmed, true);
    EXPECT_FALSE(cache.needsRefresh(*warmed));
    now = 801;
    EXPECT_TRUE(cache.needsRefresh(*warmed));
}

TEST_F(ThumbnailCacheTest, RecentMeansStrictlyYoungerThanTheLimit) {
    auto r = record(1, 10);
    // A window without a picture is not recent, so a warm-up will not skip it.
    EXPECT_FALSE(cache.isRecent(*r, 5));
    storeAt(10, cache, imageOf(16), *r);
    now = 14.9;
    EXPECT_TRUE(cache.isRecent(*r, 5));
    now = 15;
    EXPECT_FALSE(cache.isRecent(*r, 5));
}

TEST_F(ThumbnailCacheTest, SyntheticIDsLiveOnlyForOneSessionAndNeverFromTheWarmUp) {
    auto synthetic = record(1, 0xFFFFEFFF);
    auto stable = record(1, 0xFFFFEFFE);
    // A background store of a synthetic id is dropped without notice; the same store for the open
    // session, three lines further down, is accepted.
    cache.store(imageOf(16), *synthetic, true);
    EXPECT_EQ(cache.count(), 0u);
    cache.store(imageOf(16), *stable, true);
    cache.store(imageOf(16), *synthetic, false);
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_TRUE(cache.image(*synthetic));

    cache.endSession();
    EXPECT_FALSE(cache.image(*synthetic));
    EXPECT_TRUE(cache.image(*stable));
    EXPECT_EQ(cache.totalBytes(), 16);
    // One ended session brings the number to 2. Counting starts above 0, which is kept for warm-up
    // pictures.
    EXPECT_EQ(cache.session(), 2u);
}

TEST_F(ThumbnailCacheTest, RecordsWithoutCaptureNeitherStoreNorRead) {
    // Both records lead to the same entry, so the differing results below come from the record's
    // own permission and not from what is stored.
    auto allowed = record(1, 10);
    auto refused = record(1, 10, false);
    cache.store(imageOf(16), *refused, false);
    EXPECT_EQ(cache.count(), 0u);
    cache.store(imageOf(16), *allowed, false);
    EXPECT_FALSE(cache.image(*refused));  // the same key
    EXPECT_TRUE(cache.image(*allowed));
    // A title-only window never allows capture, whatever it was created with.
    auto titleOnly = WindowRecord::make({.id = 10, .ownerPID = 1, .presentationMode = WindowPrivacyMode::titleOnly});
    EXPECT_FALSE(cache.image(*titleOnly));
}

TEST_F(ThumbnailCacheTest, RemovalByApplicationAndByExistingWindows) {
    // Process 12 is a textual prefix of 123, and the largest id is a synthetic one; both are there
    // to catch matching that is too broad.
    for (auto [pid, id] : std::vector<std::pair<int, std::uint32_t>>{{12, 5}, {123, 5}, {7, 4}, {7, 5}, {7, 6}, {7, 4294967295u}})
        cache.store(imageOf(8), *record(pid, id), false);
    ASSERT_EQ(cache.count(), 6u);

    cache.removeApplication(12);
    EXPECT_FALSE(cache.image(*record(12, 5)));
    EXPECT_TRUE(cache.image(*record(123, 5)));

    // Only ids 4 and 5 are said to exist, in any order. Id 6 goes, while the synthetic id stays
    // although it is not in the list, and process 123 is not touched. Of six entries of 8 bytes,
    // four remain: 32.
    cache.retainWindows(7, {5, 4});
    EXPECT_TRUE(cache.image(*record(7, 5)));
    EXPECT_TRUE(cache.image(*record(7, 4)));
    EXPECT_FALSE(cache.image(*record(7, 6)));
    EXPECT_TRUE(cache.image(*record(7, 4294967295u)));
    EXPECT_EQ(cache.count(), 4u);
    EXPECT_EQ(cache.totalBytes(), 32);

    cache.removeApplication(99);  // nothing of its own
    EXPECT_EQ(cache.count(), 4u);
}

TEST_F(ThumbnailCacheTest, RemoveAllKeepsTheSession) {
    // Moves on to session 2 first, so that a reset of the number by `removeAll` would show.
    cache.endSession();
    auto r = record(1, 10);
    cache.store(imageOf(16), *r, false);
    cache.removeAll();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalBytes(), 0);
    EXPECT_EQ(cache.session(), 2u);
    cache.store(imageOf(16), *r, false);
    now = 100;
    EXPECT_FALSE(cache.needsRefresh(*r));  // still this session's
}

TEST(ThumbnailCacheClock, DefaultClockIsTheSystemUptime) {
    // Has to exist before the cache, whose default clock follows the virtual time advanced below.
    platform::VirtualRuntime runtime;
    WindowThumbnailCache cache;
    // 96 × 1024 × 1024 bytes.
    EXPECT_EQ(cache.byteBudget(), 100663296);
    auto r = record(1, 10);
    cache.store(imageOf(16), *r, false);
    cache.endSession();
    runtime.advance(0.999);
    EXPECT_FALSE(cache.needsRefresh(*r));
    // Completes the full second, 0.999 + 0.001, at which a picture of an ended session becomes
    // due.
    runtime.advance(0.001);
    EXPECT_TRUE(cache.needsRefresh(*r));
}

}  // namespace
