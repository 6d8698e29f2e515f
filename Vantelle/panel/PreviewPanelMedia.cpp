// The now-playing card. For now it shows the first snapshot and is not refreshed; the transport
// buttons do nothing.
#include "Vantelle/panel/PreviewPanelController.h"

namespace vantelle {

namespace {
constexpr platform::Size mediaPanelSize{440, 220};
}

void PreviewPanelController::showMedia(const DockTarget& target, const MediaPreviewState& state,
                                       const std::shared_ptr<MediaPreviewProvider>& provider,
                                       std::function<void()> onIntegrationFailure) {
    if (!provider) return;
    MediaPreviewState resolved = provider->resolveArtwork(state);
    const bool sameCard = isPresentingMedia(*provider) && presentedDockTarget && presentedDockTarget->identity == target.identity;
    if (sameCard)
        mediaState = resolved;
    else
        prepare(resolved.appName, ContentKind::media, provider.get(), resolved);
    mediaProvider = provider;
    mediaIntegrationFailure = std::move(onIntegrationFailure);
    if (sameCard)
        flushContentDisplay();
    else
        present(mediaPanelSize, target);
}

bool PreviewPanelController::isPresentingMedia(const MediaPreviewProvider& provider) const {
    return isPresenting() && contentKind.get() == ContentKind::media && mediaProvider.lock().get() == &provider;
}

void PreviewPanelController::mediaPlayPause() {}
void PreviewPanelController::mediaNext() {}
void PreviewPanelController::mediaPrevious() {}
void PreviewPanelController::mediaSeek(double) {}

platform::Task<void> PreviewPanelController::refreshMedia() { co_return; }
void PreviewPanelController::startMediaRefresh() {}
void PreviewPanelController::startMusicArtworkRefresh(std::vector<int>) {}
void PreviewPanelController::performMediaAction(bool, std::function<platform::Task<void>(MediaPreviewProvider&)>) {}
void PreviewPanelController::handleMediaFailure(std::exception_ptr, bool) {}

}  // namespace vantelle
