#pragma once
// The raw pixels behind the panel: one display stream of the screen under the panel, filtered so
// that the program's own panels and the Dock are not in it, handing out its newest complete frame
// on demand. Nothing is pushed: the panel's backdrop pulls a sample when it needs one.
//
// Main thread only, except the stream output, which the stream calls on the frame queue.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/Clocks.h"
#include "platform/async/Lifetime.h"
#include "platform/async/SerialExecutor.h"
#include "platform/async/Task.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/PixelBuffer.h"
#include "platform/system/ScreenCapture.h"

namespace vantelle {

// Output and delegate of one stream: keeps the newest complete frame, or the error the stream
// stopped with. Called on the frame queue while the main thread reads.
class PreviewBackgroundStreamOutput final : public platform::SCStreamOutput, public platform::SCStreamDelegate {
public:
    struct Frame {
        std::shared_ptr<platform::PixelBuffer> pixelBuffer;
        std::uint64_t id = 0;  // the frame's place in the stream, 1 for the first complete frame
    };

    void didOutputSampleBuffer(platform::SCStream& stream, const platform::CMSampleBuffer& sample,
                               platform::SCStreamOutputType type) override;
    void didStopWithError(platform::SCStream& stream, std::exception_ptr error) override;

    // Keeps a complete frame that has a buffer; drops anything else.
    void receive(std::shared_ptr<platform::PixelBuffer> pixelBuffer, platform::SCFrameStatus status);
    // The newest frame (absent before the first); rethrows the error the stream stopped with.
    std::optional<Frame> snapshot() const;

private:
    mutable std::mutex lock_;
    std::optional<Frame> latest_;
    std::uint64_t sequence_ = 0;
    std::exception_ptr failure_;
};

class PreviewBackgroundCapture {
public:
    struct Sample {
        std::shared_ptr<platform::PixelBuffer> pixelBuffer;  // BGRA, the whole display at `scale`
        std::uint64_t frameID = 0;                           // 1 for the stream's first complete frame
        double scale = 1;                                    // pixels per point
        platform::Rect screenFrame;                          // the display's frame (AppKit points)
    };

    // The window numbers of the program's preview panels, as the windows report them.
    using PreviewPanelWindowNumbers = std::function<std::vector<std::int64_t>()>;

    static constexpr double maximumStreamWidth = 1800;  // pixels
    static constexpr double contentLifetime = 5;        // seconds a fetched content list stays fresh

    explicit PreviewBackgroundCapture(PreviewPanelWindowNumbers previewPanelWindowNumbers = {});
    virtual ~PreviewBackgroundCapture();
    PreviewBackgroundCapture(const PreviewBackgroundCapture&) = delete;
    PreviewBackgroundCapture& operator=(const PreviewBackgroundCapture&) = delete;

    // The newest frame of the display that `frame` (AppKit points) lies on; absent while the stream
    // has delivered no complete frame. Builds or replaces the stream as needed. Fails with the
    // feature-unsupported error (NSCocoaErrorDomain 3328), the content's or the stream's error, or
    // CancellationError.
    virtual platform::Task<std::optional<Sample>> capture(platform::Rect frame);
    // Drops the stream and stops it in the background.
    virtual void stop();
    // When the stream (or its absence) was set up without the own application excluded, drops it
    // and the cached content, so that the next capture also keeps the panels out.
    virtual void prepareForVisiblePanel();

    static bool excludesFromBackground(const std::string& bundleIdentifier, std::int32_t processID, std::int32_t ownPID);
    static bool isWindowException(std::int32_t ownerPID, std::int32_t ownPID, bool isPreview, bool excludesOwnApplication);
    // The program's subsystem, category "BackdropFilter".
    static const platform::Logger& logger();
    static platform::SCStreamConfiguration streamConfiguration(const platform::Rect& screenFrame);

    // State, for the panel and tests.
    bool hasStream() const { return stream_ != nullptr; }
    std::optional<std::uint32_t> displayID() const { return displayID_; }
    const platform::Rect& capturedScreenFrame() const { return capturedScreenFrame_; }
    double capturedScale() const { return capturedScale_; }
    bool excludesOwnApplication() const { return excludesOwnApplication_; }
    bool hasContent() const { return content_.has_value(); }
    bool reportedDockFilter() const { return reportedDockFilter_; }
    platform::SerialExecutor& queue() { return *queue_; }

private:
    static platform::Task<std::optional<Sample>> captureIn(platform::WeakRef<PreviewBackgroundCapture> self,
                                                           platform::Rect frame);
    static platform::Task<void> start(std::shared_ptr<platform::SCStream> stream, std::shared_ptr<platform::SerialExecutor> queue);
    // Waits for the start-up and reads the output as the stream that was current then.
    static platform::Task<std::optional<Sample>> awaitAndRead(platform::WeakRef<PreviewBackgroundCapture> self);
    bool matches(std::uint32_t displayID, const platform::Rect& screenFrame) const;
    std::optional<Sample> read(const std::shared_ptr<platform::SCStream>& stream);
    void fail(const std::shared_ptr<platform::SCStream>& stream, std::exception_ptr error);
    static platform::Task<platform::SCShareableContent> fetchContent();

    std::shared_ptr<platform::SCStream> stream_;
    std::shared_ptr<PreviewBackgroundStreamOutput> output_;
    platform::Task<void> startup_;
    std::optional<std::uint32_t> displayID_;
    platform::Rect capturedScreenFrame_ = platform::Rect::zero();
    double capturedScale_ = 1.0;
    bool excludesOwnApplication_ = false;
    // Shared with the tasks that start and stop streams: a stream holds on to its sample queue
    // until it has stopped, also when this object is gone first.
    std::shared_ptr<platform::SerialExecutor> queue_ =
        std::make_shared<platform::SerialExecutor>("Vantelle.BackgroundFrames", platform::TaskPriority::utility);
    std::optional<platform::SCShareableContent> content_;
    // Monotonic, so a wall-clock jump neither keeps a stale list nor forces refetches.
    std::optional<platform::ContinuousInstant> refreshed_;
    bool reportedDockFilter_ = false;
    PreviewPanelWindowNumbers previewPanelWindowNumbers_;
    platform::Lifetime<PreviewBackgroundCapture> lifetime_{this};
};

}  // namespace vantelle
