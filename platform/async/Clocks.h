#pragma once
// Every clock the system reads. All of them come from the installed time source, so tests and
// headless runs drive them from one virtual timeline.
#include <chrono>
#include <cstdint>
#include <limits>

namespace platform {

using Duration = std::chrono::nanoseconds;

// Whole seconds as a duration, saturating instead of overflowing for huge or non-finite values.
Duration seconds(double s);
Duration milliseconds(double ms);
double toSeconds(Duration d);

enum class ClockKind {
    suspending,  // monotonic, stands still while the machine sleeps
    continuous,  // monotonic, counts during machine sleep
};

// An instant on one of the two monotonic clocks; the tag keeps them apart at compile time.
template <ClockKind K>
struct Instant {
    Duration sinceOrigin{};
    static constexpr ClockKind kind = K;
    friend auto operator<=>(const Instant&, const Instant&) = default;
    Instant operator+(Duration d) const { return {sinceOrigin + d}; }
    Instant operator-(Duration d) const { return {sinceOrigin - d}; }
    Duration operator-(Instant o) const { return sinceOrigin - o.sinceOrigin; }
    Instant& operator+=(Duration d) {
        sinceOrigin += d;
        return *this;
    }
};

using SuspendingInstant = Instant<ClockKind::suspending>;
using ContinuousInstant = Instant<ClockKind::continuous>;

// A wall-clock date: seconds since 1970 as a double, as Foundation keeps it.
struct Date {
    double timeIntervalSince1970 = 0;

    static Date now();
    static Date distantPast() { return {-62135769600.0}; }
    static Date distantFuture() { return {64092211200.0}; }
    static Date fromUnix(double s) { return {s}; }

    double timeIntervalSince(Date other) const { return timeIntervalSince1970 - other.timeIntervalSince1970; }
    Date addingTimeInterval(double s) const { return {timeIntervalSince1970 + s}; }
    friend auto operator<=>(const Date&, const Date&) = default;
};

struct SuspendingClock {
    static SuspendingInstant now();
};
struct ContinuousClock {
    static ContinuousInstant now();
};

// ProcessInfo.systemUptime: monotonic seconds, excluding machine sleep.
double systemUptime();
// CACurrentMediaTime: monotonic seconds.
double mediaTime();

// Where the clocks come from. The real source reads the kernel; the virtual one a timeline.
class TimeSource {
public:
    virtual ~TimeSource() = default;
    virtual Duration suspendingNow() const = 0;
    virtual Duration continuousNow() const = 0;
    virtual double wallNow() const = 0;
};

TimeSource& realTimeSource();
TimeSource& currentTimeSource();
void installTimeSource(TimeSource* source);  // nullptr restores the real one

}  // namespace platform
