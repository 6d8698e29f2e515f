#pragma once
// The window catalog's one source of the screen-capture window list. Screen capture hands out
// window descriptions only as one list of every shareable window, and loading it is slow, so the
// last list is served for a short while, callers that ask at nearly the same moment share one
// load, and a load overtaken by a newer one never replaces the stored list.
//
// Main thread only; the load runs as a main-thread task that suspends while screen capture works.
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "platform/async/Lifetime.h"
#include "platform/async/Task.h"
#include "platform/foundation/UUID.h"
#include "platform/system/ScreenCapture.h"

namespace vantelle {

class WindowCaptureContentSource {
public:
    using Load = std::function<platform::Task<std::vector<platform::SCWindow>>()>;
    using Now = std::function<double()>;

    struct Snapshot {
        std::vector<platform::SCWindow> windows;
        // Only for a list served from the store, without loading or joining a load.
        bool wasCached = false;
    };

    static constexpr double defaultLifetime = 0.75;
    // A load running longer than this is given up by the next caller, which starts a new one.
    static constexpr double joinLimit = 1.0;

    // Empty `now` and `load` take the defaults: the system uptime and the shareable content.
    explicit WindowCaptureContentSource(double lifetime = defaultLifetime, Now now = {}, Load load = {});
    WindowCaptureContentSource(const WindowCaptureContentSource&) = delete;
    WindowCaptureContentSource& operator=(const WindowCaptureContentSource&) = delete;

    // Fails with the load's error.
    platform::Task<Snapshot> snapshot(bool forceRefresh);

    // The shareable content with desktop and off-screen windows included, its window list as is.
    static platform::Task<std::vector<platform::SCWindow>> defaultLoad();

private:
    static platform::Task<Snapshot> snapshotIn(platform::WeakRef<WindowCaptureContentSource> self, bool forceRefresh);

    Load load_;
    Now now_;
    double lifetime_;
    std::optional<std::vector<platform::SCWindow>> stored_;
    double storedAt_ = -std::numeric_limits<double>::infinity();
    std::optional<platform::Task<std::vector<platform::SCWindow>>> pending_;
    std::optional<platform::UUID> pendingID_;
    double pendingAt_ = -std::numeric_limits<double>::infinity();

    platform::Lifetime<WindowCaptureContentSource> alive_{this};
};

}  // namespace vantelle
