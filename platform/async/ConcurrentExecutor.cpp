/*
 * Queues jobs under one mutex for a fixed set of workers, or hands them to the main queue when
 * that is virtual. The first job queued here starts the workers, which sleep on the condition
 * variable until there is a job or a stop.
 */
#include "platform/async/ConcurrentExecutor.h"

#include <pthread.h>

#include <algorithm>
#include <string>

namespace platform {

ConcurrentExecutor& ConcurrentExecutor::shared() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 2.
    static ConcurrentExecutor* executor =
        new ConcurrentExecutor(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8));
    return *executor;
}

ConcurrentExecutor::ConcurrentExecutor(std::size_t threadCount) : threadCount_(std::max<std::size_t>(threadCount, 1)) {}

ConcurrentExecutor::~ConcurrentExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
}

void ConcurrentExecutor::post(Job job) {
    if (MainQueue::shared().isVirtual()) {
        MainQueue::shared().post([this, job = std::move(job)] {
            Scope scope(this);
            job();
        });
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (threads_.empty()) startThreadsLocked();
    }
    cv_.notify_one();
}

void ConcurrentExecutor::startThreadsLocked() {
    threads_.reserve(threadCount_);
    for (std::size_t i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { runThread(); });
}

void ConcurrentExecutor::runThread() {
    pthread_setname_np(pthread_self(), "Vantelle.Global");
    Scope scope(this);
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping alone doesn't end a worker: it leaves once the queue is empty too, so
            // posted jobs still run.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs with the mutex released, so a job can post here without deadlock.
        job();
    }
}

}  // namespace platform
