#include "Vantelle/media/MediaArtworkImageCache.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "platform/async/ConcurrentExecutor.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/ImageIO.h"

namespace vantelle {

using platform::SizedImage;
using platform::Task;
using platform::URL;

using ImageResult = std::optional<SizedImage>;

struct MediaArtworkImageCache::State {
    platform::URLSession* session = nullptr;
    std::unordered_map<std::string, SizedImage> images;
    std::vector<std::string> order;  // oldest stored first
    std::unordered_map<std::string, Task<ImageResult>> pending;

    void store(const std::string& key, SizedImage image) {
        images.insert_or_assign(key, std::move(image));
        std::erase(order, key);
        order.push_back(key);
        while (order.size() > capacity) {
            images.erase(order.front());
            order.erase(order.begin());
        }
    }
};

namespace {

// One fetch and decode; runs on the concurrent executor.
Task<ImageResult> download(platform::URLSession* session, URL url) {
    const auto& scheme = url.scheme();
    if (!scheme) co_return std::nullopt;
    const std::string lower = platform::lowercased(*scheme);
    if (lower != "https" && lower != "http") co_return std::nullopt;
    // libcurl would read "http:cover.png" as the host cover.png; a URL without a host is not sent.
    if (!url.hasAuthority() || !url.host() || url.host()->empty()) co_return std::nullopt;

    platform::URLRequest request(url);
    request.cachePolicy = platform::URLRequestCachePolicy::useProtocolCachePolicy;
    request.timeoutInterval = MediaArtworkImageCache::timeout;
    request.maximumBodyBytes = MediaArtworkImageCache::maximumBodyBytes;

    std::optional<platform::HTTPResponse> response;
    try {
        // The download belongs to the cache, not to whoever asked first.
        response = co_await session->data(std::move(request), platform::URLSession::Cancellation::independent);
    } catch (...) {
        co_return std::nullopt;
    }
    if (response->body.size() > MediaArtworkImageCache::maximumBodyBytes) co_return std::nullopt;
    if (response->statusCode != 200) co_return std::nullopt;
    co_return MediaArtworkImageCache::decode(std::move(response->body));
}

// The download of one URL as the cache runs it: off the main thread, then stored on the main
// thread in the same step that clears the pending entry.
Task<ImageResult> runDownload(std::shared_ptr<MediaArtworkImageCache::State> state, URL url, std::string key) {
    auto fetching = platform::spawnOn(platform::ConcurrentExecutor::shared(),
                                      [session = state->session, url]() { return download(session, url); });
    ImageResult result;
    try {
        result = co_await fetching;
    } catch (...) {
        result.reset();
    }
    state->pending.erase(key);
    if (result) state->store(key, *result);
    co_return result;
}

Task<ImageResult> loadIn(std::shared_ptr<MediaArtworkImageCache::State> state, URL url) {
    const std::string key = url.absoluteString();
    if (auto it = state->images.find(key); it != state->images.end()) co_return it->second;
    Task<ImageResult> running;
    if (auto it = state->pending.find(key); it != state->pending.end()) {
        running = it->second;
    } else {
        running = platform::spawn([state, url, key]() { return runDownload(state, url, key); });
        state->pending.emplace(key, running);
    }
    try {
        co_return co_await running;
    } catch (...) {
        co_return std::nullopt;
    }
}

}  // namespace

MediaArtworkImageCache& MediaArtworkImageCache::shared() {
    static MediaArtworkImageCache* cache = new MediaArtworkImageCache(platform::URLSession::shared());
    return *cache;
}

MediaArtworkImageCache::MediaArtworkImageCache(platform::URLSession& session) : state_(std::make_shared<State>()) {
    state_->session = &session;
}

MediaArtworkImageCache::~MediaArtworkImageCache() = default;

std::optional<SizedImage> MediaArtworkImageCache::cached(const URL& url) const {
    auto it = state_->images.find(url.absoluteString());
    if (it == state_->images.end()) return std::nullopt;
    return it->second;
}

Task<ImageResult> MediaArtworkImageCache::load(URL url) { return loadIn(state_, std::move(url)); }

std::optional<SizedImage> MediaArtworkImageCache::decode(std::vector<std::uint8_t> bytes) {
    auto source = platform::ImageSource::create(std::move(bytes));
    if (!source) return std::nullopt;
    if (auto declared = source->declaredPixelSize();
        declared && declared->width * declared->height > double(maximumDeclaredPixels))
        return std::nullopt;
    platform::DecodeOptions options;
    options.maxPixelCount = maximumDeclaredPixels;
    auto image = source->thumbnail(maximumPixelSize, options);
    if (!image || image->isEmpty()) return std::nullopt;
    return SizedImage{std::move(*image), platform::Size::zero()};
}

}  // namespace vantelle
