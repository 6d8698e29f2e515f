/*
 * Keeps track artwork by key and runs catalogue lookups to fill it. A request enters the queue,
 * moves to a task when a slot is free, finds a cover URL, loads its image, stores it and then
 * calls onImageReady. The state lives in a shared Core, which running lookups hold too, so ending
 * the cache has to cancel them explicitly. Cancelled lookups leave the bookkeeping alone, because
 * cancelRequests() has already cleared it.
 */
#include "Vantelle/media/MusicArtworkCache.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "Vantelle/media/MediaArtworkImageCache.h"

namespace vantelle {

using platform::SizedImage;
using platform::Task;
using platform::URL;

// Rules kept between calls: imageOrder and urlOrder list the keys of images and urls once each,
// pending covers the queued and the running keys, and catalogImageKeys names only stored images.
struct MusicArtworkCache::Core : std::enable_shared_from_this<Core> {
    ImageReady onImageReady;
    Load load;
    LoadImage loadImage;
    std::set<std::string> catalogImageKeys;
    std::unordered_map<std::string, SizedImage> images;
    std::unordered_map<std::string, URL> urls;
    std::unordered_map<std::string, Task<void>> tasks;
    std::deque<std::pair<std::string, Metadata>> queued;  // newest first
    std::set<std::string> pending;
    std::vector<std::string> imageOrder;  // oldest stored first
    std::vector<std::string> urlOrder;    // oldest recorded first

    void store(SizedImage image, const std::string& key) {
        images.insert_or_assign(key, std::move(image));
        // A stored image counts as the player's own until marked otherwise, so lookUp() must add
        // its catalogue mark after this call.
        catalogImageKeys.erase(key);
        // Storing a key again moves it to the newest place; a second entry would evict the image
        // too early.
        std::erase(imageOrder, key);
        imageOrder.push_back(key);
        while (imageOrder.size() > imageCapacity) {
            // Copied, because the next line destroys the string in the vector while the key is
            // still needed.
            const std::string oldest = imageOrder.front();
            imageOrder.erase(imageOrder.begin());
            images.erase(oldest);
            catalogImageKeys.erase(oldest);
        }
    }

    void recordURL(const std::string& key, const URL& url) {
        urls.insert_or_assign(key, url);
        std::erase(urlOrder, key);
        urlOrder.push_back(key);
        while (urlOrder.size() > urlCapacity) {
            // The map entry goes first, as the key is read from the front of urlOrder.
            urls.erase(urlOrder.front());
            urlOrder.erase(urlOrder.begin());
        }
    }

    void request(const std::string& key, Metadata metadata) {
        if (images.count(key) || pending.count(key)) return;
        pending.insert(key);
        queued.emplace_front(key, std::move(metadata));
        while (queued.size() > queueCapacity) {
            // The dropped key leaves pending as well, otherwise it could not be requested again.
            // With sixteen waiting, a seventeenth pushes out the oldest.
            pending.erase(queued.back().first);
            queued.pop_back();
        }
        startQueuedRequests();
    }

    void startQueuedRequests();

    void cancelRequests() {
        for (auto& [key, task] : tasks) task.cancel();
        tasks.clear();
        queued.clear();
        pending.clear();
    }

    // The end of a lookup, failed or not, as one step.
    void finish(const std::string& key) {
        // Frees the slot before the queue is looked at; startQueuedRequests() would otherwise
        // still count this lookup.
        tasks.erase(key);
        pending.erase(key);
        startQueuedRequests();
    }
};

namespace {

constexpr int pausesMilliseconds[] = {0, 500, 1500};

// Turns an exception into "no URL", so that a failed call costs one attempt and does not end the
// lookup. The references stay valid because lookUp() owns both objects while it waits.
Task<std::optional<URL>> callLoad(MusicArtworkCache::Core& core, const MusicArtworkCache::Metadata& metadata) {
    try {
        auto lookup = core.load(metadata);
        co_return co_await lookup;
    } catch (...) {
        co_return std::nullopt;
    }
}

Task<std::optional<SizedImage>> callLoadImage(MusicArtworkCache::Core& core, const URL& url) {
    try {
        auto loading = core.loadImage(url);
        co_return co_await loading;
    } catch (...) {
        co_return std::nullopt;
    }
}

Task<void> lookUp(std::weak_ptr<MusicArtworkCache::Core> weak, std::string key, MusicArtworkCache::Metadata metadata) {
    // From here on the lookup keeps Core alive across its waits; if the cache went away before the
    // start, there is nothing to do.
    auto core = weak.lock();
    if (!core) co_return;
    for (int pause : pausesMilliseconds) {
        if (pause >= 1) {
            try {
                co_await platform::sleep(std::chrono::milliseconds(pause), platform::ClockKind::suspending);
            } catch (const platform::CancellationError&) {
                // Checked next.
            }
        }
        // Returns without finish(): the key may have been requested again since the cancellation,
        // and finish() would remove the entries of that newer lookup.
        if (platform::isCancelled()) co_return;
        std::optional<URL> url;
        // When an earlier attempt found the URL but failed on the image, only the image is tried
        // again.
        if (auto it = core->urls.find(key); it != core->urls.end()) {
            url = it->second;
        } else {
            url = co_await callLoad(*core, metadata);
        }
        if (platform::isCancelled()) co_return;
        if (!url) continue;
        // Also done for a reused URL, which makes it the newest and so the last to be evicted.
        core->recordURL(key, *url);
        auto image = co_await callLoadImage(*core, *url);
        if (platform::isCancelled()) co_return;
        if (!image) continue;
        core->store(std::move(*image), key);
        core->catalogImageKeys.insert(key);
        // Comes before the callback, so that the callback finds the image stored and the key no
        // longer pending.
        core->finish(key);
        // Calls a copy, so the callback may replace onImageReady while it runs.
        if (auto ready = core->onImageReady) ready(key);
        co_return;
    }
    // All attempts failed; the key is released and a later request starts afresh.
    core->finish(key);
}

}  // namespace

void MusicArtworkCache::Core::startQueuedRequests() {
    if (tasks.size() >= runningCapacity) return;
    while (!queued.empty()) {
        auto next = std::move(queued.front());
        queued.pop_front();
        auto key = std::move(next.first);
        auto metadata = std::move(next.second);
        std::weak_ptr<Core> weak = weak_from_this();
        // The closure holds Core weakly, so a lookup that has not begun does not prolong its life.
        auto task = platform::spawn([weak, key, metadata]() { return lookUp(weak, key, metadata); });
        tasks.insert_or_assign(key, std::move(task));
        if (tasks.size() >= runningCapacity) return;
    }
}

MusicArtworkCache::MusicArtworkCache(Load load, LoadImage loadImage) : core_(std::make_shared<Core>()) {
    core_->load = std::move(load);
    core_->loadImage = loadImage ? std::move(loadImage)
                                 : LoadImage([](URL url) { return MediaArtworkImageCache::shared().load(std::move(url)); });
}

// Releasing core_ alone would not stop running lookups, since they hold Core themselves.
MusicArtworkCache::~MusicArtworkCache() { core_->cancelRequests(); }

void MusicArtworkCache::setOnImageReady(ImageReady callback) { core_->onImageReady = std::move(callback); }
const MusicArtworkCache::ImageReady& MusicArtworkCache::onImageReady() const { return core_->onImageReady; }

std::optional<SizedImage> MusicArtworkCache::image(const std::string& key) const {
    auto it = core_->images.find(key);
    if (it == core_->images.end()) return std::nullopt;
    return it->second;
}

std::optional<URL> MusicArtworkCache::url(const std::string& key) const {
    auto it = core_->urls.find(key);
    if (it == core_->urls.end()) return std::nullopt;
    return it->second;
}

bool MusicArtworkCache::isPending(const std::string& key) const { return core_->pending.count(key) > 0; }

void MusicArtworkCache::store(SizedImage image, const std::string& key) { core_->store(std::move(image), key); }

void MusicArtworkCache::request(const std::string& key, Metadata metadata) { core_->request(key, std::move(metadata)); }

void MusicArtworkCache::startQueuedRequests() { core_->startQueuedRequests(); }

void MusicArtworkCache::cancelRequests() { core_->cancelRequests(); }

void MusicArtworkCache::clearCatalog() {
    // Must come first: a lookup left running could store its URL or image after the clearing.
    core_->cancelRequests();
    core_->urls.clear();
    core_->urlOrder.clear();
    // Only marked keys lose their image and their place in the order; the mark set is emptied
    // after the loop that walks it.
    for (const auto& key : core_->catalogImageKeys) {
        core_->images.erase(key);
        std::erase(core_->imageOrder, key);
    }
    core_->catalogImageKeys.clear();
}

std::vector<std::string> MusicArtworkCache::runningKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, task] : core_->tasks) keys.push_back(key);
    return keys;
}

std::vector<std::string> MusicArtworkCache::queuedKeys() const {
    std::vector<std::string> keys;
    for (const auto& [key, metadata] : core_->queued) keys.push_back(key);
    return keys;
}

bool MusicArtworkCache::isCatalogImage(const std::string& key) const { return core_->catalogImageKeys.count(key) > 0; }

}  // namespace vantelle
