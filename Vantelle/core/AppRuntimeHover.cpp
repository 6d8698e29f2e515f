// The Dock hover pipeline: what the panel shows while the pointer rests on a Dock icon.
#include <chrono>

#include "Vantelle/calendar/AgendaApplication.h"
#include "Vantelle/core/AppRuntime.h"
#include "Vantelle/dock/WindowThumbnailLoader.h"
#include "Vantelle/media/MediaPreviewPreparation.h"
#include "Vantelle/media/MediaPreviewError.h"
#include "Vantelle/panel/WindowPeekActions.h"

namespace vantelle {

using platform::Task;
using platform::WeakRef;

// Takes a snapshot of the settings at the time of the call. Only the hide mode leaves minimized
// windows out; other modes list them and pass the mode along.
WindowQueryOptions AppRuntime::windowQueryOptions() const {
    WindowQueryOptions options;
    options.includeMinimized = settings_.minimizedWindowMode.get() != WindowPrivacyMode::hide;
    options.sortOrder = settings_.windowSortOrder.get();
    // Twice the set width, with any fraction cut off: 120.3 gives 240.
    options.thumbnailPixelWidth = static_cast<int>(settings_.thumbnailWidth.get() * 2);
    options.minimizedMode = settings_.minimizedWindowMode.get();
    options.privateBrowserMode = settings_.privateBrowserWindowMode.get();
    options.includeOtherDisplays = settings_.showOtherDisplayWindows.get();
    options.includeOtherSpaces = settings_.showOtherSpaceWindows.get();
    return options;
}

// Each report replaces the one before: moving from one icon to the next cancels the first hover
// task and starts another. A report without a target starts no hover; it schedules a warm-up and a
// hide.
void AppRuntime::handleDockTarget(const std::optional<DockTarget>& target) {
    loadTask_.cancel();
    if (target) {
        // The warm-up gives way to the hover; only its task is dropped here, pendingWarmups_ is
        // left as it is.
        warmupTask_.cancel();
        warmupTask_ = {};
    } else {
        scheduleThumbnailWarmup({}, warmupDelayAfterDockExit);
    }
    // Done before the suppression check, so an agenda belonging to another item can go even when
    // no preview may follow.
    previewPanel_->dismissAgendaIfDockTargetChanged(target);
    // The policy must refuse an empty target, because the steps after this check dereference it.
    if (!dockPreviewSuppression_.shouldAllowPreview(target)) {
        if (target)
            previewPanel_->hide(true);
        else
            previewPanel_->scheduleHide();
        return;
    }
    previewPanel_->configure(settings_);
    specialPreviews().configure(settings_);
    // Leaving the previous icon may have scheduled a hide, which would otherwise close the panel
    // under the new preview.
    previewPanel_->cancelHide();
    previewPanel_->prewarmBackground(*target);
    loadTask_ = hoverTask(lifetime_.weak(), *target);
}

// Prepares during the hover delay, then shows the first that applies: the agenda, the grid already
// on screen, the media card, the prefetched grid or a freshly listed one. The arguments are taken
// by value because the task can outlive the caller's target and the runtime. self is a plain
// pointer, so it is fetched again after a suspension before it is used.
Task<void> AppRuntime::hoverTask(WeakRef<AppRuntime> weak, DockTarget target) {
    AppRuntime* self = weak.get();
    if (!self) co_return;

    std::shared_ptr<MediaPreviewProvider> provider;
    std::unique_ptr<MediaPreviewPreparation> preparation;
    std::optional<WindowRecords> prefetched;
    bool prefetchedShown = false;
    std::exception_ptr failure;

    try {
        // 1. The deadline, in whole milliseconds of the hover delay.
        const auto delay = std::chrono::milliseconds(static_cast<std::int64_t>(self->settings_.hoverDelay.get() * 1000));
        // Fixed before any preparation, so that work counts towards the delay: with 0.25 s set and
        // a listing that takes 0.1 s, the sleep below lasts 0.15 s.
        const platform::ContinuousInstant deadline = platform::ContinuousClock::now() + delay;
        // 2. A calendar application whose agenda is on.
        std::optional<AgendaApplication> agenda = matching(target.bundleIdentifier);
        if (agenda && !self->settings_.agendaEnabled(*agenda)) agenda.reset();
        // 3. The visible grid of this item stays; an agenda's data starts refreshing.
        if (!agenda) {
            if (self->previewPanel_->reuseWindowPreview(target)) co_return;
        } else {
            self->calendarAgenda_->refreshIfStale();
        }
        // 4-5. A running player whose card may show: its state is read during the delay.
        if (target.processIdentifier && self->settings_.mediaPreviewEnabled(target.bundleIdentifier) &&
            self->compatibility_->canAttempt(mediaBackoffKey(target)))
            provider = self->specialPreviews().mediaProvider(target.bundleIdentifier);
        // The result is collected after the deadline. If an agenda is on as well, the agenda wins
        // and the ending steps cancel the read.
        if (provider) preparation = std::make_unique<MediaPreviewPreparation>(provider);
        // 6. The windows are listed during the delay, unless the last listing is still capturing.
        if (!provider && !agenda && !self->windowCatalog_->hasPendingThumbnails()) {
            // When this is skipped for pending captures, prefetched stays empty and the last
            // branch of the decision lists the windows after the delay.
            auto listing = self->windowCatalog_->windows(target, self->windowQueryOptions());
            WindowRecords listed = co_await listing;
            prefetched = std::move(listed);
        }
        // 7-8.
        co_await platform::sleepUntil(deadline);
        // A hover cancelled during the delay stops here at the latest; the throw lands in the
        // catch below, so the ending steps still run.
        platform::checkCancellation();
        self = weak.get();
        if (!self) co_return;

        // 9. The decision.
        if (agenda) {
            const platform::Size size =
                self->previewPanel_->agendaPresentationSize(target, *self->calendarAgenda_, self->settings_, *agenda);
            auto backdrop =
                cancelledWithCaller(self->previewPanel_->waitForInitialBackground(target, std::nullopt, size));
            co_await backdrop;
            platform::checkCancellation();
            self = weak.get();
            if (!self) co_return;
            self->previewPanel_->showAgenda(target, self->calendarAgenda_, self->settings_, *agenda);
        } else if (self->previewPanel_->reuseWindowPreview(target)) {
            // Already on screen.
        } else if (provider) {
            std::optional<MediaPreviewState> state;
            std::exception_ptr readFailure;
            try {
                state = co_await preparation->value();
            } catch (...) {
                // Kept rather than handled in place, so that the cancellation and lifetime checks
                // come first and a hover already replaced records nothing.
                readFailure = std::current_exception();
            }
            platform::checkCancellation();
            self = weak.get();
            if (!self) co_return;
            if (readFailure) {
                // A read that went stale on its own is no fault of the player: the grid, no back-off.
                if (!platform::isCancellation(readFailure)) {
                    try {
                        std::rethrow_exception(readFailure);
                    } catch (const std::exception& e) {
                        self->compatibility_->recordFailure(mediaBackoffKey(target), e);
                    } catch (...) {
                        self->compatibility_->recordFailure(mediaBackoffKey(target), platform::errorDescription(readFailure));
                    }
                }
                auto grid = cancelledWithCaller(showStandardPreview(weak, target));
                co_await grid;
            } else {
                self->compatibility_->recordSuccess(mediaBackoffKey(target));
                // The callback may run after this task has ended, so it holds the runtime weakly
                // and the target by copy. It records a failure under the same key and replaces the
                // card with the grid.
                self->previewPanel_->showMedia(target, *state, provider, [weak, target] {
                    auto* runtime = weak.get();
                    if (!runtime) return;
                    runtime->compatibility_->recordFailure(
                        mediaBackoffKey(target), SpecialPreviewError::incompatible(mediaControlsChangedReason));
                    runtime->fallbackToStandardPreview(target);
                });
            }
        } else if (prefetched) {
            // Passes a copy, because the list is needed again below to cancel its captures if
            // showing it throws.
            auto grid = cancelledWithCaller(showStandardPreview(weak, target, *prefetched));
            co_await grid;
            prefetchedShown = true;
        } else {
            auto grid = cancelledWithCaller(showStandardPreview(weak, target));
            co_await grid;
        }
    } catch (...) {
        failure = std::current_exception();
    }

    self = weak.get();
    // The failure steps: cancellation shows nothing, anything else the error panel.
    if (failure && self && !platform::isCancellation(failure) && !platform::isCancelled())
        self->previewPanel_->showError(platform::errorDescription(failure), target);
    // The ending steps, on every way out.
    if (preparation) preparation->cancel();
    // The provider is released unless the panel is still presenting it, for example after a failed
    // read or when an agenda was shown instead.
    if (provider && !(self && self->previewPanel_->isPresentingMedia(*provider))) provider->finishPresentation();
    // Applies to a listing that was not shown, such as one cancelled during the delay or overtaken
    // by a grid already on screen.
    if (prefetched && !prefetchedShown && self) self->windowCatalog_->cancelThumbnailPreparation(*prefetched);
}

void AppRuntime::fallbackToStandardPreview(const DockTarget& target) {
    loadTask_.cancel();
    // Runs as loadTask_, so the next Dock report or gesture cancels it like a hover. A failure
    // here hides the panel instead of showing an error.
    loadTask_ = platform::spawn([weak = lifetime_.weak(), target]() -> Task<void> {
        if (!weak.get()) co_return;
        std::exception_ptr failure;
        try {
            auto grid = cancelledWithCaller(showStandardPreview(weak, target));
            co_await grid;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure || platform::isCancellation(failure)) co_return;
        if (auto* self = weak.get()) self->previewPanel_->hide(false);
    });
}

Task<void> AppRuntime::showStandardPreview(WeakRef<AppRuntime> weak, DockTarget target) {
    AppRuntime* self = weak.get();
    if (!self) co_return;
    auto listing = self->windowCatalog_->windows(target, self->windowQueryOptions());
    WindowRecords windows = co_await listing;
    platform::checkCancellation();
    if (!weak.get()) co_return;
    auto shown = cancelledWithCaller(showStandardPreview(weak, target, std::move(windows)));
    co_await shown;
}

Task<void> AppRuntime::showStandardPreview(WeakRef<AppRuntime> weak, DockTarget target, WindowRecords windows) {
    AppRuntime* self = weak.get();
    if (!self) co_return;
    // No windows hide the panel, a single one does so unless the setting allows it, and two or
    // more go on.
    if (windows.empty() || (windows.size() == 1 && !self->settings_.showSingleWindow.get())) {
        self->previewPanel_->hide(false);
        co_return;
    }
    const int count = static_cast<int>(windows.size());
    // The backdrop and the first pictures are waited for side by side.
    auto backdrop = cancelledWithCaller(self->previewPanel_->waitForInitialBackground(target, count, std::nullopt));
    std::exception_ptr thumbnailFailure;
    try {
        // The limit is 0.15 * 1000 = 150 ms, so slow captures cannot hold the grid back for
        // longer.
        auto thumbnails = cancelledWithCaller(WindowThumbnailLoading::waitForInitialImages(
            windows, std::chrono::milliseconds(static_cast<int>(initialImagesMaximumWait * 1000))));
        co_await thumbnails;
    } catch (...) {
        thumbnailFailure = std::current_exception();
    }
    if (thumbnailFailure) {
        // The backdrop wait is cancelled and then awaited, so it has ended before this frame goes.
        // Its own exception is swallowed to let the picture failure be the one reported.
        backdrop.cancel();
        try {
            co_await backdrop;
        } catch (...) {
        }
        std::rethrow_exception(thumbnailFailure);
    }
    co_await backdrop;
    platform::checkCancellation();
    self = weak.get();
    if (!self) co_return;
    // Ready or not sampling: this returns at once.
    auto again = cancelledWithCaller(self->previewPanel_->waitForInitialBackground(target, count, std::nullopt));
    co_await again;
    platform::checkCancellation();
    self = weak.get();
    if (!self) co_return;
    self->previewPanel_->show(target, windows, self->settings_);
}

}  // namespace vantelle
