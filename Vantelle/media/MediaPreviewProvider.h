#pragma once
// What the panel and the hover pipeline see of one media player. Main thread only; only the
// scripts a provider submits run elsewhere. A provider ignores task cancellation: a command once
// started runs to its end. Providers are shared objects; the panel holds the one on screen weakly.
#include <functional>
#include <string>

#include "Vantelle/media/MediaPreviewState.h"
#include "platform/async/Task.h"

namespace vantelle {

class MediaPreviewProvider {
public:
    virtual ~MediaPreviewProvider() = default;

    // "com.apple.Music", "com.spotify.client" or "com.coppertino.Vox".
    virtual const std::string& bundleIdentifier() const = 0;

    // Set while the provider's card is shown; a provider that learns of artwork later calls it
    // on the main thread. By default none is kept and setting one has no effect.
    virtual std::function<void()> artworkDidChange() const { return {}; }
    virtual void setArtworkDidChange(std::function<void()>) {}

    // Before the state of a new hover is read; by default nothing.
    virtual void prepareForPresentation() {}
    // The presentation it was prepared for is over; by default nothing.
    virtual void finishPresentation() {}

    // The player's now-playing state; fails with the script's error, the provider's own, or
    // CancellationError for a read that went stale.
    virtual platform::Task<MediaPreviewState> currentState() = 0;

    // The state with artwork already at hand filled in; never waits, never downloads. By default
    // the shared artwork cache's image for the state's URL, when the state has none.
    virtual MediaPreviewState resolveArtwork(const MediaPreviewState& state);

    virtual platform::Task<void> playPause() = 0;
    virtual platform::Task<void> next() = 0;
    virtual platform::Task<void> previous() = 0;
    // Position in seconds.
    virtual platform::Task<void> seek(double position) = 0;
    // Delta as a fraction of full volume (the Dock scroll passes ±0.05).
    virtual platform::Task<void> changeVolume(double delta) = 0;
};

}  // namespace vantelle
