#pragma once
// The thumbnail half of the window catalog. When a listing is ready, every record that may show a
// picture gets one at once from the cache or is marked as waiting; a capture task then pairs the
// waiting records (and the cached ones due for a refresh) with screen-capture windows, takes at
// most three screenshots at a time, stores each picture and hands it to its record. A record that
// has no picture after 1 s is marked unavailable. The same capture routine serves the background
// warm-up, two at a time and without touching any record. Also the session, purge and cancel
// operations that steer this work.
//
// Main thread only; screenshots are taken by screen capture and awaited.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "Vantelle/dock/WindowCaptureContentSource.h"
#include "Vantelle/dock/WindowQueryOptions.h"
#include "Vantelle/dock/WindowRecord.h"
#include "Vantelle/dock/WindowThumbnailCache.h"
#include "platform/async/Lifetime.h"
#include "platform/async/Patterns.h"
#include "platform/async/Task.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Image.h"
#include "platform/system/ScreenCapture.h"

namespace vantelle {

// The pixel size of a capture: twice the window's width in points, within the requested width
// (clamped to 320…1040), the height in proportion.
namespace WindowThumbnailSizing {
inline constexpr int minimumPixelWidth = 320;
inline constexpr int maximumPixelWidth = 1040;
platform::Size pixelSize(platform::Size windowSize, int pixelWidth);
}  // namespace WindowThumbnailSizing

class WindowThumbnailLoader {
public:
    using Delivery = std::function<void(const std::shared_ptr<WindowRecord>&, const std::optional<platform::Image>&)>;

    static constexpr int foregroundCaptureLimit = 3;
    static constexpr int backgroundCaptureLimit = 2;
    // How long a listing waits for a first picture before the record shows its placeholder.
    static constexpr double pendingTimeout = 1.0;

    // An empty `load` asks screen capture for the shareable content.
    explicit WindowThumbnailLoader(WindowCaptureContentSource::Load load = {});
    ~WindowThumbnailLoader();
    WindowThumbnailLoader(const WindowThumbnailLoader&) = delete;
    WindowThumbnailLoader& operator=(const WindowThumbnailLoader&) = delete;

    static const platform::Logger& latencyLogger();

    WindowThumbnailCache& thumbnailCache() { return thumbnailCache_; }
    const WindowThumbnailCache& thumbnailCache() const { return thumbnailCache_; }
    WindowCaptureContentSource& captureContent() { return captureContent_; }
    const WindowRecords& thumbnailRecords() const { return thumbnailRecords_; }
    std::size_t thumbnailTaskCount() const { return thumbnailTasks_.size(); }

    // ---- A listing ----
    // First step of every listing: the previous listing's work stops and the clock starts.
    void beginListing();
    // With the final records and the ids of the process's window-server windows that the listing
    // read: trims the cache, applies cached pictures, marks the rest pending and starts capturing.
    void prepareThumbnails(const WindowRecords& records, std::int32_t pid, const std::set<std::uint32_t>& serverWindowIDs,
                           const WindowQueryOptions& options);

    // ---- Sessions ----
    // The background half of the warm-up: captures the records that allow it, have a stable id
    // and no picture younger than `skippingCapturesNewerThan`, into the cache only.
    platform::Task<void> warmThumbnails(WindowRecords records, std::int32_t pid, WindowQueryOptions options,
                                        double skippingCapturesNewerThan);
    void endPreviewSession();
    void forgetApplication(std::int32_t pid);
    void purgeThumbnails();
    bool hasPendingThumbnails() const;
    void cancelThumbnailWork();
    // Only when `records` are still the current listing's (same first record).
    void cancelThumbnailPreparation(const WindowRecords& records);

    // ---- Capture ----
    platform::Task<void> captureThumbnails(WindowRecords records, std::int32_t pid, WindowQueryOptions options,
                                           bool background, Delivery delivery);
    static std::optional<platform::SCWindow> bestWindow(const WindowRecord& record,
                                                        const std::vector<platform::SCWindow>& candidates, bool exactOnly);
    // Fails with screen capture's error.
    static platform::Task<platform::Image> capture(platform::SCWindow window, platform::Size windowSize, int pixelWidth);

private:
    struct Listing;
    static platform::Task<void> runCapture(platform::WeakRef<WindowThumbnailLoader> self, WindowRecords records,
                                           std::int32_t pid, WindowQueryOptions options, bool background, Delivery delivery);
    void deliver(Listing& listing, const std::shared_ptr<WindowRecord>& record, const std::optional<platform::Image>& image);

    WindowThumbnailCache thumbnailCache_;
    WindowCaptureContentSource captureContent_;
    std::vector<platform::Task<void>> thumbnailTasks_;
    WindowRecords thumbnailRecords_;
    double listingStartedAt_ = 0;

    platform::Lifetime<WindowThumbnailLoader> alive_{this};
};

}  // namespace vantelle
