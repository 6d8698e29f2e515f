/*
 * Supplies pictures of the screen behind the panel from a capture stream that keeps running
 * between calls. A call picks the display under the given frame, reuses the stream if display and
 * screen frame still match, and otherwise builds a filter, an output and a new stream, waits for
 * its start-up and reads the newest frame. Frames arrive on a queue in the output object, whose
 * lock guards them against the reader; the other state here has no lock. The coroutines hold a
 * weak reference and look the object up again after a wait, since it may have ended meanwhile.
 */
#include "Vantelle/surface/PreviewBackgroundCapture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <set>

#include "platform/async/Patterns.h"
#include "platform/system/System.h"
#include "platform/system/SystemError.h"

namespace vantelle {

using platform::CancellationError;
using platform::Rect;
using platform::SCFrameStatus;
using platform::SCStream;

namespace {

// Stands for several different obstacles, among them missing screen access, an unusable frame and
// an unknown display, so callers cannot tell these apart by the error.
platform::DomainError featureUnsupported() { return platform::DomainError(platform::NSCocoaErrorDomain, platform::NSFeatureUnsupportedError); }

// Rethrowing is how the type behind an exception pointer is found out. The pointer must not be
// null.
bool isCancellation(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isFinite(const Rect& r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) && std::isfinite(r.size.height);
}

std::string lowercased(std::string text) {
    // The unsigned parameter matters: tolower is undefined for negative values, which a plain char
    // can hold for bytes outside ASCII.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

}  // namespace

// ---- Stream output --------------------------------------------------------------------------------

void PreviewBackgroundStreamOutput::didOutputSampleBuffer(SCStream&, const platform::CMSampleBuffer& sample,
                                                          platform::SCStreamOutputType type) {
    // A sample that fails one of these tests is dropped silently, and the last complete frame
    // stays the newest.
    if (type != platform::SCStreamOutputType::screen || !sample.isValid) return;
    if (!sample.attachments || sample.attachments->empty()) return;
    for (const auto& entry : *sample.attachments)
        if (!entry.dictionary()) return;
    // The status is read from the first attachment only, though each of them had to be a
    // dictionary.
    const platform::Value* status = sample.attachments->front().find(platform::SCStreamFrameInfoStatus);
    if (!status || status->kind() != platform::Value::Kind::integer) return;
    if (*status->int64() != std::int64_t(SCFrameStatus::complete) || !sample.imageBuffer) return;
    receive(sample.imageBuffer, SCFrameStatus::complete);
}

void PreviewBackgroundStreamOutput::didStopWithError(SCStream&, std::exception_ptr error) {
    // The failure stays in this output and makes later snapshots throw. A new stream gets a new
    // output and so starts without it.
    std::lock_guard lock(lock_);
    failure_ = error;
}

void PreviewBackgroundStreamOutput::receive(std::shared_ptr<platform::PixelBuffer> pixelBuffer, SCFrameStatus status) {
    if (status != SCFrameStatus::complete || !pixelBuffer) return;
    std::lock_guard lock(lock_);
    // Grows by one with each accepted frame, so a reader can tell a fresh frame from one it has
    // already seen.
    ++sequence_;
    latest_ = Frame{std::move(pixelBuffer), sequence_};
}

std::optional<PreviewBackgroundStreamOutput::Frame> PreviewBackgroundStreamOutput::snapshot() const {
    std::lock_guard lock(lock_);
    // A failure wins over a frame received earlier, so a stopped stream does not go on serving its
    // last picture.
    if (failure_) std::rethrow_exception(failure_);
    return latest_;
}

// ---- Capture --------------------------------------------------------------------------------------

PreviewBackgroundCapture::PreviewBackgroundCapture(PreviewPanelWindowNumbers previewPanelWindowNumbers)
    : previewPanelWindowNumbers_(std::move(previewPanelWindowNumbers)) {}

// Ends the weak references first, so that waiting coroutines find no object when they resume. The
// empty completion handler is there for what it captures: it holds the stream and the frame queue
// until the stop has finished.
PreviewBackgroundCapture::~PreviewBackgroundCapture() {
    lifetime_.end();
    if (startup_) startup_.cancel();
    // The stream calls into the frame queue, which ends with this object: stop it now.
    if (auto stream = std::move(stream_)) stream->stopCapture([stream, queue = queue_](std::exception_ptr) {});
}

const platform::Logger& PreviewBackgroundCapture::logger() {
    static const platform::Logger log("BackdropFilter");
    return log;
}

bool PreviewBackgroundCapture::excludesFromBackground(const std::string& bundleIdentifier, std::int32_t processID,
                                                      std::int32_t ownPID) {
    return processID == ownPID || lowercased(bundleIdentifier) == "com.apple.dock";
}

// Concerns windows of this program only. When the program is on the excluded list, its windows
// other than the preview panels are the exceptions; when it is not, the preview panels are.
bool PreviewBackgroundCapture::isWindowException(std::int32_t ownerPID, std::int32_t ownPID, bool isPreview,
                                                 bool excludesOwnApplication) {
    return ownerPID == ownPID && isPreview != excludesOwnApplication;
}

platform::SCStreamConfiguration PreviewBackgroundCapture::streamConfiguration(const Rect& screenFrame) {
    platform::SCStreamConfiguration configuration;
    const double width = screenFrame.width(), height = screenFrame.height();
    // Shrinks wide screens and leaves narrow ones as they are: a screen twice the maximum width
    // gets 0.5, one below the maximum gets 1. The same factor applies to the height, which keeps
    // the proportions.
    const double scale = std::min(maximumStreamWidth / width, 1.0);
    configuration.sourceRect = Rect(0, 0, width, height);
    // The conversion cuts off fractions, so the lower bound of one pixel keeps a tiny screen from
    // giving zero.
    configuration.width = std::max(1, int(width * scale));
    configuration.height = std::max(1, int(height * scale));
    configuration.showsCursor = false;
    // At least a fifth of a second between frames, thus at most five a second.
    configuration.minimumFrameInterval = {1, 5};
    configuration.queueDepth = 3;
    configuration.pixelFormat = platform::kCVPixelFormatType_32BGRA;
    return configuration;
}

platform::Task<std::optional<PreviewBackgroundCapture::Sample>> PreviewBackgroundCapture::capture(Rect frame) {
    return platform::cancelledWithCaller(captureIn(lifetime_.weak(), frame));
}

// The frames must be equal exactly. A display that was moved or resized no longer matches, and the
// next capture builds a new stream.
bool PreviewBackgroundCapture::matches(std::uint32_t displayID, const Rect& screenFrame) const {
    return stream_ && displayID_ == displayID && capturedScreenFrame_ == screenFrame;
}

void PreviewBackgroundCapture::stop() {
    if (startup_) {
        startup_.cancel();
        startup_ = {};
    }
    // The state is emptied before the stream has really stopped, so a new stream can be set up
    // without waiting. The content list is kept for reuse.
    auto stream = std::move(stream_);
    stream_.reset();
    output_.reset();
    displayID_.reset();
    excludesOwnApplication_ = false;
    if (!stream) return;
    // Stream and queue are passed as parameters because a coroutine copies those into its frame.
    // Captures would live in the lambda object, which is gone when this function returns while the
    // stop is still under way.
    auto stopping = [](std::shared_ptr<SCStream> stream, std::shared_ptr<platform::SerialExecutor>) -> platform::Task<void> {
        auto stopped = platform::withContinuation<void>([stream](platform::Continuation<void> done) {
            stream->stopCapture([done](std::exception_ptr) { done.resume(); });
        });
        co_await stopped;
    };
    stopping(std::move(stream), queue_);
}

// A stream whose filter already leaves this program out is kept. Otherwise both stream and content
// list are dropped, so the next capture fetches a fresh list and looks for the program there
// again.
void PreviewBackgroundCapture::prepareForVisiblePanel() {
    if (excludesOwnApplication_) return;
    stop();
    content_.reset();
}

// Errors of a start-up or a stream: a cancellation leaves the stream alone; anything else stops
// the stream the caller waited on, if it is still the current one. A start-up cancelled by someone
// else's stop() is an ordinary failure for a caller that was not cancelled itself, so that a
// retrying caller retries instead of ending.
void PreviewBackgroundCapture::fail(const std::shared_ptr<SCStream>& stream, std::exception_ptr error) {
    if (isCancellation(error)) {
        if (platform::isCancelled()) std::rethrow_exception(error);
        error = std::make_exception_ptr(featureUnsupported());
    }
    if (stream && stream_ == stream) stop();
    std::rethrow_exception(error);
}

// Does not wait for a picture: the result is empty when there is no output or no complete frame
// has come yet.
std::optional<PreviewBackgroundCapture::Sample> PreviewBackgroundCapture::read(const std::shared_ptr<SCStream>& stream) {
    if (!output_) return std::nullopt;
    std::optional<PreviewBackgroundStreamOutput::Frame> frame;
    std::exception_ptr error;
    try {
        frame = output_->snapshot();
    } catch (...) {
        error = std::current_exception();
    }
    // This call always throws, so the lines below see only a snapshot that succeeded.
    if (error) fail(stream, error);
    if (!frame) return std::nullopt;
    return Sample{frame->pixelBuffer, frame->id, capturedScale_, capturedScreenFrame_};
}

platform::Task<std::optional<PreviewBackgroundCapture::Sample>> PreviewBackgroundCapture::awaitAndRead(
    platform::WeakRef<PreviewBackgroundCapture> self) {
    auto* c = self.get();
    if (!c) co_return std::nullopt;
    // Remembered before the wait, because by the time a failure is handled the field may hold a
    // newer stream, which must be left running.
    const std::shared_ptr<SCStream> stream = c->stream_;
    // A copy of the task is awaited, since stop() may clear the field during the wait.
    if (platform::Task<void> startup = c->startup_) {
        std::exception_ptr error;
        try {
            co_await startup;
        } catch (...) {
            error = std::current_exception();
        }
        // The error is held back until the object has been looked up again, because fail needs it
        // alive.
        c = self.get();
        if (!c) co_return std::nullopt;
        if (error) c->fail(stream, error);
    }
    platform::checkCancellation();
    co_return c->read(stream);
}

// The second parameter has no name but a purpose: its copy in the coroutine's frame keeps the
// frame queue alive during the start-up.
platform::Task<void> PreviewBackgroundCapture::start(std::shared_ptr<SCStream> stream, std::shared_ptr<platform::SerialExecutor>) {
    auto started = platform::withContinuation<void>([stream](platform::Continuation<void> done) {
        stream->startCapture([done](std::exception_ptr error) {
            if (error) {
                done.resume(error);
            } else {
                done.resume();
            }
        });
    });
    co_await started;
    // A cancellation does not undo a start that went through. The stream is stopped here before
    // the cancellation is reported, or it would run on.
    if (platform::isCancelled()) {
        auto stopped = platform::withContinuation<void>([stream](platform::Continuation<void> done) {
            stream->stopCapture([done](std::exception_ptr) { done.resume(); });
        });
        co_await stopped;
        throw CancellationError();
    }
}

platform::Task<platform::SCShareableContent> PreviewBackgroundCapture::fetchContent() {
    auto fetched = platform::withContinuation<platform::SCShareableContent>([](platform::Continuation<platform::SCShareableContent> done) {
        platform::system().screenCapture().getShareableContent(
            false, true, [done](std::optional<platform::SCShareableContent> content, std::exception_ptr error) {
                // Each branch resumes the continuation, including the one with neither content nor
                // error; otherwise the waiting caller would hang.
                if (error) {
                    done.resume(error);
                } else if (content) {
                    done.resume(std::move(*content));
                } else {
                    done.resume(std::make_exception_ptr(featureUnsupported()));
                }
            });
    });
    platform::SCShareableContent content = co_await fetched;
    co_return content;
}

platform::Task<std::optional<PreviewBackgroundCapture::Sample>> PreviewBackgroundCapture::captureIn(
    platform::WeakRef<PreviewBackgroundCapture> self, Rect frame) {
    auto* c = self.get();
    if (!c) co_return std::nullopt;
    platform::System& machine = platform::system();

    if (!machine.windowServer().preflightScreenCaptureAccess()) throw featureUnsupported();
    // Refuses NaN, infinite values and frames of one point or less in either direction before they
    // reach the overlap arithmetic.
    if (!isFinite(frame) || !(frame.width() > 1 && frame.height() > 1)) throw featureUnsupported();

    // The screen with the largest overlap; ties (and no overlap at all) keep the earlier one.
    const std::vector<platform::Screen> screens = machine.workspace().screens();
    if (screens.empty()) throw featureUnsupported();
    // The areas are compared: with two screens 1440 wide side by side, a frame from x = 1300 to
    // 1700 and 100 high overlaps them by 14000 and 26000, so the second is taken.
    const platform::Screen* screen = &screens.front();
    for (std::size_t i = 1; i < screens.size(); ++i)
        if (screens[i].frame.intersection(frame).area() > screen->frame.intersection(frame).area()) screen = &screens[i];
    auto number = screen->deviceDescription.find(platform::NSScreenNumberKey);
    if (number == screen->deviceDescription.end() || !number->second.isNumber()) throw featureUnsupported();
    const std::uint32_t displayID = std::uint32_t(*number->second.uint64());
    const Rect screenFrame = screen->frame;

    // The matching stream may still be starting; awaitAndRead then waits for that start-up instead
    // of launching another.
    if (c->matches(displayID, screenFrame)) co_return co_await platform::cancelledWithCaller(awaitAndRead(self));

    // The old stream belongs to another display or screen frame, so it goes before the wait below.
    // During that wait no stream is set by this call, which is why the match is tested again
    // afterwards.
    c->stop();
    // The list of displays, programs and windows is reused until it is older than contentLifetime
    // seconds.
    if (!c->content_ || !c->refreshed_ ||
        platform::ContinuousClock::now() - *c->refreshed_ > platform::seconds(contentLifetime)) {
        auto fetch = fetchContent();
        platform::SCShareableContent content = co_await fetch;
        c = self.get();
        if (!c) co_return std::nullopt;
        c->content_ = std::move(content);
        c->refreshed_ = platform::ContinuousClock::now();
    }
    platform::checkCancellation();
    // Another caller may have built a matching stream meanwhile.
    if (c->matches(displayID, screenFrame)) co_return co_await platform::cancelledWithCaller(captureIn(self, frame));

    if (!c->content_) throw featureUnsupported();
    // A reference into the cached list is enough, as nothing below suspends before its last use.
    const platform::SCShareableContent& content = *c->content_;
    auto display = std::find_if(content.displays.begin(), content.displays.end(),
                                [&](const platform::SCDisplay& d) { return d.displayID == displayID; });
    if (display == content.displays.end()) throw featureUnsupported();

    // The filter: the Dock and the program itself out, with the exception windows that bring
    // back what of the program should stay in the picture.
    const std::int32_t ownPID = machine.systemInfo().processIdentifier();
    // Numbers that do not fit a window ID are left out; -1, for example, would otherwise turn into
    // 4294967295.
    std::set<std::uint32_t> previewPanels;
    if (c->previewPanelWindowNumbers_)
        for (std::int64_t n : c->previewPanelWindowNumbers_())
            if (n >= 0 && n <= std::int64_t(std::numeric_limits<std::uint32_t>::max())) previewPanels.insert(std::uint32_t(n));
    std::vector<platform::SCRunningApplication> excluded;
    for (const auto& app : content.applications)
        if (excludesFromBackground(app.bundleIdentifier, app.processID, ownPID)) excluded.push_back(app);
    // Tells whether this program is on the list at all. The answer picks the exception windows and
    // is stored for prepareForVisiblePanel.
    const bool ownFound =
        std::any_of(excluded.begin(), excluded.end(), [&](const platform::SCRunningApplication& a) { return a.processID == ownPID; });
    std::vector<platform::SCWindow> exceptions;
    for (const auto& window : content.windows)
        if (window.owningApplication &&
            isWindowException(window.owningApplication->processID, ownPID, previewPanels.count(window.windowID) > 0, ownFound))
            exceptions.push_back(window);
    // Logged once per object, with the first filter built. This program is not counted, which
    // leaves the Dock entries.
    if (!c->reportedDockFilter_) {
        const long docks = long(std::count_if(excluded.begin(), excluded.end(),
                                              [&](const platform::SCRunningApplication& a) { return a.processID != ownPID; }));
        logger().log("Dock background filtering: excluded %{public}ld Dock application(s)", docks);
        c->reportedDockFilter_ = true;
    }
    const auto filter = platform::SCContentFilter::forDisplay(*display, excluded, exceptions);

    const platform::SCStreamConfiguration configuration = streamConfiguration(screenFrame);
    auto output = std::make_shared<PreviewBackgroundStreamOutput>();
    std::shared_ptr<SCStream> stream = machine.screenCapture().makeStream(filter, configuration, output);
    stream->addStreamOutput(output, platform::SCStreamOutputType::screen, c->queue_.get());

    // From here to the start-up nothing suspends, so another call sees either none of this state
    // or all of it, and then waits for the same start-up.
    c->output_ = output;
    c->stream_ = stream;
    c->excludesOwnApplication_ = ownFound;
    c->displayID_ = displayID;
    c->capturedScreenFrame_ = screenFrame;
    // The same factor as in streamConfiguration, so the scale in a sample fits the size the stream
    // was asked for.
    c->capturedScale_ = std::min(maximumStreamWidth / screenFrame.width(), 1.0);
    // The task stays in the field after it has finished, so later reads pass through it and meet a
    // failed start as well.
    c->startup_ = start(stream, c->queue_);
    co_return co_await platform::cancelledWithCaller(awaitAndRead(self));
}

}  // namespace vantelle
