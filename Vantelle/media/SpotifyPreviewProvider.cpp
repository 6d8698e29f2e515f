/*
 * Drives Spotify through AppleScript; nothing is remembered from one call to the next.
 * currentState runs one status script, and stateFromReply turns the returned list into a state by
 * position. The transport, seek and volume methods each end in a single command to the
 * application.
 */
#include "Vantelle/media/SpotifyPreviewProvider.h"

#include <cmath>

#include "Vantelle/media/AppleScriptRunner.h"
#include "Vantelle/media/MediaPlayerScripts.h"
#include "platform/foundation/Numbers.h"

namespace vantelle {

// The order of the list is the contract with stateFromReply, which reads items by number from 1. A
// field added in the middle shifts those after it.
const char* const SpotifyPreviewProvider::statusScript = R"AS(tell application id "com.spotify.client"
    set t to current track
    return {name of t, artist of t, album of t, duration of t, player position, sound volume, player state as text, artwork url of t}
end tell)AS";

MediaPreviewState SpotifyPreviewProvider::stateFromReply(const platform::AppleEventDescriptor& reply) {
    const std::string artwork = stringAt(reply, 8, "");
    std::optional<platform::URL> url;
    if (!artwork.empty()) url = platform::URL::parse(artwork);
    // The state takes the position before the duration, so item 5 is read before item 4. A
    // duration of 215000 becomes 215, a volume of 55 becomes 0.55.
    return MediaPreviewState("com.spotify.client", "Spotify", stringAt(reply, 1, "Nothing Playing"), stringAt(reply, 2, ""),
                             stringAt(reply, 3, ""), doubleAt(reply, 5), doubleAt(reply, 4) / 1000, doubleAt(reply, 6) / 100,
                             state(stringAt(reply, 7, "")), std::nullopt, std::move(url), std::nullopt);
}

platform::Task<MediaPreviewState> SpotifyPreviewProvider::currentState() {
    auto run = AppleScriptRunner::execute(statusScript);
    const platform::AppleEventDescriptor reply = co_await run;
    co_return stateFromReply(reply);
}

platform::Task<void> SpotifyPreviewProvider::playPause() {
    auto sent = sendCommand(bundleIdentifier_, "playpause");
    co_await sent;
}

platform::Task<void> SpotifyPreviewProvider::next() {
    auto sent = sendCommand(bundleIdentifier_, "next track");
    co_await sent;
}

platform::Task<void> SpotifyPreviewProvider::previous() {
    auto sent = sendCommand(bundleIdentifier_, "previous track");
    co_await sent;
}

platform::Task<void> SpotifyPreviewProvider::seek(double position) {
    // A position that is not finite sends nothing; a negative one such as -3 goes out as 0.
    if (!std::isfinite(position)) co_return;
    auto sent = sendCommand(bundleIdentifier_, "set player position to " + platform::doubleDescription(std::max(position, 0.0)));
    co_await sent;
}

platform::Task<void> SpotifyPreviewProvider::changeVolume(double delta) {
    // The command sets an absolute level, so the current one is read first and delta applied to
    // it.
    auto read = AppleScriptRunner::execute(tellCommand(bundleIdentifier_, "return sound volume"));
    const platform::AppleEventDescriptor reply = co_await read;
    const int percent = MediaVolume::adjustedPercentage(reply.doubleValue(), delta);
    auto sent = sendCommand(bundleIdentifier_, "set sound volume to " + std::to_string(percent));
    co_await sent;
}

}  // namespace vantelle
