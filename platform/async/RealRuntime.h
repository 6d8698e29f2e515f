#pragma once
// Its own target (platform_async_real), so that the rest of the async runtime needs no Qt.
#include <memory>

#include "platform/async/MainQueue.h"

namespace platform {

// The real driver: Qt's event loop runs the main queue. A QCoreApplication must exist.
class RealRuntime final : public MainQueue::Wake {
public:
    RealRuntime();
    ~RealRuntime() override;
    RealRuntime(const RealRuntime&) = delete;
    RealRuntime& operator=(const RealRuntime&) = delete;
    MainQueue& queue() { return *queue_; }

private:
    struct Impl;
    void scheduleChanged() override;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<MainQueue> queue_;
};

}  // namespace platform
