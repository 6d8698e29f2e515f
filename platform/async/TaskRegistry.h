#pragma once
// The live task frames of one runtime, so that tearing a runtime down can end every task.
#include <coroutine>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace platform::detail {

struct TaskStateBase;

class TaskRegistry {
public:
    void add(TaskStateBase* s) {
        std::lock_guard lock(mutex_);
        live_.insert(s);
    }
    void remove(TaskStateBase* s) {
        std::lock_guard lock(mutex_);
        live_.erase(s);
    }
    bool contains(TaskStateBase* s) {
        std::lock_guard lock(mutex_);
        return live_.count(s) != 0;
    }
    std::vector<TaskStateBase*> snapshot() {
        std::lock_guard lock(mutex_);
        return {live_.begin(), live_.end()};
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return live_.size();
    }

private:
    std::mutex mutex_;
    std::unordered_set<TaskStateBase*> live_;
};

}  // namespace platform::detail
