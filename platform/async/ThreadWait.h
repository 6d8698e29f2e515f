#pragma once
// Blocking the calling thread until an instant, for synchronous calls that cost time off the
// main thread (a script that waits out its time-out, a slow store read). Under the virtual
// runtime only the calling thread's time passes: it stays blocked until advance() or
// runUntilIdle() move the timeline to the instant (VirtualRuntime::waitUntil). Under the real
// runtime it sleeps.
#include "platform/async/Clocks.h"

namespace platform {

void waitOnThisThreadUntil(ContinuousInstant deadline);
void waitOnThisThread(Duration d);

}  // namespace platform
