/*
 * Fills in artwork from the shared cache by building a new state; a state that has an image, has
 * no URL, or whose URL is not cached comes back as it was.
 */
#include "Vantelle/media/MediaPreviewProvider.h"

#include "Vantelle/media/MediaArtworkImageCache.h"

namespace vantelle {

MediaPreviewState MediaPreviewProvider::resolveArtwork(const MediaPreviewState& state) {
    if (state.artwork || !state.artworkURL) return state;
    auto image = MediaArtworkImageCache::shared().cached(*state.artworkURL);
    if (!image) return state;
    return MediaPreviewState(state.bundleIdentifier, state.appName, state.title, state.artist, state.album,
                             state.position, state.duration, state.volume, state.playbackState, std::move(image),
                             state.artworkURL, state.artworkKey);
}

}  // namespace vantelle
