/*
 * Compares captured pixels with a cached copy, blurs them on a serial executor, and computes when
 * to capture or render and which pixels count. The buffer overload of render first submits a
 * comparison against the pixel cache and, only if that reports a change or the caller forces it,
 * submits the blur of the whole frame as a second job. renderInitialRegion skips the comparison
 * and blurs just the clipped region, so a first picture does not depend on cache state. The cache
 * is mutable state shared between calls and is touched only inside executor jobs. The refresh
 * policy functions keep nothing: callers hand in the times, revisions and frame ids they remember.
 */
#include "Vantelle/surface/PreviewBackgroundRenderer.h"

#include <cstring>

#include "platform/async/Patterns.h"
#include "platform/graphics/Blur.h"

namespace vantelle {

using platform::Image;
using platform::PixelBuffer;
using platform::Rect;

// ---- Pixel cache ----------------------------------------------------------------------------------

bool PreviewBackdropPixelCache::hasChanges(PixelBuffer& buffer, const Rect& requested) {
    // Rounding before clipping leaves whole, non-negative bounds inside the buffer, which the
    // unsigned casts and pointer arithmetic below rely on. In a 100 × 80 buffer, a request of (-6,
    // 10, 21, 20) becomes (0, 10, 15, 20): rowLength is 60, byteCount 1200, and reading starts 10
    // strides into the buffer.
    const Rect clipped = requested.integral().intersection(Rect(0, 0, buffer.width(), buffer.height()));
    if (clipped.isEmpty()) return true;
    if (!buffer.lockBaseAddress(PixelBuffer::LockFlags::readOnly)) return true;
    const std::uint8_t* base = buffer.baseAddress();
    if (!base) {
        // The lock is already held here, so this early exit has to release it, unlike the two
        // above.
        buffer.unlockBaseAddress(PixelBuffer::LockFlags::readOnly);
        return true;
    }
    const std::size_t x = std::size_t(clipped.minX()), y = std::size_t(clipped.minY());
    const std::size_t width = std::size_t(clipped.width()), height = std::size_t(clipped.height());
    const std::size_t rowLength = width * 4;
    const std::size_t byteCount = rowLength * height;
    // Buffer rows may be padded, so the stride can exceed the packed rowLength; this is why rows
    // are compared and copied one by one and not as a single block.
    const std::size_t stride = buffer.bytesPerRow();
    const std::uint8_t* first = base + stride * y + x * 4;

    bool changed = false;
    // Stored bytes are comparable only if they cover the same rectangle. A moved or resized region
    // counts as changed without looking at pixels, and so does the first call, since the region
    // starts out null.
    if (clipped == region) {
        changed = pixels.size() != byteCount;
        // Both fields are public, so the size is checked too; memcmp would otherwise read past the
        // end of a shorter vector.
        if (changed) pixels.assign(byteCount, 0);
    } else {
        changed = true;
        pixels.assign(byteCount, 0);
    }
    if (!changed)
        for (std::size_t row = 0; row < height; ++row)
            if (std::memcmp(pixels.data() + row * rowLength, first + row * stride, rowLength) != 0) {
                changed = true;
                break;
            }
    // Runs only after a difference, and then copies all rows, because the comparison stopped at
    // the first one that differed.
    if (changed)
        for (std::size_t row = 0; row < height; ++row) std::memcpy(pixels.data() + row * rowLength, first + row * stride, rowLength);
    region = clipped;
    buffer.unlockBaseAddress(PixelBuffer::LockFlags::readOnly);
    return changed;
}

// ---- Blur -----------------------------------------------------------------------------------------

namespace {

// The buffer's bytes for a read: under a read-only lock, or (when the lock or the base address
// fails) a copy of the pixels.
class Pixels {
public:
    // Holds a reference, so the buffer must outlive this object. Locking needs a non-const buffer,
    // hence the cast; the lock itself is read-only.
    explicit Pixels(const PixelBuffer& buffer) : buffer_(const_cast<PixelBuffer&>(buffer)) {
        if (buffer_.lockBaseAddress(PixelBuffer::LockFlags::readOnly)) {
            locked_ = true;
            data_ = buffer_.baseAddress();
            stride_ = buffer_.bytesPerRow();
        }
        // Also reached when the lock succeeded but gave no base address. In that case locked_
        // stays true and the destructor still unlocks.
        if (!data_) {
            copy_ = buffer_.makeImage();
            data_ = copy_.data();
            stride_ = copy_.bytesPerRow();
        }
    }
    ~Pixels() {
        if (locked_) buffer_.unlockBaseAddress(PixelBuffer::LockFlags::readOnly);
    }
    // A copy would unlock the buffer a second time, and its data_ could point into the other
    // object's copy_.
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;
    const std::uint8_t* data() const { return data_; }
    std::size_t stride() const { return stride_; }

private:
    PixelBuffer& buffer_;
    bool locked_ = false;
    const std::uint8_t* data_ = nullptr;
    std::size_t stride_ = 0;
    // A member because data_ may point into it for as long as this object lives.
    Image copy_;
};

}  // namespace

Image PreviewBackgroundRenderer::blur(const Image& image, double radius) { return platform::gaussianBlur(image, radius); }

std::optional<PreviewBackdropImage> PreviewBackgroundRenderer::blurRegion(const PixelBuffer& buffer, double radius,
                                                                          const Rect& region) {
    if (buffer.width() <= 0 || buffer.height() <= 0) return std::nullopt;
    // Stays in scope until the function returns, so the bytes remain readable throughout the blur.
    Pixels source(buffer);
    auto blurred = platform::gaussianBlurReduced(source.data(), source.stride(), buffer.width(), buffer.height(),
                                                 platform::PixelFormat::bgra8Premultiplied, radius, region);
    if (!blurred) return std::nullopt;
    return PreviewBackdropImage{std::move(blurred->image), blurred->region};
}

// ---- Renderer -------------------------------------------------------------------------------------

PreviewBackgroundRenderer::PreviewBackgroundRenderer()
    : executor_(std::make_unique<platform::SerialExecutor>("Vantelle.BackdropRenderer", platform::TaskPriority::userInitiated)) {}

// Ended in the body, before any member is destroyed, so a suspended task that asks its weak
// reference again finds null instead of a half-destroyed renderer.
PreviewBackgroundRenderer::~PreviewBackgroundRenderer() { lifetime_.end(); }

platform::Task<std::optional<Image>> PreviewBackgroundRenderer::render(Image image, double radius) {
    auto weak = lifetime_.weak();
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary closure, which is gone once this
    // statement ends.
    return [](platform::WeakRef<PreviewBackgroundRenderer> self, Image image, double radius) -> platform::Task<std::optional<Image>> {
        auto* r = self.get();
        if (!r || image.isEmpty()) co_return std::nullopt;
        auto job = r->executor_->perform([image, radius]() -> std::optional<Image> { return blur(image, radius); });
        co_return co_await job;
    }(weak, std::move(image), radius);
}

platform::Task<std::optional<PreviewBackdropImage>> PreviewBackgroundRenderer::render(std::shared_ptr<PixelBuffer> buffer,
                                                                                      double radius, Rect pixelRegion, bool force) {
    return platform::cancelledWithCaller(renderIn(lifetime_.weak(), std::move(buffer), radius, pixelRegion, force));
}

platform::Task<std::optional<PreviewBackdropImage>> PreviewBackgroundRenderer::renderIn(
    platform::WeakRef<PreviewBackgroundRenderer> self, std::shared_ptr<PixelBuffer> buffer, double radius, Rect pixelRegion,
    bool force) {
    if (platform::isCancelled() || !buffer) co_return std::nullopt;
    auto* r = self.get();
    if (!r) co_return std::nullopt;
    // The job shares ownership of the buffer, so the pixels survive even if the caller lets go of
    // the frame.
    auto compare = r->executor_->perform([r, buffer, pixelRegion] { return r->pixels_.hasChanges(*buffer, pixelRegion); });
    const bool changed = co_await compare;
    // The renderer may have been destroyed or the caller cancelled during the wait, so the pointer
    // is fetched anew and not reused.
    r = self.get();
    if (!r || platform::isCancelled() || !(force || changed)) co_return std::nullopt;
    // Blurs the full frame although only pixelRegion was compared, so a change elsewhere on the
    // screen does not by itself cause a blur.
    auto job = r->executor_->perform([buffer, radius] {
        return blurRegion(*buffer, radius, Rect(0, 0, buffer->width(), buffer->height()));
    });
    co_return co_await job;
}

platform::Task<std::optional<PreviewBackdropImage>> PreviewBackgroundRenderer::renderInitialRegion(
    std::shared_ptr<PixelBuffer> buffer, double radius, Rect pixelRegion) {
    auto task = [](platform::WeakRef<PreviewBackgroundRenderer> self, std::shared_ptr<PixelBuffer> buffer, double radius,
                   Rect pixelRegion) -> platform::Task<std::optional<PreviewBackdropImage>> {
        if (platform::isCancelled() || !buffer) co_return std::nullopt;
        auto* r = self.get();
        if (!r) co_return std::nullopt;
        // No flip: our frames and the blur share the top-left origin.
        const Rect region = pixelRegion.integral().intersection(Rect(0, 0, buffer->width(), buffer->height()));
        // Checked before submitting, so a panel lying off this frame costs no executor time.
        if (region.isEmpty()) co_return std::nullopt;
        auto job = r->executor_->perform([buffer, radius, region] { return blurRegion(*buffer, radius, region); });
        co_return co_await job;
    }(lifetime_.weak(), std::move(buffer), radius, pixelRegion);
    return platform::cancelledWithCaller(std::move(task));
}

// ---- Refresh policy -------------------------------------------------------------------------------

bool PreviewBackdropRefreshPolicy::shouldCapture(double now, double lastCaptureTime, std::uint64_t revision,
                                                 std::optional<std::uint64_t> capturedRevision, double transparency) {
    // Written as a negated comparison so that NaN also counts as invisible. This test comes first:
    // a fully opaque panel captures nothing, even when the revision is new.
    if (!(transparency > 0)) return false;
    if (!capturedRevision || *capturedRevision != revision) return true;
    // With an unchanged revision only elapsed time counts: 0.30 s after the last capture is too
    // early, 0.40 s is enough.
    return now - lastCaptureTime >= captureInterval;
}

// A missing remembered value means nothing has been rendered yet. The screen frame is compared as
// well because frame ids start again at 1 with a new stream, so equal ids can belong to different
// displays.
bool PreviewBackdropRefreshPolicy::needsRender(std::uint64_t frameID, std::optional<std::uint64_t> renderedFrameID,
                                               std::uint64_t revision, std::optional<std::uint64_t> renderedRevision,
                                               const Rect& screenFrame, std::optional<Rect> renderedScreenFrame) {
    if (!renderedFrameID || !renderedRevision || !renderedScreenFrame) return true;
    return frameID != *renderedFrameID || revision != *renderedRevision || !(screenFrame == *renderedScreenFrame);
}

Rect PreviewBackdropRefreshPolicy::preparationFrame(const Rect& destination, std::optional<Rect> current,
                                                    std::optional<Rect> pendingDestination, std::optional<Rect> screen) {
    if (!screen) return destination;
    Rect result = destination;
    // Joining the rectangles lets one backdrop cover a slide from start to end. With a 1440 × 900
    // screen at the origin and destination (100, 100, 300, 200), a current frame of (500, 100,
    // 300, 200) gives (100, 100, 700, 200). A current frame starting at x 1300 would end at 1600,
    // off the screen, and is ignored.
    for (const auto& r : {current, pendingDestination})
        if (r && screen->contains(*r)) result = result.united(*r);
    return result;
}

Rect PreviewBackdropRefreshPolicy::pixelRegion(const Rect& panelFrame, const Rect& screenFrame, double scale, double blurRadius) {
    // A Gaussian has almost died out three sigmas from its centre, so pixels beyond this margin
    // hardly affect what shows under the panel.
    const double margin = 3 * blurRadius + 2;
    const Rect grown = panelFrame.insetBy(-margin, -margin);
    // Flips y by measuring down from the screen's top edge. Panel (100, 200, 300, 100) on a 1440 ×
    // 900 screen at the origin, with scale 2 and radius 10, grows by 32 to (68, 168, 364, 164) and
    // yields pixels (136, 1136, 728, 328).
    return Rect(scale * (grown.minX() - screenFrame.minX()), scale * (screenFrame.maxY() - grown.maxY()), scale * grown.width(),
                scale * grown.height())
        .integral();
}

// Inverse of pixelRegion apart from rounding and the margin, which stays in: pixels (136, 1136,
// 728, 328) at scale 2 on that screen return (68, 168, 364, 164). The region's maxY becomes the
// rectangle's bottom edge because y is flipped.
Rect PreviewBackdropRefreshPolicy::imageScreenFrame(const Rect& pixelRegion, const Rect& screenFrame, double scale) {
    const Rect region = pixelRegion.integral();
    if (!(scale > 0) || region.isEmpty()) return Rect::null();
    return Rect(screenFrame.minX() + region.minX() / scale, screenFrame.maxY() - region.maxY() / scale, region.width() / scale,
                region.height() / scale);
}

}  // namespace vantelle
