/*
 * Reads VOX's status by script, turns it into a preview state and sends the player its commands.
 * currentState first checks that VOX runs, then reads the status, and asks for artwork with a
 * second script only when the track key differs from the cached one. The key and artwork members
 * are the state that carries over between reads. Volume is handled as 0…1 inside and converted
 * back to VOX's own scale when it is sent.
 */
#include "Vantelle/media/VOXPreviewProvider.h"

#include <algorithm>
#include <cmath>

#include "Vantelle/media/AppleScriptRunner.h"
#include "Vantelle/media/MediaArtworkImageCache.h"
#include "Vantelle/media/MediaPlayerScripts.h"
#include "platform/foundation/Numbers.h"
#include "Vantelle/media/MediaPreviewError.h"
#include "platform/foundation/URL.h"
#include "platform/system/System.h"

namespace vantelle {

// Each variable has a default before the try block, because the first property that fails skips
// the rest of the block. The reply then still has nine items, with the unread ones at 0 or empty.
// Items are read by number, and the total time (4) comes before the elapsed time (5).
const char* const VOXPreviewProvider::statusScript = R"AS(tell application id "com.coppertino.Vox"
    set trackName to ""
    set artistName to ""
    set albumName to ""
    set elapsedTime to 0
    set durationTime to 0
    set volumeLevel to 0
    set playbackValue to 0
    set sourceURL to ""
    set trackIdentifier to ""
    try
        set trackName to track as text
        set artistName to artist as text
        set albumName to album as text
        set elapsedTime to current time as real
        set durationTime to total time as real
        set volumeLevel to player volume as real
        set playbackValue to player state as integer
        set sourceURL to trackUrl as text
        set trackIdentifier to unique ID as text
    end try
    return {trackName, artistName, albumName, durationTime, elapsedTime, volumeLevel, playbackValue, sourceURL, trackIdentifier}
end tell)AS";

// A value above 1 counts as a percentage: 40 gives 0.4, while 0.4 stays 0.4 and exactly 1 is full
// volume. The finite test must precede the clamp, which would let NaN through and turn infinity
// into 1.
double VOXPreviewProvider::normalizedVolume(double value) {
    double v = value > 1 ? value / 100 : value;
    if (!std::isfinite(v)) return 0;
    return std::clamp(v, 0.0, 1.0);
}

// Any value other than 1 is not playing, and title and duration then separate paused from stopped.
// An empty title with a duration of 30 is paused; with 0 it is stopped. The negated comparison
// puts a NaN duration with the zeros.
MediaPreviewState::PlaybackState VOXPreviewProvider::playbackState(std::int64_t value, const std::string& title, double duration) {
    if (value == 1) return MediaPreviewState::PlaybackState::playing;
    if (!(duration > 0) && title.empty()) return MediaPreviewState::PlaybackState::stopped;
    return MediaPreviewState::PlaybackState::paused;
}

platform::Task<MediaPreviewState> VOXPreviewProvider::currentState() {
    // Tested before any script is sent, since a tell block can launch its application.
    if (platform::system().workspace().runningApplications(bundleIdentifier_).empty())
        throw SpecialPreviewError::applicationNotRunning("VOX");
    auto run = AppleScriptRunner::execute(statusScript);
    const platform::AppleEventDescriptor reply = co_await run;
    const std::string title = stringAt(reply, 1, "");
    const std::string artist = stringAt(reply, 2, "");
    const std::string album = stringAt(reply, 3, "");
    const double duration = doubleAt(reply, 4);
    const std::string source = stringAt(reply, 8, "");
    const std::string uniqueID = stringAt(reply, 9, "");
    // Without a unique ID the key is built from title, artist and source. It is never empty, as
    // the separators remain, so the first read cannot match the initial empty cache key.
    const std::string key = !uniqueID.empty() ? uniqueID : title + "|" + artist + "|" + source;
    std::optional<platform::SizedImage> artwork;
    // A track found to have no artwork is a hit too, so it is not asked for again on every read.
    if (key == cachedArtworkKey_) {
        artwork = cachedArtwork_;
    } else {
        // The key first: a read overlapping this load reports the artwork held until now.
        cachedArtworkKey_ = key;
        auto load = loadArtwork();
        artwork = co_await load;
        if (!artwork) artwork = fileIcon(source);
        cachedArtwork_ = artwork;
    }
    co_return MediaPreviewState(bundleIdentifier_, "VOX", title, artist, album, doubleAt(reply, 5), duration,
                                normalizedVolume(doubleAt(reply, 6)), playbackState(integerAt(reply, 7), title, duration),
                                std::move(artwork), std::nullopt, std::nullopt);
}

// A failed script, an empty reply or one without raw data gives no image instead of an error, so
// currentState can fall back to the file icon and still report the track.
platform::Task<std::optional<platform::SizedImage>> VOXPreviewProvider::loadArtwork() {
    std::optional<platform::AppleEventDescriptor> reply;
    try {
        auto run = AppleScriptRunner::execute(tellCommand(bundleIdentifier_, "return tiff artwork data"));
        reply = co_await run;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    const platform::Data* bytes = reply->rawData();
    if (!bytes || bytes->empty()) co_return std::nullopt;
    co_return MediaArtworkImageCache::decode(*bytes);
}

std::optional<platform::SizedImage> VOXPreviewProvider::fileIcon(const std::string& source) {
    if (source.empty()) return std::nullopt;
    std::optional<std::string> path;
    auto url = platform::URL::parse(source);
    if (url && url->isFileURL()) {
        path = url->path();
    } else if (source.front() == '/') {
        path = source;
    }
    if (!path) return std::nullopt;
    return platform::SizedImage{platform::system().workspace().iconForFile(*path), {}};
}

platform::Task<void> VOXPreviewProvider::playPause() {
    auto sent = sendCommand(bundleIdentifier_, "playpause");
    co_await sent;
}

platform::Task<void> VOXPreviewProvider::next() {
    auto sent = sendCommand(bundleIdentifier_, "next");
    co_await sent;
}

platform::Task<void> VOXPreviewProvider::previous() {
    auto sent = sendCommand(bundleIdentifier_, "previous");
    co_await sent;
}

platform::Task<void> VOXPreviewProvider::seek(double position) {
    if (!std::isfinite(position)) co_return;
    auto sent = sendCommand(bundleIdentifier_, "set current time to " + platform::doubleDescription(std::max(position, 0.0)));
    co_await sent;
}

platform::Task<void> VOXPreviewProvider::changeVolume(double delta) {
    auto read = AppleScriptRunner::execute(tellCommand(bundleIdentifier_, "return player volume"));
    const platform::AppleEventDescriptor reply = co_await read;
    const double v = reply.doubleValue();
    double level = normalizedVolume(v) + delta;
    if (!(level >= 0)) level = 0;  // negative or not a number
    level = std::min(level, 1.0);
    // The reply sets the scale of the answer. With delta 0.1, a reported 40 becomes 0.5 and is
    // sent as 50, while a reported 0.4 is sent as 0.5.
    auto sent = sendCommand(bundleIdentifier_, "set player volume to " + platform::doubleDescription(v > 1 ? level * 100 : level));
    co_await sent;
}

}  // namespace vantelle
