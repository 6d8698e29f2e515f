/*
 * Keeps scheduled jobs in one map sorted by deadline in continuous time and then by sequence
 * number, so jobs with equal deadlines run in posting order. Posts, delayed work and timers all
 * enter through insert(), which converts suspending deadlines and then tells the driver through
 * Wake. The driver calls runOneDue() to take and run one job at a time, and nextDeadline() to
 * learn how long it may wait. The mutex guards the map and the sequence counter; jobs run with it
 * released, so a job may itself post.
 */
#include "platform/async/MainQueue.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/async/TaskRegistry.h"

namespace platform {

namespace {
thread_local Executor* currentExecutor = nullptr;
std::atomic<MainQueue*> installedQueue{nullptr};

// A deadline moved by an offset: "never" (Duration::max) must stay never, not wrap round to due.
Duration offsetDeadline(Duration deadline, Duration by) {
    // The limit is compared before adding, because the sum itself could overflow. With `by` at 5
    // s, a deadline above max - 5 s becomes max.
    if (by > Duration::zero() && deadline > Duration::max() - by) return Duration::max();
    if (by < Duration::zero() && deadline < Duration::min() - by) return Duration::min();
    return deadline + by;
}
}  // namespace

Executor* Executor::current() { return currentExecutor; }
// The previous executor is saved so that scopes nest: when an inner job ends, the outer job's
// executor is current again.
Executor::Scope::Scope(Executor* executor) : previous_(currentExecutor) { currentExecutor = executor; }
Executor::Scope::~Scope() { currentExecutor = previous_; }

struct WorkItem::State {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
};

void WorkItem::cancel() {
    // Only sets a flag. The entry and what its job captured stay in the map until runOneDue()
    // reaches it or clear() empties the map.
    if (state_) state_->cancelled = true;
}
bool WorkItem::isCancelled() const { return state_ && state_->cancelled; }
bool WorkItem::isPending() const { return state_ && !state_->cancelled && !state_->done; }

struct Timer::State {
    Duration interval;
    bool repeats;
    std::function<void(Timer&)> tick;
    bool valid = true;
    SuspendingInstant nextFire;
    // The entry for the next fire. armTimer() replaces it on each repeat, so invalidate() cancels
    // the latest one.
    WorkItem pending;
};

void Timer::invalidate() {
    if (!state_ || !state_->valid) return;
    state_->valid = false;
    state_->pending.cancel();
    state_->tick = nullptr;  // drops what the block captured, as invalidation does
}
bool Timer::isValid() const { return state_ && state_->valid; }

MainQueue& MainQueue::shared() {
    MainQueue* q = installedQueue.load(std::memory_order_acquire);
    if (!q) {
        std::fputs("platform: the main queue was used with no runtime installed\n", stderr);
        std::abort();
    }
    return *q;
}

bool MainQueue::isInstalled() { return installedQueue.load() != nullptr; }
void MainQueue::install(MainQueue* queue) { installedQueue.store(queue, std::memory_order_release); }

MainQueue::MainQueue(bool isVirtual, Wake* wake)
    : virtual_(isVirtual), wake_(wake), mainThread_(std::this_thread::get_id()),
      tasks_(std::make_unique<detail::TaskRegistry>()) {}

MainQueue::~MainQueue() = default;

void MainQueue::assertMainThread() const {
    if (!isMainThread()) {
        std::fputs("platform: main-thread work ran on another thread\n", stderr);
        std::abort();
    }
}

WorkItem MainQueue::insert(ClockKind clock, Duration clockDeadline, Job job) {
    auto item = std::make_shared<WorkItem::State>();
    TimeSource& time = currentTimeSource();
    Duration base = clockDeadline;
    // Keys are in continuous time. With the suspending clock at 100 s and the continuous one at
    // 130 s, a suspending deadline of 105 s is stored as 135 s.
    if (clock == ClockKind::suspending) base = offsetDeadline(base, time.continuousNow() - time.suspendingNow());
    {
        std::lock_guard lock(mutex_);
        entries_.emplace(Key{base, nextSeq_++}, Entry{std::move(job), item, clock});
    }
    if (wake_) wake_->scheduleChanged();
    return WorkItem(item);
}

void MainQueue::post(Job job) { insert(ClockKind::continuous, currentTimeSource().continuousNow(), std::move(job)); }

WorkItem MainQueue::postAfter(Duration delay, Job job, ClockKind clock) {
    TimeSource& time = currentTimeSource();
    Duration now = clock == ClockKind::suspending ? time.suspendingNow() : time.continuousNow();
    // The first test keeps now + delay from overflowing, so a delay of Duration::max() stays at
    // max. A negative delay counts as zero and is due at once.
    Duration deadline = delay > Duration::max() - now ? Duration::max() : now + std::max(delay, Duration::zero());
    return insert(clock, deadline, std::move(job));
}

WorkItem MainQueue::postAt(SuspendingInstant deadline, Job job) {
    return insert(ClockKind::suspending, deadline.sinceOrigin, std::move(job));
}
WorkItem MainQueue::postAt(ContinuousInstant deadline, Job job) {
    return insert(ClockKind::continuous, deadline.sinceOrigin, std::move(job));
}

namespace {
void armTimer(MainQueue& queue, const std::shared_ptr<Timer::State>& state) {
    // The schedule holds a valid timer, as a run loop retains its timers until invalidated.
    state->pending = queue.postAt(state->nextFire, [s = state] {
        if (!s->valid) return;
        Timer handle(s);
        auto tick = s->tick;  // the tick may invalidate (and so clear) its own block
        tick(handle);
        // The tick may have called invalidate() on its handle, in which case nothing is armed
        // again.
        if (!s->valid) return;
        if (!s->repeats) {
            s->valid = false;
            s->tick = nullptr;
            return;
        }
        // Missed fires are skipped, as a run-loop timer skips them.
        SuspendingInstant now = SuspendingClock::now();
        // Steps from the nominal time, so lateness does not add up. With a 10 s interval, a fire
        // due at 20 s but run at 47 s is next due at 50 s.
        do s->nextFire += s->interval;
        while (s->nextFire <= now);
        armTimer(MainQueue::shared(), s);
    });
}
}  // namespace

Timer MainQueue::scheduledTimer(Duration interval, Duration /*tolerance*/, bool repeats,
                                std::function<void(Timer&)> tick) {
    auto state = std::make_shared<Timer::State>();
    // The lower bound keeps the interval above zero; with zero, the catch-up loop in armTimer()
    // could not get past `now`.
    state->interval = std::max(interval, Duration(std::chrono::microseconds(100)));
    state->repeats = repeats;
    state->tick = std::move(tick);
    state->nextFire = SuspendingClock::now() + state->interval;
    armTimer(*this, state);
    return Timer(state);
}

bool MainQueue::runOneDue(Duration continuousNow) {
    Entry entry;
    {
        std::lock_guard lock(mutex_);
        while (true) {
            if (entries_.empty()) return false;
            auto it = entries_.begin();
            if (it->first.deadline > continuousNow) return false;
            entry = std::move(it->second);
            entries_.erase(it);
            if (!entry.item->cancelled) break;
        }
    }
    // Set before the job runs, so isPending() is already false inside it.
    entry.item->done = true;
    Scope scope(this);
    entry.job();
    return true;
}

bool MainQueue::nextDeadline(Duration& continuousDeadline) const {
    std::lock_guard lock(mutex_);
    // The map is in deadline order, so the first entry not cancelled is the earliest. Cancelled
    // ones are passed over so that the driver does not wait for them.
    for (const auto& [key, entry] : entries_) {
        if (entry.item->cancelled) continue;
        continuousDeadline = key.deadline;
        return true;
    }
    return false;
}

bool MainQueue::hasWork() const {
    Duration d;
    return nextDeadline(d);
}

void MainQueue::shiftSuspending(Duration d) {
    std::lock_guard lock(mutex_);
    // Map keys cannot be changed in place, so entries move to a new map. Sequence numbers are
    // kept, so jobs that shared a suspending deadline stay in posting order.
    std::map<Key, Entry> shifted;
    for (auto& [key, entry] : entries_) {
        Key k = key;
        if (entry.clock == ClockKind::suspending) k.deadline = offsetDeadline(k.deadline, d);
        shifted.emplace(k, std::move(entry));
    }
    entries_.swap(shifted);
}

void MainQueue::clear() {
    std::map<Key, Entry> old;
    {
        std::lock_guard lock(mutex_);
        // The swap lets the jobs be destroyed after the lock is released, since destroying their
        // captures may run code that calls this queue.
        old.swap(entries_);
    }
}

}  // namespace platform
