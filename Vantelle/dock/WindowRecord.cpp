/*
 * Creates window records and moves their thumbnails through the phases. A record starts as
 * unavailable even if it is given a picture; a caller sets it to pending or ready, and from then
 * on the two thumbnail methods accept images. Records barred from capture refuse images in both
 * methods.
 */
#include "Vantelle/dock/WindowRecord.h"

#include <utility>

namespace vantelle {

namespace {

bool mayCapture(const WindowRecord::Parameters& p) {
    return p.allowsThumbnailCapture && p.presentationMode == WindowPrivacyMode::preview;
}

}  // namespace

// mayCapture() runs again after p.thumbnail may have been moved from; that works because it reads
// only the flag and the mode. The given picture is dropped when capture is not allowed.
WindowRecord::WindowRecord(Parameters p)
    : thumbnail(this, mayCapture(p) ? std::move(p.thumbnail) : std::nullopt),
      thumbnailPhase(this, ThumbnailPhase::unavailable),
      id_(p.id),
      ownerPID_(p.ownerPID),
      ownerName_(std::move(p.ownerName)),
      title_(p.title.empty() ? std::string(untitledTitle) : std::move(p.title)),
      frame_(p.frame),
      isOnScreen_(p.isOnScreen),
      isMinimized_(p.isMinimized),
      presentationMode_(p.presentationMode),
      allowsThumbnailCapture_(mayCapture(p)),
      isFrontmost_(p.isFrontmost),
      observedCreationOrder_(p.observedCreationOrder),
      axElement_(std::move(p.axElement)),
      isOnOtherSpace_(p.isOnOtherSpace) {}

std::shared_ptr<WindowRecord> WindowRecord::make(Parameters parameters) {
    return std::make_shared<WindowRecord>(std::move(parameters));
}

bool WindowRecord::finishThumbnailCapture(const platform::Image& image) {
    if (!allowsThumbnailCapture_ || thumbnailPhase.get() != ThumbnailPhase::pending) return false;
    // The picture is set before the phase, so an observer told of ready already finds the image.
    thumbnail = image;
    thumbnailPhase = ThumbnailPhase::ready;
    return true;
}

bool WindowRecord::refreshThumbnail(const platform::Image& image) {
    if (!allowsThumbnailCapture_) return false;
    switch (thumbnailPhase.get()) {
        case ThumbnailPhase::pending: return finishThumbnailCapture(image);
        case ThumbnailPhase::ready: thumbnail = image; return true;
        case ThumbnailPhase::unavailable: return false;
    }
    return false;
}

std::string_view name(WindowRecord::ThumbnailPhase phase) {
    switch (phase) {
        case WindowRecord::ThumbnailPhase::pending: return "pending";
        case WindowRecord::ThumbnailPhase::ready: return "ready";
        case WindowRecord::ThumbnailPhase::unavailable: return "unavailable";
    }
    return "unavailable";
}

}  // namespace vantelle
