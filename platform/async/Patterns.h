#pragma once
// The few ways the system combines tasks, each written once: bridging a completion handler,
// cancelling a task with its caller, a group handled in completion order, waiting for all or for the first, a time-out, and a
// condition polled until a deadline.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/SerialExecutor.h"
#include "platform/async/Task.h"

namespace platform {

class TimeoutError final : public Error {
public:
    TimeoutError() : Error("The operation timed out.") {}
};

// A one-shot continuation: resumed once, from any thread; later resumes are ignored. The
// waiter resumes on its own executor. Cancellation of the waiter does not end the wait.
template <class T>
class Continuation {
public:
    struct State {
        std::mutex mutex;
        bool resumed = false;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
        detail::Resumer resumer;
    };
    explicit Continuation(std::shared_ptr<State> s) : state_(std::move(s)) {}

    template <class U = T>
        requires(!std::is_void_v<U>)
    bool resume(U v) const {
        return finish([&] { state_->value.emplace(std::move(v)); });
    }
    bool resume() const
        requires std::is_void_v<T>
    {
        return finish([] {});
    }
    bool resume(std::exception_ptr e) const {
        return finish([&] { state_->error = std::move(e); });
    }

private:
    template <class Store>
    bool finish(Store store) const {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->resumed) return false;
            state_->resumed = true;
            store();
        }
        state_->resumer.resume();
        return true;
    }
    std::shared_ptr<State> state_;
};

// co_await withContinuation<T>([](Continuation<T> c) { startSomething(..., c); })
template <class T, class Start>
auto withContinuation(Start start) {
    struct Awaiter {
        Start start;
        std::shared_ptr<typename Continuation<T>::State> state = std::make_shared<typename Continuation<T>::State>();
        bool await_ready() { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            state->resumer = detail::Resumer::capture(h);
            start(Continuation<T>(state));
        }
        T await_resume() {
            if (state->error) std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>) return std::move(*state->value);
        }
    };
    return Awaiter{std::move(start)};
}

// The bridge for the usual completion handler, `void(std::optional<T> value, std::exception_ptr
// error)`: `start` receives that handler and begins the work. A handler called with neither a
// value nor an error fails with `Error(missing)`.
//     auto loading = withResultHandler<Image>([&](auto done) { capture(..., done); }, "No picture.");
//     Image image = co_await loading;   // a named awaiter: see the note at the top of Task.h
template <class T, class Start>
auto withResultHandler(Start start, std::string missing) {
    return withContinuation<T>([start = std::move(start), missing = std::move(missing)](Continuation<T> c) mutable {
        start([c, missing](std::optional<T> value, std::exception_ptr error) {
            if (error)
                c.resume(error);
            else if (value)
                c.resume(std::move(*value));
            else
                c.resume(std::make_exception_ptr(Error(missing)));
        });
    });
}

// Makes `task` cancelled together with the task that is running now (the caller), as a called
// function would be: awaiting a task does not pass the awaiter's cancellation on by itself.
// Outside a task it does nothing.
template <class T>
Task<T> cancelledWithCaller(Task<T> task) {
    detail::TaskStateBase* caller = detail::currentTask();
    if (!caller) return task;
    const std::uint64_t id = caller->onCancel([task] { task.cancel(); });
    if (id != 0)
        task.whenFinished([weak = std::weak_ptr<detail::TaskStateBase>(caller->shared_from_this()), id] {
            if (auto c = weak.lock()) c->removeCancelHandler(id);
        });
    return task;
}

// Children handled in the order they finish. Children are ordinary tasks; cancelAll() cancels
// those still running. Dropping the group does not cancel them.
template <class T>
class TaskGroup {
public:
    void add(Task<T> task) {
        ++state_->pending;
        state_->tasks.push_back(task);
        std::weak_ptr<State> weak = state_;
        task.whenFinished([weak, task] {
            auto s = weak.lock();
            if (!s) return;
            s->finished.push_back(task);
            if (s->waiter) {
                auto w = std::move(*s->waiter);
                s->waiter.reset();
                w.resume();
            }
        });
    }
    std::size_t pending() const { return state_->pending; }
    void cancelAll() {
        for (auto& t : state_->tasks)
            if (!t.isFinished()) t.cancel();
    }

    // The next child to finish (its result() gives the value or rethrows), or none once every
    // child has been handed out.
    auto next() {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() { return !state->finished.empty() || state->pending == 0; }
            void await_suspend(std::coroutine_handle<> h) { state->waiter = detail::Resumer::capture(h); }
            std::optional<Task<T>> await_resume() {
                if (state->finished.empty()) return std::nullopt;
                Task<T> t = state->finished.front();
                state->finished.pop_front();
                --state->pending;
                return t;
            }
        };
        return Awaiter{state_};
    }

private:
    struct State {
        std::vector<Task<T>> tasks;
        std::deque<Task<T>> finished;
        std::size_t pending = 0;
        std::optional<detail::Resumer> waiter;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Every task's result, in the order given; the first error is rethrown after all have finished.
template <class T>
Task<std::vector<T>> whenAll(std::vector<Task<T>> tasks) {
    std::vector<T> results;
    std::exception_ptr firstError;
    for (auto& t : tasks) {
        try {
            results.push_back(co_await t);
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
    }
    if (firstError) std::rethrow_exception(firstError);
    co_return results;
}
Task<void> whenAll(std::vector<Task<void>> tasks);

// The first task to finish gives the result (or its error); the others are cancelled.
template <class T>
Task<T> firstOf(std::vector<Task<T>> tasks) {
    TaskGroup<T> group;
    for (auto& t : tasks) group.add(t);
    auto first = co_await group.next();
    group.cancelAll();
    co_return first->result();
}

// The task's result if it finishes within `limit`; otherwise it is cancelled and TimeoutError
// is thrown. Only for operations that may be abandoned.
template <class T>
Task<T> withTimeout(Duration limit, Task<T> task) {
    // A named awaiter: the compiler mishandles a temporary one that carries captures.
    auto racing = withContinuation<bool>([&](Continuation<bool> c) {
        WorkItem timer = MainQueue::shared().postAfter(limit, [c] { c.resume(true); }, ClockKind::continuous);
        task.whenFinished([c, timer]() mutable {
            timer.cancel();
            c.resume(false);
        });
    });
    bool timedOut = co_await racing;
    if (timedOut) {
        task.cancel();
        throw TimeoutError();
    }
    co_return task.result();
}

// Polls `condition` every `interval` until it holds (true) or `deadline` passes (false). A
// cancelled task ends the wait with CancellationError.
Task<bool> waitUntil(std::function<bool()> condition, Duration interval, ContinuousInstant deadline);

}  // namespace platform
