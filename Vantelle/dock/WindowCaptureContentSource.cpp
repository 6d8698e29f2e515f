#include "Vantelle/dock/WindowCaptureContentSource.h"

#include <exception>
#include <utility>

#include "platform/async/Clocks.h"
#include "platform/async/Patterns.h"
#include "platform/system/System.h"

namespace vantelle {

using platform::SCShareableContent;
using platform::SCWindow;
using platform::Task;

WindowCaptureContentSource::WindowCaptureContentSource(double lifetime, Now now, Load load)
    : load_(load ? std::move(load) : Load(&WindowCaptureContentSource::defaultLoad)),
      now_(now ? std::move(now) : Now(&platform::systemUptime)),
      lifetime_(lifetime) {}

Task<std::vector<SCWindow>> WindowCaptureContentSource::defaultLoad() {
    // A named awaiter: the compiler mishandles temporary awaiters that carry state.
    auto loading = platform::withResultHandler<SCShareableContent>(
        [](auto done) { platform::system().screenCapture().getShareableContent(false, false, done); },
        "The shareable content is unavailable.");
    SCShareableContent content = co_await loading;
    co_return std::move(content.windows);
}

Task<WindowCaptureContentSource::Snapshot> WindowCaptureContentSource::snapshot(bool forceRefresh) {
    // The body starts on a later turn; by then only the weak reference may be trusted.
    return snapshotIn(alive_.weak(), forceRefresh);
}

Task<WindowCaptureContentSource::Snapshot> WindowCaptureContentSource::snapshotIn(platform::WeakRef<WindowCaptureContentSource> self,
                                                                                   bool forceRefresh) {
    WindowCaptureContentSource* source = self.get();
    if (!source) throw platform::CancellationError();
    if (!forceRefresh && source->stored_ && source->now_() - source->storedAt_ < source->lifetime_)
        co_return Snapshot{*source->stored_, true};

    if (source->pending_) {
        if (source->now_() - source->pendingAt_ < joinLimit) {
            Task<std::vector<SCWindow>> joined = *source->pending_;
            // Kept out of the initializer: the compiler mishandles an await inside one.
            std::vector<SCWindow> windows = co_await joined;
            co_return Snapshot{std::move(windows), false};
        }
        source->pending_->cancel();
    }

    const platform::UUID tag = platform::UUID::random();
    Task<std::vector<SCWindow>> task = platform::spawn(source->load_);
    source->pending_ = task;
    source->pendingID_ = tag;
    source->pendingAt_ = source->now_();

    std::vector<SCWindow> windows;
    std::exception_ptr failure;
    try {
        windows = co_await task;
    } catch (...) {
        failure = std::current_exception();
    }

    // Only the newest load may store its list or clear the pending slot.
    if (source = self.get(); source && source->pendingID_ == tag) {
        if (!failure) {
            source->stored_ = windows;
            source->storedAt_ = source->now_();
        }
        source->pending_.reset();
        source->pendingID_.reset();
    }
    if (failure) std::rethrow_exception(failure);
    co_return Snapshot{std::move(windows), false};
}

}  // namespace vantelle
