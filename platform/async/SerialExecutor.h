#pragma once
// A serial executor for actors, dedicated threads and serial queues: one job at a time, FIFO.
// Under the real runtime it owns a named thread. Under the virtual runtime its jobs run on the
// main thread through the main queue's schedule (still one at a time and in order), so tests are
// deterministic and need no real waiting.
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/async/MainQueue.h"
#include "platform/async/Task.h"

namespace platform {

class VirtualRuntime;

// Where a serial executor's jobs run under the virtual runtime: on the main thread through its
// schedule (the default), or on a thread of its own as under the real runtime. A dedicated
// thread's jobs count as off-main work that virtual time waits for, and their time passes on
// that thread alone (waitOnThisThreadUntil).
enum class SerialThread { followRuntime, dedicated };

class SerialExecutor final : public Executor {
public:
    explicit SerialExecutor(std::string name, TaskPriority priority = TaskPriority::medium,
                            SerialThread thread = SerialThread::followRuntime);
    ~SerialExecutor() override;  // finishes the jobs already posted
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void post(Job job) override;
    const std::string& name() const { return name_; }
    bool isCurrent() const { return Executor::current() == this; }

    // co_await executor.perform(fn): runs fn here and resumes the caller on its own executor with
    // fn's result (or its exception). The caller's cancellation does not stop a started job.
    template <class F>
    auto perform(F fn);

private:
    void runThread();

    std::string name_;
    bool virtual_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    // A dedicated thread under a virtual runtime counts as off-main work from the first job
    // posted to an idle thread until the thread finds its queue empty.
    bool busy_ = false;
    VirtualRuntime* busyFor_ = nullptr;
    bool stopping_ = false;
    std::thread thread_;
};

namespace detail {

template <class R>
struct PerformResult {
    std::optional<R> value;
    std::exception_ptr error;
    R take() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};
template <>
struct PerformResult<void> {
    std::exception_ptr error;
    void take() {
        if (error) std::rethrow_exception(error);
    }
};

// Resumes the awaiting coroutine on its own executor (its task's, else the current one).
struct Resumer {
    std::shared_ptr<TaskStateBase> task;
    Executor* executor = nullptr;
    std::coroutine_handle<> handle;

    static Resumer capture(std::coroutine_handle<> h) {
        Resumer r;
        r.handle = h;
        if (auto* t = currentTask()) {
            r.task = t->shared_from_this();
            r.executor = t->executor;
        } else {
            r.executor = Executor::current();
        }
        if (!r.executor) r.executor = &MainQueue::shared();
        return r;
    }
    void resume() const {
        if (task) {
            task->resumeOnExecutor();
        } else {
            runOn(executor, [h = handle] { h.resume(); });
        }
    }
};

}  // namespace detail

template <class F>
auto SerialExecutor::perform(F fn) {
    using R = std::invoke_result_t<F&>;
    struct Awaiter {
        SerialExecutor* executor;
        F fn;
        std::shared_ptr<detail::PerformResult<R>> result = std::make_shared<detail::PerformResult<R>>();
        bool await_ready() { return false; }
        void await_suspend(std::coroutine_handle<> h) {
            auto resumer = detail::Resumer::capture(h);
            executor->post([fn = std::move(fn), result = result, resumer]() mutable {
                try {
                    if constexpr (std::is_void_v<R>) {
                        fn();
                    } else {
                        result->value.emplace(fn());
                    }
                } catch (...) {
                    result->error = std::current_exception();
                }
                resumer.resume();
            });
        }
        R await_resume() { return result->take(); }
    };
    return Awaiter{this, std::move(fn)};
}

}  // namespace platform
