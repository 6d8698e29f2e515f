#pragma once
// The virtual driver: one timeline drives every clock, and time moves only when told. Due work
// runs in deadline order and then in the order it was posted. Serial executors created while it
// is installed run their jobs on the main thread through the same schedule, which makes every
// interleaving deterministic.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/async/Clocks.h"
#include "platform/async/MainQueue.h"

namespace platform {

class VirtualRuntime final : public TimeSource, public MainQueue::Wake {
public:
    static constexpr double defaultWallStart = 1767603600.0;  // 2026-01-05 09:00:00 UTC
    explicit VirtualRuntime(Date wallStart = Date{defaultWallStart});
    ~VirtualRuntime() override;
    VirtualRuntime(const VirtualRuntime&) = delete;
    VirtualRuntime& operator=(const VirtualRuntime&) = delete;

    static VirtualRuntime* current();

    // Runs everything due now, including work that work posts, without moving time.
    void runUntilIdle();
    // Moves time forward, running due work at its own instant on the way.
    void advance(Duration d);
    void advance(double secondsValue) { advance(seconds(secondsValue)); }
    void advanceTo(ContinuousInstant t);
    void advanceTo(SuspendingInstant t);
    // Advances until `done()` holds or `limit` of virtual time has passed; true when it held.
    bool runUntil(const std::function<bool()>& done, Duration limit, Duration step = std::chrono::milliseconds(1));
    // For work finishing on real threads (a loopback server, say): runs due work as it arrives
    // until `done()` holds or `realLimit` of real time has passed. Virtual time stands still.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds realLimit);

    // Spends virtual time inside a synchronous call (an accessibility time-out, a script's
    // time-out); callable from any thread. Work that falls due runs after the current turn.
    void charge(Duration d);
    // Sets the wall date alone; the monotonic clocks do not move.
    void setWallDate(Date date);
    void jumpWall(double secondsValue);
    // A machine sleep: the continuous clock and the wall date move on, the suspending clock does not.
    void sleepMachine(Duration d);

    MainQueue& queue() { return *queue_; }

    Duration suspendingNow() const override { return continuous_.load() - slept_.load(); }
    Duration continuousNow() const override { return continuous_.load(); }
    double wallNow() const override { return wallOrigin_.load() + toSeconds(continuous_.load()); }

private:
    void scheduleChanged() override;
    void moveTo(Duration continuous);

    std::atomic<Duration> continuous_;
    std::atomic<Duration> slept_{Duration::zero()};
    std::atomic<double> wallOrigin_;
    std::unique_ptr<MainQueue> queue_;
    TimeSource* previousSource_;
    std::mutex wakeMutex_;
    std::condition_variable wakeCv_;
    std::uint64_t wakes_ = 0;
};

}  // namespace platform
