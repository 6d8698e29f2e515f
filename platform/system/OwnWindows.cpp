/*
 * Holds the process-wide hooks between the UI layer and the machine: the window host, the event
 * sink and the status picture provider.
 */
#include "platform/system/OwnWindows.h"

#include <atomic>
#include <mutex>

namespace platform {

namespace {
std::atomic<OwnWindowHost*> host{nullptr};
}

OwnWindowHost* ownWindowHost() { return host.load(); }
void setOwnWindowHost(OwnWindowHost* h) { host.store(h); }

namespace {
// No lock guards the sink, so installing it and delivering events must stay on one thread.
OwnWindowEventSink& sink() {
    static OwnWindowEventSink s;
    return s;
}
}  // namespace

void setOwnWindowEventSink(OwnWindowEventSink s) { sink() = std::move(s); }

namespace {
std::mutex picturesMutex;
StatusItemPictures& pictures() {
    static StatusItemPictures p;
    return p;
}
}  // namespace

void setStatusItemPictures(StatusItemPictures provider) {
    std::lock_guard lock(picturesMutex);
    pictures() = std::move(provider);
}

// The provider is copied under the lock and called after its release, so a slow provider does not
// block a replacement.
std::vector<Image> statusItemPictures(double height, double scale, bool darkMenuBar) {
    StatusItemPictures provider;
    {
        std::lock_guard lock(picturesMutex);
        provider = pictures();
    }
    return provider ? provider(height, scale, darkMenuBar) : std::vector<Image>{};
}
bool deliverToOwnWindows(const Event& event) { return sink() ? sink()(event) : false; }

}  // namespace platform
