/*
 * Holds the installed machine as an atomic, non-owning pointer.
 */
#include "platform/system/System.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
std::atomic<System*> installed{nullptr};
}

System& system() {
    // A single load serves both the check and the return, so a concurrent uninstall cannot slip
    // between them.
    System* s = installed.load();
    if (!s) {
        std::fputs("platform::system(): no machine installed\n", stderr);
        std::abort();
    }
    return *s;
}

bool hasSystem() { return installed.load() != nullptr; }

void installSystem(System* machine) { installed.store(machine); }

}  // namespace platform
