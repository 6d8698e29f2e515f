#pragma once
// The one shared, in-memory store of now-playing artwork fetched from the network by URL.
// Main thread only. A URL is downloaded at most once at a time: later callers join the running
// download. The fetch and the decode run on the concurrent executor; the result is stored on
// the main thread before any caller sees it. The eight most recently stored images are kept
// (the order is that of storing, not of reading). Every failure is "no image"; nothing is logged.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/async/Task.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLSession.h"
#include "platform/graphics/Image.h"

namespace vantelle {

class MediaArtworkImageCache final {
public:
    static constexpr std::size_t capacity = 8;
    static constexpr std::size_t maximumBodyBytes = 8'000'000;
    static constexpr platform::Duration timeout = std::chrono::seconds(3);

    // The single instance of the program, over the shared URL session; made on first use.
    static MediaArtworkImageCache& shared();

    // An instance over a given session (tests). The session must outlive the cache's downloads.
    explicit MediaArtworkImageCache(platform::URLSession& session);
    ~MediaArtworkImageCache();
    MediaArtworkImageCache(const MediaArtworkImageCache&) = delete;
    MediaArtworkImageCache& operator=(const MediaArtworkImageCache&) = delete;

    // The stored image, or none. Answers at once, starts nothing, leaves the order alone.
    std::optional<platform::SizedImage> cached(const platform::URL& url) const;

    // The stored image, the result of the running download of the URL, or a new download's;
    // none on any failure. Never throws. The download is not tied to the caller: cancelling
    // the caller's task neither stops it nor keeps its image out of the cache.
    platform::Task<std::optional<platform::SizedImage>> load(platform::URL url);

    // Artwork bytes to the bitmap the cache keeps: a declared pixel count over
    // maximumDeclaredPixels is refused before decoding; the result is at most maximumPixelSize
    // on each side (aspect kept), orientation applied, with a zero point size (point size =
    // pixel size). None for empty, truncated or non-image data. Any thread. The players'
    // artwork bytes go through the same decoder.
    static constexpr std::uint64_t maximumDeclaredPixels = 40'000'000;
    static constexpr int maximumPixelSize = 1024;
    static std::optional<platform::SizedImage> decode(std::vector<std::uint8_t> bytes);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vantelle
