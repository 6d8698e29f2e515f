#pragma once
// The global concurrent executor: a small thread pool for work that leaves the main thread
// without an actor of its own (downloads and their decoding, catalogue searches, web requests).
// Jobs may run in parallel and in any order; results come back to their awaiting task's own
// executor. Under the virtual runtime each job runs on the main thread through the main queue's
// schedule instead, so tests stay deterministic; the choice is made per job, so the one instance
// serves whichever runtime is installed.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/async/MainQueue.h"

namespace platform {

class ConcurrentExecutor final : public Executor {
public:
    // The process-wide pool, made on first use and never torn down (workers may still be
    // finishing when the process exits).
    static ConcurrentExecutor& shared();

    explicit ConcurrentExecutor(std::size_t threadCount);
    ~ConcurrentExecutor() override;  // finishes the jobs already posted, then joins
    ConcurrentExecutor(const ConcurrentExecutor&) = delete;
    ConcurrentExecutor& operator=(const ConcurrentExecutor&) = delete;

    void post(Job job) override;  // safe from any thread
    std::size_t threadCount() const { return threadCount_; }
    bool isCurrent() const { return Executor::current() == this; }

private:
    void startThreadsLocked();
    void runThread();

    const std::size_t threadCount_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;  // started with the first job posted under a real runtime
};

}  // namespace platform
