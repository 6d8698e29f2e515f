/*
 * Binds the panel's window operations to WindowActions and holds the rules for highlights,
 * placeholders and thumbnail fitting. The loading wait polls the shared window records, so it ends
 * when other code changes their phase or image.
 */
#include "Vantelle/panel/WindowPeekActions.h"

#include <algorithm>

#include <cmath>

namespace vantelle {

// activate and select have the same live binding, but stay separate entries that can be replaced
// one by one.
WindowPeekActions WindowPeekActions::live() {
    return WindowPeekActions{
        .captureForeground = [] { return WindowActions::captureFocus(); },
        .captureApplication = [](std::int32_t pid) { return WindowActions::captureFocus(pid); },
        .activate = [](const WindowRecord& w) { return WindowActions::activate(w); },
        .select = [](const WindowRecord& w) { return WindowActions::activate(w); },
        .restoreApplication = [](const FocusSnapshot& s) { WindowActions::restoreWindowOrder(s); },
        .restoreForeground = [](const FocusSnapshot& s) { return WindowActions::restoreFocus(s); },
        .setMinimized = [](bool minimized, const WindowRecord& w) { WindowActions::setMinimized(minimized, w); },
    };
}

namespace WindowHighlightStyle {
bool shouldShow(bool isFrontmost, int windowCount) { return isFrontmost && windowCount > 1; }
}  // namespace WindowHighlightStyle

namespace WindowThumbnailLoading {

// A pending window without a picture shows no placeholder yet, since its picture may still come.
bool showsPlaceholder(WindowRecord::ThumbnailPhase phase, bool hasImage) {
    return phase != WindowRecord::ThumbnailPhase::pending && !hasImage;
}

// The list is taken by value, so the coroutine's frame keeps the records alive across its sleeps.
platform::Task<void> waitForInitialImages(WindowRecords windows, platform::Duration maximumWait) {
    // Only windows whose picture may be taken and has not come are waited for.
    auto waiting = [&windows] {
        return std::any_of(windows.begin(), windows.end(), [](const std::shared_ptr<WindowRecord>& w) {
            return w && w->allowsThumbnailCapture() && w->thumbnailPhase.get() == WindowRecord::ThumbnailPhase::pending &&
                   !w->thumbnail->has_value();
        });
    };
    const platform::ContinuousInstant deadline = platform::ContinuousClock::now() + maximumWait;
    while (waiting()) {
        platform::checkCancellation();
        if (platform::ContinuousClock::now() >= deadline) {
            // The rest show as unavailable.
            for (const auto& w : windows)
                if (w && w->thumbnailPhase.get() == WindowRecord::ThumbnailPhase::pending && !w->thumbnail->has_value())
                    w->thumbnailPhase = WindowRecord::ThumbnailPhase::unavailable;
            co_return;
        }
        // The last step is cut to the time left: with 1 ms to go it sleeps 1 ms, not 4.
        const auto step = std::min<platform::Duration>(std::chrono::milliseconds(4), deadline - platform::ContinuousClock::now());
        co_await platform::sleep(step);
    }
    // Reports a cancellation that came in while the last picture arrived.
    platform::checkCancellation();
}

}  // namespace WindowThumbnailLoading

namespace WindowThumbnailPresentation {

namespace {
bool valid(platform::Size s) {
    return std::isfinite(s.width) && std::isfinite(s.height) && s.width > 0 && s.height > 0;
}
}  // namespace

ContentMode contentMode(platform::Size image, platform::Size preview) {
    if (!valid(image) || !(preview.width > 0 && preview.height > 0)) return ContentMode::fit;
    // Compares the shapes, not the sizes. An image of 1600 × 1000 in a 200 × 120 preview gives 1.6
    // / 1.667 = 0.96, within 0.15 of 1, so it fills; 600 × 1000 gives 0.36 and is fitted.
    const double ratio = (image.width / image.height) / (preview.width / preview.height);
    return std::abs(ratio - 1) <= 0.15 ? ContentMode::fill : ContentMode::fit;
}

// The width the picture covers at full preview height: 600 × 1000 in 200 × 120 gives 72, while
// 3000 × 1000 would give 360 and is capped at 200. The valid() test keeps a zero image height out
// of the division.
double visibleWidth(platform::Size image, platform::Size preview) {
    if (contentMode(image, preview) == ContentMode::fill || !valid(image)) return preview.width;
    return std::min(image.width * preview.height / image.height, preview.width);
}

}  // namespace WindowThumbnailPresentation

}  // namespace vantelle
