/*
 * Runs the thumbnail loader against a simulated Mac whose clock moves only when a test advances
 * it, so each expected moment can be worked out beforehand. Most tests list records through the
 * fixture, advance the clock, then read the records' phases, their pixels and the Mac's counters.
 * A listing fills records from the cache where it can, loads the list of shareable windows, pairs
 * records with windows and takes screenshots that end up in the records and the cache. Cache,
 * session and stored window list outlive a listing, so the order of listings, waits and session
 * ends inside a test decides its outcome.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "Vantelle/dock/WindowThumbnailLoader.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Log.h"
#include "tests/Vantelle/dock/thumbnails/ThumbnailWorld.h"
#include "tests/support/QueryOptionPresets.h"
#include "tests/support/SimTest.h"

using namespace vantelle;
using namespace thumbtest;
using Phase = WindowRecord::ThumbnailPhase;

namespace {

// The 480 is the requested picture width that the pixel checks below rely on: a 600 × 400 window
// comes out as 480 × 320.
WindowQueryOptions permissive() { return vantelletest::previewEverywhere(480); }

// Six editor windows side by side, each its own colour, plus the world's usual ones.
World manyWindows() {
    World w = thumbnailWorld();
    for (std::uint32_t i = 0; i < 6; ++i) {
        // Numbers run from 211 to 216 and titles from "Note 1" to "Note 6". Each window also
        // starts 100 points further right, so no two share a frame or a title.
        SimWindow extra = window(editorPID, 211 + i, "Note " + std::to_string(i + 1), {40.0 + 100 * i, 500, 300, 200});
        // Only red changes, from 0 to 0.5 in steps of 0.1, which is enough to tell the windows'
        // pictures apart.
        extra.contentColor = {0.1 * i, 0.5, 0.2, 1};
        w.windows.push_back(extra);
    }
    return w;
}

// Owns one loader per world and gives the tests short ways to list records and read results. Tests
// that need other latencies or windows call useWorld again, which also replaces the loader, so no
// cache or session carries over from the default world.
class LoaderTest : public vantelletest::SimTest {
protected:
    platform::LogCapture log;
    std::unique_ptr<WindowThumbnailLoader> loader;

    void SetUp() override { useWorld(thumbnailWorld()); }
    void TearDown() override {
        // The loader goes first, while the simulated Mac it works on is still there.
        loader.reset();
        // Screenshots still in flight finish, so that no task is left waiting on them.
        advance(5.0);
        SimTest::TearDown();
    }
    // Swaps in a world with known delays. The window list takes 0.02 s and a screenshot 0.1 s
    // unless the test says otherwise, so a first picture is due 0.12 s after a listing. A window's
    // own captureLatency replaces the screenshot delay for that window.
    void useWorld(World world, double screenshotLatency = 0.1) {
        // The old loader is dropped and its screenshots get 5 s to finish before the world
        // changes, so none of them runs on into the new one.
        loader.reset();
        advance(5.0);
        world.timing.screenshotLatency = screenshotLatency;
        world.timing.shareableContentLatency = 0.02;
        SimTest::useWorld(std::move(world));
        // Made last, so that the loader starts with the new world already in place.
        loader = std::make_unique<WindowThumbnailLoader>();
    }
    // Reads the world as it is now, so a window closed since the last listing is absent from the
    // next set. The loader uses that absence to drop the window's cached picture.
    std::set<std::uint32_t> serverIDs(std::int32_t pid) {
        std::set<std::uint32_t> ids;
        for (auto& w : mac->world().windows)
            if (w.ownerPID == pid && w.inWindowServer) ids.insert(w.number);
        return ids;
    }
    // A listing of these records, as the catalog hands them over.
    WindowRecords listRecords(WindowRecords records, const WindowQueryOptions& options = permissive()) {
        // Every listing is announced before its records are prepared, and the tests that call
        // prepareThumbnails themselves keep the same order.
        loader->beginListing();
        loader->prepareThumbnails(records, editorPID, serverIDs(editorPID), options);
        // The vector is a copy but its entries point to the same records, so a test sees later
        // phase changes through what it gets back.
        return records;
    }
    WindowRecords list(const std::vector<std::uint32_t>& numbers, const WindowQueryOptions& options = permissive()) {
        WindowRecords records;
        for (auto n : numbers) records.push_back(recordOf(*mac, n));
        return listRecords(std::move(records), options);
    }
    // A snapshot in listing order; phases that change afterwards do not show in it, so tests call
    // this again after each wait.
    std::vector<Phase> phases(const WindowRecords& records) {
        std::vector<Phase> out;
        for (auto& r : records) out.push_back(r->thumbnailPhase.get());
        return out;
    }
    // Gives the window's present colour, not the one it had when captured. A test can therefore
    // recolour a window and tell an old picture from a refreshed one. The premultiplied form is
    // the one picture pixels are compared in.
    Pixel colourOf(std::uint32_t number) { return mac->world().window(number)->contentColor.premultiplied(); }
    // The middle of a window's picture: its content, below the title bar.
    static Pixel contentOf(const Image& picture) { return picture.pixel(picture.width() / 2, picture.height() / 2); }
    // Counts screenshots when they start: with six windows listed it already reads 3 while the
    // first three are still in flight.
    int screenshots() { return mac->recorder().screenshots; }
};

TEST(ThumbnailSizing, TwiceThePointWidthWithinTheClampedRequest) {
    struct Case {
        Size window;
        int request;
        Size pixels;
    };
    // The width is the smaller of twice the window's width and the request held to 320 to 1040,
    // and the height keeps the window's proportions. For 1440 × 900 at 480, twice the width is
    // 2880, so 480 wins and the height is 480 × 900 / 1440 = 300. For 100 × 80 at 960, twice the
    // width wins and gives 200 × 160.
    for (const Case& c : std::vector<Case>{{{1440, 900}, 480, {480, 300}},
                                           {{100, 80}, 960, {200, 160}},
                                           {{1440, 900}, 100, {320, 200}},    // request below 320
                                           {{1440, 900}, 5000, {1040, 650}},  // above 1040
                                           {{0.4, 300}, 480, {1, 300}},       // narrow: width at least 1
                                           {{300, 0.1}, 480, {480, 1}}})      // height at least 1
    {
        SCOPED_TRACE(testing::Message() << c.window << " @" << c.request);
        EXPECT_EQ(WindowThumbnailSizing::pixelSize(c.window, c.request), c.pixels);
    }
}

TEST(ThumbnailTransitions, FinishAndRefreshFollowThePhase) {
    const Image first = Image::filled(2, 2, {1, 2, 3, 255});
    const Image second = Image::filled(2, 2, {9, 9, 9, 255});
    struct Case {
        const char* label;
        bool capture;
        Phase phase;
        bool finishResult, refreshResult;
        Phase after;
        bool hasSecond;
    };
    // Finishing works only from pending, so a second finish cannot overwrite a picture already
    // shown. Refreshing works from pending and from ready. Neither takes a record out of
    // unavailable, and neither touches a record that disallows capture.
    for (const Case& c : std::vector<Case>{{"pending", true, Phase::pending, true, true, Phase::ready, true},
                                           {"ready", true, Phase::ready, false, true, Phase::ready, true},
                                           {"unavailable", true, Phase::unavailable, false, false, Phase::unavailable, false},
                                           {"no capture", false, Phase::pending, false, false, Phase::pending, false}}) {
        SCOPED_TRACE(c.label);
        auto a = WindowRecord::make({.id = 1, .allowsThumbnailCapture = c.capture});
        // Set by hand so that the last row is pending like the first; the capture flag alone then
        // accounts for the different results.
        a->thumbnailPhase = c.phase;
        EXPECT_EQ(a->finishThumbnailCapture(first), c.finishResult);
        // A second record, because a successful finish would already have changed the phase that
        // the refresh is meant to start from.
        auto b = WindowRecord::make({.id = 1, .allowsThumbnailCapture = c.capture});
        b->thumbnailPhase = c.phase;
        EXPECT_EQ(b->refreshThumbnail(second), c.refreshResult);
        EXPECT_EQ(b->thumbnailPhase.get(), c.after);
        // Shared pixels prove that the record holds this very picture and not an equal one. A
        // record without a picture yields false, as the last two rows expect.
        EXPECT_EQ(b->thumbnail.get() && b->thumbnail.get()->sharesPixelsWith(second), c.hasSecond);
    }
}

TEST_F(LoaderTest, PendingRecordsGetTheirWindowsPixels) {
    auto records = list({201, 203});
    EXPECT_EQ(phases(records), (std::vector<Phase>{Phase::pending, Phase::pending}));
    EXPECT_TRUE(loader->hasPendingThumbnails());
    // The list arrives at 0.02 s and both screenshots run side by side until 0.12 s, so 0.2 s
    // covers them.
    runtime.advance(0.2);
    EXPECT_EQ(phases(records), (std::vector<Phase>{Phase::ready, Phase::ready}));
    ASSERT_TRUE(records[0]->thumbnail.get());
    const Image& picture = *records[0]->thumbnail.get();
    EXPECT_EQ(picture.width(), 480);  // a 600 × 400 window asked at 480
    EXPECT_EQ(picture.height(), 320);
    EXPECT_EQ(contentOf(picture), colourOf(201));
    EXPECT_EQ(loader->thumbnailCache().count(), 2u);
    // Nothing is pending any more although the one-second limit has not been reached.
    EXPECT_FALSE(loader->hasPendingThumbnails());
}

TEST_F(LoaderTest, NothingStartsWithoutScreenRecording) {
    mac->setScreenRecordingGranted(false);
    auto records = list({201});
    // Read straight after the listing: without the permission no work is queued at all, so there
    // is nothing to cancel later.
    EXPECT_EQ(loader->thumbnailTaskCount(), 0u);
    runtime.advance(2.0);
    EXPECT_EQ(phases(records), std::vector<Phase>{Phase::unavailable});
    EXPECT_EQ(screenshots(), 0);
    // Together with the zero screenshots this shows that the refusal comes before either request
    // to the system.
    EXPECT_EQ(mac->recorder().shareableContentLoads, 0);
}

TEST_F(LoaderTest, AtMostThreeScreenshotsInFlightAndTheFourthWaitsForOne) {
    World world = manyWindows();
    // With the list in at 0.02 s, window 211 ends at 0.22 and 214 takes its place until 0.72.
    // Windows 212 and 213 end at 0.52, which lets 215 and 216 run until 1.02.
    useWorld(world, 0.5);
    // Record 1 finishes first, so record 4 starts before records 2 and 3 are done.
    mac->world().window(211)->captureLatency = 0.2;
    auto records = list({211, 212, 213, 214, 215, 216});
    runtime.advance(0.05);
    // Six records want a picture, but the limit holds back the last three even though the window
    // list is already there.
    EXPECT_EQ(screenshots(), 3);
    runtime.advance(0.2);  // t = 0.25: the first is in; the fourth has started
    EXPECT_EQ(screenshots(), 4);
    EXPECT_EQ(records[0]->thumbnailPhase.get(), Phase::ready);
    EXPECT_EQ(records[3]->thumbnailPhase.get(), Phase::pending);
    runtime.advance(2.0);
    EXPECT_EQ(screenshots(), 6);
    // The highest number seen over the whole run, so a brief fourth screenshot between the checks
    // above would show here.
    EXPECT_EQ(mac->recorder().maxScreenshotsInFlight, 3);
    // Records 215 and 216 get their pictures at 1.02 s, just past the one-second limit, and still
    // end up ready.
    EXPECT_EQ(phases(records), std::vector<Phase>(6, Phase::ready));
}

TEST_F(LoaderTest, RecordsWithoutAPictureAfterOneSecondShowThePlaceholder) {
    // Puts this window's picture at 1.52 s, well past the limit, while window 201 keeps the usual
    // 0.12 s.
    mac->world().window(203)->captureLatency = 1.5;
    auto records = list({201, 203});
    // One millisecond short of the limit. The pair of checks pins the change to exactly 1 s after
    // the listing, and the record that already has its picture is left alone.
    runtime.advance(0.999);
    EXPECT_EQ(phases(records), (std::vector<Phase>{Phase::ready, Phase::pending}));
    runtime.advance(0.001);
    EXPECT_EQ(phases(records), (std::vector<Phase>{Phase::ready, Phase::unavailable}));
}

// The panel waits 150 ms for first pictures and then marks the stragglers unavailable; a picture
// that arrives later in the same panel session still replaces the placeholder.
TEST_F(LoaderTest, ALatePictureReplacesThePlaceholder) {
    // The pictures are due at 0.32 and 1.52 s. The first comes after the panel gave up but within
    // the loader's own one-second limit, the second after both.
    for (double latency : {0.3, 1.5}) {
        SCOPED_TRACE(latency);
        useWorld(thumbnailWorld(), latency);
        auto records = list({201});
        runtime.advance(0.15);
        // Written to the record behind the loader's back, so the loader has to cope with a phase
        // it did not set itself.
        records[0]->thumbnailPhase = Phase::unavailable;  // what the panel's initial wait does
        runtime.advance(latency);
        EXPECT_EQ(records[0]->thumbnailPhase.get(), Phase::ready);
        ASSERT_TRUE(records[0]->thumbnail.get());
        EXPECT_EQ(contentOf(*records[0]->thumbnail.get()), colourOf(201));
    }
}

TEST_F(LoaderTest, CancellingStopsDeliveriesAndStores) {
    auto records = list({201});
    // The window list is in and the screenshot is under way, due at 0.12 s, so the cancellation
    // has to discard a picture that still arrives.
    runtime.advance(0.05);
    loader->cancelThumbnailWork();
    EXPECT_FALSE(loader->hasPendingThumbnails());
    EXPECT_TRUE(loader->thumbnailRecords().empty());
    runtime.advance(2.0);
    EXPECT_EQ(records[0]->thumbnailPhase.get(), Phase::pending);  // left as it was, the timeout gone too
    EXPECT_FALSE(records[0]->thumbnail.get());
    // The late picture does not reach the cache either, so a later listing cannot show it.
    EXPECT_EQ(loader->thumbnailCache().count(), 0u);
}

TEST_F(LoaderTest, AFailedScreenshotOrWindowListOnlyCostsPictures) {
    mac->world().window(203)->captureFails = true;
    auto records = list({201, 203});
    runtime.advance(0.2);
    // A failed screenshot settles its record at once, long before the one-second limit, and does
    // not disturb the other record.
    EXPECT_EQ(phases(records), (std::vector<Phase>{Phase::ready, Phase::unavailable}));

    mac->world().timing.shareableContentFails = true;
    runtime.advance(1.0);  // the stored list is stale now
    auto again = list({202});
    // Without a window list there is no verdict on single records, so this one stays pending at
    // 0.5 s and turns unavailable only when the limit passes at 1 s.
    runtime.advance(0.5);
    EXPECT_EQ(again[0]->thumbnailPhase.get(), Phase::pending);
    runtime.advance(0.5);
    EXPECT_EQ(again[0]->thumbnailPhase.get(), Phase::unavailable);
}

// Unless every window shows as a preview, only the window with the record's own id may lend its
// picture: a look-alike could be a window the user chose to hide.
TEST_F(LoaderTest, RestrictiveOptionsPairOnlyByID) {
    struct Case {
        const char* label;
        void (*restrict)(WindowQueryOptions&);
    };
    // Each row takes one setting away from the permissive options. Any one of them is enough to
    // stop matching by frame and title.
    const std::vector<Case> cases = {
        {"minimized title only", [](WindowQueryOptions& o) { o.minimizedMode = WindowPrivacyMode::titleOnly; }},
        {"minimized excluded", [](WindowQueryOptions& o) { o.includeMinimized = false; }},
        {"private windows hidden", [](WindowQueryOptions& o) { o.privateBrowserMode = WindowPrivacyMode::hide; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        useWorld(thumbnailWorld());
        WindowQueryOptions options = permissive();
        c.restrict(options);
        // Has the title and frame of window 202 but an id that no window carries, so it would pair
        // under permissive options and must not pair here.
        auto lookalike = WindowRecord::make(
            {.id = 0xFFFFFFFF, .ownerPID = editorPID, .title = "Letter", .frame = mac->world().window(202)->frame, .isMinimized = true});
        listRecords({lookalike}, options);
        runtime.advance(0.05);  // the window list is in; no screenshot is asked
        // Decided as soon as the list is in at 0.02 s; a record without a partner does not wait
        // for the one-second limit.
        EXPECT_EQ(lookalike->thumbnailPhase.get(), Phase::unavailable);
        EXPECT_EQ(screenshots(), 0);
    }
}

// A minimized window known only to accessibility pairs by frame and title when every window
// shows as a preview: the equal title wins over a closer frame, a frame 120 points wider is no
// match, and no window serves two records.
TEST_F(LoaderTest, PermissiveOptionsPairByFrameAndTitleOnce) {
    const Rect frame = mac->world().window(202)->frame;
    const SCWindow letter{202, frame, "Letter"};
    // One point away from the first record's frame in x and y but with another title, so frame and
    // title pull in different directions.
    const SCWindow copy{204, {262, 162, 640, 420}, "Letter copy"};
    auto near = WindowRecord::make({.id = 0xFFFFFFFF, .ownerPID = editorPID, .title = "Letter", .frame = {263, 163, 640, 420}});
    auto far = WindowRecord::make({.id = 0xFFFFFFFC, .ownerPID = editorPID, .title = "Letter", .frame = {262, 162, 760, 420}});
    // The copy is listed first, so window 202 has to win on its score and not on its place in the
    // list.
    auto best = WindowThumbnailLoader::bestWindow(*near, {copy, letter}, false);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->windowID, 202u);
    // With the better window gone the copy is accepted: an equal title adds weight but is not
    // required.
    EXPECT_EQ(WindowThumbnailLoader::bestWindow(*near, {copy}, false)->windowID, 204u);  // still credible
    // The title is equal here, yet it cannot make up for a width of 760 against 640.
    EXPECT_FALSE(WindowThumbnailLoader::bestWindow(*far, {letter}, false));
    // The same pair matched above; with the last argument true, frame and title no longer count
    // and the ids differ.
    EXPECT_FALSE(WindowThumbnailLoader::bestWindow(*near, {letter}, true));

    // Both records describe window 202 equally well. The first one listed claims it, the second is
    // left without a partner, and only one screenshot is taken.
    auto first = WindowRecord::make({.id = 0xFFFFFFFF, .ownerPID = editorPID, .title = "Letter", .frame = frame});
    auto second = WindowRecord::make({.id = 0xFFFFFFFE, .ownerPID = editorPID, .title = "Letter", .frame = frame});
    auto records = listRecords({first, second});
    runtime.advance(0.3);
    EXPECT_EQ(phases(records), (std::vector<Phase>{Phase::ready, Phase::unavailable}));
    EXPECT_EQ(contentOf(*first->thumbnail.get()), colourOf(202));
    EXPECT_EQ(screenshots(), 1);
}

TEST_F(LoaderTest, EqualScoresGoToTheFirstCandidate) {
    // The empty title favours neither candidate and their frames are identical, so only the order
    // of the list can decide.
    auto r = WindowRecord::make({.id = 0xFFFFFFFF, .ownerPID = editorPID, .title = "", .frame = {100, 100, 400, 300}});
    auto best = WindowThumbnailLoader::bestWindow(
        *r, {SCWindow{7, {100, 100, 400, 300}, "A"}, SCWindow{8, {100, 100, 400, 300}, "B"}}, false);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->windowID, 7u);
}

// Pending records go first: with two records after one window, the pending one wins it over a
// cached record listed earlier, which keeps its picture.
TEST_F(LoaderTest, PendingRecordsArePairedBeforeRefreshes) {
    // No window has the id 999, so this record can only be refreshed through window 202, the same
    // window the fresh record needs.
    auto cached = WindowRecord::make({.id = 999, .ownerPID = editorPID, .title = "Letter", .frame = mac->world().window(202)->frame});
    loader->thumbnailCache().store(Image::filled(4, 4, {1, 1, 1, 255}), *cached, false);
    loader->thumbnailCache().endSession();
    // Together with the ended session this makes the cached picture old enough for a refresh;
    // otherwise the two records would not compete.
    runtime.advance(1.0);
    auto fresh = recordOf(*mac, 202);
    WindowRecords records{cached, fresh};
    auto ids = serverIDs(editorPID);
    // Without this the listing would take 999 for a closed window and drop the cached picture that
    // the test depends on.
    ids.insert(999);
    loader->beginListing();
    loader->prepareThumbnails(records, editorPID, ids, permissive());
    EXPECT_EQ(phases(records), (std::vector<Phase>{Phase::ready, Phase::pending}));
    runtime.advance(0.3);
    EXPECT_EQ(screenshots(), 1);
    EXPECT_EQ(fresh->thumbnailPhase.get(), Phase::ready);
    // Losing the window costs the cached record only its refresh; it does not fall back to the
    // placeholder.
    EXPECT_EQ(cached->thumbnailPhase.get(), Phase::ready);
    EXPECT_EQ(cached->thumbnail.get()->pixel(0, 0), (Pixel{1, 1, 1, 255}));
}

TEST_F(LoaderTest, AStoredListWithoutANewWindowIsReloadedOnce) {
    auto records = list({201});
    runtime.advance(0.2);
    EXPECT_EQ(mac->recorder().shareableContentLoads, 1);

    // The number 0 is not used as the id; the simulated Mac returns the one it assigned.
    const std::uint32_t opened = mac->addWindow(window(editorPID, 0, "New", {500, 300, 400, 300}));
    // The stored list is only about 0.2 s old and would still serve, but it lacks the new window,
    // and that forces the second load.
    auto second = list({201, opened});
    runtime.advance(0.3);
    EXPECT_EQ(mac->recorder().shareableContentLoads, 2);
    EXPECT_EQ(second[1]->thumbnailPhase.get(), Phase::ready);

    // A freshly loaded list that lacks a window is not reloaded.
    runtime.advance(1.0);
    auto ghost = WindowRecord::make({.id = 999, .ownerPID = editorPID, .title = "Ghost", .frame = {0, 0, 300, 300}});
    listRecords({ghost});
    runtime.advance(0.3);
    // The stored list was over a second old, so one load was due anyway. A retry for the absent
    // window would bring the count to 4.
    EXPECT_EQ(mac->recorder().shareableContentLoads, 3);
    EXPECT_EQ(ghost->thumbnailPhase.get(), Phase::unavailable);
}

TEST_F(LoaderTest, AZeroSizeRecordUsesTheWindowsOwnSize) {
    // No frame is given. The id alone finds window 201, and the picture size has to come from the
    // window.
    auto r = WindowRecord::make({.id = 201, .ownerPID = editorPID, .title = "Report"});
    listRecords({r});
    runtime.advance(0.2);
    ASSERT_TRUE(r->thumbnail.get());
    EXPECT_EQ(r->thumbnail.get()->width(), 480);  // the 600 × 400 window
    EXPECT_EQ(r->thumbnail.get()->height(), 320);
}

TEST_F(LoaderTest, TheLatencyLineIsWrittenOnceOnTheFirstPicture) {
    platform::Logger::setProgramSubsystem("com.quenmora.Vantelle");  // as the program names itself from its bundle
    // The first record fails, the other two bring pictures; one of them was cached.
    mac->world().window(201)->captureFails = true;
    mac->world().window(201)->captureLatency = 0.05;
    auto cachedRecord = recordOf(*mac, 202);
    loader->thumbnailCache().store(Image::filled(4, 4, {1, 1, 1, 255}), *cachedRecord, true);
    runtime.advance(1.0);
    list({201, 202, 203});
    // The failing screenshot ends at 0.02 + 0.05 = 0.07 s and the next is due at 0.12 s, so at
    // this point only the failure has come in.
    runtime.advance(0.08);
    EXPECT_TRUE(log.records("PreviewLatency").empty());  // the failure brought no picture
    runtime.advance(0.5);
    auto lines = log.records("PreviewLatency");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, platform::LogLevel::debug);
    EXPECT_EQ(lines[0].subsystem, "com.quenmora.Vantelle");
    // Measured from the listing to the first new picture: 20 ms for the list and 100 ms for the
    // screenshot. The cached picture shown at once does not stop the clock, and the window count
    // includes the one that failed.
    EXPECT_EQ(lines[0].text, "First thumbnail: 120.000000 ms; windows: 3; cached: 1");

    // The next listing writes its own line.
    loader->purgeThumbnails();
    // The purge took the cached picture of window 202 away, so this listing has to wait for a
    // first picture again.
    list({202});
    runtime.advance(0.3);
    EXPECT_EQ(log.records("PreviewLatency").size(), 2u);
}

TEST_F(LoaderTest, OneSessionCapturesAWindowOnceAndTheNextRefreshesOldPictures) {
    auto first = list({201, 203});
    runtime.advance(0.2);
    EXPECT_EQ(screenshots(), 2);

    // Age alone does not bring a new capture: after 5 s in the same session the pictures are
    // reused and no task is started.
    runtime.advance(5.0);
    auto second = list({201, 203});
    EXPECT_EQ(phases(second), (std::vector<Phase>{Phase::ready, Phase::ready}));
    EXPECT_EQ(loader->thumbnailTaskCount(), 0u);
    runtime.advance(0.5);
    EXPECT_EQ(screenshots(), 2);

    loader->endPreviewSession();
    mac->world().window(201)->contentColor = {1, 0, 0, 1};
    auto third = list({201, 203});
    EXPECT_EQ(phases(third), (std::vector<Phase>{Phase::ready, Phase::ready}));  // shown at once
    // The window is red now while the card still shows the earlier colour, which proves that the
    // picture came from the cache.
    EXPECT_NE(contentOf(*third[0]->thumbnail.get()), colourOf(201));
    EXPECT_FALSE(loader->hasPendingThumbnails());  // refreshes are not pending
    runtime.advance(0.3);
    EXPECT_EQ(screenshots(), 4);
    EXPECT_EQ(contentOf(*third[0]->thumbnail.get()), colourOf(201));

    // A window captured less than 1 s before the session ended is not captured again.
    loader->endPreviewSession();
    // The last capture ended at about 0.12 s of the 0.3 s wait, so it is roughly 0.18 s old and
    // the new session leaves it alone.
    list({201});
    runtime.advance(0.3);
    EXPECT_EQ(screenshots(), 4);
}

TEST_F(LoaderTest, ClosedWindowsLeaveTheCacheWithTheNextListing) {
    list({201, 203});
    runtime.advance(0.2);
    ASSERT_EQ(loader->thumbnailCache().count(), 2u);
    mac->closeWindow(203);
    list({201});
    // Read without advancing the clock: the picture goes during the listing itself, not in later
    // work.
    EXPECT_EQ(loader->thumbnailCache().count(), 1u);
}

TEST_F(LoaderTest, SessionRules) {
    auto records = list({201, 203});
    EXPECT_TRUE(loader->hasPendingThumbnails());
    // Ends the session before the window list could load, so neither record has a picture yet.
    loader->endPreviewSession();
    EXPECT_FALSE(loader->hasPendingThumbnails());
    EXPECT_EQ(phases(records), (std::vector<Phase>{Phase::pending, Phase::pending}));  // the cards keep theirs
    EXPECT_EQ(loader->thumbnailCache().session(), 2u);

    // A synthetic-id picture is gone after the session; a stable one is shown at once.
    auto synthetic = WindowRecord::make({.id = 0xFFFFFFFF, .ownerPID = editorPID, .title = "Letter", .frame = mac->world().window(202)->frame});
    auto stable = recordOf(*mac, 201);
    listRecords({stable, synthetic});
    runtime.advance(0.3);
    // One picture for window 201 and one for the synthetic record. Window 203, whose capture was
    // cut off by the first session end, left nothing behind.
    ASSERT_EQ(loader->thumbnailCache().count(), 2u);
    loader->endPreviewSession();
    auto stable2 = recordOf(*mac, 201);
    auto synthetic2 = WindowRecord::make({.id = 0xFFFFFFFF, .ownerPID = editorPID, .title = "Letter", .frame = mac->world().window(202)->frame});
    auto next = listRecords({stable2, synthetic2});
    // The new synthetic record has the same id, title and frame as before, yet it must wait, since
    // its picture was bound to the session that ended.
    EXPECT_EQ(phases(next), (std::vector<Phase>{Phase::ready, Phase::pending}));

    // Purging leaves nothing: the next listing waits for every picture.
    loader->purgeThumbnails();
    EXPECT_EQ(loader->thumbnailCache().count(), 0u);
    EXPECT_EQ(loader->thumbnailTaskCount(), 0u);
    auto afterPurge = list({201, 203});
    EXPECT_EQ(phases(afterPurge), (std::vector<Phase>{Phase::pending, Phase::pending}));
}

TEST_F(LoaderTest, CancellingPreparationOnlyForTheCurrentListing) {
    auto older = list({201});
    auto current = list({203});
    // The caller names the listing it wants to stop by handing back its records. An empty listing
    // or a replaced one must not stop the work of the current one, so both calls leave the task
    // count alone.
    loader->cancelThumbnailPreparation({});
    loader->cancelThumbnailPreparation(older);
    EXPECT_EQ(loader->thumbnailTaskCount(), 2u);
    loader->cancelThumbnailPreparation(current);
    EXPECT_EQ(loader->thumbnailTaskCount(), 0u);
    runtime.advance(0.3);
    // The picture would have come at 0.12 s; the record is neither filled nor marked unavailable.
    EXPECT_EQ(current[0]->thumbnailPhase.get(), Phase::pending);

    loader->forgetApplication(editorPID);  // only the cache; nothing running to stop
    EXPECT_EQ(loader->thumbnailCache().count(), 0u);
}

TEST_F(LoaderTest, WarmUpCapturesTwoAtATimeIntoTheCacheOnly) {
    useWorld(manyWindows(), 0.3);
    WindowRecords records;
    for (std::uint32_t n : {211, 212, 213, 214}) records.push_back(recordOf(*mac, n));
    auto synthetic = WindowRecord::make({.id = 0xFFFFFFFF, .ownerPID = editorPID, .title = "Letter", .frame = mac->world().window(202)->frame});
    records.push_back(synthetic);
    // Captured 2 s ago: recent, skipped.
    auto recent = recordOf(*mac, 215);
    loader->thumbnailCache().store(Image::filled(2, 2, {}), *recent, false);
    records.push_back(recent);
    // The picture just stored for window 215 ages to 2 s, which a warm-up still accepts, although
    // a new listing would refresh it.
    runtime.advance(2.0);

    auto warm = loader->warmThumbnails(records, editorPID, permissive(), 5);
    runtime.advance(0.1);
    // A warm-up keeps to two screenshots at once, one fewer than a listing.
    EXPECT_EQ(mac->recorder().screenshotsInFlight, 2);
    runtime.advance(2.0);
    ASSERT_TRUE(warm.isFinished());
    // Of the six records, the synthetic one and the recent one are skipped. The other four run in
    // pairs, from 0.02 to 0.32 s and from 0.32 to 0.62 s.
    EXPECT_EQ(screenshots(), 4);
    EXPECT_EQ(mac->recorder().maxScreenshotsInFlight, 2);
    // The four new pictures and the one stored by hand.
    EXPECT_EQ(loader->thumbnailCache().count(), 5u);
    for (auto& r : records) EXPECT_EQ(r->thumbnailPhase.get(), Phase::unavailable);  // records untouched
    EXPECT_FALSE(loader->thumbnailCache().image(*synthetic));

    // Warm-up pictures are of no session: shown at the next listing, refreshed once 1 s old.
    auto listed = list({211});
    EXPECT_EQ(listed[0]->thumbnailPhase.get(), Phase::ready);
    runtime.advance(0.5);
    // The picture of window 211 is about 1.8 s old by now, so the listing shows it and takes one
    // more screenshot.
    EXPECT_EQ(screenshots(), 5);
}

TEST_F(LoaderTest, CancellingTheWarmUpsCallerStopsIt) {
    useWorld(manyWindows(), 0.3);
    WindowRecords records;
    for (std::uint32_t n : {211, 212, 213, 214}) records.push_back(recordOf(*mac, n));
    auto caller = platform::spawn([&]() -> platform::Task<void> {
        // Ties the warm-up to the task that awaits it, so that cancelling the caller below reaches
        // the warm-up too.
        platform::Task<void> warm = cancelledWithCaller(loader->warmThumbnails(records, editorPID, permissive(), 5));
        co_await warm;
    });
    runtime.advance(0.1);
    // At 0.1 s the first pair is in flight until 0.32 s and the second pair has not started.
    caller.cancel();
    runtime.advance(2.0);
    EXPECT_TRUE(caller.isFinished());
    EXPECT_EQ(screenshots(), 2);  // the two in flight end; nothing more starts or is stored
    EXPECT_EQ(loader->thumbnailCache().count(), 0u);
}

}  // namespace
