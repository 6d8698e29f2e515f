/*
 * Drives a window catalog through listings and background warm-ups on a simulated Mac and counts
 * screenshots to see when pictures are reused, refreshed or dropped. A listing returns its records
 * at once, with their thumbnails pending or ready, and the captures follow only as the test moves
 * the virtual clock. Listings and warm-ups fill the same cache, whose pictures belong to a preview
 * session until `endPreviewSession` is called. The amounts of time advanced therefore matter: they
 * decide whether captures have ended and how old a picture is.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Vantelle/dock/WindowCatalog.h"
#include "platform/async/VirtualRuntime.h"
#include "tests/Vantelle/dock/thumbnails/ThumbnailWorld.h"
#include "tests/support/QueryOptionPresets.h"
#include "tests/support/SimTest.h"

using namespace vantelle;
using namespace thumbtest;
using Phase = WindowRecord::ThumbnailPhase;

namespace {

WindowQueryOptions options() { return vantelletest::previewEverywhere(480); }

// Tests for another application start from this target and replace its identity, bundle identifier
// and process.
DockTarget editorTarget() {
    DockTarget t;
    t.identity = "com.example.Editor";
    t.title = "Editor";
    t.bundleIdentifier = "com.example.Editor";
    t.processIdentifier = editorPID;
    t.anchorFrame = {600, 860, 48, 48};
    t.kind = DockTarget::Kind::application;
    return t;
}

// The editor's world plus a minimized window that the listing knows only from accessibility (its
// window-server entry is not on the application layer), while screen capture lists it.
World catalogWorld() {
    World w = thumbnailWorld();
    SimWindow hidden = window(editorPID, 205, "Draft", {900, 420, 420, 300});
    hidden.minimized = true;
    hidden.layer = 3;
    w.windows.push_back(hidden);
    // These times fit the 0.3 s most tests wait after a listing: with two captures running at a
    // time, four windows take 0.02 + 2 × 0.1 = 0.22 s.
    w.timing.screenshotLatency = 0.1;
    w.timing.shareableContentLatency = 0.02;
    return w;
}

class CatalogThumbnailTest : public vantelletest::SimTest {
protected:
    std::unique_ptr<WindowCatalog> catalog;

    void SetUp() override { useWorld(catalogWorld()); }
    // The catalog goes first and the clock then runs on, so that captures still under way can end
    // before the simulated machine is taken down.
    void TearDown() override {
        catalog.reset();
        advance(5.0);
        SimTest::TearDown();
    }
    // Takes the place of the base version for these tests. The old catalog is destroyed and its
    // work runs out before the world changes, and the new catalog is created only once the new
    // world is in place. On the first call there is no catalog yet and the reset does nothing.
    void useWorld(World world) {
        catalog.reset();
        advance(5.0);
        SimTest::useWorld(std::move(world));
        catalog = std::make_unique<WindowCatalog>();
    }
    WindowRecords list(DockTarget target = editorTarget()) {
        auto task = catalog->windows(std::move(target), options());
        // Runs what is due without waiting for the latencies, so the listing is complete while its
        // captures are still to come.
        runtime.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        return task.result();
    }
    // Runs a warm-up of `pid` to its end.
    void warm(std::int32_t pid, double skip = 5) {
        auto app = mac->workspace().runningApplication(pid);
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(app);
        auto task = catalog->warmThumbnails(*app, options(), skip);
        runtime.advance(2.0);
        EXPECT_TRUE(task.isFinished());
    }
    int screenshots() { return mac->recorder().screenshots; }
    // Needed for the accessibility-only window, whose id is made up and not known to the test.
    // Returns null when no title matches.
    std::shared_ptr<WindowRecord> byTitle(const WindowRecords& records, const std::string& title) {
        for (auto& r : records)
            if (r->title() == title) return r;
        return nullptr;
    }
    std::shared_ptr<WindowRecord> byID(const WindowRecords& records, std::uint32_t id) {
        for (auto& r : records)
            if (r->id() == id) return r;
        return nullptr;
    }
};

TEST_F(CatalogThumbnailTest, ListingsOfOneSessionCaptureEachWindowOnce) {
    auto first = list();
    ASSERT_EQ(first.size(), 4u);  // Report, Letter, Away and the accessibility-only Draft
    for (auto& r : first) EXPECT_EQ(r->thumbnailPhase.get(), Phase::pending) << r->title();
    EXPECT_TRUE(catalog->hasPendingThumbnails());
    runtime.advance(0.3);
    EXPECT_FALSE(catalog->hasPendingThumbnails());
    const int taken = screenshots();
    EXPECT_EQ(taken, 4);

    // Three seconds make no difference within a session: the pictures are still ready and nothing
    // is captured again.
    runtime.advance(3.0);
    auto second = list();
    for (auto& r : second) EXPECT_EQ(r->thumbnailPhase.get(), Phase::ready) << r->title();
    runtime.advance(0.5);
    EXPECT_EQ(screenshots(), taken);

    // The panel goes away: stable pictures are shown at once and refreshed; the synthetic one is gone.
    catalog->endPreviewSession();
    auto third = list();
    const auto draft = byTitle(third, "Draft");
    ASSERT_TRUE(draft);
    EXPECT_FALSE(WindowThumbnailCache::hasStableIdentity(draft->id()));
    EXPECT_EQ(draft->thumbnailPhase.get(), Phase::pending);
    EXPECT_EQ(byID(third, 201)->thumbnailPhase.get(), Phase::ready);
    runtime.advance(0.5);
    // Three refreshed pictures plus a new one of Draft, whose old picture ended with the session:
    // 4 + 4 = 8.
    EXPECT_EQ(screenshots(), taken + 4);
}

TEST_F(CatalogThumbnailTest, PurgeLeavesNothingAndTheNextListingWaitsForEveryPicture) {
    list();
    runtime.advance(0.3);
    catalog->purgeThumbnails();
    EXPECT_EQ(catalog->thumbnailCache().count(), 0u);
    auto again = list();
    for (auto& r : again) EXPECT_EQ(r->thumbnailPhase.get(), Phase::pending) << r->title();

    // An older listing's records do not stop the running one; the current ones do.
    auto newer = list();
    // No time passes between the two listings, so the run of the newer one is still pending when
    // each cancellation arrives. The records handed in tell which listing is meant.
    catalog->cancelThumbnailPreparation(again);
    EXPECT_TRUE(catalog->hasPendingThumbnails());
    catalog->cancelThumbnailPreparation(newer);
    EXPECT_FALSE(catalog->hasPendingThumbnails());
}

TEST_F(CatalogThumbnailTest, WarmUpSkipsRecentPicturesAndNeverCapturesSyntheticIDs) {
    list();
    runtime.advance(0.3);
    catalog->endPreviewSession();
    const int afterHover = screenshots();

    runtime.advance(1.0);
    warm(editorPID);  // everything is younger than 5 s
    EXPECT_EQ(screenshots(), afterHover);

    // With the 1 s before and the 2 s that the first warm-up ran, the pictures are now about 8 s
    // old, past the limit of 5 s.
    runtime.advance(5.0);
    warm(editorPID);
    EXPECT_EQ(screenshots(), afterHover + 3);  // Report, Letter, Away; never Draft
    EXPECT_EQ(catalog->thumbnailCache().count(), 3u);
    EXPECT_FALSE(catalog->hasPendingThumbnails());
}

TEST_F(CatalogThumbnailTest, WarmUpOfAnApplicationWithoutWindowsDropsItsPictures) {
    list();
    runtime.advance(0.3);
    ASSERT_GT(catalog->thumbnailCache().count(), 0u);
    // With no window left to list, the warm-up has nothing to capture and removes what the cache
    // held for this process.
    for (std::uint32_t n : {201, 202, 203, 205}) mac->closeWindow(n);
    warm(editorPID);
    EXPECT_EQ(catalog->thumbnailCache().count(), 0u);
}

TEST_F(CatalogThumbnailTest, WarmUpIgnoresApplicationsWithoutADockIcon) {
    World world = catalogWorld();
    for (auto& a : world.apps)
        if (a.pid == viewerPID) a.policy = ActivationPolicy::accessory;
    useWorld(world);
    DockTarget viewer = editorTarget();
    viewer.identity = "com.example.Viewer";
    viewer.bundleIdentifier = "com.example.Viewer";
    viewer.processIdentifier = viewerPID;
    list(viewer);
    runtime.advance(0.3);
    ASSERT_EQ(catalog->thumbnailCache().count(), 1u);
    catalog->endPreviewSession();
    mac->closeWindow(301);
    // Old enough that recency cannot be the reason for skipping. With its window closed, a warm-up
    // that did run would have removed the entry, as in the test before.
    runtime.advance(10.0);

    warm(viewerPID);
    EXPECT_EQ(catalog->thumbnailCache().count(), 1u);  // not even the stale entry goes
    EXPECT_EQ(screenshots(), 1);

    // The editor does have a Dock icon, so here the missing permission alone prevents the
    // captures.
    mac->setScreenRecordingGranted(false);
    warm(editorPID);
    EXPECT_EQ(screenshots(), 1);
}

TEST_F(CatalogThumbnailTest, CancellingTheWarmUpsCallerStopsTheCaptures) {
    // Longer than the 0.1 s waited below, so the cancellation meets captures that have started but
    // not ended.
    mac->world().timing.screenshotLatency = 0.5;
    auto app = *mac->workspace().runningApplication(editorPID);
    // The lambda refers to locals of the test, so the test has to run the task to its end before
    // returning.
    auto caller = platform::spawn([&]() -> platform::Task<void> {
        platform::Task<void> warming = catalog->warmThumbnails(app, options(), 5);
        co_await warming;
    });
    runtime.advance(0.1);
    EXPECT_EQ(mac->recorder().screenshotsInFlight, 2);
    caller.cancel();
    runtime.advance(2.0);
    EXPECT_TRUE(caller.isFinished());
    // The two captures in flight were already counted, but the third window is never started and
    // no late picture reaches the cache.
    EXPECT_EQ(screenshots(), 2);
    EXPECT_EQ(catalog->thumbnailCache().count(), 0u);
}

TEST_F(CatalogThumbnailTest, ForgettingAnApplicationTouchesOnlyTheCache) {
    auto records = list();
    // The content list has arrived after 0.02 s, while the first captures need until about 0.12 s,
    // so the application is forgotten in the middle of them.
    runtime.advance(0.05);
    catalog->forgetApplication(editorPID);
    EXPECT_TRUE(catalog->hasPendingThumbnails());  // the listing goes on
    runtime.advance(0.3);
    for (auto& r : records) EXPECT_EQ(r->thumbnailPhase.get(), Phase::ready) << r->title();
}

}  // namespace
