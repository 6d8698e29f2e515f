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
#include <vector>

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

    // Work on real threads that virtual time waits for (a dedicated serial executor's busy
    // thread). Between posted and ended the work counts as running, except while it waits for a
    // virtual instant: runUntilIdle() and advance() wait (in real time) until no such work is running
    // before they run the main queue or move time on, so its results arrive in order.
    void offMainWorkPosted();
    void offMainWorkEnded();
    // Blocks the calling thread, which must not be the main thread, until the timeline reaches
    // `deadline`. Only this thread's time passes: the rest of the world moves on as advance()
    // moves it, and due main work at the same instant runs first. On the main thread it
    // charges the time instead. Returns at once when the runtime is being torn down.
    void waitUntil(ContinuousInstant deadline);
    // Threads now blocked in waitUntil (for tests and drivers), and the earliest instant one of
    // them waits for (continuous time); false when none waits.
    std::size_t offMainWaiters() const;
    bool nextOffMainDeadline(Duration& continuousDeadline) const { return earliestWaiter(continuousDeadline); }
    // Marks the calling thread as running counted off-main work of `runtime` (may be null) for
    // the scope, so that its waits are not counted as running.
    class OffMainJobScope {
    public:
        explicit OffMainJobScope(VirtualRuntime* runtime);
        ~OffMainJobScope();
        OffMainJobScope(const OffMainJobScope&) = delete;
        OffMainJobScope& operator=(const OffMainJobScope&) = delete;

    private:
        VirtualRuntime* runtime_;
        VirtualRuntime* previous_;
    };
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
    struct OffMainWaiter;
    void scheduleChanged() override;
    void moveTo(Duration continuous);
    // Releases the waiters due at the current instant; true when any was released.
    bool releaseDueWaiters();
    // Waits until no off-main work runs or main work was posted; false when there was nothing
    // to wait for.
    bool awaitOffMainWork();
    bool earliestWaiter(Duration& deadline) const;

    std::atomic<Duration> continuous_;
    std::atomic<Duration> slept_{Duration::zero()};
    std::atomic<double> wallOrigin_;
    std::unique_ptr<MainQueue> queue_;
    TimeSource* previousSource_;
    std::mutex wakeMutex_;
    std::condition_variable wakeCv_;
    std::uint64_t wakes_ = 0;

    mutable std::mutex offMainMutex_;
    std::condition_variable offMainCv_;
    std::int64_t offMainRunning_ = 0;
    std::uint64_t offMainPosts_ = 0;  // main-queue changes seen by awaitOffMainWork
    std::vector<OffMainWaiter*> offMainWaiters_;
    bool tearingDown_ = false;
};

}  // namespace platform
