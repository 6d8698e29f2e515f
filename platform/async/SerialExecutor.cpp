/*
 * Runs posted jobs one at a time, either by wrapping them for the main queue or on an owned thread
 * that takes them from jobs_. The mutex guards the state that post() and runThread() share, and
 * together they report each busy stretch to the virtual runtime once at its start and once at its
 * end.
 */
#include "platform/async/SerialExecutor.h"

#include <pthread.h>

#include "platform/async/VirtualRuntime.h"

namespace platform {

SerialExecutor::SerialExecutor(std::string name, TaskPriority, SerialThread thread)
    : name_(std::move(name)), virtual_(thread == SerialThread::followRuntime && MainQueue::shared().isVirtual()) {
    // Started in the body, when the members the thread uses are already constructed.
    if (!virtual_) thread_ = std::thread([this] { runThread(); });
}

SerialExecutor::~SerialExecutor() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
}

void SerialExecutor::post(Job job) {
    if (virtual_) {
        MainQueue::shared().post([this, job = std::move(job)] {
            Scope scope(this);
            job();
        });
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (!busy_) {
            busy_ = true;
            busyFor_ = VirtualRuntime::current();
            if (busyFor_) busyFor_->offMainWorkPosted();
        }
    }
    cv_.notify_one();
}

void SerialExecutor::runThread() {
    // Linux allows 15 characters and a terminator in a thread name and rejects longer ones.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    Scope scope(this);
    while (true) {
        Job job;
        VirtualRuntime* runtime = nullptr;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // The wait ends with no jobs only when stopping_ is set, so jobs posted earlier still
            // run before the thread exits.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            runtime = busyFor_;
        }
        {
            VirtualRuntime::OffMainJobScope counted(runtime);
            job();
            job = nullptr;  // its captures go before the work can count as ended
        }
        VirtualRuntime* ended = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty() && busy_) {
                busy_ = false;
                ended = busyFor_;
                busyFor_ = nullptr;
            }
        }
        if (ended) ended->offMainWorkEnded();
    }
}

}  // namespace platform
