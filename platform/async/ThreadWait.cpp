/*
 * Blocks the calling thread until a deadline, through the current virtual runtime if there is one
 * and by a real sleep otherwise.
 */
#include "platform/async/ThreadWait.h"

#include <thread>

#include "platform/async/VirtualRuntime.h"

namespace platform {

void waitOnThisThreadUntil(ContinuousInstant deadline) {
    if (auto* runtime = VirtualRuntime::current()) {
        runtime->waitUntil(deadline);
        return;
    }
    // A deadline already past leaves nothing to wait for.
    const Duration left = deadline - ContinuousClock::now();
    if (left > Duration::zero()) std::this_thread::sleep_for(left);
}

void waitOnThisThread(Duration d) {
    if (d <= Duration::zero()) return;
    waitOnThisThreadUntil(ContinuousClock::now() + d);
}

}  // namespace platform
