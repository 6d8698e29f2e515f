// Screen capture over the world: shareable content, window screenshots and display streams.
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/sim/SimInternal.h"
#include "platform/system/SystemError.h"

namespace platform::sim {

namespace {

using Impl = SimulatedMac::Impl;

// SCStreamError codes.
constexpr long userDeclined = -3801;
constexpr long failedToStart = -3802;
constexpr long missingEntitlements = -3803;
constexpr long internalError = -3805;
constexpr long noCaptureSource = -3815;

// Failures travel as values: the DomainError is wrapped unthrown, so it can be stored, handed to a
// completion or passed to a delegate on another queue.
std::exception_ptr streamError(long code, const char* text) {
    return std::make_exception_ptr(DomainError(SCStreamErrorDomain, code, {}, text));
}

// An exception_ptr can't be looked into directly, so the error is rethrown and caught here to read
// its code. The pointer must not be null. An exception of another type gives 0.
long errorCode(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const DomainError& e) {
        return e.code();
    } catch (...) {
        return 0;
    }
}

// A missing bundle identifier or name becomes an empty string, so the two can't be told apart from
// the result.
SCRunningApplication scApp(const SimApp& a) {
    return {a.bundleIdentifier.value_or(""), a.name.value_or(""), a.pid};
}

// A frame as the stream hands it out: a pixel buffer of its own, rows padded to 64 bytes as the
// system's buffers are, so readers must honour the stride.
std::shared_ptr<PixelBuffer> frameBuffer(const Image& image) {
    // Rounds the row length up to the next multiple of 64. A width of 100 needs 400 bytes: 463 /
    // 64 is 7, so the stride is 448. A width of 16 needs exactly 64 and stays at 64.
    const std::size_t stride = (std::size_t(image.width()) * 4 + 63) / 64 * 64;
    return PixelBuffer::copyOf(image, stride);
}

}  // namespace

// One capture stream. startCapture leads to begin, which sends the first samples and sets the
// timer; each timer firing calls tick, which builds a sample under the machine's lock and delivers
// it to the outputs after its own lock scope ends. stopCapture and fail both go through end.
// Pending callbacks hold weak pointers, so they don't keep a dropped stream alive.
class SimStream final : public SCStream, public std::enable_shared_from_this<SimStream> {
public:
    SimStream(Impl& impl, SCContentFilter filter, SCStreamConfiguration configuration, std::weak_ptr<SCStreamDelegate> delegate,
              std::size_t recordIndex)
        : d_(impl),
          alive_(impl.alive),
          filter_(std::move(filter)),
          configuration_(std::move(configuration)),
          delegate_(std::move(delegate)),
          record_(recordIndex) {}

    // The timer's callback holds a weak pointer, so the stream can be destroyed while the timer is
    // still scheduled.
    ~SimStream() override { stopTimer(); }

    void addStreamOutput(std::shared_ptr<SCStreamOutput> output, SCStreamOutputType type, Executor* queue) override {
        // Comes before any use of d_, which is a plain reference and doesn't keep the machine
        // alive for a stream that outlives it.
        if (!alive_.lock()) throw DomainError(SCStreamErrorDomain, internalError);
        auto l = d_.mac.lock();
        if (d_.world.timing.streamAddOutputFails)
            throw DomainError(SCStreamErrorDomain, failedToStart, {}, "The stream output could not be added.");
        // The queue is a bare pointer that the stream doesn't own. A null queue is allowed: its
        // samples are then delivered on whichever thread runs tick.
        outputs_.push_back({std::move(output), type, queue});
    }

    void startCapture(SCCompletion completion) override {
        if (!alive_.lock()) return;
        auto l = d_.mac.lock();
        ++record().starts;
        const double latency = d_.world.timing.streamStartLatency;
        std::weak_ptr<SimStream> weak = weak_from_this();
        // The start is packed as a job so that it can run now or be held back. It keeps the stream
        // weakly: if the stream is gone when the job runs, nothing starts and the completion isn't
        // called.
        Job start = [weak, completion = std::move(completion), this, latency]() mutable {
            auto self = weak.lock();
            if (!self) return;
            // The latency was read when the start was requested, but permission and failure
            // settings are read after the wait, so a change made in between decides the outcome.
            d_.later(latency, [weak, completion = std::move(completion)] {
                auto s = weak.lock();
                if (!s) return;
                std::exception_ptr error;
                {
                    auto l2 = s->d_.mac.lock();
                    if (!s->d_.world.permissions.screenRecordingGranted) {
                        error = streamError(userDeclined, "The user declined TCCs for application, window, display capture");
                    } else if (s->d_.world.timing.streamStartFails) {
                        error = streamError(failedToStart, "The stream failed to start.");
                    } else {
                        s->begin();
                    }
                    // A successful start is recorded by begin, so this adds an event for failures
                    // only, with running false and the error's code, such as -3801 when permission
                    // is denied.
                    if (error) s->d_.mac.recorder().streamEvents.push_back({s->record_, false, errorCode(error)});
                }
                // Called outside the block above so that the lock taken there has been released.
                if (completion) completion(error);
            });
        };
        if (d_.holdStarts) {
            d_.heldStarts.push_back(std::move(start));
        } else {
            start();
        }
    }

    void stopCapture(SCCompletion completion) override {
        if (!alive_.lock()) return;
        auto l = d_.mac.lock();
        ++record().stops;
        // Read before end clears the flag; both the event and the error text below depend on the
        // earlier state.
        const bool wasRunning = running_;
        end();
        if (wasRunning) d_.mac.recorder().streamEvents.push_back({record_, false, std::nullopt});
        std::exception_ptr error;
        // The stream has already ended at this point, so a simulated stop failure changes what the
        // caller is told and not whether samples go on.
        if (d_.world.timing.streamStopFails || !wasRunning)
            error = streamError(internalError, wasRunning ? "The stream failed to stop." : "The stream is not running.");
        d_.later(0, [completion = std::move(completion), error] {
            if (completion) completion(error);
        });
    }

    // Ends a running stream with an error and tells its delegate. Because end clears running_
    // under the same lock, a second call during the same stop does nothing and the delegate hears
    // of it once.
    void fail(std::exception_ptr error) {
        std::shared_ptr<SCStreamDelegate> delegate;
        Executor* queue = nullptr;
        {
            auto l = d_.mac.lock();
            if (!running_) return;
            end();
            d_.mac.recorder().streamEvents.push_back({record_, false, errorCode(error)});
            delegate = delegate_.lock();
            // The delegate has no queue of its own, so it is called on the queue of the first
            // output added, or through later when there is none.
            if (!outputs_.empty()) queue = outputs_.front().queue;
        }
        if (!delegate) return;
        // Keeps the stream alive until the delegate has been called, since the call passes a
        // reference to it. This requires the stream to be owned by a shared_ptr, as makeStream
        // arranges.
        auto self = shared_from_this();
        Job call = [self, delegate, error] { delegate->didStopWithError(*self, error); };
        if (queue) {
            queue->post(std::move(call));
        } else {
            d_.later(0, std::move(call));
        }
    }

private:
    struct Output {
        std::shared_ptr<SCStreamOutput> output;
        SCStreamOutputType type;
        Executor* queue;
    };

    // Looks the record up by index each time, because makeStream appends to the same list and a
    // kept reference could go stale. Callers hold the lock.
    StreamRecord& record() { return d_.mac.recorder().streams[record_]; }

    void begin() {
        // The run number tells callbacks of one run from those of the next. Both begin and end
        // raise it: a first run is 1, stopping makes it 2 and restarting makes it 3, so a delayed
        // failure from run 1 no longer matches and is dropped.
        const std::uint64_t run = ++run_;
        running_ = true;
        record().running = true;
        d_.mac.recorder().streamEvents.push_back({record_, true, std::nullopt});
        // The first sample of a run says it started and carries no picture; the first picture
        // follows at once, as a display's next refresh brings it, and later ones on the interval.
        announceStart_ = true;
        // Forces a picture even if the world's revision equals the 0 that lastRevision_ is reset
        // to.
        firstPicture_ = true;
        lastRevision_ = 0;
        // Sends the start sample. The caller still holds the lock and tick takes it again, so the
        // lock has to be re-entrant.
        tick();
        std::weak_ptr<SimStream> first = weak_from_this();
        d_.later(0, [first, run] {
            auto self = first.lock();
            if (self && self->run_ == run) self->tick();
        });
        // Without a value the stream runs until it is stopped. The run check keeps this failure
        // from hitting a stream that was stopped and started again in the meantime.
        if (const auto after = d_.world.timing.streamFailAfter) {
            std::weak_ptr<SimStream> weak = weak_from_this();
            d_.later(*after, [weak, run] {
                auto self = weak.lock();
                if (self && self->run_ == run) self->fail(streamError(-3821, "The stream was stopped by the system."));
            });
        }
        // The slower of the two intervals wins: a configured 1/60 s with a simulated 0.5 s gives
        // 0.5 s. If neither is above zero, the timer below uses 0.2 s.
        const double interval = std::max(configuration_.minimumFrameInterval.seconds(), d_.world.timing.streamFrameInterval);
        // With no main queue there is no repeating timer, so the run gets just the start sample
        // and the first picture queued above.
        if (!MainQueue::isInstalled()) return;
        std::weak_ptr<SimStream> weak = weak_from_this();
        timer_ = MainQueue::shared().scheduledTimer(seconds(interval > 0 ? interval : 0.2), Duration::zero(), true,
                                                    [weak, alive = alive_](Timer& t) {
                                                        auto self = weak.lock();
                                                        // The timer cancels itself once the stream or the
                                                        // machine has gone.
                                                        if (!self || !alive.lock()) {
                                                            t.invalidate();
                                                            return;
                                                        }
                                                        self->tick();
                                                    });
    }

    // Common ending for stopCapture and fail, called with the lock held. Raising run_ here is what
    // disarms the delayed first picture and the delayed failure.
    void end() {
        running_ = false;
        ++run_;
        record().running = false;
        stopTimer();
    }

    // Timers belong to the main thread; a stream may be stopped or dropped from its sample queue.
    void stopTimer() {
        if (!timer_) return;
        if (!MainQueue::isInstalled() || MainQueue::shared().isMainThread()) {
            timer_.invalidate();
        } else {
            // Posts a copy of the timer rather than a pointer to the stream, because this also
            // runs from the destructor and the stream may be gone when the job is reached.
            MainQueue::shared().post([t = timer_]() mutable { t.invalidate(); });
        }
        // Emptied at once, even if the cancelling is still queued, so a later call returns early.
        timer_ = {};
    }

    // Builds and delivers one sample. Over a run the status goes from started, without a picture,
    // to complete for the first picture, then idle while the world's revision stays the same and
    // complete again when it moves on. A picture that can't be rendered gives blank.
    void tick() {
        CMSampleBuffer sample;
        std::vector<Output> outputs;
        {
            auto l = d_.mac.lock();
            // A timer firing or queued call may arrive after the stream has ended; it must not
            // deliver anything.
            if (!running_) return;
            const bool starting = std::exchange(announceStart_, false);
            const std::uint64_t revision = d_.revision;
            // The order of the operands matters: for the start sample the exchange isn't
            // evaluated, so firstPicture_ stays set and the next tick still draws, whatever the
            // revision is.
            const bool changed = !starting && (std::exchange(firstPicture_, false) || revision != lastRevision_);
            if (!starting) lastRevision_ = revision;
            SCFrameStatus status = starting ? SCFrameStatus::started : changed ? SCFrameStatus::complete : SCFrameStatus::idle;
            if (changed) {
                auto image = render();
                if (image) {
                    sample.imageBuffer = frameBuffer(*image);
                } else {
                    status = SCFrameStatus::blank;
                }
            }
            // The display time is a counter and not a clock reading: it goes 1, 2, 3 and carries
            // on when the same stream is restarted, since begin doesn't reset it.
            Dictionary info{{SCStreamFrameInfoStatus, Value(std::int64_t(status))},
                            {SCStreamFrameInfoDisplayTime, Value(std::int64_t(++displayTime_))}};
            if (const SimScreen* s = screen()) info[SCStreamFrameInfoScaleFactor] = Value(s->backingScale);
            sample.attachments = Array{Value(std::move(info))};
            // Counts samples built, once per tick, whatever the number of outputs.
            ++record().framesDelivered;
            // Copied under the lock so that the loop below can run without it, even if an output
            // is added meanwhile.
            outputs = outputs_;
        }
        auto self = shared_from_this();
        for (auto& o : outputs) {
            if (o.type != SCStreamOutputType::screen || !o.output) continue;
            // The job owns the stream, the output and the sample, so all three outlast the wait in
            // the queue.
            Job deliver = [self, output = o.output, sample] { output->didOutputSampleBuffer(*self, sample, SCStreamOutputType::screen); };
            if (o.queue) {
                o.queue->post(std::move(deliver));
            } else {
                deliver();
            }
        }
    }

    // Finds the filter's display among the current screens on each call, so a screen that is
    // removed or changed shows in the next sample. The result is null for a filter without a
    // display or when the display has gone. It points into the world's list, so use it while
    // holding the lock.
    const SimScreen* screen() const {
        if (!filter_.display) return nullptr;
        for (auto& s : d_.world.screens)
            if (s.displayID == filter_.display->displayID) return &s;
        return nullptr;
    }

    std::optional<Image> render() {
        const SimScreen* s = screen();
        if (!s) return std::nullopt;
        DesktopRenderRequest request;
        request.world = &d_.world;
        request.screen = s;
        request.format = PixelFormat::bgra8Premultiplied;
        request.drawCursor = configuration_.showsCursor;
        // The default source is the whole screen in its own coordinates, starting at 0, 0 wherever
        // the screen lies in the world.
        request.sourceRect = configuration_.sourceRect.isNull() ? Rect{0, 0, s->frame.width(), s->frame.height()} : configuration_.sourceRect;
        // A configured size counts as pixels; otherwise the source size is scaled. A 1440 by 900
        // source at scale 2 gives 2880 by 1800. The size is kept to at least 1 by 1 below.
        const double width = configuration_.width > 0 ? configuration_.width : request.sourceRect.width() * s->backingScale;
        const double height = configuration_.height > 0 ? configuration_.height : request.sourceRect.height() * s->backingScale;
        request.pixelSize = {std::max(1.0, width), std::max(1.0, height)};
        std::set<std::int32_t> excluded;
        for (auto& a : filter_.excludedApplications) excluded.insert(a.processID);
        std::set<std::uint32_t> exceptions;
        for (auto& w : filter_.exceptingWindows) exceptions.insert(w.windowID);
        // Exceptions bring back windows of excluded applications only.
        for (const SimWindow* w : d_.windowsOnDisplay(*s))
            if (!excluded.count(w->ownerPID) || exceptions.count(w->number)) request.windows.push_back(w);
        // The Dock goes by its process alone; excepting windows don't bring it back.
        request.drawDock = !excluded.count(d_.world.dock.pid);
        return d_.mac.renderDesktop(request).converted(PixelFormat::bgra8Premultiplied);
    }

    Impl& d_;
    std::weak_ptr<bool> alive_;
    SCContentFilter filter_;
    SCStreamConfiguration configuration_;
    std::weak_ptr<SCStreamDelegate> delegate_;
    std::size_t record_;
    std::vector<Output> outputs_;
    bool running_ = false;
    Timer timer_;
    std::uint64_t lastRevision_ = 0;
    std::int64_t displayTime_ = 0;
    bool announceStart_ = false;
    bool firstPicture_ = false;
    std::uint64_t run_ = 0;
};

// The class is defined in this source, so code that sees just its declaration ends a stream
// through this function.
void failStream(SimStream& stream, std::exception_ptr error) { stream.fail(std::move(error)); }

namespace {

// Answers content and screenshot requests after a simulated wait. What may change during the wait,
// such as permission or the window itself, is read when the wait is over, and completions run
// after that lock scope has closed.
class SimScreenCapture final : public ScreenCapture {
public:
    explicit SimScreenCapture(Impl& impl) : d_(impl) {}

    void getShareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly,
                             std::function<void(std::optional<SCShareableContent>, std::exception_ptr)> completion) override {
        auto l = d_.mac.lock();
        ++d_.mac.recorder().shareableContentLoads;
        const double latency = d_.world.timing.shareableContentLatency;
        // Packed as a job so that a held request can be released later; its latency then counts
        // from the release, not from the request.
        Job job = [this, latency, excludingDesktopWindows, onScreenWindowsOnly, completion = std::move(completion)]() mutable {
            d_.later(latency, [this, excludingDesktopWindows, onScreenWindowsOnly, completion = std::move(completion)] {
                std::optional<SCShareableContent> content;
                std::exception_ptr error;
                {
                    auto l2 = d_.mac.lock();
                    if (!d_.world.permissions.screenRecordingGranted) {
                        error = streamError(userDeclined, "The user declined TCCs for application, window, display capture");
                    } else if (d_.world.timing.shareableContentFails) {
                        error = streamError(internalError, "The shareable content could not be read.");
                    } else {
                        content = makeContent(excludingDesktopWindows, onScreenWindowsOnly);
                    }
                }
                // Exactly one of the two is set: content on success, error otherwise.
                completion(std::move(content), error);
            });
        };
        if (d_.holdContent) {
            d_.heldContent.push_back(std::move(job));
        } else {
            job();
        }
    }

    void captureImage(const SCContentFilter& filter, const SCStreamConfiguration& configuration,
                      std::function<void(std::optional<Image>, std::exception_ptr)> completion) override {
        auto l = d_.mac.lock();
        Recorder& rec = d_.mac.recorder();
        ++rec.screenshots;
        // Raised on request and lowered when the wait is over, so the maximum shows how many
        // requests overlapped. Three requests made before the first one finishes give 3.
        ++rec.screenshotsInFlight;
        rec.maxScreenshotsInFlight = std::max(rec.maxScreenshotsInFlight, rec.screenshotsInFlight);
        const std::uint32_t number = filter.window ? filter.window->windowID : 0;
        double latency = d_.world.timing.screenshotLatency;
        // A window may have its own latency, including 0; a negative value means the general one
        // applies.
        if (const SimWindow* w = d_.world.window(number); w && w->captureLatency >= 0) latency = w->captureLatency;
        // Captures the window's number and not a pointer, because the window may close during the
        // wait. It is looked up again below and reported as gone if it isn't found.
        d_.later(latency, [this, number, configuration, kind = filter.kind, completion = std::move(completion)] {
            std::optional<Image> image;
            std::exception_ptr error;
            std::string capturedApp;
            {
                auto l2 = d_.mac.lock();
                --d_.mac.recorder().screenshotsInFlight;
                const SimWindow* w = d_.world.window(number);
                // The first matching case decides the error: without permission the caller gets
                // that error even if the window has gone too.
                if (!d_.world.permissions.screenRecordingGranted) {
                    error = streamError(userDeclined, "The user declined TCCs for application, window, display capture");
                } else if (kind != SCContentFilter::Kind::desktopIndependentWindow) {
                    error = streamError(missingEntitlements, "Only single-window screenshots are simulated.");
                } else if (!w) {
                    error = streamError(noCaptureSource, "The window is gone.");
                } else if (w->captureFails || d_.world.timing.screenshotFails) {
                    error = streamError(internalError, "The screenshot failed.");
                } else {
                    // Used when the window's frame matches no screen.
                    double scale = 2;
                    if (const SimScreen* s = d_.world.screenForWorldRect(w->frame)) scale = s->backingScale;
                    // Rounded to whole pixels: a width of 300.25 at scale 2 is 600.5 and becomes
                    // 601. A configured size is taken as given.
                    const double width = configuration.width > 0 ? configuration.width : std::round(w->frame.width() * scale);
                    const double height = configuration.height > 0 ? configuration.height : std::round(w->frame.height() * scale);
                    image = d_.mac.renderWindow(number, {std::max(1.0, width), std::max(1.0, height)});
                    if (const SimApp* app = d_.world.app(w->ownerPID)) capturedApp = app->name.value_or("");
                }
            }
            // The observer runs before the completion and for successful captures only. The
            // application's name was copied under the lock for it.
            if (image && d_.mac.onWindowCaptured)
                d_.mac.onWindowCaptured(number, capturedApp, {double(image->width()), double(image->height())});
            completion(std::move(image), error);
        });
    }

    std::shared_ptr<SCStream> makeStream(const SCContentFilter& filter, const SCStreamConfiguration& configuration,
                                         std::weak_ptr<SCStreamDelegate> delegate) override {
        auto l = d_.mac.lock();
        auto& streams = d_.mac.recorder().streams;
        // The record goes in first so that its index, the new size less one, can be given to the
        // stream.
        streams.push_back({filter, configuration, 0, 0, 0, false});
        auto stream = std::make_shared<SimStream>(d_, filter, configuration, std::move(delegate), streams.size() - 1);
        // The machine keeps weak pointers, so the caller owns the stream. Entries of dropped
        // streams are cleared here to keep the list from growing.
        std::erase_if(d_.streams, [](const std::weak_ptr<SimStream>& w) { return w.expired(); });
        d_.streams.push_back(stream);
        return stream;
    }

private:
    // Lists the windows front to back, then the Dock's own, and collects their owners on the way;
    // only those owners appear as applications. The caller holds the lock.
    SCShareableContent makeContent(bool excludingDesktopWindows, bool onScreenWindowsOnly) const {
        World& world = d_.world;
        SCShareableContent content;
        std::set<std::int32_t> owners;
        for (const SimWindow* w : world.windowsFrontToBack()) {
            if (!w->inWindowServer) continue;
            const bool onScreen = world.isOnScreen(*w);
            if (onScreenWindowsOnly && !onScreen) continue;
            SCWindow sc;
            sc.windowID = w->number;
            sc.frame = w->frame;
            sc.title = w->title;
            sc.windowLayer = w->layer;
            sc.isOnScreen = onScreen;
            sc.isActive = onScreen;
            if (const SimApp* a = world.app(w->ownerPID)) {
                sc.owningApplication = scApp(*a);
                owners.insert(a->pid);
            }
            content.windows.push_back(std::move(sc));
        }
        // The Dock's own windows: the Dock bar and, unless excluded, the desktop pictures.
        if (const SimApp* dockApp = world.app(world.dock.pid)) {
            // The null rectangle is the neutral start for the union, and it stays null when the
            // Dock has no items, in which case no bar is listed.
            Rect bar = Rect::null();
            for (auto& item : world.dock.items) bar = bar.united(item.frame);
            if (!bar.isNull()) {
                // The negative inset grows the bar by 4 on each side: items spanning 100, 800 with
                // size 400 by 60 give 96, 796 with size 408 by 68.
                content.windows.push_back({d_.dockWindowNumber, bar.insetBy(-4, -4), std::string("Dock"), scApp(*dockApp), 20, true, true});
                owners.insert(dockApp->pid);
            }
            if (!excludingDesktopWindows)
                for (auto& s : world.screens) {
                    auto it = d_.desktopNumbers.find(s.displayID);
                    // A screen without a desktop window number is left out.
                    if (it == d_.desktopNumbers.end()) continue;
                    content.windows.push_back({it->second, world.screenFrameInWorld(s), "Desktop Picture - " + s.name, scApp(*dockApp),
                                               -2147483623, true, false});
                    owners.insert(dockApp->pid);
                }
        }
        for (auto& a : world.apps)
            if (!a.terminated && owners.count(a.pid)) content.applications.push_back(scApp(a));
        for (auto& s : world.screens) {
            const Rect f = world.screenFrameInWorld(s);
            content.displays.push_back({s.displayID, int(f.width()), int(f.height()), f});
        }
        return content;
    }

    Impl& d_;
};

}  // namespace

std::unique_ptr<ScreenCapture> makeScreenCapture(SimulatedMac::Impl& impl) { return std::make_unique<SimScreenCapture>(impl); }

}  // namespace platform::sim
