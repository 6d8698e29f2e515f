/*
 * Drives the main queue from Qt's event loop. A change to the schedule queues a call of service(),
 * which runs due jobs and then sets a single-shot timer for the next deadline; its timeout calls
 * service() again.
 */
#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/async/RealRuntime.h"
#include "platform/async/VirtualRuntime.h"

namespace platform {

struct RealRuntime::Impl {
    QObject context;
    QTimer timer;
    std::atomic<bool> servicePending{false};
    MainQueue* queue = nullptr;

    // Runs the jobs due when the turn began; later posts wait for the next turn so that Qt's
    // own events are served in between.
    void service() {
        // Cleared before the jobs run, so a post made by one of them queues another service().
        servicePending = false;
        Duration now = currentTimeSource().continuousNow();
        for (int i = 0; i < 10000 && queue->runOneDue(now); ++i) {
        }
        rearm();
    }
    void rearm() {
        Duration next;
        if (!queue->nextDeadline(next)) {
            timer.stop();
            return;
        }
        Duration wait = next - currentTimeSource().continuousNow();
        // Rounds up, so 1.2 ms becomes 2 ms and the timer does not fire just before the deadline.
        // The one-day cap keeps the value within int; for a later deadline, service() finds
        // nothing due and arms again.
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, Duration::zero())).count();
        timer.start(static_cast<int>(std::min<long long>(ms, 24LL * 3600 * 1000)));
    }
};

RealRuntime::RealRuntime() : impl_(std::make_unique<Impl>()) {
    if (!QCoreApplication::instance() || MainQueue::isInstalled()) {
        std::fputs("platform: the real runtime needs a Qt application and no other runtime\n", stderr);
        std::abort();
    }
    installTimeSource(nullptr);
    queue_ = std::make_unique<MainQueue>(false, this);
    impl_->queue = queue_.get();
    impl_->timer.setSingleShot(true);
    impl_->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&impl_->timer, &QTimer::timeout, &impl_->context, [this] { impl_->service(); });
    MainQueue::install(queue_.get());
}

RealRuntime::~RealRuntime() {
    MainQueue::install(nullptr);
    queue_->clear();
}

void RealRuntime::scheduleChanged() {
    // Only the call that turns the flag on queues an event, so a burst of posts costs one.
    if (impl_->servicePending.exchange(true)) return;
    QMetaObject::invokeMethod(&impl_->context, [this] { impl_->service(); }, Qt::QueuedConnection);
}

}  // namespace platform
