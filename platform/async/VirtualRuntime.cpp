/*
 * Keeps one atomic continuous time and derives the suspending clock and the wall date from it. The
 * advance calls end in moveTo(), which steps from deadline to deadline and lets runUntilIdle()
 * settle the main queue and the off-main threads at every stop. Threads blocked in waitUntil() are
 * released from that loop once time reaches them. The off-main count, post counter and waiter list
 * share offMainMutex_, while wakeMutex_ guards only the counter that waitFor() watches.
 */
#include "platform/async/VirtualRuntime.h"

#include <cstdio>
#include <cstdlib>

#include "platform/async/Task.h"

namespace platform {

namespace {
std::atomic<VirtualRuntime*> currentVirtual{nullptr};
constexpr Duration startTime = std::chrono::hours(1);  // so that "−∞" start values are far behind
// The runtime whose off-main work this thread is running, if any.
thread_local VirtualRuntime* runningOffMainFor = nullptr;
// How long the main thread waits for off-main work before it gives up on it (a job that never
// ends would otherwise hang a test instead of failing it).
constexpr auto offMainPatience = std::chrono::seconds(30);
}  // namespace

// Lives on the blocked thread's stack; the runtime holds a bare pointer to it, taken off the list
// under offMainMutex_ when the waiter is released.
struct VirtualRuntime::OffMainWaiter {
    Duration deadline;
    bool counted;  // the thread was running counted off-main work
    bool released = false;
    std::condition_variable cv;
};

// Saves the previous value so that nested scopes restore it. With a null runtime, waits inside the
// scope are not counted.
VirtualRuntime::OffMainJobScope::OffMainJobScope(VirtualRuntime* runtime) : runtime_(runtime) {
    previous_ = runningOffMainFor;
    runningOffMainFor = runtime;
}

VirtualRuntime::OffMainJobScope::~OffMainJobScope() { runningOffMainFor = previous_; }

VirtualRuntime* VirtualRuntime::current() { return currentVirtual.load(); }

// wallOrigin_ is the wall date at continuous zero. The default start 1767603600 less one hour
// gives 1767600000, so wallNow() begins exactly at wallStart.
VirtualRuntime::VirtualRuntime(Date wallStart)
    : continuous_(startTime), wallOrigin_(wallStart.timeIntervalSince1970 - toSeconds(startTime)) {
    if (MainQueue::isInstalled()) {
        std::fputs("platform: a runtime is already installed\n", stderr);
        std::abort();
    }
    previousSource_ = &currentTimeSource();
    installTimeSource(this);
    queue_ = std::make_unique<MainQueue>(true, this);
    MainQueue::install(queue_.get());
    currentVirtual.store(this);
}

VirtualRuntime::~VirtualRuntime() {
    // Off-main work first: waiters return at once, and running jobs finish while the queue they
    // post to still exists.
    {
        std::unique_lock lock(offMainMutex_);
        tearingDown_ = true;
        for (auto* w : offMainWaiters_) {
            w->released = true;
            // Counted again before it wakes, or the wait below could see zero while released jobs
            // still have work to finish.
            if (w->counted) ++offMainRunning_;
            w->cv.notify_one();
        }
        offMainWaiters_.clear();
        if (!offMainCv_.wait_for(lock, offMainPatience, [this] { return offMainRunning_ <= 0; }))
            std::fputs("platform: off-main work still running at teardown\n", stderr);
    }
    // End every task still alive: cancelled tasks get to run their ending code, and the frames
    // of those that still wait on something are destroyed.
    auto& registry = queue_->tasks();
    for (auto* t : registry.snapshot()) t->cancel();
    // Ending code may post further work, so this repeats, but at most eight times: a task that
    // never ends must not hang the teardown.
    for (int i = 0; i < 8 && registry.count(); ++i) runUntilIdle();
    for (auto* t : registry.snapshot()) {
        // Destroying one frame can end others from the snapshot, so each pointer is looked up in
        // the registry before it is touched.
        if (registry.contains(t) && t->handle) t->handle.destroy();
    }
    queue_->clear();
    MainQueue::install(nullptr);
    currentVirtual.store(nullptr);
    installTimeSource(previousSource_ == this ? nullptr : previousSource_);
    queue_.reset();
}

// Bumps two counters, one for waitFor() and one for awaitOffMainWork(). The first lock is released
// before the second is taken, so the two are never held together here.
void VirtualRuntime::scheduleChanged() {
    {
        std::lock_guard lock(wakeMutex_);
        ++wakes_;
    }
    wakeCv_.notify_all();
    std::lock_guard lock(offMainMutex_);
    ++offMainPosts_;
    offMainCv_.notify_all();
}

void VirtualRuntime::runUntilIdle() {
    while (true) {
        while (queue_->runOneDue(continuous_.load())) {
        }
        // Reached only when no main work is due, which is why main work at the same instant runs
        // before a waiting thread goes on.
        if (releaseDueWaiters()) continue;
        if (!awaitOffMainWork()) break;
    }
}

// With main work due in 3 s, a waiter in 5 s and a target 10 s away, time stops at 3, at 5 and
// then at 10.
void VirtualRuntime::moveTo(Duration target) {
    while (true) {
        runUntilIdle();
        Duration nextMain, nextWaiter;
        const bool hasMain = queue_->nextDeadline(nextMain);
        const bool hasWaiter = earliestWaiter(nextWaiter);
        if (!hasMain && !hasWaiter) break;
        const Duration next = hasMain && hasWaiter ? std::min(nextMain, nextWaiter) : hasMain ? nextMain : nextWaiter;
        if (next > target) break;
        // Work may have charged time past this deadline already; the timeline must not go back.
        if (next > continuous_.load()) continuous_.store(next);
    }
    if (target > continuous_.load()) continuous_.store(target);
    runUntilIdle();
}

void VirtualRuntime::offMainWorkPosted() {
    std::lock_guard lock(offMainMutex_);
    ++offMainRunning_;
}

void VirtualRuntime::offMainWorkEnded() {
    // Notified under the lock: the runtime's teardown may go on the moment the count reaches
    // zero, and nothing of it is touched after the lock is released.
    std::lock_guard lock(offMainMutex_);
    --offMainRunning_;
    offMainCv_.notify_all();
}

void VirtualRuntime::waitUntil(ContinuousInstant deadline) {
    if (queue_->isMainThread()) {
        charge(deadline.sinceOrigin - continuous_.load());
        return;
    }
    std::unique_lock lock(offMainMutex_);
    if (tearingDown_ || deadline.sinceOrigin <= continuous_.load()) return;
    // Only a thread inside this runtime's job scope was counted as running, so only that one may
    // lower the count.
    OffMainWaiter waiter{deadline.sinceOrigin, runningOffMainFor == this};
    offMainWaiters_.push_back(&waiter);
    if (waiter.counted) --offMainRunning_;
    offMainCv_.notify_all();
    // Waits for the flag, not for the time, so a spurious wake-up does not end the wait early.
    waiter.cv.wait(lock, [&] { return waiter.released; });
}

std::size_t VirtualRuntime::offMainWaiters() const {
    std::lock_guard lock(offMainMutex_);
    return offMainWaiters_.size();
}

bool VirtualRuntime::releaseDueWaiters() {
    std::lock_guard lock(offMainMutex_);
    const Duration now = continuous_.load();
    bool any = false;
    for (auto it = offMainWaiters_.begin(); it != offMainWaiters_.end();) {
        OffMainWaiter* w = *it;
        if (w->deadline > now) {
            ++it;
            continue;
        }
        // Counted as running again before it wakes, so nobody sees a quiet moment in between.
        w->released = true;
        if (w->counted) ++offMainRunning_;
        w->cv.notify_one();
        it = offMainWaiters_.erase(it);
        any = true;
    }
    return any;
}

bool VirtualRuntime::awaitOffMainWork() {
    std::unique_lock lock(offMainMutex_);
    if (offMainRunning_ <= 0) return false;
    const std::uint64_t seen = offMainPosts_;
    // A new post ends the wait too, since the running job may itself be waiting for that
    // main-queue work.
    if (!offMainCv_.wait_for(lock, offMainPatience, [&] { return offMainRunning_ <= 0 || offMainPosts_ != seen; })) {
        std::fputs("platform: off-main work did not settle; virtual time goes on without it\n", stderr);
        return false;
    }
    return true;
}

// Leaves `deadline` untouched when nobody waits, so callers must check the result first.
bool VirtualRuntime::earliestWaiter(Duration& deadline) const {
    std::lock_guard lock(offMainMutex_);
    bool any = false;
    for (auto* w : offMainWaiters_) {
        if (!any || w->deadline < deadline) deadline = w->deadline;
        any = true;
    }
    return any;
}

void VirtualRuntime::advance(Duration d) { moveTo(continuous_.load() + std::max(d, Duration::zero())); }

void VirtualRuntime::advanceTo(ContinuousInstant t) { moveTo(t.sinceOrigin); }

// Adds the time slept so far: after a 10-minute machine sleep, suspending 1:05 is continuous 1:15.
void VirtualRuntime::advanceTo(SuspendingInstant t) { moveTo(t.sinceOrigin + slept_.load()); }

bool VirtualRuntime::runUntil(const std::function<bool()>& done, Duration limit, Duration step) {
    runUntilIdle();
    Duration end = continuous_.load() + limit;
    while (!done()) {
        if (continuous_.load() >= end) return false;
        Duration next;
        Duration target = std::min(end, continuous_.load() + step);
        // Skips idle stretches: with a 1 ms step and the next main work 5 ms away, it moves 5 ms
        // at once. Work only 0.2 ms away still gives a full step, and `end` caps both.
        if (queue_->nextDeadline(next) && next > continuous_.load()) target = std::min(std::max(next, target), end);
        moveTo(target);
    }
    return true;
}

bool VirtualRuntime::waitFor(const std::function<bool()>& done, std::chrono::milliseconds realLimit) {
    auto end = std::chrono::steady_clock::now() + realLimit;
    while (true) {
        std::uint64_t seen;
        {
            std::lock_guard lock(wakeMutex_);
            // Read before the work runs, so a post that arrives during runUntilIdle() or done()
            // makes the wait below return at once.
            seen = wakes_;
        }
        runUntilIdle();
        if (done()) return true;
        std::unique_lock lock(wakeMutex_);
        if (!wakeCv_.wait_until(lock, end, [&] { return wakes_ != seen; })) {
            // Unlocked first because work run here may post, and scheduleChanged() takes this same
            // mutex.
            lock.unlock();
            runUntilIdle();
            return done();
        }
    }
}

void VirtualRuntime::charge(Duration d) {
    if (d <= Duration::zero()) return;
    Duration now = continuous_.load();
    // A failed exchange reloads `now`, so charges made by several threads at once add up.
    while (!continuous_.compare_exchange_weak(now, now + d)) {
    }
}

// Moves the origin rather than the clock, so the date goes on from the new value as continuous
// time advances.
void VirtualRuntime::setWallDate(Date date) {
    wallOrigin_.store(date.timeIntervalSince1970 - toSeconds(continuous_.load()));
}

void VirtualRuntime::jumpWall(double s) { wallOrigin_.store(wallOrigin_.load() + s); }

void VirtualRuntime::sleepMachine(Duration d) {
    if (d <= Duration::zero()) return;
    // Both clocks' offsets are settled before time moves: slept_ grows by `d` and so does
    // continuous time, which leaves suspendingNow() where it was once the move is done.
    slept_.store(slept_.load() + d);
    queue_->shiftSuspending(d);
    moveTo(continuous_.load() + d);
}

}  // namespace platform
