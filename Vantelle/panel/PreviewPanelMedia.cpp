// The now-playing card: shown or updated in place, re-read once a second, re-read on a short
// schedule while Music's artwork is missing, and the transport commands of its buttons. The first
// failure of a card goes to the hover pipeline's callback; later failed commands leave their text.
#include "Vantelle/panel/PreviewPanelController.h"

namespace vantelle {

namespace {

constexpr platform::Size mediaPanelSize{440, 220};
constexpr const char* musicBundle = "com.apple.Music";



}  // namespace

// A card counts as the same only when this very provider is already presented for a target of
// equal identity. Then just mediaState is replaced and flushed to the display; in any other case
// prepare and present run in full. A null provider leaves the current card untouched.
void PreviewPanelController::showMedia(const DockTarget& target, const MediaPreviewState& state,
                                       const std::shared_ptr<MediaPreviewProvider>& provider,
                                       std::function<void()> onIntegrationFailure) {
    if (!provider) return;
    MediaPreviewState resolved = provider->resolveArtwork(state);
    const bool sameCard =
        isPresentingMedia(*provider) && presentedDockTarget && presentedDockTarget->identity == target.identity;
    if (sameCard)
        mediaState = resolved;
    else
        prepare(resolved.appName, ContentKind::media, provider.get(), resolved);
    mediaProvider = provider;

    // Both captures are weak, so the callback keeps neither the controller nor the provider alive.
    // The comparison with mediaProvider turns a late call from a replaced provider into nothing.
    std::weak_ptr<PreviewPanelController> weak = weak_from_this();
    std::weak_ptr<MediaPreviewProvider> weakProvider = provider;
    provider->setArtworkDidChange([weak, weakProvider] {
        auto self = weak.lock();
        auto p = weakProvider.lock();
        if (!self || !p || self->mediaProvider.lock() != p) return;
        refreshMediaOf(weak);
    });
    // A failure uses this callback up, so showing the same card again arms it anew.
    mediaIntegrationFailure = std::move(onIntegrationFailure);

    if (sameCard)
        flushContentDisplay();
    else
        present(mediaPanelSize, target);
    startMediaRefresh();
    if (MusicArtworkRetryPolicy::shouldRetryOnPresentation(provider->bundleIdentifier(), resolved.artwork.has_value()))
        startMusicArtworkRefresh({std::begin(MusicArtworkRetryPolicy::presentationDelaysMilliseconds),
                                  std::end(MusicArtworkRetryPolicy::presentationDelaysMilliseconds)});
}

// Compares addresses, not bundle identifiers. An expired mediaProvider locks to null, which never
// equals the address of a live provider.
bool PreviewPanelController::isPresentingMedia(const MediaPreviewProvider& provider) const {
    return isPresenting() && contentKind.get() == ContentKind::media && mediaProvider.lock().get() == &provider;
}

void PreviewPanelController::mediaPlayPause() {
    performMediaAction(false, [](MediaPreviewProvider& p) { return p.playPause(); });
}
void PreviewPanelController::mediaNext() {
    performMediaAction(true, [](MediaPreviewProvider& p) { return p.next(); });
}
void PreviewPanelController::mediaPrevious() {
    performMediaAction(true, [](MediaPreviewProvider& p) { return p.previous(); });
}

// The negated comparison also rejects a NaN duration, and isfinite rejects an endless one, so
// clamping always has a real range to work with. The clamped position is captured by value because
// the command outlives this call.
void PreviewPanelController::mediaSeek(double position) {
    const auto& state = mediaState.get();
    if (!state || !(state->duration > 0) || !std::isfinite(state->duration)) return;
    const double clamped = MediaPreviewState::clampedSeekPosition(position, state->duration);
    performMediaAction(false, [clamped](MediaPreviewProvider& p) { return p.seek(clamped); });
}

// The strong reference is dropped before the wait, so a slow player cannot keep the controller
// alive. The refresh itself holds only a weak pointer.
platform::Task<void> PreviewPanelController::refreshMediaOf(std::weak_ptr<PreviewPanelController> weak) {
    if (auto self = weak.lock()) {
        auto refresh = self->refreshMedia();
        self.reset();
        co_await refresh;
    }
}

platform::Task<void> PreviewPanelController::refreshMedia() { return runMediaRefresh(weak_from_this()); }

// Holds the provider strongly across the wait but the controller only weakly. The controller is
// therefore locked again afterwards and its provider compared before anything is written.
platform::Task<void> PreviewPanelController::runMediaRefresh(std::weak_ptr<PreviewPanelController> weak) {
    std::shared_ptr<MediaPreviewProvider> provider;
    if (auto self = weak.lock()) provider = self->mediaProvider.lock();
    if (!provider) co_return;
    std::exception_ptr failure;
    std::optional<MediaPreviewState> state;
    try {
        auto reading = provider->currentState();
        state = co_await reading;
    } catch (...) {
        failure = std::current_exception();
    }
    auto self = weak.lock();
    // A result for a card that changed provider or ended is dropped.
    if (!self || self->mediaProvider.lock() != provider) co_return;
    // A good reading also removes the text an earlier failed command left on the card.
    if (state) {
        self->mediaState = provider->resolveArtwork(*state);
        self->errorMessage = std::nullopt;
        co_return;
    }
    // A cancelled reading says nothing about the player: state, text and failure callback stay as
    // they are.
    if (platform::isCancellation(failure)) co_return;
    self->handleMediaFailure(failure, false);
}

// Cancelling the earlier loop first keeps a single loop per controller, however often the card is
// shown.
void PreviewPanelController::startMediaRefresh() {
    mediaRefreshTask.cancel();
    mediaRefreshTask = runMediaRefreshLoop(weak_from_this());
}

platform::Task<void> PreviewPanelController::runMediaRefreshLoop(std::weak_ptr<PreviewPanelController> weak) {
    while (true) {
        try {
            co_await platform::sleep(platform::seconds(1));
        } catch (const platform::CancellationError&) {
        }
        // The sleep's cancellation error is swallowed above, so this check is what ends the loop.
        // It also catches a cancellation that arrives just as the sleep completes normally.
        if (platform::isCancelled()) co_return;
        platform::Task<void> refresh;
        if (auto self = weak.lock()) refresh = self->refreshMedia();
        // The task stays empty when the controller is gone, which ends the loop.
        if (!refresh) co_return;
        co_await refresh;
    }
}

// One task slot serves both the schedule after presentation and the one after a track change, so
// starting either replaces the other.
void PreviewPanelController::startMusicArtworkRefresh(std::vector<int> delaysMilliseconds) {
    mediaTransitionRefreshTask.cancel();
    mediaTransitionRefreshTask = runMusicArtworkRefresh(weak_from_this(), std::move(delaysMilliseconds));
}

platform::Task<void> PreviewPanelController::runMusicArtworkRefresh(std::weak_ptr<PreviewPanelController> weak,
                                                                    std::vector<int> delays) {
    // Each delay starts after the previous reading has finished. With delays of 200 and 500, the
    // second reading begins at least 700 ms after the start, plus the time the first one took.
    for (int delay : delays) {
        try {
            co_await platform::sleep(std::chrono::milliseconds(delay));
        } catch (const platform::CancellationError&) {
        }
        if (platform::isCancelled()) co_return;
        platform::Task<void> refresh;
        if (auto self = weak.lock()) refresh = self->refreshMedia();
        if (!refresh) co_return;
        co_await refresh;
        auto self = weak.lock();
        if (!self) co_return;
        // Any refresh may have filled in the artwork, also the one-second loop; the remaining
        // delays are then pointless.
        if (self->mediaState.get() && self->mediaState.get()->artwork) co_return;
    }
}

// A new command cancels the one still running. The generation is taken now, so that a late failure
// can be matched with the presentation in which the button was pressed.
void PreviewPanelController::performMediaAction(bool isTrackTransition,
                                                std::function<platform::Task<void>(MediaPreviewProvider&)> operation) {
    auto provider = mediaProvider.lock();
    if (!provider) return;
    mediaActionTask.cancel();
    mediaActionTask = runMediaAction(weak_from_this(), provider, isTrackTransition, std::move(operation), presentationGeneration_);
}

platform::Task<void> PreviewPanelController::runMediaAction(
    std::weak_ptr<PreviewPanelController> weak, std::shared_ptr<MediaPreviewProvider> provider, bool isTrackTransition,
    std::function<platform::Task<void>(MediaPreviewProvider&)> operation, std::uint64_t generation) {
    std::exception_ptr failure;
    try {
        // The operation and the provider are held by this coroutine, so the reference handed to
        // the command stays valid until it ends. The try block also covers an operation that
        // throws before it returns its task.
        auto command = operation(*provider);
        co_await command;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // A cancelled command is no failure of the player; one of an earlier presentation is
        // not this card's to report.
        if (platform::isCancellation(failure)) co_return;
        auto self = weak.lock();
        if (!self || self->presentationGeneration_ != generation || !self->isPresenting()) co_return;
        self->handleMediaFailure(failure, true);
        co_return;
    }
    platform::Task<void> refresh;
    {
        // The block releases the strong reference before the wait on the refresh.
        auto self = weak.lock();
        if (!self || platform::isCancelled()) co_return;
        refresh = self->refreshMedia();
    }
    co_await refresh;
    // A newer command may have cancelled this one during the reading; going on could replace the
    // schedule that command has started.
    if (platform::isCancelled()) co_return;
    if (isTrackTransition && provider->bundleIdentifier() == musicBundle) {
        if (auto self = weak.lock())
            self->startMusicArtworkRefresh({std::begin(MusicArtworkRetryPolicy::trackTransitionDelaysMilliseconds),
                                            std::end(MusicArtworkRetryPolicy::trackTransitionDelaysMilliseconds)});
    }
}

// Any failure stops the one-second loop, which stays stopped until startMediaRefresh runs again.
// While the callback is still set it takes the failure and no text is written; after that, only
// failures passed with reportsError leave a text.
void PreviewPanelController::handleMediaFailure(std::exception_ptr error, bool reportsError) {
    mediaRefreshTask.cancel();
    if (mediaIntegrationFailure) {
        // Moved out and cleared before the call, so a callback that shows another card can install
        // its successor without having it wiped afterwards.
        auto callback = std::move(mediaIntegrationFailure);
        mediaIntegrationFailure = nullptr;
        callback();
        return;
    }
    if (reportsError && error) errorMessage = platform::errorDescription(error);
}

}  // namespace vantelle
