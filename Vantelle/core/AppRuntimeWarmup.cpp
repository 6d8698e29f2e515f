// The background thumbnail warm-up: pictures of running applications' windows before their Dock
// icons are hovered, one application at a time.
#include <algorithm>

#include "Vantelle/core/AppRuntime.h"
#include "Vantelle/dock/WindowThumbnailLoader.h"
#include "platform/system/System.h"

namespace vantelle {

using platform::Task;
using platform::WeakRef;

// Registers the observers that feed the warm-up queue, then queues the applications already
// running. A non-empty observer list marks the feature as started, so a second call returns before
// it can register the callbacks twice; stopThumbnailWarming() empties the list, so a later start
// works again.
void AppRuntime::startThumbnailWarming() {
    if (!workspaceObservers_.empty()) return;
    auto& machine = platform::system();
    auto& workspace = machine.workspaceCenter();
    auto& distributed = machine.distributedCenter();
    // The callbacks hold only this weak reference, so a notification that arrives after the
    // runtime is gone does nothing.
    auto weak = lifetime_.weak();
    auto observe = [&](platform::NotificationCenter& center, const char* name,
                       std::function<void(AppRuntime&, const platform::Notification&)> effect) {
        auto token = center.addObserver(name, nullptr, [weak, effect](const platform::Notification& n) {
            if (auto* self = weak.get()) effect(*self, n);
        });
        // Two centers are in use, so each token is kept with the center that issued it;
        // stopThumbnailWarming() needs both to unregister.
        workspaceObservers_.push_back({&center, token});
    };
    namespace N = platform::notification;
    observe(workspace, N::workspaceDidDeactivateApplication, [](AppRuntime& self, const platform::Notification& n) {
        if (n.application) self.scheduleThumbnailWarmup({n.application->processIdentifier}, warmupDelayAfterDeactivation);
    });
    observe(workspace, N::workspaceDidTerminateApplication, [](AppRuntime& self, const platform::Notification& n) {
        if (!n.application) return;
        const std::int32_t pid = n.application->processIdentifier;
        // A process that has ended must leave the queue, or the task would still take its turn for
        // it.
        std::erase(self.pendingWarmups_, pid);
        self.windowCatalog_->forgetApplication(pid);
    });
    observe(workspace, N::workspaceActiveSpaceDidChange, [](AppRuntime& self, const platform::Notification&) {
        self.scheduleWarmupForRunningApplications(warmupDelayAfterSpaceChange);
    });
    for (const char* name : {N::workspaceWillSleep, N::workspaceScreensDidSleep, N::workspaceSessionDidResignActive})
        observe(workspace, name, [](AppRuntime& self, const platform::Notification&) { self.clearWarmup(); });
    observe(distributed, N::screenIsLocked, [](AppRuntime& self, const platform::Notification&) { self.clearWarmup(); });
    observe(distributed, N::screenIsUnlocked, [](AppRuntime& self, const platform::Notification&) {
        self.scheduleWarmupForRunningApplications(warmupDelayAfterUnlock);
    });
    scheduleWarmupForRunningApplications(warmupDelayAtStart);
}

// Observers go first, so that no notification can refill the queue while the rest is torn down.
// clearWarmup() does the same clearing but leaves the observers in place, so an unlock or a space
// change can start the warm-up again.
void AppRuntime::stopThumbnailWarming() {
    for (auto& o : workspaceObservers_) o.center->removeObserver(o.token);
    workspaceObservers_.clear();
    warmupTask_.cancel();
    warmupTask_ = {};
    pendingWarmups_.clear();
    windowCatalog_->purgeThumbnails();
}

void AppRuntime::clearWarmup() {
    warmupTask_.cancel();
    warmupTask_ = {};
    pendingWarmups_.clear();
    windowCatalog_->purgeThumbnails();
}

void AppRuntime::scheduleWarmupForRunningApplications(double delay) {
    auto& machine = platform::system();
    const std::int32_t own = machine.systemInfo().processIdentifier();
    std::vector<std::int32_t> pids;
    for (const auto& app : machine.workspace().runningApplications())
        if (app.activationPolicy == platform::ActivationPolicy::regular && app.processIdentifier != own)
            pids.push_back(app.processIdentifier);
    scheduleThumbnailWarmup(pids, delay);
}

// Merges the pids into the queue without duplicates, keeping arrival order. Only the call that
// starts a task has its delay applied: while a task exists, new pids just join its queue and their
// delay is ignored.
void AppRuntime::scheduleThumbnailWarmup(const std::vector<std::int32_t>& pids, double delay) {
    for (std::int32_t pid : pids)
        if (std::find(pendingWarmups_.begin(), pendingWarmups_.end(), pid) == pendingWarmups_.end())
            pendingWarmups_.push_back(pid);
    if (warmupTask_ || pendingWarmups_.empty()) return;
    // Raised before the task is created, so the task carries the number that the runtime now
    // holds.
    ++warmupGeneration_;
    warmupTask_ = warmupTask(lifetime_.weak(), warmupGeneration_, delay);
}

Task<void> AppRuntime::warmupTask(WeakRef<AppRuntime> weak, std::uint64_t generation, double delay) {
    // A cancellation during the first sleep is noticed by the loop's first check.
    try {
        co_await platform::sleep(platform::seconds(delay));
    } catch (const platform::CancellationError&) {
    }
    while (AppRuntime* self = weak.get()) {
        if (platform::isCancelled() || self->pendingWarmups_.empty()) break;
        auto& machine = platform::system();
        // Without the accessibility permission the whole queue is dropped rather than polled; a
        // later notification fills it again.
        if (!machine.accessibility().isProcessTrusted()) {
            self->pendingWarmups_.clear();
            break;
        }
        // Warming gives way to a hover or an open preview panel. The queue is untouched and the
        // same pid is tried again after the pause.
        const bool hovering = self->dockObserver_ && self->dockObserver_->currentTarget().has_value();
        if (hovering || self->previewPanel_->isPresenting()) {
            try {
                co_await platform::sleep(platform::seconds(warmupPauseWhileHovering));
            } catch (const platform::CancellationError&) {
            }
            continue;
        }
        // The pid stays queued while its windows are captured, so scheduling it again in that time
        // adds no second entry.
        const std::int32_t pid = self->pendingWarmups_.front();
        if (auto app = machine.workspace().runningApplication(pid)) {
            auto warming = cancelledWithCaller(
                self->windowCatalog_->warmThumbnails(*app, self->windowQueryOptions(), warmupSkipsCapturesNewerThan));
            try {
                co_await warming;
            } catch (const platform::CancellationError&) {
            }
        }
        // The runtime may have been destroyed during the wait, so the old pointer must not be used
        // after it.
        self = weak.get();
        if (!self || platform::isCancelled()) break;  // a cancelled application stays queued
        // Erased by value and not by position, because a termination notice may have removed the
        // pid during the wait.
        std::erase(self->pendingWarmups_, pid);
    }
    // Only the current task may clear the handle. If task 3 is cancelled and an unlock starts task
    // 4 before task 3 gets here, 3 differs from 4 and the handle of task 4 survives.
    if (AppRuntime* self = weak.get(); self && self->warmupGeneration_ == generation) self->warmupTask_ = {};
}

}  // namespace vantelle
