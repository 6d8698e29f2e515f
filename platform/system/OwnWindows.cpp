#include "platform/system/OwnWindows.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<OwnWindowHost*> host{nullptr};
}

OwnWindowHost* ownWindowHost() { return host.load(); }
void setOwnWindowHost(OwnWindowHost* h) { host.store(h); }

}  // namespace platform
