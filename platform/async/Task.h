#pragma once
// Task<T>: a coroutine that behaves as the system's tasks do.
//
// g++ 12 mishandles some awaits of temporaries: bind an awaiter whose lambda captures state (such
// as withContinuation's) to a named local before co_await, and do not co_await inside a braced
// initializer.
//  - It starts by itself on its executor (the one current where it was created, else the main
//    queue): its first step is posted there, so nobody needs to await it.
//  - Dropping the handle neither cancels nor destroys it; the frame lives until the body ends.
//  - cancel() is cooperative and sticky: it sets a flag and wakes a pending sleep; the body goes
//    on until it checks (checkCancellation(), isCancelled(), a sleep), and its ending code runs.
//  - Many awaiters may wait on one task; an awaiter's own cancellation does not end its wait.
//  - A suspended task resumes on its own executor.
#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/async/Clocks.h"
#include "platform/async/Error.h"
#include "platform/async/MainQueue.h"
#include "platform/async/TaskRegistry.h"

namespace platform {

enum class TaskPriority { background, utility, medium, userInitiated, high };  // advisory

namespace detail {

struct TaskStateBase : std::enable_shared_from_this<TaskStateBase> {
    std::mutex mutex;
    bool cancelled = false;
    bool finished = false;
    bool bodyEnded = false;  // the frame reached its end (as opposed to being torn down)
    std::exception_ptr error;
    Executor* executor = nullptr;
    std::coroutine_handle<> handle;  // the frame while it lives
    TaskRegistry* registry = nullptr;

    struct Waiter {
        std::shared_ptr<TaskStateBase> task;  // null for a plain callback
        Executor* executor;
        std::function<void()> callback;
    };
    std::vector<Waiter> waiters;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> cancelHandlers;
    std::uint64_t nextHandler = 0;

    virtual ~TaskStateBase() = default;

    void cancel();
    bool isCancelled() {
        std::lock_guard lock(mutex);
        return cancelled;
    }
    // Runs `fn` when the task is cancelled (at once if it already is); returns an id for removal.
    std::uint64_t onCancel(std::function<void()> fn);
    void removeCancelHandler(std::uint64_t id);

    // Resumes the frame with this task current, on the calling thread.
    void resumeHere();
    // Resumes the frame on the task's executor: inline when already there, else posted.
    void resumeOnExecutor();
    // Marks the task finished and wakes everyone waiting on it.
    void finish();
    // Calls `fn` (on `executor`) once the task has finished; at once if it has.
    void whenFinished(Executor* executor, std::function<void()> fn);
};

// The task whose body is running on this thread.
TaskStateBase* currentTask();
void setCurrentTask(TaskStateBase* task);
// Set by spawn helpers: the next coroutine starts inline / on a chosen executor.
extern thread_local bool startNextInline;
extern thread_local bool startNextCancelled;
extern thread_local Executor* nextTaskExecutor;

Executor* executorForNewTask();
void runOn(Executor* executor, Job job);  // inline when `executor` is current, else posted

template <class T>
struct TaskState : TaskStateBase {
    std::optional<T> value;
};
template <>
struct TaskState<void> : TaskStateBase {};

template <class T>
class Promise;

struct InitialAwaiter {
    bool await_ready() noexcept { return false; }
    // Posts the first step to the task's executor, or (for spawn helpers) runs it at once with
    // this task current; the spawner restores its own current task when the call returns.
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) noexcept {
        auto state = h.promise().state;
        if (startNextInline) {
            startNextInline = false;
            state->cancelled = startNextCancelled;
            startNextCancelled = false;
            setCurrentTask(state.get());
            return false;
        }
        state->executor->post([state] { state->resumeHere(); });
        return true;
    }
    void await_resume() noexcept {}
};

struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) noexcept {
        std::shared_ptr<TaskStateBase> state = h.promise().state;
        state->bodyEnded = true;
        h.destroy();
        state->finish();
    }
    void await_resume() noexcept {}
};

template <class T>
class PromiseBase {
public:
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();

    PromiseBase() {
        state->executor = executorForNewTask();
        if (MainQueue::isInstalled()) {
            state->registry = &MainQueue::shared().tasks();
            state->registry->add(state.get());
        }
    }
    ~PromiseBase() {
        if (state->registry) state->registry->remove(state.get());
        state->handle = nullptr;
        // A frame torn down before it finished (its runtime went away) wakes nobody; dropping the
        // waiters breaks the cycles they may hold back to this state.
        if (!state->bodyEnded) {
            std::lock_guard lock(state->mutex);
            state->waiters.clear();
            state->cancelHandlers.clear();
        }
    }
    InitialAwaiter initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { state->error = std::current_exception(); }
};

}  // namespace detail

template <class T = void>
class Task {
public:
    using promise_type = detail::Promise<T>;
    using State = detail::TaskState<T>;

    Task() = default;
    explicit Task(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void cancel() const {
        if (state_) state_->cancel();
    }
    bool isCancelled() const { return state_ && state_->isCancelled(); }
    bool isFinished() const {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        return state_->finished;
    }
    explicit operator bool() const { return state_ != nullptr; }
    bool sameTask(const Task& other) const { return state_ == other.state_; }

    // The finished task's result, or its error rethrown. Only for a finished task.
    decltype(auto) result() const {
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return (*state_->value);
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() {
            std::lock_guard lock(state->mutex);
            return state->finished;
        }
        bool await_suspend(std::coroutine_handle<> h) {
            detail::TaskStateBase* self = detail::currentTask();
            std::lock_guard lock(state->mutex);
            if (state->finished) return false;
            if (self) {
                state->waiters.push_back({self->shared_from_this(), self->executor, {}});
            } else {
                Executor* ex = Executor::current();
                state->waiters.push_back({nullptr, ex, [h] { h.resume(); }});
            }
            return true;
        }
        T await_resume() {
            if (state->error) std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>) return *state->value;
        }
    };
    // co_await task.value() (or co_await task): its result, or its error rethrown.
    Awaiter value() const { return Awaiter{state_}; }
    Awaiter operator co_await() const { return Awaiter{state_}; }

    // Runs `fn` on the calling executor once the task has finished.
    void whenFinished(std::function<void()> fn) const {
        state_->whenFinished(Executor::current(), std::move(fn));
    }

private:
    std::shared_ptr<State> state_;
};

namespace detail {

template <class T>
class Promise : public PromiseBase<T> {
public:
    Task<T> get_return_object() {
        this->state->handle = std::coroutine_handle<Promise>::from_promise(*this);
        return Task<T>(this->state);
    }
    template <class U>
    void return_value(U&& v) {
        this->state->value.emplace(std::forward<U>(v));
    }
};

template <>
class Promise<void> : public PromiseBase<void> {
public:
    Task<void> get_return_object() {
        this->state->handle = std::coroutine_handle<Promise>::from_promise(*this);
        return Task<void>(this->state);
    }
    void return_void() {}
};

template <class F>
using SpawnResult = std::invoke_result_t<F&>;

template <class F>
SpawnResult<F> spawnFrame(F f) {
    TaskStateBase* self = currentTask();
    startNextInline = true;
    startNextCancelled = self->isCancelled();
    auto inner = f();
    setCurrentTask(self);
    // The handle the caller holds is this frame's: its cancellation reaches the body.
    self->onCancel([inner] { inner.cancel(); });
    co_return co_await inner;
}

}  // namespace detail

// Starts `f` (a callable returning a Task) as a task of its own; the callable and what it
// captured live as long as the task runs. This is the safe way to start a lambda coroutine.
template <class F>
detail::SpawnResult<F> spawn(F f) {
    return detail::spawnFrame(std::move(f));
}
template <class F>
detail::SpawnResult<F> spawn(TaskPriority, F f) {
    return spawn(std::move(f));
}
// The same, on another executor (a serial executor, say).
template <class F>
detail::SpawnResult<F> spawnOn(Executor& executor, F f) {
    detail::nextTaskExecutor = &executor;
    return detail::spawnFrame(std::move(f));
}

// Cooperative cancellation of the current task.
bool isCancelled();
void checkCancellation();  // throws CancellationError

// Sleeps; a cancelled task (also one cancelled mid-sleep or before it began) wakes at once with
// CancellationError. Tolerance is accepted and ignored: sleeps end at the nominal instant.
class SleepAwaiter {
public:
    SleepAwaiter(ClockKind clock, Duration deadline) : clock_(clock), deadline_(deadline) {}
    bool await_ready();
    void await_suspend(std::coroutine_handle<> h);
    void await_resume();

private:
    struct Shared;
    ClockKind clock_;
    Duration deadline_;
    bool cancelledEarly_ = false;
    std::shared_ptr<Shared> shared_;
};

SleepAwaiter sleep(Duration d, ClockKind clock = ClockKind::continuous, Duration tolerance = {});
SleepAwaiter sleepUntil(SuspendingInstant deadline);
SleepAwaiter sleepUntil(ContinuousInstant deadline);

// Gives up the executor for one turn.
struct YieldAwaiter {
    bool await_ready() { return false; }
    void await_suspend(std::coroutine_handle<> h);
    void await_resume() {}
};
YieldAwaiter yield();

}  // namespace platform
