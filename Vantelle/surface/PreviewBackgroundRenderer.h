#pragma once
// Turns a captured display frame into the blurred picture behind the panel, off the main thread,
// and holds the rules for when to capture, when to render and which part of a frame matters.
//
// Coordinates: screen rectangles are AppKit screen coordinates in points (bottom-left origin); a
// pixel region is a rectangle in a frame's pixel grid, top-left origin, y down (as buffer rows run).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/async/Lifetime.h"
#include "platform/async/SerialExecutor.h"
#include "platform/async/Task.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PixelBuffer.h"

namespace vantelle {

// The last pixels of the region under the panel, so that an unchanged screen costs no blur.
struct PreviewBackdropPixelCache {
    std::vector<std::uint8_t> pixels;  // rows packed back to back, 4 bytes a pixel, top row first
    platform::Rect region = platform::Rect::null();  // the integral pixel region `pixels` holds

    // True when the region's pixels differ from the stored copy (which then becomes this frame's);
    // also true, cache untouched, when the region misses the buffer or its pixels cannot be read.
    bool hasChanges(platform::PixelBuffer& buffer, const platform::Rect& region);
};

// A blurred backdrop and the part of the frame it shows. A strong blur is kept at a fraction of
// the frame's resolution (the view scales it up smoothly, which is part of the blur), so the
// image may have fewer pixels than the region.
struct PreviewBackdropImage {
    platform::Image image;
    // Frame pixels, integral; may overhang the frame, whose edges repeat there.
    platform::Rect pixelRegion = platform::Rect::null();
};

class PreviewBackgroundRenderer {
public:
    PreviewBackgroundRenderer();
    virtual ~PreviewBackgroundRenderer();
    PreviewBackgroundRenderer(const PreviewBackgroundRenderer&) = delete;
    PreviewBackgroundRenderer& operator=(const PreviewBackgroundRenderer&) = delete;

    // Every operation runs on the renderer's executor, one at a time; the caller suspends and
    // continues on its own executor. A blur that has started runs to its end; the caller's
    // cancellation is seen before and after the pixel comparison.

    // The blurred image, same size; absent when none can be made.
    virtual platform::Task<std::optional<platform::Image>> render(platform::Image image, double radius);
    // The blurred whole frame; absent when the caller is cancelled, or when the region's pixels are
    // unchanged and `force` is false. The comparison runs even when forced, so the cache always
    // ends up holding this frame's region.
    virtual platform::Task<std::optional<PreviewBackdropImage>> render(std::shared_ptr<platform::PixelBuffer> buffer,
                                                                       double radius, platform::Rect pixelRegion, bool force);
    // The blurred region alone (blurred with its real neighbours); absent when the caller is
    // cancelled or the region misses the frame. Leaves the pixel cache alone.
    virtual platform::Task<std::optional<PreviewBackdropImage>> renderInitialRegion(std::shared_ptr<platform::PixelBuffer> buffer,
                                                                                    double radius, platform::Rect pixelRegion);

    platform::SerialExecutor& executor() { return *executor_; }
    // Read on the executor only (tests read it when nothing runs).
    const PreviewBackdropPixelCache& pixels() const { return pixels_; }

    // The blur itself: edges repeated, Gaussian of sigma = radius (pixels), cropped back.
    static platform::Image blur(const platform::Image& image, double radius);
    // The blurred frame's part inside the region, at the blur's reduced resolution
    // (platform::gaussianBlurReduced): full resolution, clipped to the frame, for a faint blur.
    static std::optional<PreviewBackdropImage> blurRegion(const platform::PixelBuffer& buffer, double radius,
                                                          const platform::Rect& region);

private:
    static platform::Task<std::optional<PreviewBackdropImage>> renderIn(platform::WeakRef<PreviewBackgroundRenderer> self,
                                                                   std::shared_ptr<platform::PixelBuffer> buffer,
                                                                   double radius, platform::Rect pixelRegion, bool force);

    PreviewBackdropPixelCache pixels_;
    std::unique_ptr<platform::SerialExecutor> executor_;
    platform::Lifetime<PreviewBackgroundRenderer> lifetime_{this};
};

// Pure rules of rectangles, times and counters that the panel's backdrop follows.
struct PreviewBackdropRefreshPolicy {
    static constexpr double captureInterval = 0.35;  // seconds between captures of an unchanged backdrop

    // Times are seconds of system uptime.
    static bool shouldCapture(double now, double lastCaptureTime, std::uint64_t revision,
                              std::optional<std::uint64_t> capturedRevision, double transparency = 1.0);
    static bool needsRender(std::uint64_t frameID, std::optional<std::uint64_t> renderedFrameID, std::uint64_t revision,
                            std::optional<std::uint64_t> renderedRevision, const platform::Rect& screenFrame,
                            std::optional<platform::Rect> renderedScreenFrame);
    // The rectangle to prepare a backdrop for: the destination, joined with the current frame and
    // a running slide's destination where they lie wholly on the screen.
    static platform::Rect preparationFrame(const platform::Rect& destination, std::optional<platform::Rect> current,
                                           std::optional<platform::Rect> pendingDestination,
                                           std::optional<platform::Rect> screen);
    // The pixel region of a frame under a screen rectangle grown by 3 × blurRadius + 2 points.
    static platform::Rect pixelRegion(const platform::Rect& panelFrame, const platform::Rect& screenFrame, double scale,
                                      double blurRadius);
    // The screen rectangle under a region of frame pixels (made integral; it may overhang the
    // frame); null when the region is empty or the scale is not positive.
    static platform::Rect imageScreenFrame(const platform::Rect& pixelRegion, const platform::Rect& screenFrame,
                                           double scale);
};

}  // namespace vantelle
