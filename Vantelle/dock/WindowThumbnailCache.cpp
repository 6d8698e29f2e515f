/*
 * Keeps one picture per process and window in a hash map, with a second index ordered by capture
 * time. Each entry holds its iterator into that index, so entries_, byAge_ and totalBytes_ must
 * change together; remove() does this for single entries and removeAll() for the whole cache.
 * store() replaces, adds and then evicts the oldest entries until the budget is met. The session
 * number, advanced by endSession(), decides together with the age whether a picture is due for
 * another capture.
 */
#include "Vantelle/dock/WindowThumbnailCache.h"

#include <charconv>
#include <utility>

#include "Vantelle/dock/WindowRecord.h"
#include "platform/async/Clocks.h"

namespace vantelle {

WindowThumbnailCache::WindowThumbnailCache(std::int64_t byteBudget, Now now)
    : byteBudget_(byteBudget), now_(now ? std::move(now) : Now(&platform::systemUptime)) {}

std::string WindowThumbnailCache::key(std::int32_t pid, std::uint32_t windowID) {
    std::string k = std::to_string(pid);
    k += ':';
    k += std::to_string(windowID);
    return k;
}

std::string WindowThumbnailCache::key(const WindowRecord& record) { return key(record.ownerPID(), record.id()); }

std::uint32_t WindowThumbnailCache::windowID(std::string_view key) {
    std::string_view last;
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t colon = key.find(':', start);
        if (colon == std::string_view::npos) colon = key.size();
        // Empty pieces are skipped, so "12:34" gives 34, while "12:" gives 12.
        if (colon > start) last = key.substr(start, colon - start);
        start = colon + 1;
    }
    if (last.empty()) return 0;
    std::uint32_t id = 0;
    auto [end, error] = std::from_chars(last.data(), last.data() + last.size(), id);
    // The whole piece must be digits that fit 32 bits; "34x" gives 0.
    if (error != std::errc() || end != last.data() + last.size()) return 0;
    return id;
}

const WindowThumbnailCache::Entry* WindowThumbnailCache::find(const WindowRecord& record) const {
    auto it = entries_.find(key(record));
    return it == entries_.end() ? nullptr : &it->second;
}

std::optional<platform::Image> WindowThumbnailCache::image(const WindowRecord& record) const {
    if (!record.allowsThumbnailCapture()) return std::nullopt;
    const Entry* e = find(record);
    if (!e) return std::nullopt;
    return e->image;
}

bool WindowThumbnailCache::needsRefresh(const WindowRecord& record) const {
    const Entry* e = find(record);
    if (!e) return true;
    // A capture of the running session is never due, however old it is.
    if (e->session == session_) return false;
    return now_() - e->capturedAt >= refreshAge;
}

bool WindowThumbnailCache::isRecent(const WindowRecord& record, double within) const {
    const Entry* e = find(record);
    return e && now_() - e->capturedAt < within;
}

void WindowThumbnailCache::remove(std::unordered_map<std::string, Entry>::iterator it) {
    // The age iterator is stored in the entry, so the entry has to be erased last.
    totalBytes_ -= it->second.bytes;
    byAge_.erase(it->second.age);
    entries_.erase(it);
}

template <class Predicate>
void WindowThumbnailCache::removeIf(Predicate drop) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Taken before the removal, which invalidates only the erased iterator.
        auto next = std::next(it);
        if (drop(it->first)) remove(it);
        it = next;
    }
}

void WindowThumbnailCache::store(const platform::Image& image, const WindowRecord& record, bool background) {
    if (!record.allowsThumbnailCapture()) return;
    // A synthetic id names a position in the window list; the warm-up cannot tell which window
    // will hold it at the next listing.
    if (background && !hasStableIdentity(record.id())) return;

    std::string k = key(record);
    // Removes the old entry with its age and bytes first; emplace() below would not overwrite an
    // existing key.
    if (auto old = entries_.find(k); old != entries_.end()) remove(old);

    const std::int64_t product = std::int64_t(image.bytesPerRow()) * std::int64_t(image.height());
    Entry entry;
    entry.image = image;
    entry.capturedAt = now_();
    // Sessions start at 1, so a background picture counts as one from another session and is
    // refreshed once it is old enough.
    entry.session = background ? 0 : session_;
    // At least 1, so that every entry weighs on the budget.
    entry.bytes = product < 2 ? 1 : product;
    entry.age = byAge_.emplace(entry.capturedAt, k);
    totalBytes_ += entry.bytes;
    entries_.emplace(k, std::move(entry));
    evictToBudget(k);
}

void WindowThumbnailCache::evictToBudget(const std::string& keeping) {
    if (totalBytes_ <= byteBudget_) return;
    for (auto age = byAge_.begin(); age != byAge_.end() && totalBytes_ > byteBudget_;) {
        auto next = std::next(age);
        // The entry just stored is spared, so a single picture larger than the budget stays and
        // totalBytes_ can remain above it.
        if (age->second != keeping) remove(entries_.find(age->second));
        age = next;
    }
}

void WindowThumbnailCache::endSession() {
    ++session_;  // wraps at the 64-bit limit
    // Positional ids may stand for other windows in the next listing, so their pictures go with
    // the session.
    removeIf([](const std::string& k) { return !hasStableIdentity(windowID(k)); });
}

void WindowThumbnailCache::removeApplication(std::int32_t pid) {
    // The colon keeps process 12 from matching the keys of process 123.
    const std::string prefix = std::to_string(pid) + ":";
    removeIf([&](const std::string& k) { return k.starts_with(prefix); });
}

void WindowThumbnailCache::retainWindows(std::int32_t pid, const std::set<std::uint32_t>& existing) {
    const std::string prefix = std::to_string(pid) + ":";
    removeIf([&](const std::string& k) {
        if (!k.starts_with(prefix)) return false;
        const std::uint32_t id = windowID(k);
        // Synthetic ids are kept here, since `existing` holds window server ids; endSession()
        // drops them.
        return hasStableIdentity(id) && !existing.count(id);
    });
}

void WindowThumbnailCache::removeAll() {
    entries_.clear();
    byAge_.clear();
    totalBytes_ = 0;
}

}  // namespace vantelle
