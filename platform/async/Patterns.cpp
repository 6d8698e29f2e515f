/*
 * Awaits tasks one by one, holding back the first error in list order until the last has finished,
 * and polls a condition with sleeps in between.
 */
#include "platform/async/Patterns.h"

namespace platform {

Task<void> whenAll(std::vector<Task<void>> tasks) {
    std::exception_ptr firstError;
    for (auto& t : tasks) {
        try {
            co_await t;
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
    }
    if (firstError) std::rethrow_exception(firstError);
}

Task<bool> waitUntil(std::function<bool()> condition, Duration interval, ContinuousInstant deadline) {
    while (true) {
        if (condition()) co_return true;
        ContinuousInstant now = ContinuousClock::now();
        if (now >= deadline) co_return false;
        // The min ends the last sleep at the deadline, where the condition is checked once more.
        co_await sleepUntil(std::min(now + interval, deadline));
    }
}

}  // namespace platform
