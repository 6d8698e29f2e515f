#include "platform/system/OwnWindows.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<OwnWindowHost*> host{nullptr};
}

OwnWindowHost* ownWindowHost() { return host.load(); }
void setOwnWindowHost(OwnWindowHost* h) { host.store(h); }

namespace {
OwnWindowEventSink& sink() {
    static OwnWindowEventSink s;
    return s;
}
}  // namespace

void setOwnWindowEventSink(OwnWindowEventSink s) { sink() = std::move(s); }
bool deliverToOwnWindows(const Event& event) { return sink() ? sink()(event) : false; }

}  // namespace platform
