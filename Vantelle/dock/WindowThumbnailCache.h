#pragma once
// The newest thumbnail of each captured window, so that a preview can show a picture at once and
// the background warm-up can capture ahead of the first hover. Byte-budgeted; keyed by process
// and window. A preview session number tells a capture made while the current panel was open
// (not captured again for that panel) from an older one (shown, then refreshed once 1 s old).
//
// Main thread only, inside the window catalog.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Vantelle/dock/WindowRecord.h"
#include "platform/graphics/Image.h"

namespace vantelle {


class WindowThumbnailCache {
public:
    using Now = std::function<double()>;

    static constexpr std::int64_t defaultByteBudget = 100663296;  // 96 MiB
    // An entry of another session younger than this is not captured again.
    static constexpr double refreshAge = 1.0;

    // An empty `now` reads the system uptime.
    explicit WindowThumbnailCache(std::int64_t byteBudget = defaultByteBudget, Now now = {});
    WindowThumbnailCache(WindowThumbnailCache&&) = default;
    WindowThumbnailCache& operator=(WindowThumbnailCache&&) = default;
    WindowThumbnailCache(const WindowThumbnailCache&) = delete;
    WindowThumbnailCache& operator=(const WindowThumbnailCache&) = delete;

    // Positional ids of minimized windows known only to accessibility are not stable.
    static bool hasStableIdentity(std::uint32_t windowID) { return !WindowRecord::isSyntheticID(windowID); }
    // "pid:id", both in decimal.
    static std::string key(const WindowRecord& record);
    static std::string key(std::int32_t pid, std::uint32_t windowID);
    // The last non-empty piece after a colon as an unsigned 32-bit number; 0 when there is none.
    static std::uint32_t windowID(std::string_view key);

    // None for a record that may not show a thumbnail, whatever is stored.
    std::optional<platform::Image> image(const WindowRecord& record) const;
    bool needsRefresh(const WindowRecord& record) const;
    bool isRecent(const WindowRecord& record, double within) const;

    // Background stores (the warm-up) are refused for synthetic ids and carry session 0.
    void store(const platform::Image& image, const WindowRecord& record, bool background);
    void endSession();
    void removeApplication(std::int32_t pid);
    // Drops the process's stable-id entries that are not in `existing`.
    void retainWindows(std::int32_t pid, const std::set<std::uint32_t>& existing);
    void removeAll();

    std::size_t count() const { return entries_.size(); }
    std::int64_t totalBytes() const { return totalBytes_; }
    std::int64_t byteBudget() const { return byteBudget_; }
    std::uint64_t session() const { return session_; }

private:
    using AgeIndex = std::multimap<double, std::string>;
    struct Entry {
        platform::Image image;
        double capturedAt = 0;
        std::uint64_t session = 0;
        std::int64_t bytes = 1;
        AgeIndex::iterator age;
    };

    const Entry* find(const WindowRecord& record) const;
    void remove(std::unordered_map<std::string, Entry>::iterator it);
    template <class Predicate>
    void removeIf(Predicate drop);
    void evictToBudget(const std::string& keeping);

    std::unordered_map<std::string, Entry> entries_;
    std::int64_t totalBytes_ = 0;
    std::int64_t byteBudget_;
    Now now_;
    std::uint64_t session_ = 1;
    // Entries by capture time, oldest first, so that eviction need not sort.
    AgeIndex byAge_;
};

}  // namespace vantelle
