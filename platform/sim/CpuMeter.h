#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The CPU time the simulated Mac spends inside its own calls, summed over threads (each thread's
// CPU clock), screenshots and drawing included, so that a benchmark can tell the program's own
// work from the machine's. Every call of the machine holds its world lock; the lock meters the
// outermost hold of each thread. Off until enabled (then each hold costs two clock reads).
//
// The machine draws with Qt, whose raster engine and image conversions split large jobs over
// Qt's thread pool and wait for them: that CPU is the machine's too, but not on the calling
// thread's clock. So a hold on the main thread of virtual time reads the process's clock: there
// nothing of the program runs meanwhile (serial executors run on the main thread, and off-main
// work is waited for before main work runs), so what other threads spend then is the machine's.
#include <atomic>
#include <mutex>

namespace platform::sim {

class CpuMeter {
public:
    static void setEnabled(bool enabled);
    static bool isEnabled();
    // Seconds metered since the last reset.
    static double seconds();
    static void reset();

    // The calling thread's and the process's CPU clocks, seconds.
    static double threadSeconds();
    static double processSeconds();

    // Meters from construction to destruction on this thread; nested scopes count once.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(Scope&& other) noexcept : start_(other.start_), process_(other.process_) { other.start_ = -1; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope& operator=(Scope&&) = delete;

    private:
        double start_ = -1;     // negative: not metering
        bool process_ = false;  // the process's clock rather than the thread's
    };
};

// The world lock as the machine hands it out: metered while held.
class MeteredLock : public std::unique_lock<std::recursive_mutex> {
public:
    explicit MeteredLock(std::recursive_mutex& mutex) : std::unique_lock<std::recursive_mutex>(mutex) {}
    MeteredLock(MeteredLock&&) = default;

private:
    // Ends before the base unlocks.
    CpuMeter::Scope scope_;
};

}  // namespace platform::sim
