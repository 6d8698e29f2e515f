// Players' script replies as the media providers read them. The input builds a reply (lists,
// texts, numbers, booleans, data, missing values, nested at most a few levels) that goes through
// the reply readers and the now-playing state every provider makes: whatever the reply, the state
// keeps its promises (texts never empty and within their lengths, numbers finite and in range,
// artwork URLs http or https only).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Vantelle/media/AppleScriptRunner.h"
#include "Vantelle/media/MediaPreviewState.h"
#include "Vantelle/media/MusicPreviewProvider.h"
#include "Vantelle/media/SpotifyPreviewProvider.h"
#include "Vantelle/media/VOXPreviewProvider.h"
#include "fuzz/FuzzCheck.h"
#include "platform/foundation/Text.h"

using namespace platform;
using namespace vantelle;

namespace {

// Hands out the input front to back through one cursor, i_, which never passes n_. Reads beyond
// the end give zeros or shorter texts instead of failing, so even an empty input builds a reply.
// The bytes are borrowed and must outlive this object.
class Bytes {
public:
    Bytes(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}
    bool empty() const { return i_ >= n_; }
    std::uint8_t byte() { return i_ < n_ ? d_[i_++] : 0; }
    std::string text(std::size_t length) {
        // Cuts the length to what is left: with 10 bytes and i_ at 7, a request for 200 yields 3.
        length = std::min(length, n_ - std::min(i_, n_));
        std::string s(reinterpret_cast<const char*>(d_ + i_), length);
        i_ += length;
        return s;
    }
    template <class T>
    T value() {
        T v{};
        std::uint8_t raw[sizeof(T)] = {};
        // Filled byte by byte so that missing bytes count as zero; for a double the pattern may be
        // a NaN or an infinity.
        for (auto& b : raw) b = byte();
        std::memcpy(&v, raw, sizeof(T));
        return v;
    }

private:
    const std::uint8_t* d_;
    std::size_t n_;
    std::size_t i_ = 0;
};

// One byte picks the kind by its remainder and the payload follows: 10 gives 10 % 8 = 2, a text
// whose length is the next byte. A remainder of 7 falls to the missing value, and an exhausted
// input reads 0, the empty descriptor.
AppleEventDescriptor descriptor(Bytes& in, int depth) {
    switch (in.byte() % 8) {
        case 0: return AppleEventDescriptor();
        case 1: {
            std::vector<AppleEventDescriptor> items;
            // A list at depth 4 stays empty and reads no count byte, which bounds the recursion.
            // Above that, a count byte of 20 asks for 20 % 16 = 4 items, fewer if the input ends
            // first.
            const int count = depth < 4 ? in.byte() % 16 : 0;
            for (int k = 0; k < count && !in.empty(); ++k) items.push_back(descriptor(in, depth + 1));
            return AppleEventDescriptor::list(std::move(items));
        }
        case 2: return AppleEventDescriptor::text(in.text(in.byte()));
        case 3: return AppleEventDescriptor::int32(in.value<std::int32_t>());
        case 4: return AppleEventDescriptor::real(in.value<double>());
        case 5: return AppleEventDescriptor::boolean(in.byte() & 1);
        case 6: {
            // Two length bytes allow up to 65535 bytes here, against 255 for a text.
            const std::string bytes = in.text(in.value<std::uint16_t>());
            return AppleEventDescriptor::data(Data(bytes.begin(), bytes.end()));
        }
        default: return AppleEventDescriptor::missingValue();
    }
}

void checkState(const MediaPreviewState& s) {
    FUZZ_CHECK(!s.title.empty() && characterCount(s.title) <= 500);
    FUZZ_CHECK(!s.appName.empty() && characterCount(s.appName) <= 100);
    FUZZ_CHECK(std::isfinite(s.position) && s.position >= 0);
    FUZZ_CHECK(std::isfinite(s.duration) && s.duration >= 0);
    FUZZ_CHECK(std::isfinite(s.volume) && s.volume >= 0 && s.volume <= 1);
    FUZZ_CHECK(std::isfinite(s.progress()) && s.progress() >= 0 && s.progress() <= 1);
    if (s.artworkURL) {
        // Lowercased first because schemes ignore case; a URL without a scheme becomes an empty
        // text and fails the check.
        const std::string scheme = lowercased(s.artworkURL->scheme().value_or(""));
        FUZZ_CHECK(scheme == "http" || scheme == "https");
    }
    // Asks for positions off both ends: position 0 gives -1, and 100 in a track of 120 gives 199.
    // A duration of 0 sets no upper limit.
    const double seek = MediaPreviewState::clampedSeekPosition(s.position * 2 - 1, s.duration);
    FUZZ_CHECK(std::isfinite(seek) && seek >= 0 && (s.duration == 0 || seek <= s.duration));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const AppleEventDescriptor reply = descriptor(in, 0);

    // Runs past both ends of the indexes 1 to 11 used below; these reads only have to return.
    for (std::int64_t index = -1; index <= 12; ++index) {
        (void)stringAt(reply, index, "fallback");
        const double d = doubleAt(reply, index);
        (void)d;
        (void)integerAt(reply, index);
        (void)booleanAt(reply, index);
    }
    (void)listItems(reply);

    checkState(SpotifyPreviewProvider::stateFromReply(reply));

    // The state as the Music and VOX providers build it, from the reply's items.
    const std::string urlText = stringAt(reply, 7, "");
    // Item 8 is divided by 100 without a clamp, so 250 arrives as 2.5, and item 7 may carry
    // another scheme; checkState expects the constructor to have dealt with both.
    checkState(MediaPreviewState("com.apple.Music", stringAt(reply, 1, ""), stringAt(reply, 2, ""), stringAt(reply, 3, ""),
                                 stringAt(reply, 4, ""), doubleAt(reply, 5), doubleAt(reply, 6), doubleAt(reply, 8) / 100,
                                 MediaPreviewState::PlaybackState::playing, std::nullopt, URL::parse(urlText),
                                 stringAt(reply, 9, "")));
    const double volume = VOXPreviewProvider::normalizedVolume(doubleAt(reply, 10));
    FUZZ_CHECK(std::isfinite(volume) && volume >= 0 && volume <= 1);
    (void)VOXPreviewProvider::playbackState(integerAt(reply, 11), stringAt(reply, 2, ""), doubleAt(reply, 6));
    (void)MusicPreviewProvider::trackIdentifier(stringAt(reply, 9, ""), stringAt(reply, 2, ""), stringAt(reply, 3, ""),
                                                stringAt(reply, 4, ""), doubleAt(reply, 6));
    (void)MediaVolume::adjustedPercentage(doubleAt(reply, 8), doubleAt(reply, 5));
    FUZZ_CHECK(MediaVolume::adjustedPercentage(doubleAt(reply, 8), doubleAt(reply, 5)) >= 0 &&
               MediaVolume::adjustedPercentage(doubleAt(reply, 8), doubleAt(reply, 5)) <= 100);
    return 0;
}
