#pragma once
// One now-playing snapshot of a player, normalised on creation so that nothing a player reports
// (empty names, endless numbers, file URLs) reaches the card as it came.
#include <optional>
#include <string>
#include <string_view>

#include "Vantelle/core/RawEnum.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Image.h"

namespace vantelle {

struct MediaPreviewState {
    // Raw values "playing", "paused", "stopped" (fromRawValue / rawValue).
    enum class PlaybackState { playing, paused, stopped };

    // The normalising initialiser; the only way to make a state. Texts are cut by user-perceived
    // characters; invalid UTF-8 becomes U+FFFD first.
    MediaPreviewState(std::string bundleIdentifier, std::string appName, std::string title, std::string artist,
                      std::string album, double position, double duration, double volume,
                      PlaybackState playbackState, std::optional<platform::SizedImage> artwork,
                      std::optional<platform::URL> artworkURL, std::optional<std::string> artworkKey);

    std::string bundleIdentifier;
    std::string appName;  // never empty, at most 100 characters
    std::string title;    // never empty, at most 500 characters
    std::string artist;
    std::string album;
    double position = 0;  // finite, not negative; not capped by the duration
    double duration = 0;  // finite and positive, or 0 when unknown
    double volume = 0;    // 0…1
    PlaybackState playbackState = PlaybackState::stopped;
    std::optional<platform::SizedImage> artwork;
    std::optional<platform::URL> artworkURL;  // http or https only
    std::optional<std::string> artworkKey;

    // 0…1; 0 while the duration is unknown.
    double progress() const;
    // Where a seek to `position` goes: 0 for non-finite input or no duration, else within 0…duration.
    static double clampedSeekPosition(double position, double duration);
};

template <>
struct RawEnumTraits<MediaPreviewState::PlaybackState> {
    using P = MediaPreviewState::PlaybackState;
    static constexpr std::array<RawEnumCase<P>, 3> cases{{
        {P::playing, "playing", {}},
        {P::paused, "paused", {}},
        {P::stopped, "stopped", {}},
    }};
};

// The Dock scroll's volume arithmetic.
struct MediaVolume {
    // current (percent) + delta × 100, rounded half away from zero, then limited to 0…100.
    static int adjustedPercentage(double current, double delta);
};

}  // namespace vantelle
