#pragma once
// One online catalogue lookup for a Music track: search the catalogue by title, artist and
// album, take the first entry that really is the same track, and give the address of its
// 600-pixel cover. Keeps no state; queueing, retries and the image itself belong to
// MusicArtworkCache. Every failure is "none"; nothing is thrown or logged. The request, the
// decoding and the matching run on the concurrent executor.
#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/Task.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/URLSession.h"

namespace vantelle {

struct MusicCatalogArtworkLoader {
    struct Metadata {
        std::string title;
        std::string artist;
        std::string album;  // may be empty

        Metadata() = default;
        Metadata(std::string title, std::string artist, std::string album)
            : title(std::move(title)), artist(std::move(artist)), album(std::move(album)) {}
        friend bool operator==(const Metadata&, const Metadata&) = default;
    };

    // Where lookups go. The standard service takes the hosts from the build settings and sends
    // through the shared URL session; tests point it at a loopback server or a fake transport.
    struct Service {
        std::string searchHost;   // host, or host:port, of the https search endpoint
        std::string imageDomain;  // covers must be on a host ending in "." + imageDomain
        platform::URLSession* session = nullptr;  // null: the shared session

        static Service standard();
    };

    static constexpr platform::Duration timeout = std::chrono::milliseconds(2500);
    static constexpr std::size_t maximumBodyBytes = 1'000'000;

    // The whole lookup: the 600-pixel cover URL, or none. Never throws, not even when the
    // calling task is cancelled (the caller checks on return).
    static platform::Task<std::optional<platform::URL>> fetch(Metadata metadata);
    static platform::Task<std::optional<platform::URL>> fetch(Metadata metadata, Service service);

    // Whether one catalogue entry (missing texts as empty) is the expected track.
    static bool metadataMatches(std::string_view title, std::string_view artist, std::string_view album,
                                const Metadata& expected);

    // The 600-pixel form of a catalogue cover URL; none when it is not an https URL on the
    // image domain, or its rewrite does not parse.
    static std::optional<platform::URL> highResolutionArtworkURL(const platform::URL& url);
    static std::optional<platform::URL> highResolutionArtworkURL(const platform::URL& url,
                                                                 std::string_view imageDomain);

    // ---- The steps, public for tests and the benchmark ----
    // Trimmed, then folded case- and diacritic-insensitively under the current locale.
    static std::string normalForm(std::string_view text);
    // "A feat. B & C" → A, B, C (trimmed, empty pieces dropped, order kept).
    static std::vector<std::string> separatedCredits(std::string_view artist);
    // The separated credits in normal form, empty ones dropped.
    static std::set<std::string> artistCredits(std::string_view artist);
    // The search request's URL for the region given (only a two-character region adds
    // "country"); none when the search host does not make a URL.
    static std::optional<platform::URL> searchURL(const Metadata& metadata, const Service& service,
                                                  const std::optional<std::string>& region);
    // The region of the machine the program runs on.
    static std::optional<std::string> currentRegion();
    // A search answer's body to the cover URL: strict decoding, the first matching entry, its
    // rewritten cover. None for an invalid answer, no match, or no usable cover.
    static std::optional<platform::URL> artworkURL(std::string_view body, const Metadata& metadata,
                                                   std::string_view imageDomain);
};

}  // namespace vantelle
