#include "platform/async/VirtualRuntime.h"

#include <cstdio>
#include <cstdlib>

#include "platform/async/Task.h"

namespace platform {

namespace {
std::atomic<VirtualRuntime*> currentVirtual{nullptr};
constexpr Duration startTime = std::chrono::hours(1);  // so that "−∞" start values are far behind
}  // namespace

VirtualRuntime* VirtualRuntime::current() { return currentVirtual.load(); }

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
    // End every task still alive: cancelled tasks get to run their ending code, and the frames
    // of those that still wait on something are destroyed.
    auto& registry = queue_->tasks();
    for (auto* t : registry.snapshot()) t->cancel();
    for (int i = 0; i < 8 && registry.count(); ++i) runUntilIdle();
    for (auto* t : registry.snapshot()) {
        if (registry.contains(t) && t->handle) t->handle.destroy();
    }
    queue_->clear();
    MainQueue::install(nullptr);
    currentVirtual.store(nullptr);
    installTimeSource(previousSource_ == this ? nullptr : previousSource_);
    queue_.reset();
}

void VirtualRuntime::scheduleChanged() {
    {
        std::lock_guard lock(wakeMutex_);
        ++wakes_;
    }
    wakeCv_.notify_all();
}

void VirtualRuntime::runUntilIdle() {
    while (queue_->runOneDue(continuous_.load())) {
    }
}

void VirtualRuntime::moveTo(Duration target) {
    while (true) {
        Duration next;
        if (!queue_->nextDeadline(next) || next > target) break;
        if (next > continuous_.load()) continuous_.store(next);
        queue_->runOneDue(continuous_.load());
    }
    if (target > continuous_.load()) continuous_.store(target);
    runUntilIdle();
}

void VirtualRuntime::advance(Duration d) { moveTo(continuous_.load() + std::max(d, Duration::zero())); }

void VirtualRuntime::advanceTo(ContinuousInstant t) { moveTo(t.sinceOrigin); }

void VirtualRuntime::advanceTo(SuspendingInstant t) { moveTo(t.sinceOrigin + slept_.load()); }

bool VirtualRuntime::runUntil(const std::function<bool()>& done, Duration limit, Duration step) {
    runUntilIdle();
    Duration end = continuous_.load() + limit;
    while (!done()) {
        if (continuous_.load() >= end) return false;
        Duration next;
        Duration target = std::min(end, continuous_.load() + step);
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
            seen = wakes_;
        }
        runUntilIdle();
        if (done()) return true;
        std::unique_lock lock(wakeMutex_);
        if (!wakeCv_.wait_until(lock, end, [&] { return wakes_ != seen; })) {
            lock.unlock();
            runUntilIdle();
            return done();
        }
    }
}

void VirtualRuntime::charge(Duration d) {
    if (d <= Duration::zero()) return;
    Duration now = continuous_.load();
    while (!continuous_.compare_exchange_weak(now, now + d)) {
    }
}

void VirtualRuntime::setWallDate(Date date) {
    wallOrigin_.store(date.timeIntervalSince1970 - toSeconds(continuous_.load()));
}

void VirtualRuntime::jumpWall(double s) { wallOrigin_.store(wallOrigin_.load() + s); }

void VirtualRuntime::sleepMachine(Duration d) {
    if (d <= Duration::zero()) return;
    slept_.store(slept_.load() + d);
    queue_->shiftSuspending(d);
    moveTo(continuous_.load() + d);
}

}  // namespace platform
