// The blurred picture of the screen behind the panel: warmed up while the pointer rests on a Dock
// icon, prepared for the panel's final frame before it shows, and kept current by a refresh loop
// while it is visible. Transparency 0, the glass surface, no Screen Recording access or Reduce
// Transparency mean no sampling at all: the backdrop view shows its own blur material.
#include <cmath>

#include "Vantelle/core/SettingEnumerations.h"
#include "Vantelle/dock/ScreenCoordinates.h"
#include "Vantelle/panel/PreviewPanelController.h"
#include "Vantelle/surface/PreviewBackgroundCapture.h"
#include "Vantelle/surface/PreviewBackgroundRenderer.h"
#include "Vantelle/surface/PreviewBackgroundStyle.h"
#include "platform/system/System.h"

namespace vantelle {

// Ties a warm-up sample to the Dock item it was taken for. runInitialBackground accepts it as a
// fallback for that same identity and ignores it for another.
struct PreviewPanelController::PreparedCapture {
    PreviewBackgroundCapture::Sample sample;
    std::string targetIdentity;
};

namespace {

// Ten tries with a pause of 0.02 s after each empty one: at most 0.2 s of sleeping, plus the time
// the captures take.
constexpr int warmupAttempts = 10;
constexpr double warmupRetry = 0.02;
// In seconds. A picture prepared 0.3 s ago still serves a second runInitialBackground; after 0.5 s
// it is made anew.
constexpr double preparedLifetime = 0.4;
// The loop's pauses in seconds: between rounds, while a slide runs, and after a capture or a blur
// has thrown.
constexpr double loopTick = 0.08, slideTick = 0.06, failurePause = 1.0;

// A sleep whose cancellation just returns; the caller checks afterwards.
platform::Task<void> pause(double seconds) {
    try {
        co_await platform::sleep(platform::seconds(seconds));
    } catch (const platform::CancellationError&) {
    }
}

}  // namespace

// Runs in the constructor, where weak_from_this() is still empty and no panel exists. The callback
// therefore holds the shared slot that makePanel fills later, and returns no window numbers until
// then.
void PreviewPanelController::makeBackdropServices() {
    auto panelRef = panelForCapture_;
    backdropCapture = std::make_shared<PreviewBackgroundCapture>([panelRef] {
        std::vector<std::int64_t> numbers;
        if (auto p = panelRef->lock()) numbers.push_back(std::int64_t(p->windowNumber()));
        return numbers;
    });
    backdropRenderer = std::make_shared<PreviewBackgroundRenderer>();
}

bool PreviewPanelController::usesSampledBackdrop() const { return panelTransparency.get() > 0 && !usesLiquidGlass.get(); }

// The settings come first, so a panel that needs no picture costs no question to the system.
// Access and Reduce Transparency are read anew on each call.
bool PreviewPanelController::samplesScreen() const {
    if (!usesSampledBackdrop()) return false;
    auto& system = platform::system();
    return system.windowServer().preflightScreenCaptureAccess() && !system.displayOptions().shouldReduceTransparency();
}

// Leaves the refresh loop alone: a caller that wants that stopped too cancels backdropTask itself,
// as the setters below do.
void PreviewPanelController::dropBackdropWork() {
    backdropWarmupTask.cancel();
    preparedBackdrop.reset();
    preparedCapture.reset();
    if (backdropCapture) backdropCapture->stop();
}

// Does nothing while a panel is up, since the refresh loop keeps that one current. A panel that is
// fading out does not count as up.
void PreviewPanelController::prewarmBackground(const DockTarget& target) {
    if (panel && panel->isVisible() && !isDismissing) return;
    if (!samplesScreen() || !backdropCapture) return;
    // The old warm-up is cancelled before its results go. It checks for cancellation before it
    // stores anything, so it cannot put a sample for the previous icon back.
    backdropWarmupTask.cancel();
    preparedBackdrop.reset();
    preparedCapture.reset();
    const platform::Rect icon = ScreenCoordinates::axToAppKit(target.anchorFrame, screens());
    backdropWarmupTask = runWarmup(weak_from_this(), icon, target.identity);
}

// An empty sample leads to another try, an exception ends the warm-up. The parameters are taken by
// value because the coroutine outlives the call that started it.
platform::Task<void> PreviewPanelController::runWarmup(std::weak_ptr<PreviewPanelController> weak, platform::Rect icon,
                                                       std::string identity) {
    for (int attempt = 0; attempt < warmupAttempts; ++attempt) {
        if (platform::isCancelled()) co_return;
        std::shared_ptr<PreviewBackgroundCapture> capture;
        // The strong reference ends with this statement, so a capture that takes long does not
        // keep the controller alive.
        if (auto self = weak.lock()) capture = self->backdropCapture;
        if (!capture) co_return;
        std::optional<PreviewBackgroundCapture::Sample> sample;
        try {
            auto captured = capture->capture(icon);
            sample = co_await captured;
        } catch (...) {
            co_return;
        }
        if (sample) {
            // The capture may finish after a newer warm-up has replaced this one; its sample must
            // then not overwrite preparedCapture.
            if (platform::isCancelled()) co_return;
            if (auto self = weak.lock())
                self->preparedCapture = std::make_shared<PreparedCapture>(PreparedCapture{std::move(*sample), identity});
            co_return;
        }
        try {
            co_await platform::sleep(platform::seconds(warmupRetry));
        } catch (const platform::CancellationError&) {
            co_return;
        }
    }
}

// The target arrives by reference but is copied into the coroutine below, so the caller's object
// may go away during the wait.
platform::Task<void> PreviewPanelController::waitForInitialBackground(const DockTarget& target, std::optional<int> itemCount,
                                                                      std::optional<platform::Size> requestedSize) {
    return runInitialBackground(weak_from_this(), target, itemCount, requestedSize);
}

// Works in four stages: find the area to capture, wait for the warm-up, capture, blur. The result
// lands in preparedBackdrop, where present() picks it up. Each early return leaves the panel to
// appear without a prepared picture, so failure here delays nothing further.
platform::Task<void> PreviewPanelController::runInitialBackground(std::weak_ptr<PreviewPanelController> weak,
                                                                  DockTarget target, std::optional<int> itemCount,
                                                                  std::optional<platform::Size> requestedSize) {
    // Filled inside the block, whose end releases the controller before the first co_await.
    platform::Rect captureRect;
    {
        auto self = weak.lock();
        if (!self || !self->samplesScreen() || !self->backdropCapture || !self->backdropRenderer) co_return;
        platform::Size size = requestedSize.value_or(platform::Size{});
        // A missing count and a count of 0 are both laid out as one window.
        if (!requestedSize) size = self->windowLayout(std::max(itemCount.value_or(1), 1), target.anchorFrame).panelSize;
        const platform::Rect frame = self->presentationFrame(size, target);
        std::optional<platform::Rect> screenFrame;
        // Looks for a screen that holds the whole frame. A frame that straddles two screens finds
        // none, and is then captured as it stands.
        for (const auto& s : screens())
            if (s.frame.contains(frame)) {
                screenFrame = s.frame;
                break;
            }
        // With a panel already up, its present frame and the one it is sliding to count as well as
        // the final frame.
        std::optional<platform::Rect> current, pending;
        if (self->isPresenting()) {
            current = self->panel->frame();
            pending = self->slideDestination;
        }
        captureRect = screenFrame ? PreviewBackdropRefreshPolicy::preparationFrame(frame, current, pending, screenFrame) : frame;

        if (const auto& prepared = self->preparedBackdrop;
            prepared && prepared->targetIdentity == target.identity && prepared->revision == self->backdropRevision &&
            platform::systemUptime() - prepared->preparedAt <= preparedLifetime && prepared->screenFrame.contains(captureRect))
            co_return;
    }

    // The task handle is copied out so that waiting needs no hold on the controller. The wait
    // comes before the fallback is read, as the warm-up may be about to store it; how the warm-up
    // ended does not matter here.
    platform::Task<void> warmup;
    if (auto self = weak.lock()) warmup = self->backdropWarmupTask;
    if (warmup) {
        try {
            co_await warmup;
        } catch (...) {
        }
    }

    std::optional<PreviewBackgroundCapture::Sample> fallback;
    std::uint64_t revision = 0;
    std::shared_ptr<PreviewBackgroundCapture> capture;
    std::shared_ptr<PreviewBackgroundRenderer> renderer;
    double transparency = 0;
    {
        auto self = weak.lock();
        // Settings may have changed during the wait, so what the first block found is checked
        // again.
        if (!self || platform::isCancelled() || !self->usesSampledBackdrop()) co_return;
        if (self->preparedCapture && self->preparedCapture->targetIdentity == target.identity)
            fallback = self->preparedCapture->sample;
        // Revision and transparency are read together. If the revision has moved on by the time
        // the blur is done, the picture was made for old settings and is dropped.
        revision = self->backdropRevision;
        capture = self->backdropCapture;
        renderer = self->backdropRenderer;
        transparency = self->panelTransparency.get();
    }
    if (!capture || !renderer) co_return;

    std::optional<PreviewBackgroundCapture::Sample> sample;
    try {
        auto captured = capture->capture(captureRect);
        sample = co_await captured;
    } catch (...) {
        co_return;
    }
    // The warm-up's sample steps in when the fresh capture comes back empty; a capture that throws
    // has already returned above.
    if (!sample) sample = fallback;
    if (!sample || !sample->pixelBuffer) co_return;
    // The fallback was taken for the icon's rectangle, so its screen need not be the one the panel
    // appears on.
    if (platform::isCancelled() || !sample->screenFrame.contains(captureRect)) co_return;

    // The radius is in points and the renderer gets pixels: 10 points at scale 2 are passed as 20.
    const double radius = PreviewBackgroundStyle::blurRadius(transparency);
    const platform::Rect region =
        PreviewBackdropRefreshPolicy::pixelRegion(captureRect, sample->screenFrame, sample->scale, radius);
    std::optional<PreviewBackdropImage> blurred;
    try {
        auto rendering = renderer->renderInitialRegion(sample->pixelBuffer, sample->scale * radius, region);
        blurred = co_await rendering;
    } catch (...) {
        co_return;
    }
    if (platform::isCancelled()) co_return;
    auto self = weak.lock();
    if (!self || !blurred || blurred->image.isEmpty() || self->backdropRevision != revision) co_return;
    // The renderer reports the pixel region it really blurred. Converted back to screen
    // coordinates, it has to cover the whole capture area, or the panel would show an edge without
    // picture.
    const platform::Rect imageFrame =
        PreviewBackdropRefreshPolicy::imageScreenFrame(blurred->pixelRegion, sample->screenFrame, sample->scale);
    if (imageFrame.isNull() || !imageFrame.contains(captureRect)) co_return;
    // The source buffer goes along so that the refresh loop can recognise this frame and need not
    // blur it again.
    self->preparedBackdrop = PreparedBackdrop{std::move(blurred->image), imageFrame, revision, target.identity,
                                              platform::systemUptime(), sample->pixelBuffer};
}

// Replaces a running loop by a new one. `shown` describes the picture present() has just put up,
// and is empty when there is none.
void PreviewPanelController::startBackdropUpdates(std::optional<BackdropFrame> shown) {
    backdropTask.cancel();
    backdropTask = {};
    if (usesSampledBackground(contentKind.get()) && samplesScreen() && backdropCapture && backdropRenderer && panel) {
        backdropTask = runBackdropLoop(weak_from_this(), panel, shown);
        return;
    }
    // Reached for media content too, so moving from windows to media also stops the capture
    // service.
    dropBackdropWork();
}

// Each round asks whether a capture is due, captures, skips a frame that is already shown, blurs,
// and hands the image to the backdrop view. The rendered values describe the last picture shown,
// and decide whether the next sample is worth a blur. The loop ends by itself once the panel is
// hidden or gone.
platform::Task<void> PreviewPanelController::runBackdropLoop(std::weak_ptr<PreviewPanelController> weak,
                                                             std::weak_ptr<PreviewPanelWindow> weakPanel,
                                                             std::optional<BackdropFrame> shown) {
    std::optional<std::uint64_t> renderedRevision, renderedFrameID;
    std::optional<platform::Rect> renderedScreenFrame;
    // No capture yet: the time since the last one comes out as infinite.
    double lastCaptureTime = -std::numeric_limits<double>::infinity();
    while (true) {
        if (platform::isCancelled()) co_return;
        std::shared_ptr<PreviewBackgroundCapture> capture;
        std::shared_ptr<PreviewBackgroundRenderer> renderer;
        std::uint64_t revision = 0;
        double transparency = 0;
        platform::Rect captureRect;
        // The pause comes after the controller and the panel are let go: a loop asleep must not
        // keep them alive.
        double idle = 0;
        {
            auto self = weak.lock();
            auto p = weakPanel.lock();
            if (!self || !p || !p->isVisible() || !self->backdrop) co_return;
            // The backdrop's rectangle changes with every step of a slide, so captures wait until
            // the destination is cleared.
            if (self->slideDestination) {
                idle = slideTick;
            } else {
                revision = self->backdropRevision;
                transparency = self->panelTransparency.get();
                if (!PreviewBackdropRefreshPolicy::shouldCapture(platform::systemUptime(), lastCaptureTime, revision,
                                                                 renderedRevision, transparency)) {
                    idle = loopTick;
                } else {
                    // Layout comes first, so that the rectangle read next belongs to the panel's
                    // present size.
                    p->layoutContent();
                    captureRect = self->backdrop->screenRect();
                    capture = self->backdropCapture;
                    renderer = self->backdropRenderer;
                }
            }
        }
        if (idle > 0) {
            auto wait = pause(idle);
            co_await wait;
            continue;
        }
        if (!capture || !renderer) co_return;

        bool failed = false;
        try {
            auto captured = capture->capture(captureRect);
            auto sample = co_await captured;
            if (!sample || !sample->pixelBuffer) {
                // lastCaptureTime stays as it was, since there was no sample to count.
                auto wait = pause(loopTick);
                co_await wait;
                continue;
            }
            if (platform::isCancelled()) co_return;
            const double now2 = platform::systemUptime();
            // The frame the presentation showed counts as rendered.
            if (shown && sample->pixelBuffer == shown->buffer.lock() && revision == shown->revision) {
                renderedRevision = revision;
                renderedFrameID = sample->frameID;
                renderedScreenFrame = sample->screenFrame;
            }
            // Compared with the first sample alone; after that the rendered values take over.
            shown.reset();
            if (!PreviewBackdropRefreshPolicy::needsRender(sample->frameID, renderedFrameID, revision, renderedRevision,
                                                           sample->screenFrame, renderedScreenFrame)) {
                // Without a new time here, shouldCapture would go on judging by the older capture.
                lastCaptureTime = now2;
                continue;
            }
            const double radius = PreviewBackgroundStyle::blurRadius(transparency);
            const platform::Rect region =
                PreviewBackdropRefreshPolicy::pixelRegion(captureRect, sample->screenFrame, sample->scale, radius);
            // True on the first render as well, because an empty optional differs from any value.
            const bool force = renderedRevision != revision || renderedScreenFrame != sample->screenFrame;
            auto rendering = renderer->render(sample->pixelBuffer, sample->scale * radius, region, force);
            auto blurred = co_await rendering;
            if (platform::isCancelled()) co_return;
            auto self = weak.lock();
            auto p = weakPanel.lock();
            if (!self || !p) co_return;
            // The panel may have moved to another screen during the blur. The picture is then
            // discarded and the rendered values stay, so the frame does not count as shown.
            if (self->backdrop && p->isVisible() && sample->screenFrame.contains(self->backdrop->screenRect())) {
                const platform::Rect imageFrame =
                    blurred ? PreviewBackdropRefreshPolicy::imageScreenFrame(blurred->pixelRegion, sample->screenFrame, sample->scale)
                            : platform::Rect::null();
                if (blurred && !blurred->image.isEmpty() && !imageFrame.isNull())
                    self->backdrop->setCapturedImage(std::move(blurred->image), imageFrame);
                renderedRevision = revision;
                renderedFrameID = sample->frameID;
                renderedScreenFrame = sample->screenFrame;
                lastCaptureTime = platform::systemUptime();
            } else {
                lastCaptureTime = now2;
            }
        } catch (const platform::CancellationError&) {
            co_return;
        } catch (...) {
            // C++ does not allow co_await inside a catch handler, so the failure is noted and the
            // pause follows below. With loopTick added, the next try comes after 1.08 s.
            failed = true;
        }
        if (failed) {
            auto wait = pause(failurePause);
            co_await wait;
        }
        {
            auto wait = pause(loopTick);
            co_await wait;
        }
    }
}

// Brings any input into 0…1: 1.4 becomes 1, -0.2 becomes 0, and NaN or an infinity becomes 0.7.
// The comparison with the present value comes after that, so 1.4 after 1 changes nothing.
void PreviewPanelController::setPanelTransparency(double value) {
    const double clamped = !std::isfinite(value) ? 0.7 : value <= 0 ? 0.0 : std::min(value, 1.0);
    if (clamped == panelTransparency.get()) return;
    const double old = panelTransparency.get();
    panelTransparency = clamped;
    if (backdrop) backdrop->setTransparency(clamped);
    // Makes a prepared picture and a blur under way for it outdated, as both were made with the
    // old radius.
    ++backdropRevision;
    if (clamped > 0) {
        // At 0 no loop was running, so a visible panel needs a new one. From any other value the
        // running loop reads the new transparency and revision in its next round.
        if (old == 0 && isPresenting()) startBackdropUpdates();
        return;
    }
    backdropTask.cancel();
    backdropTask = {};
    dropBackdropWork();
    if (backdrop) backdrop->setCapturedImage(std::nullopt, std::nullopt);
}

// A wish for glass where it is unavailable counts as off, so the rest of the code can rely on
// usesLiquidGlass alone.
void PreviewPanelController::setLiquidGlass(bool value) {
    const bool effective = value && LiquidGlassSupport::isAvailable();
    if (effective == usesLiquidGlass.get()) return;
    usesLiquidGlass = effective;
    applySurfaceMaterial();
    if (!effective) {
        if (isPresenting()) {
            ++backdropRevision;
            startBackdropUpdates();
        }
        return;
    }
    // Glass needs no picture. The text decisions measured on the old one go too, or they would
    // colour text on a surface they were not measured on.
    backdropTask.cancel();
    backdropTask = {};
    dropBackdropWork();
    if (backdrop) backdrop->setCapturedImage(std::nullopt, std::nullopt);
    usesLightWindowText = std::nullopt;
    if (!titleUsesLightText->empty()) titleUsesLightText.set({});
}

void PreviewPanelController::setLiquidGlassClear(bool value) {
    // The value is kept even without a glass view, because makePanel passes it on when it creates
    // one.
    if (value == liquidGlassClear) return;
    liquidGlassClear = value;
    if (LiquidGlassSupport::isAvailable() && glassView) glassView->setClear(value);
}

// Decoration and glass exclude each other. makePanel calls this again, since views created later
// have missed earlier changes.
void PreviewPanelController::applySurfaceMaterial() {
    if (decorationView) decorationView->setHidden(usesLiquidGlass.get());
    if (glassView) glassView->setHidden(!usesLiquidGlass.get());
}

}  // namespace vantelle
