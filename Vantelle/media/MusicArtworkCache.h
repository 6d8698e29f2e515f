#pragma once
// Artwork of Music tracks by track key, and the catalogue lookups the Music provider asks for.
// Main thread only. Newest request first, at most two lookups at a time and sixteen waiting
// (a full queue drops its oldest request), three attempts per lookup after pauses of 0, 500 and
// 1500 ms, a found cover URL reused by later attempts and requests. Eight images and 32 URLs are
// kept, evicted in the order they were stored. Failures are silent and not remembered.
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Vantelle/media/MusicCatalogArtworkLoader.h"
#include "platform/async/Task.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Image.h"

namespace vantelle {

class MusicArtworkCache final {
public:
    using Metadata = MusicCatalogArtworkLoader::Metadata;
    // The catalogue lookup (the loader's fetch, as the provider injects it).
    using Load = std::function<platform::Task<std::optional<platform::URL>>(Metadata)>;
    // Loads an image from a URL; by default the shared artwork image cache's load.
    using LoadImage = std::function<platform::Task<std::optional<platform::SizedImage>>(platform::URL)>;
    using ImageReady = std::function<void(const std::string& key)>;

    static constexpr std::size_t imageCapacity = 8;
    static constexpr std::size_t urlCapacity = 32;
    static constexpr std::size_t queueCapacity = 16;
    static constexpr std::size_t runningCapacity = 2;

    explicit MusicArtworkCache(Load load, LoadImage loadImage = {});
    // Cancels its lookups; a lookup between two steps ends at its next check.
    ~MusicArtworkCache();
    MusicArtworkCache(const MusicArtworkCache&) = delete;
    MusicArtworkCache& operator=(const MusicArtworkCache&) = delete;

    // Run on the main thread after a catalogue image has been stored for a key.
    void setOnImageReady(ImageReady callback);
    const ImageReady& onImageReady() const;

    std::optional<platform::SizedImage> image(const std::string& key) const;
    std::optional<platform::URL> url(const std::string& key) const;
    // Waiting or running.
    bool isPending(const std::string& key) const;

    // An image that did not come from the catalogue (the player's own artwork).
    void store(platform::SizedImage image, const std::string& key);
    // Asks for catalogue artwork; ignored for a key with an image or one already pending.
    void request(const std::string& key, Metadata metadata);
    // Starts waiting lookups while fewer than two run.
    void startQueuedRequests();
    // Stops all lookup work; images and URLs stay.
    void cancelRequests();
    // Stops all lookup work and forgets every catalogue URL and image; the player's images stay.
    void clearCatalog();

    // ---- Introspection (tests) ----
    std::vector<std::string> runningKeys() const;  // in no particular order
    std::vector<std::string> queuedKeys() const;   // newest first
    bool isCatalogImage(const std::string& key) const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace vantelle
