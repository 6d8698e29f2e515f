// The panel's fade-in, slide and fade-out, and the deferred hide.
#include "Vantelle/panel/PreviewPanelAnimations.h"
#include "Vantelle/panel/PreviewPanelController.h"
#include "platform/system/System.h"

namespace vantelle {

// The order matters: a slide still running would overwrite the frame on its next tick, and a panel
// ordered front before its alpha is 0 would flash. The content is flushed before the shadow is
// invalidated, so the shadow is worked out from what is really shown.
void PreviewPanelController::introduce(const platform::Rect& frame) {
    cancelSlide();
    const bool reduced = reduceMotion();
    panel->setAlphaValue(0);
    panel->setFrame(frame, true);
    panel->orderFrontRegardless();
    panel->startInteractiveCursorGuard();
    flushContentDisplay();
    panel->invalidateShadow();
    panel->animateAlpha(1,
                        reduced ? PreviewAppearanceAnimation::reducedMotionDuration : PreviewAppearanceAnimation::duration,
                        PanelAnimationTiming::easeInEaseOut, {});
}

// Starts from the panel's present frame, so a slide that replaces another continues from where the
// panel stands instead of jumping. The destination is kept in slideDestination for the deferred
// hide, which takes it into account while the panel is moving.
void PreviewPanelController::startSlide(const platform::Rect& destination) {
    if (slideTimer) slideTimer->invalidate();
    const platform::Rect start = panel->frame();
    slideDestination = destination;
    const double startTime = platform::mediaTime();
    std::weak_ptr<PreviewPanelController> weak = weak_from_this();
    std::weak_ptr<PreviewPanelWindow> weakPanel = panel;
    slideTimer = platform::MainQueue::shared().scheduledTimer(
        platform::seconds(PreviewSlideAnimation::frameInterval), {}, true,
        [weak, weakPanel, start, destination, startTime](platform::Timer& timer) {
            auto self = weak.lock();
            auto p = weakPanel.lock();
            // The controller may already be gone, so the timer is stopped through its own
            // argument; the members are cleared only if there is still an owner.
            if (!self || !p || !p->isVisible()) {
                timer.invalidate();
                if (self) {
                    self->slideTimer.reset();
                    self->slideDestination.reset();
                }
                return;
            }
            // Progress comes from the clock, not from counting ticks, so late ticks do not
            // lengthen the slide. For a slide of 0.2 s, a tick at 0.15 s gives 0.75 and one at
            // 0.25 s is capped at 1, which sets the last frame.
            const double progress = std::min((platform::mediaTime() - startTime) / PreviewSlideAnimation::duration, 1.0);
            p->setFrame(PreviewSlideAnimation::frame(start, destination, progress), true);
            if (progress >= 1) {
                timer.invalidate();
                self->slideTimer.reset();
                self->slideDestination.reset();
                self->refreshTitleContrast(true);
            }
        });
}

void PreviewPanelController::cancelSlide() {
    if (slideTimer) slideTimer->invalidate();
    slideTimer.reset();
    slideDestination.reset();
}

// The number taken here marks this fade. Setting the alpha elsewhere ends the animation early but
// still runs its completion, so the completion must find out for itself whether the panel is still
// being dismissed by this same fade.
void PreviewPanelController::fadeOut() {
    const bool reduced = reduceMotion();
    const std::uint64_t generation = ++dismissalGeneration_;
    std::weak_ptr<PreviewPanelController> weak = weak_from_this();
    panel->animateAlpha(0, reduced ? PreviewFadeOutAnimation::reducedMotionDuration : PreviewFadeOutAnimation::duration,
                        PanelAnimationTiming::easeIn, [weak, generation] {
                            platform::MainQueue::shared().post([weak, generation] {
                                auto self = weak.lock();
                                // A presentation or another fade-out since: not this fade's panel any more.
                                if (!self || !self->panel || !self->isDismissing ||
                                    self->dismissalGeneration_ != generation)
                                    return;
                                self->panel->orderOut();
                                // Put back only once the panel is off screen; before orderOut the
                                // faded panel would appear again at full strength.
                                self->panel->setAlphaValue(1);
                                self->clearPresentationContent();
                            });
                        });
}

// An agenda the pointer may not enter goes at once, as there is nothing to wait for. Otherwise
// each call restarts the delay.
void PreviewPanelController::scheduleHide() {
    if (contentKind.get() == ContentKind::agenda && !agendaAllowsPointerEntry()) {
        hide(true);
        return;
    }
    hideTask.cancel();
    hideTask = runDeferredHide(weak_from_this());
}

// After the first delay the pointer is polled, and the panel is hidden at the first poll that
// finds no reason to keep it. The controller is locked only within a poll, never across a sleep.
platform::Task<void> PreviewPanelController::runDeferredHide(std::weak_ptr<PreviewPanelController> weak) {
    try {
        co_await platform::sleep(platform::seconds(PreviewInteractionGeometry::hideDelay));
    } catch (const platform::CancellationError&) {
    }
    while (true) {
        if (platform::isCancelled()) co_return;
        // Stays false when the controller is gone or the panel is not visible, so the polling ends
        // in those cases too.
        bool keeps = false;
        {
            auto self = weak.lock();
            if (self && self->panel && self->panel->isVisible()) {
                const platform::Point pointer = platform::system().workspace().mouseLocation();
                keeps = PreviewInteractionGeometry::keepsPanel(pointer, self->panel->frame(), self->slideDestination,
                                                               self->activeAnchorFrame);
            }
            if (!keeps) {
                if (!platform::isCancelled() && self) self->hide(false);
                co_return;
            }
        }
        try {
            co_await platform::sleep(platform::seconds(PreviewInteractionGeometry::hidePollInterval));
        } catch (const platform::CancellationError&) {
        }
    }
}

void PreviewPanelController::cancelHide() { hideTask.cancel(); }

}  // namespace vantelle
