/*
 * Resumes suspended tasks on their executors and carries completion and cancellation to whoever
 * registered for them. resumeHere() makes a task current while its coroutine runs, which is how
 * isCancelled(), the sleeps and yield() find it. Cancellation is a flag plus handlers: it does not
 * stop a running coroutine, which notices it through checkCancellation() or a sleep. Handlers and
 * waiters are moved out under the task's mutex and called after it is released.
 */
#include "platform/async/Task.h"

namespace platform {
namespace detail {

namespace {
thread_local TaskStateBase* current = nullptr;
}

thread_local bool startNextInline = false;
thread_local bool startNextCancelled = false;
thread_local Executor* nextTaskExecutor = nullptr;

TaskStateBase* currentTask() { return current; }
void setCurrentTask(TaskStateBase* task) { current = task; }

Executor* executorForNewTask() {
    // The override serves one task: it is cleared as it is read, so later tasks fall back to the
    // current executor and then to the main queue.
    if (Executor* e = nextTaskExecutor) {
        nextTaskExecutor = nullptr;
        return e;
    }
    if (Executor* e = Executor::current()) return e;
    return &MainQueue::shared();
}

void runOn(Executor* executor, Job job) {
    // On the executor that is already current, the job runs inside this call, so it may have
    // finished before the caller's next statement.
    if (executor == Executor::current()) {
        job();
    } else {
        executor->post(std::move(job));
    }
}

void TaskStateBase::cancel() {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(mutex);
        if (cancelled) return;
        cancelled = true;
        for (auto& [id, fn] : cancelHandlers) handlers.push_back(std::move(fn));
        cancelHandlers.clear();
    }
    // With the mutex free, a handler may call back into this task, for example
    // removeCancelHandler().
    for (auto& fn : handlers) fn();
}

std::uint64_t TaskStateBase::onCancel(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex);
        if (!cancelled) {
            std::uint64_t id = ++nextHandler;
            cancelHandlers.emplace_back(id, std::move(fn));
            return id;
        }
    }
    // The task was cancelled already, so the handler runs now on the caller's thread. The 0 tells
    // the caller that there is no handler to remove later.
    fn();
    return 0;
}

void TaskStateBase::removeCancelHandler(std::uint64_t id) {
    std::lock_guard lock(mutex);
    std::erase_if(cancelHandlers, [id](const auto& h) { return h.first == id; });
}

void TaskStateBase::resumeHere() {
    if (!handle) return;  // the frame was torn down with its runtime
    // The coroutine may drop the last other reference to this state while it runs.
    auto keep = shared_from_this();
    // Resumes can nest through runOn(), so the outer task must become current again afterwards.
    TaskStateBase* previous = current;
    current = this;
    handle.resume();
    current = previous;
}

void TaskStateBase::resumeOnExecutor() {
    auto self = shared_from_this();
    runOn(executor, [self] { self->resumeHere(); });
}

void TaskStateBase::finish() {
    std::vector<Waiter> toWake;
    {
        std::lock_guard lock(mutex);
        finished = true;
        // Taken under the same lock that sets `finished`: a concurrent whenFinished() either gets
        // into this list or sees the flag and runs its callback itself, so none is lost or run
        // twice.
        toWake.swap(waiters);
        cancelHandlers.clear();
    }
    for (auto& w : toWake) {
        if (w.task) {
            w.task->resumeOnExecutor();
        } else if (w.executor) {
            runOn(w.executor, std::move(w.callback));
        } else {
            w.callback();
        }
    }
}

void TaskStateBase::whenFinished(Executor* ex, std::function<void()> fn) {
    {
        std::lock_guard lock(mutex);
        if (!finished) {
            waiters.push_back({nullptr, ex ? ex : &MainQueue::shared(), std::move(fn)});
            return;
        }
    }
    runOn(ex ? ex : &MainQueue::shared(), std::move(fn));
}

}  // namespace detail

bool isCancelled() {
    // Outside a task this is false, so checkCancellation() does not throw there.
    auto* t = detail::currentTask();
    return t && t->isCancelled();
}

void checkCancellation() {
    if (isCancelled()) throw CancellationError();
}

struct SleepAwaiter::Shared {
    std::atomic<bool> resumed{false};
    bool cancelled = false;
    std::shared_ptr<detail::TaskStateBase> task;
    std::coroutine_handle<> handle;
    Executor* executor = nullptr;
    WorkItem timer;
    // Set on the sleeper's thread after the timer is armed; the timer may fire on main first.
    std::atomic<std::uint64_t> cancelId{0};

    // Exactly one of the timer and the cancellation wakes the sleeper.
    void wake(bool byCancel) {
        if (resumed.exchange(true)) return;
        cancelled = byCancel;
        if (byCancel) timer.cancel();
        // A cancelled sleeper resumes on a later turn, never inside the caller's cancel(): the
        // caller may be tearing its owner down.
        if (task) {
            if (byCancel) {
                executor->post([t = task] { t->resumeHere(); });
            } else {
                // Stops a long-lived task from gathering a spent handler for each sleep. While
                // cancelId is still 0 this removes nothing.
                task->removeCancelHandler(cancelId);
                task->resumeOnExecutor();
            }
        } else if (byCancel) {
            executor->post([h = handle] { h.resume(); });
        } else {
            detail::runOn(executor, [h = handle] { h.resume(); });
        }
    }
};

bool SleepAwaiter::await_ready() {
    if (isCancelled()) {
        // Skips the suspension and makes await_resume() throw, so in a cancelled task even a sleep
        // whose deadline has passed throws.
        cancelledEarly_ = true;
        return true;
    }
    TimeSource& time = currentTimeSource();
    Duration now = clock_ == ClockKind::suspending ? time.suspendingNow() : time.continuousNow();
    return deadline_ <= now;
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> h) {
    shared_ = std::make_shared<Shared>();
    auto* task = detail::currentTask();
    if (task) shared_->task = task->shared_from_this();
    shared_->handle = h;
    shared_->executor = task ? task->executor : Executor::current();
    if (!shared_->executor) shared_->executor = &MainQueue::shared();
    // The task stores the cancel handler and Shared holds the task, so a strong capture there
    // would form a cycle.
    std::weak_ptr<Shared> weak = shared_;
    auto fire = [s = shared_] { s->wake(false); };
    // The timer sits on the main queue whatever the sleeper's executor; wake() then sends the
    // sleeper back to its own.
    MainQueue& q = MainQueue::shared();
    shared_->timer = clock_ == ClockKind::suspending ? q.postAt(SuspendingInstant{deadline_}, fire)
                                                     : q.postAt(ContinuousInstant{deadline_}, fire);
    if (task) {
        shared_->cancelId = task->onCancel([weak] {
            if (auto s = weak.lock()) s->wake(true);
        });
    }
}

void SleepAwaiter::await_resume() {
    if (cancelledEarly_ || (shared_ && shared_->cancelled)) throw CancellationError();
}

SleepAwaiter sleep(Duration d, ClockKind clock, Duration) {
    TimeSource& time = currentTimeSource();
    Duration now = clock == ClockKind::suspending ? time.suspendingNow() : time.continuousNow();
    // Clamped at both ends: at now = 10 s, a duration of -3 s gives the deadline 10 s, and
    // await_ready() then does not suspend.
    Duration deadline = d > Duration::max() - now ? Duration::max() : now + std::max(d, Duration::zero());
    return SleepAwaiter(clock, deadline);
}
SleepAwaiter sleepUntil(SuspendingInstant deadline) { return SleepAwaiter(ClockKind::suspending, deadline.sinceOrigin); }
SleepAwaiter sleepUntil(ContinuousInstant deadline) { return SleepAwaiter(ClockKind::continuous, deadline.sinceOrigin); }

// Uses post() and not runOn(), which would resume at once and give jobs already waiting no turn.
void YieldAwaiter::await_suspend(std::coroutine_handle<> h) {
    auto* task = detail::currentTask();
    Executor* ex = task ? task->executor : Executor::current();
    if (!ex) ex = &MainQueue::shared();
    if (task) {
        auto self = task->shared_from_this();
        ex->post([self] { self->resumeHere(); });
    } else {
        ex->post([h] { h.resume(); });
    }
}
YieldAwaiter yield() { return {}; }

}  // namespace platform
