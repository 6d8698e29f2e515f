/*
 * Builds the normalised snapshot and does the seek and volume arithmetic. The constructor repairs
 * texts as UTF-8 before it cuts them, and replaces numbers that are not finite before it limits
 * them, so later code can divide and compare without checking again.
 */
#include "Vantelle/media/MediaPreviewState.h"

#include <cmath>

#include "platform/foundation/Text.h"

namespace vantelle {

namespace {

// Invalid UTF-8 becomes U+FFFD, so that a cut by characters never splits or keeps bad bytes.
// Valid text (the usual case) is moved through untouched.
std::string validUTF8(std::string text) {
    auto isCont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Length of the valid sequence starting at a byte, or 0 if there is none. The narrowed range
    // of the second byte refuses overlong forms (after E0 and F0), surrogates (after ED) and
    // values above U+10FFFF (after F4).
    auto sequenceLength = [&](std::size_t at) -> std::size_t {
        unsigned char c = s[at];
        if (c < 0x80) return 1;
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) len = 3, lo = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC) len = 3;
        else if (c == 0xED) len = 3, hi = 0x9F;
        else if (c >= 0xEE && c <= 0xEF) len = 3;
        else if (c == 0xF0) len = 4, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) len = 4, hi = 0x8F;
        else return 0;
        // Must come before the continuation bytes are read, as a sequence may be cut off by the
        // end of the text.
        if (at + len > n) return 0;
        if (s[at + 1] < lo || s[at + 1] > hi) return 0;
        for (std::size_t k = 2; k < len; ++k)
            if (!isCont(s[at + k])) return 0;
        return len;
    };
    // This first pass only looks for a bad byte, so valid text needs no second buffer.
    while (i < n) {
        std::size_t len = sequenceLength(i);
        if (len == 0) break;
        i += len;
    }
    if (i == n) return text;
    std::string out(text, 0, i);
    out.reserve(n + 8);
    // Example: the bytes 41 FF 80 42 become A, one U+FFFD and B, since the stray 80 is skipped
    // together with FF.
    while (i < n) {
        std::size_t len = sequenceLength(i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            // One replacement per maximal invalid prefix: skip the lead byte and stray continuations.
            ++i;
            while (i < n && isCont(s[i])) ++i;
        } else {
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

std::string cut(std::string text, std::size_t characters) {
    text = validUTF8(std::move(text));
    if (text.size() <= characters) return text;  // every character takes at least one byte
    // Reached only when there are more bytes than the limit; the text may still have few enough
    // characters, as with 300 two-byte letters against a limit of 500.
    return platform::characterPrefix(text, characters);
}

}  // namespace

MediaPreviewState::MediaPreviewState(std::string bundleIdentifier_, std::string appName_, std::string title_,
                                     std::string artist_, std::string album_, double position_, double duration_,
                                     double volume_, PlaybackState playbackState_,
                                     std::optional<platform::SizedImage> artwork_,
                                     std::optional<platform::URL> artworkURL_,
                                     std::optional<std::string> artworkKey_)
    : bundleIdentifier(std::move(bundleIdentifier_)),
      playbackState(playbackState_),
      artwork(std::move(artwork_)),
      artworkKey(std::move(artworkKey_)) {
    appName = appName_.empty() ? std::string("Media") : cut(std::move(appName_), 100);
    // Repaired before the blank test so that trimming sees valid text. Only the test uses the
    // trimmed copy; a title that is kept retains its outer spaces.
    title_ = validUTF8(std::move(title_));
    if (platform::trimmingWhitespaceAndNewlines(title_).empty()) {
        title = "Nothing Playing";
    } else {
        title = cut(std::move(title_), 500);
    }
    artist = cut(std::move(artist_), 500);
    album = cut(std::move(album_), 500);
    duration = std::isfinite(duration_) && duration_ > 0 ? duration_ : 0;
    // A position past the end is kept: 250 of 200 seconds stays 250, and progress() limits the
    // ratio to 1.
    position = std::isfinite(position_) ? std::max(position_, 0.0) : 0;
    volume = std::isfinite(volume_) ? std::clamp(volume_, 0.0, 1.0) : 0;
    // A URL with no scheme or with another one, such as file, is dropped and artworkURL stays
    // empty.
    if (artworkURL_ && artworkURL_->scheme()) {
        std::string scheme = platform::lowercased(*artworkURL_->scheme());
        if (scheme == "http" || scheme == "https") artworkURL = std::move(artworkURL_);
    }
}

double MediaPreviewState::progress() const {
    // Keeps the division below from having a zero divisor.
    if (!(duration > 0)) return 0;
    return std::clamp(position / duration, 0.0, 1.0);
}

double MediaPreviewState::clampedSeekPosition(double position, double duration) {
    if (!std::isfinite(position) || !std::isfinite(duration) || !(duration > 0)) return 0;
    return std::min(std::max(position, 0.0), duration);
}

int MediaVolume::adjustedPercentage(double current, double delta) {
    // A current volume that is not finite counts as 0 and such a delta as no change. Example: 50
    // with 0.05 gives 55, and 98 with 0.05 gives 103, limited to 100.
    const double c = std::isfinite(current) ? current : 0;
    const double d = std::isfinite(delta) ? delta * 100 : 0;
    const double sum = std::round(c + d);  // halves away from zero
    // Clamp while still a double: only then is the conversion defined.
    if (!(sum > 0)) return 0;
    if (sum > 100) return 100;
    return static_cast<int>(sum);
}

}  // namespace vantelle
