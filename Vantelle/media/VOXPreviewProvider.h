#pragma once
// The VOX player: a status script read only while VOX runs, its own artwork (or the playing
// file's icon) kept for one track, and the commands on the volume scale VOX reports.
#include <optional>
#include <string>

#include "Vantelle/media/MediaPreviewProvider.h"
#include "platform/graphics/Image.h"

namespace vantelle {

class VOXPreviewProvider final : public MediaPreviewProvider {
public:
    VOXPreviewProvider() = default;

    const std::string& bundleIdentifier() const override { return bundleIdentifier_; }
    platform::Task<MediaPreviewState> currentState() override;
    platform::Task<void> playPause() override;
    platform::Task<void> next() override;
    platform::Task<void> previous() override;
    platform::Task<void> seek(double position) override;
    platform::Task<void> changeVolume(double delta) override;

    static const char* const statusScript;
    // 0…100 becomes 0…1; not finite becomes 0; the result is within 0…1.
    static double normalizedVolume(double value);
    static MediaPreviewState::PlaybackState playbackState(std::int64_t value, const std::string& title, double duration);

private:
    platform::Task<std::optional<platform::SizedImage>> loadArtwork();
    static std::optional<platform::SizedImage> fileIcon(const std::string& source);

    std::string bundleIdentifier_ = "com.coppertino.Vox";
    std::string cachedArtworkKey_;
    std::optional<platform::SizedImage> cachedArtwork_;
};

}  // namespace vantelle
