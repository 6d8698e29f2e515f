/*
 * Fills a listing's records with pictures, from the cache at once and from screen captures as they
 * arrive. beginListing() drops earlier work and notes the time, then prepareThumbnails() sets the
 * phases and starts the capture and timeout tasks. runCapture() pairs records with capturable
 * windows, runs a limited number of captures side by side, stores each picture and hands it to the
 * delivery callback. warmThumbnails() takes the same path but only fills the cache. Coroutines
 * hold the loader weakly and check it again after each wait, because it may be gone by then.
 */
#include "Vantelle/dock/WindowThumbnailLoader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <utility>

#include "Vantelle/dock/WindowCatalog.h"
#include "platform/async/Clocks.h"
#include "platform/async/Patterns.h"
#include "platform/system/System.h"

namespace vantelle {

using platform::Image;
using platform::SCWindow;
using platform::Task;
using Phase = WindowRecord::ThumbnailPhase;

// ---- Sizing ----------------------------------------------------------------------------------------

platform::Size WindowThumbnailSizing::pixelSize(platform::Size windowSize, int pixelWidth) {
    // Twice the window's width, capped by the request, with the height scaled to match. With 1040
    // in force, 400 x 300 gives 800 x 600, and 1600 x 1000 gives 1040 x 650.
    const double requested = std::clamp(pixelWidth, minimumPixelWidth, maximumPixelWidth);
    const double width = std::min(std::max(windowSize.width * 2, 1.0), requested);
    const double ratio = width / std::max(windowSize.width, 1.0);
    const double height = std::max(std::floor(windowSize.height * ratio), 1.0);
    return {width, height};
}

// ---- Loader ------------------------------------------------------------------------------------------

namespace {

struct ChildResult {
    std::shared_ptr<WindowRecord> record;
    std::optional<Image> image;
};

// Both sizes must exceed the minimum; a window exactly at it is left out.
std::vector<SCWindow> candidatesOf(const std::vector<SCWindow>& windows, std::int32_t pid) {
    std::vector<SCWindow> out;
    for (const SCWindow& w : windows)
        if (w.owningApplication && w.owningApplication->processID == pid && w.frame.width() > WindowCatalog::minimumWidth &&
            w.frame.height() > WindowCatalog::minimumHeight)
            out.push_back(w);
    return out;
}

// One screenshot; no picture when the task is cancelled before it starts or the capture fails.
Task<ChildResult> captureChild(std::shared_ptr<WindowRecord> record, SCWindow window, int pixelWidth) {
    if (platform::isCancelled()) co_return ChildResult{record, std::nullopt};
    std::optional<Image> image;
    // Errors become a result without a picture, so one failed window does not stop the captures of
    // the others.
    try {
        Image captured = co_await WindowThumbnailLoader::capture(window, record->frame().size, pixelWidth);
        image = std::move(captured);
    } catch (...) {
    }
    co_return ChildResult{record, std::move(image)};
}

// Records still waiting for their first picture when the time is up show their placeholder.
Task<void> expirePending(WindowRecords records) {
    try {
        co_await platform::sleep(platform::seconds(WindowThumbnailLoader::pendingTimeout), platform::ClockKind::continuous);
    } catch (const platform::CancellationError&) {
        co_return;
    }
    // Catches a cancellation that comes in just as the sleep ends, so that records of a dropped
    // listing are not touched.
    if (platform::isCancelled()) co_return;
    for (auto& r : records)
        if (r->thumbnailPhase.get() == Phase::pending) r->thumbnailPhase = Phase::unavailable;
}

}  // namespace

// Shared by the deliveries of one listing, so that the first picture's delay is logged once.
struct WindowThumbnailLoader::Listing {
    double startedAt = 0;
    long windows = 0;
    long pending = 0;
    bool loggedFirstImage = false;
};

WindowThumbnailLoader::WindowThumbnailLoader(WindowCaptureContentSource::Load load)
    : captureContent_(WindowCaptureContentSource::defaultLifetime, {}, std::move(load)) {}

WindowThumbnailLoader::~WindowThumbnailLoader() { cancelThumbnailWork(); }

const platform::Logger& WindowThumbnailLoader::latencyLogger() {
    static const platform::Logger log("PreviewLatency");
    return log;
}

void WindowThumbnailLoader::beginListing() {
    cancelThumbnailWork();
    // Taken before the windows are listed, so the logged delay can include that work as well as
    // the capture.
    listingStartedAt_ = platform::systemUptime();
}

void WindowThumbnailLoader::prepareThumbnails(const WindowRecords& records, std::int32_t pid,
                                              const std::set<std::uint32_t>& serverWindowIDs, const WindowQueryOptions& options) {
    // Set ahead of the early return, because cancelThumbnailPreparation() and
    // hasPendingThumbnails() go by this list.
    thumbnailRecords_ = records;
    thumbnailCache_.retainWindows(pid, serverWindowIDs);
    // Without screen capture access even cached pictures are not applied, and the phases stay as
    // they were.
    if (records.empty() || !platform::system().windowServer().preflightScreenCaptureAccess()) return;

    WindowRecords pending;
    WindowRecords refresh;
    for (const auto& r : records) {
        if (!r->allowsThumbnailCapture()) continue;
        if (auto image = thumbnailCache_.image(*r)) {
            r->thumbnail = std::move(image);
            r->thumbnailPhase = Phase::ready;
            // A stale picture is shown meanwhile; the record stays ready and its image is replaced
            // when the new one arrives.
            if (thumbnailCache_.needsRefresh(*r)) refresh.push_back(r);
        } else {
            r->thumbnailPhase = Phase::pending;
            pending.push_back(r);
        }
    }
    if (pending.empty() && refresh.empty()) return;

    // Records with a cached picture need no timeout, as expirePending() changes only pending ones.
    if (!pending.empty()) thumbnailTasks_.push_back(expirePending(records));

    auto listing = std::make_shared<Listing>();
    listing->startedAt = listingStartedAt_;
    listing->windows = long(records.size());
    listing->pending = long(pending.size());
    // Records without a picture come first, so they get the first capture slots.
    WindowRecords order = pending;
    order.insert(order.end(), refresh.begin(), refresh.end());
    // The callback may outlive the loader; with a weak reference a late picture is simply dropped.
    auto self = alive_.weak();
    thumbnailTasks_.push_back(captureThumbnails(
        std::move(order), pid, options, false,
        [self, listing](const std::shared_ptr<WindowRecord>& record, const std::optional<Image>& image) {
            if (WindowThumbnailLoader* loader = self.get()) loader->deliver(*listing, record, image);
        }));
}

void WindowThumbnailLoader::deliver(Listing& listing, const std::shared_ptr<WindowRecord>& record,
                                    const std::optional<Image>& image) {
    if (!image) {
        // A cached picture stays rather than turning into a placeholder.
        if (!record->thumbnail.get()) record->thumbnailPhase = Phase::unavailable;
        return;
    }
    if (!listing.loggedFirstImage) {
        listing.loggedFirstImage = true;
        const double milliseconds = (platform::systemUptime() - listing.startedAt) * 1000;
        latencyLogger().debug("First thumbnail: %{public}f ms; windows: %{public}ld; cached: %{public}ld", milliseconds,
                              listing.windows, listing.windows - listing.pending);
    }
    // A picture that comes after the panel gave up waiting still replaces the placeholder: the
    // panel is showing this very listing.
    if (record->allowsThumbnailCapture() && record->thumbnailPhase.get() == Phase::unavailable) {
        // Done here because refreshThumbnail() leaves unavailable records alone.
        record->thumbnail = *image;
        record->thumbnailPhase = Phase::ready;
        return;
    }
    // Covers the remaining phases: a pending record becomes ready, and a ready one gets the newer
    // image.
    record->refreshThumbnail(*image);
}

Task<void> WindowThumbnailLoader::captureThumbnails(WindowRecords records, std::int32_t pid, WindowQueryOptions options,
                                                    bool background, Delivery delivery) {
    // The body starts on a later turn; by then only the weak reference may be trusted.
    return runCapture(alive_.weak(), std::move(records), pid, std::move(options), background, std::move(delivery));
}

Task<void> WindowThumbnailLoader::runCapture(platform::WeakRef<WindowThumbnailLoader> self, WindowRecords records,
                                             std::int32_t pid, WindowQueryOptions options, bool background, Delivery delivery) {
    if (records.empty() || platform::isCancelled() || !self.get()) co_return;
    // Only with every window shown as a preview may a window be paired by its frame and title;
    // otherwise a look-alike restricted window could lend its picture.
    const bool exactOnly = !(options.privateBrowserMode == WindowPrivacyMode::preview && options.includeMinimized &&
                             options.minimizedMode == WindowPrivacyMode::preview);

    WindowCaptureContentSource::Snapshot snapshot;
    // If the window list cannot be loaded nothing is delivered; in a listing, pending records then
    // wait for expirePending().
    try {
        WindowCaptureContentSource::Snapshot loaded = co_await self.get()->captureContent_.snapshot(false);
        snapshot = std::move(loaded);
    } catch (...) {
        co_return;
    }
    // The wait may have outlasted the loader or its listing. Every later use of the loader needs
    // the same check after a suspension.
    if (!self.get() || platform::isCancelled()) co_return;
    std::vector<SCWindow> candidates = candidatesOf(snapshot.windows, pid);

    // A stored list may predate a window that just opened: reload once.
    const bool missing = std::any_of(records.begin(), records.end(),
                                     [&](const auto& r) { return !bestWindow(*r, candidates, exactOnly); });
    // Only a stored list is worth reloading; a window absent from a fresh one cannot be captured.
    if (snapshot.wasCached && missing) {
        try {
            WindowCaptureContentSource::Snapshot loaded = co_await self.get()->captureContent_.snapshot(true);
            snapshot = std::move(loaded);
        } catch (...) {
            co_return;
        }
        if (!self.get() || platform::isCancelled()) co_return;
        candidates = candidatesOf(snapshot.windows, pid);
    }

    std::vector<std::pair<std::shared_ptr<WindowRecord>, SCWindow>> pairs;
    WindowRecords unpaired;
    for (const auto& r : records) {
        if (auto best = bestWindow(*r, candidates, exactOnly)) {
            const std::uint32_t id = best->windowID;
            pairs.emplace_back(r, std::move(*best));
            // A window taken by one record leaves the pool, so two records with the same title and
            // frame cannot get the same picture.
            std::erase_if(candidates, [id](const SCWindow& w) { return w.windowID == id; });
        } else {
            unpaired.push_back(r);
        }
    }
    // Reported at once, so these records show their placeholder without waiting for the timeout.
    for (const auto& r : unpaired) {
        if (platform::isCancelled()) co_return;
        delivery(r, std::nullopt);
    }
    if (pairs.empty()) co_return;

    const std::size_t limit =
        std::min<std::size_t>(background ? backgroundCaptureLimit : foregroundCaptureLimit, pairs.size());
    const int pixelWidth = options.thumbnailPixelWidth;
    platform::TaskGroup<ChildResult> group;
    std::size_t next = 0;
    // Fills the slots; the loop below starts one more for each that finishes. With 5 pairs and a
    // limit of 2, pairs 0 and 1 start here and pair 2 follows the first result.
    for (; next < limit; ++next) group.add(captureChild(pairs[next].first, pairs[next].second, pixelWidth));

    while (true) {
        std::optional<Task<ChildResult>> finished = co_await group.next();
        if (!finished) break;
        // Fetched again on each round, since a pointer from before the wait could dangle.
        WindowThumbnailLoader* loader = self.get();
        if (!loader || platform::isCancelled()) {
            group.cancelAll();
            co_return;
        }
        ChildResult result = finished->result();
        // Stored before delivery. A failed capture stores nothing, so an older cached picture
        // survives.
        if (result.image) loader->thumbnailCache_.store(*result.image, *result.record, background);
        delivery(result.record, result.image);
        if (next < pairs.size()) {
            group.add(captureChild(pairs[next].first, pairs[next].second, pixelWidth));
            ++next;
        }
    }
}

std::optional<SCWindow> WindowThumbnailLoader::bestWindow(const WindowRecord& record, const std::vector<SCWindow>& candidates,
                                                          bool exactOnly) {
    // An equal window id wins outright, whatever the title or frame.
    for (const SCWindow& w : candidates)
        if (w.windowID == record.id()) return w;
    if (exactOnly) return std::nullopt;

    const platform::Rect& frame = record.frame();
    const SCWindow* best = nullptr;
    double bestScore = 0;
    for (const SCWindow& w : candidates) {
        if (!WindowCatalog::isCredibleFrameMatch(w.frame, frame)) continue;
        // Lower is better: a window shifted by 2 points and 3 points taller scores 5 plus its
        // title penalty. On equal scores the earlier candidate stays.
        const double score = WindowCatalog::titleMatchPenalty(w.title.value_or(""), record.title()) +
                             std::abs(w.frame.minX() - frame.minX()) + std::abs(w.frame.minY() - frame.minY()) +
                             std::abs(w.frame.width() - frame.width()) + std::abs(w.frame.height() - frame.height());
        if (!best || score < bestScore) {
            best = &w;
            bestScore = score;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

Task<Image> WindowThumbnailLoader::capture(SCWindow window, platform::Size windowSize, int pixelWidth) {
    // A record without a usable size falls back on the size the capture list reports; the negated
    // test also catches NaN.
    if (!(windowSize.width > 0 && windowSize.height > 0)) windowSize = {window.frame.width(), window.frame.height()};
    const platform::Size pixels = WindowThumbnailSizing::pixelSize(windowSize, pixelWidth);
    platform::SCStreamConfiguration configuration;
    configuration.width = int(pixels.width);
    configuration.height = int(pixels.height);
    configuration.showsCursor = false;
    // Pictures this window alone, without the windows that cover it.
    const platform::SCContentFilter filter = platform::SCContentFilter::desktopIndependentWindow(std::move(window));
    // A named awaiter: the compiler mishandles a temporary one that carries captures.
    auto screenshot = platform::withResultHandler<Image>(
        [filter, configuration](auto done) { platform::system().screenCapture().captureImage(filter, configuration, done); },
        "The window could not be captured.");
    Image image = co_await screenshot;
    co_return image;
}

// ---- Sessions ------------------------------------------------------------------------------------------

Task<void> WindowThumbnailLoader::warmThumbnails(WindowRecords records, std::int32_t pid, WindowQueryOptions options,
                                                 double skippingCapturesNewerThan) {
    // This function is not a coroutine, so the filter reads the cache during the call, before any
    // task can outlive the loader.
    WindowRecords due;
    for (const auto& r : records)
        if (r->allowsThumbnailCapture() && WindowThumbnailCache::hasStableIdentity(r->id()) &&
            !thumbnailCache_.isRecent(*r, skippingCapturesNewerThan))
            due.push_back(r);
    // The delivery does nothing because runCapture() has already stored the picture; the records
    // themselves are not changed. The background flag gives the entries session 0 and selects the
    // background capture limit.
    return platform::cancelledWithCaller(captureThumbnails(std::move(due), pid, std::move(options), true,
                                                 [](const std::shared_ptr<WindowRecord>&, const std::optional<Image>&) {}));
}

void WindowThumbnailLoader::endPreviewSession() {
    // Work is cancelled before the session number moves on, so captures begun for the closed panel
    // do not count as made in the next session.
    cancelThumbnailWork();
    thumbnailCache_.endSession();
}

// Captures already running are not cancelled here.
void WindowThumbnailLoader::forgetApplication(std::int32_t pid) { thumbnailCache_.removeApplication(pid); }

void WindowThumbnailLoader::purgeThumbnails() {
    // Cancelled first, so that a listing's running capture does not refill the emptied cache.
    cancelThumbnailWork();
    thumbnailCache_.removeAll();
}

bool WindowThumbnailLoader::hasPendingThumbnails() const {
    return std::any_of(thumbnailRecords_.begin(), thumbnailRecords_.end(),
                       [](const auto& r) { return r->thumbnailPhase.get() == Phase::pending; });
}

// The records keep their phase: one that was pending stays pending, because its timeout is
// cancelled as well. Clearing the list makes hasPendingThumbnails() false.
void WindowThumbnailLoader::cancelThumbnailWork() {
    for (auto& t : thumbnailTasks_) t.cancel();
    thumbnailTasks_.clear();
    thumbnailRecords_.clear();
}

void WindowThumbnailLoader::cancelThumbnailPreparation(const WindowRecords& records) {
    // A listing is recognized by its first record's address, so a late call for an older listing
    // leaves the newer one's work running.
    if (records.empty() || thumbnailRecords_.empty() || records.front().get() != thumbnailRecords_.front().get()) return;
    cancelThumbnailWork();
}

}  // namespace vantelle
