#pragma once
// What the providers say to the players: their scripts' exact texts, and numbers written the way
// the players' commands take them.
#include <string>
#include <string_view>

#include "Vantelle/media/MediaPreviewState.h"

namespace vantelle {

// The shortest decimal text that reads back as the same double, with at least one fractional
// digit (42.0, 12.5, 60.00000000000001); very large and very small values in exponent form.
std::string scriptNumber(double value);

// A player's state text: "play" anywhere (any case) is playing, else "pause" is paused, else
// stopped.
MediaPreviewState::PlaybackState state(std::string_view playerState);

// "tell application id "<bundle>" to <rest>"
std::string tellCommand(std::string_view bundleIdentifier, std::string_view rest);

}  // namespace vantelle
