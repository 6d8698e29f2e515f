#pragma once
// What the providers share about the players' scripts. Numbers in commands and keys are written
// with platform::doubleDescription (42.0, 12.5, 60.00000000000001).
#include <string>
#include <string_view>

#include "Vantelle/media/MediaPreviewState.h"
#include "platform/async/Task.h"

namespace vantelle {

// A player's state text: "play" anywhere (any case) is playing, else "pause" is paused, else
// stopped.
MediaPreviewState::PlaybackState state(std::string_view playerState);

// "tell application id "<bundle>" to <rest>"
std::string tellCommand(std::string_view bundleIdentifier, std::string_view rest);

// Runs tellCommand(bundleIdentifier, rest); its reply means nothing to the caller.
platform::Task<void> sendCommand(std::string bundleIdentifier, std::string rest);

}  // namespace vantelle
