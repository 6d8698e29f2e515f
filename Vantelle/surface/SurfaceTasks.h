#pragma once
// Private to the surface library: a task started for a caller is cancelled with that caller, as a
// called function would be.
#include "platform/async/Task.h"

namespace vantelle::surface_detail {

// Outside a task it does nothing.
template <class T>
platform::Task<T> cancelledWithCaller(platform::Task<T> task) {
    platform::detail::TaskStateBase* caller = platform::detail::currentTask();
    if (!caller) return task;
    const std::uint64_t id = caller->onCancel([task] { task.cancel(); });
    if (id != 0)
        task.whenFinished([weak = std::weak_ptr<platform::detail::TaskStateBase>(caller->shared_from_this()), id] {
            if (auto c = weak.lock()) c->removeCancelHandler(id);
        });
    return task;
}

}  // namespace vantelle::surface_detail
