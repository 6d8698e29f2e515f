#include "platform/async/SerialExecutor.h"

#include <pthread.h>

namespace platform {

SerialExecutor::SerialExecutor(std::string name, TaskPriority)
    : name_(std::move(name)), virtual_(MainQueue::shared().isVirtual()) {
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
    }
    cv_.notify_one();
}

void SerialExecutor::runThread() {
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    Scope scope(this);
    while (true) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace platform
