#pragma once
// The main thread's run loop: FIFO posts, delayed work and timers, all kept in one schedule
// ordered by deadline and then by the order of posting. Two drivers run it: Qt's event loop in
// the program (RealRuntime) and a virtual timeline in tests and headless runs (VirtualRuntime).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/async/Clocks.h"

namespace platform {

using Job = std::function<void()>;

// Something that runs jobs one after another: the main queue or a serial executor.
class Executor {
public:
    virtual ~Executor() = default;
    virtual void post(Job job) = 0;
    // The executor whose job is running on this thread, or nullptr.
    static Executor* current();

protected:
    // Marks `executor` as current on this thread for the lifetime of the scope.
    class Scope {
    public:
        explicit Scope(Executor* executor);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Executor* previous_;
    };
};

// Delayed work that can be cancelled before it runs (DispatchWorkItem).
class WorkItem {
public:
    WorkItem() = default;
    void cancel();
    bool isCancelled() const;
    bool isPending() const;  // scheduled, not yet run, not cancelled
    explicit operator bool() const { return state_ != nullptr; }

    struct State;
    explicit WorkItem(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

// A one-shot or repeating timer. invalidate() is idempotent and may be called from its own tick.
// Tolerance is accepted; every driver fires at the nominal instant.
class Timer {
public:
    Timer() = default;
    void invalidate();
    bool isValid() const;
    explicit operator bool() const { return state_ != nullptr; }

    struct State;
    explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    std::shared_ptr<State> state_;
};

namespace detail {
class TaskRegistry;
}

class MainQueue final : public Executor {
public:
    // The installed runtime's queue. Calling it with no runtime installed is a programming error.
    static MainQueue& shared();
    static bool isInstalled();

    void post(Job job) override;  // a later turn, FIFO; safe from any thread
    WorkItem postAfter(Duration delay, Job job, ClockKind clock = ClockKind::suspending);
    WorkItem postAt(SuspendingInstant deadline, Job job);
    WorkItem postAt(ContinuousInstant deadline, Job job);
    Timer scheduledTimer(Duration interval, Duration tolerance, bool repeats, std::function<void(Timer&)> tick);

    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }
    void assertMainThread() const;
    bool isVirtual() const { return virtual_; }

    // Driver side.
    struct Wake {
        virtual ~Wake() = default;
        virtual void scheduleChanged() = 0;  // may be called from any thread
    };
    MainQueue(bool isVirtual, Wake* wake);
    ~MainQueue() override;
    // Runs the earliest job due at or before `now` (continuous time); false when none is due.
    bool runOneDue(Duration continuousNow);
    // The earliest deadline in continuous time, if any job is scheduled.
    bool nextDeadline(Duration& continuousDeadline) const;
    bool hasWork() const;
    // A machine sleep of `d`: continuous time moves on while suspending deadlines stay put.
    void shiftSuspending(Duration d);
    void clear();
    detail::TaskRegistry& tasks() { return *tasks_; }

    static void install(MainQueue* queue);

private:
    struct Key {
        Duration deadline;
        std::uint64_t seq;
        friend auto operator<=>(const Key&, const Key&) = default;
    };
    struct Entry {
        Job job;
        std::shared_ptr<WorkItem::State> item;
        ClockKind clock;
    };
    WorkItem insert(ClockKind clock, Duration clockDeadline, Job job);

    bool virtual_;
    Wake* wake_;
    std::thread::id mainThread_;
    mutable std::mutex mutex_;
    std::map<Key, Entry> entries_;
    std::uint64_t nextSeq_ = 0;
    std::unique_ptr<detail::TaskRegistry> tasks_;
};

}  // namespace platform
