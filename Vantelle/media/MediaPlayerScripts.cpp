/*
 * Turns a player's reply into a playback state and builds and runs the one-line scripts sent to
 * players.
 */
#include "Vantelle/media/MediaPlayerScripts.h"

#include "Vantelle/media/AppleScriptRunner.h"
#include "platform/foundation/Text.h"

namespace vantelle {

MediaPreviewState::PlaybackState state(std::string_view playerState) {
    const std::string lower = platform::lowercased(playerState);
    // Tested before "pause", so a text holding both words counts as playing; an empty text falls
    // through to stopped.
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

platform::Task<void> sendCommand(std::string bundleIdentifier, std::string rest) {
    // The reply is dropped, but a failure of the script still reaches whoever awaits this task.
    auto run = AppleScriptRunner::execute(tellCommand(bundleIdentifier, rest));
    co_await run;
}

}  // namespace vantelle
