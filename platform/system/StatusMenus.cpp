/*
 * Keeps one process-wide host, created empty on first use; setting replaces all four functions
 * together.
 */
#include "platform/system/StatusMenus.h"

namespace platform {

namespace {
StatusMenuHost& installed() {
    static StatusMenuHost host;
    return host;
}
}  // namespace

void setStatusMenuHost(StatusMenuHost host) { installed() = std::move(host); }

const StatusMenuHost& statusMenuHost() { return installed(); }

}  // namespace platform
