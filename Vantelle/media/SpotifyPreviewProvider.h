#pragma once
// The Spotify player: one status script, the transport, seek and volume commands. Its artwork
// comes by URL through the shared artwork image cache (the default artwork rule).
#include <string>

#include "Vantelle/media/MediaPreviewProvider.h"
#include "platform/system/AppleScript.h"

namespace vantelle {

class SpotifyPreviewProvider final : public MediaPreviewProvider {
public:
    SpotifyPreviewProvider() = default;

    const std::string& bundleIdentifier() const override { return bundleIdentifier_; }
    platform::Task<MediaPreviewState> currentState() override;
    platform::Task<void> playPause() override;
    platform::Task<void> next() override;
    platform::Task<void> previous() override;
    platform::Task<void> seek(double position) override;
    platform::Task<void> changeVolume(double delta) override;

    static const char* const statusScript;
    // The status reply as a state.
    static MediaPreviewState stateFromReply(const platform::AppleEventDescriptor& reply);

private:
    std::string bundleIdentifier_ = "com.spotify.client";
};

}  // namespace vantelle
