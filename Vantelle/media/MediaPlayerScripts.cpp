#include "Vantelle/media/MediaPlayerScripts.h"

#include <charconv>
#include <cmath>

#include "platform/foundation/Text.h"

namespace vantelle {

std::string scriptNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Plain digits between 1e-4 and 2^53, as the platform's own description of a double has them.
    const bool plain = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    auto [end, ec] = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                           : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (plain && text.find('.') == std::string::npos) text += ".0";
    return text;
}

MediaPreviewState::PlaybackState state(std::string_view playerState) {
    const std::string lower = platform::lowercased(playerState);
    if (lower.find("play") != std::string::npos) return MediaPreviewState::PlaybackState::playing;
    if (lower.find("pause") != std::string::npos) return MediaPreviewState::PlaybackState::paused;
    return MediaPreviewState::PlaybackState::stopped;
}

std::string tellCommand(std::string_view bundleIdentifier, std::string_view rest) {
    std::string out = "tell application id \"";
    out += bundleIdentifier;
    out += "\" to ";
    out += rest;
    return out;
}

}  // namespace vantelle
