/*
 * Keeps a locked list of observers and calls the matching ones for each post. A post runs its
 * handlers at once on the main thread, or when no main queue is installed; otherwise it goes
 * through postLater to the main queue. Handlers run with the mutex released, so they may add or
 * remove observers or post again.
 */
#include "platform/system/Notifications.h"

#include "platform/async/MainQueue.h"

namespace platform {

NotificationToken NotificationCenter::addObserver(std::string name, const void* object,
                                                  std::function<void(const Notification&)> handler) {
    std::lock_guard lock(mutex_);
    // Incremented before use, so the first id is 1 and 0 stays reserved for the empty token.
    std::uint64_t id = ++nextID_;
    observers_.push_back({id, std::move(name), object,
                          std::make_shared<std::function<void(const Notification&)>>(std::move(handler))});
    return NotificationToken(this, id);
}

void NotificationCenter::removeObserver(const NotificationToken& token) {
    // Each center counts its own ids, so another center's token could carry the same number as an
    // observer here.
    if (token.center_ != this) return;
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [&](const Observer& o) { return o.id == token.id_; });
}

std::size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return observers_.size();
}

// Works on a snapshot, so an observer added by a handler does not see the current post. The shared
// pointer keeps a handler alive while it runs, even if it removes itself.
void NotificationCenter::deliver(const Notification& n) {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void(const Notification&)>>>> matching;
    {
        std::lock_guard lock(mutex_);
        for (auto& o : observers_)
            if ((o.name.empty() || o.name == n.name) && (!o.object || o.object == n.object))
                matching.emplace_back(o.id, o.handler);
    }
    for (auto& [id, handler] : matching) {
        // An observer removed by an earlier handler of this post is not called.
        bool stillThere = false;
        {
            std::lock_guard lock(mutex_);
            for (auto& o : observers_)
                if (o.id == id) stillThere = true;
        }
        if (stillThere) (*handler)(n);
    }
}

void NotificationCenter::post(Notification n) {
    if (!MainQueue::isInstalled() || MainQueue::shared().isMainThread()) {
        deliver(n);
        return;
    }
    postLater(std::move(n));
}

void NotificationCenter::post(std::string name, const void* object, Dictionary userInfo) {
    Notification n;
    n.name = std::move(name);
    n.object = object;
    n.userInfo = std::move(userInfo);
    post(std::move(n));
}

void NotificationCenter::postLater(Notification n) {
    if (!MainQueue::isInstalled()) {
        deliver(n);
        return;
    }
    // A queued block may outlive the center; the weak pointer has then expired, and the block
    // returns without touching this.
    std::weak_ptr<bool> alive = alive_;
    MainQueue::shared().post([this, alive, n = std::move(n)] {
        if (alive.lock()) deliver(n);
    });
}

}  // namespace platform
