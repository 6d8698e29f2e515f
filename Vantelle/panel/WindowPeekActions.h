#pragma once
// The window operations the panel performs, as one replaceable set (tests pass their own), with
// the live bindings to WindowActions; and the small hover rules that the cards share.
#include <cstdint>
#include <functional>
#include <optional>

#include "Vantelle/dock/WindowActions.h"
#include "Vantelle/dock/WindowRecord.h"
#include "platform/async/Task.h"
#include "platform/graphics/Geometry.h"

namespace vantelle {

struct WindowPeekActions {
    using FocusSnapshot = WindowActions::FocusSnapshot;

    std::function<std::optional<FocusSnapshot>()> captureForeground;
    std::function<std::optional<FocusSnapshot>(std::int32_t processIdentifier)> captureApplication;
    std::function<bool(const WindowRecord&)> activate;
    std::function<bool(const WindowRecord&)> select;
    std::function<void(const FocusSnapshot&)> restoreApplication;
    std::function<bool(const FocusSnapshot&)> restoreForeground;
    std::function<void(bool minimized, const WindowRecord&)> setMinimized;

    static WindowPeekActions live();
};

namespace WindowPeekTiming {
inline constexpr int activationDelayMilliseconds = 500;
// After the pointer leaves a peeked card, before the peek is undone.
inline constexpr double restoreDelay = 0.07;
}  // namespace WindowPeekTiming

namespace WindowHighlightStyle {
// The front-window mark: only among several windows.
bool shouldShow(bool isFrontmost, int windowCount);
}  // namespace WindowHighlightStyle

namespace WindowThumbnailLoading {
inline constexpr int timeoutMilliseconds = 1000;
inline constexpr int missingImageWaitMilliseconds = 150;

bool showsPlaceholder(WindowRecord::ThumbnailPhase phase, bool hasImage);
// Waits (at most `maximumWait`) for the first pictures of windows whose capture is pending; the
// ones still missing then become unavailable. Throws CancellationError when cancelled.
platform::Task<void> waitForInitialImages(WindowRecords windows,
                                          platform::Duration maximumWait = std::chrono::milliseconds(timeoutMilliseconds));
}  // namespace WindowThumbnailLoading

namespace WindowThumbnailPresentation {
enum class ContentMode { fit, fill };
ContentMode contentMode(platform::Size imageSize, platform::Size previewSize);
double visibleWidth(platform::Size imageSize, platform::Size previewSize);
}  // namespace WindowThumbnailPresentation

}  // namespace vantelle
