/*
 * Reads the kernel's clocks as nanosecond durations and sends each now() through one process-wide
 * source pointer. While that pointer is null the real source answers; installing another redirects
 * wall, suspending and continuous time together from the next call on. Instants taken before and
 * after a switch don't share an origin.
 */
#include "platform/async/Clocks.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace platform {

namespace {

Duration readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

class RealTimeSource final : public TimeSource {
public:
    Duration suspendingNow() const override { return readClock(CLOCK_MONOTONIC); }
    Duration continuousNow() const override { return readClock(CLOCK_BOOTTIME); }
    double wallNow() const override {
        Duration d = readClock(CLOCK_REALTIME);
        return std::chrono::duration<double>(d).count();
    }
};

// Not owned: an installed source must stay alive until it is replaced.
std::atomic<TimeSource*> installed{nullptr};

}  // namespace

Duration seconds(double s) {
    // NaN and values beyond about 9.22e9 seconds are settled before llround, whose result is
    // unspecified when it doesn't fit; 1e12 gives Duration::max(), while 1.5 gives 1500000000
    // ticks.
    if (std::isnan(s)) return Duration::zero();
    constexpr double limit = static_cast<double>(std::numeric_limits<Duration::rep>::max()) / 1e9;
    if (s >= limit) return Duration::max();
    if (s <= -limit) return Duration::min();
    return Duration(static_cast<Duration::rep>(std::llround(s * 1e9)));
}

Duration milliseconds(double ms) { return seconds(ms / 1000.0); }

double toSeconds(Duration d) { return std::chrono::duration<double>(d).count(); }

TimeSource& realTimeSource() {
    static RealTimeSource source;
    return source;
}

TimeSource& currentTimeSource() {
    TimeSource* s = installed.load(std::memory_order_acquire);
    return s ? *s : realTimeSource();
}

void installTimeSource(TimeSource* source) { installed.store(source, std::memory_order_release); }

Date Date::now() { return {currentTimeSource().wallNow()}; }
SuspendingInstant SuspendingClock::now() { return {currentTimeSource().suspendingNow()}; }
ContinuousInstant ContinuousClock::now() { return {currentTimeSource().continuousNow()}; }
double systemUptime() { return toSeconds(currentTimeSource().suspendingNow()); }
double mediaTime() { return toSeconds(currentTimeSource().suspendingNow()); }

}  // namespace platform
