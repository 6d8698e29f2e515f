#pragma once
// Finds out which Dock item is under the pointer and tells its owner whenever that changes. It
// polls 30 times a second, but crosses into the Dock process only when the pointer has moved or
// half a second has passed, so a resting pointer costs one hit test every 0.5 s.
#include <functional>
#include <optional>
#include <string>

#include "Vantelle/dock/DockTarget.h"
#include "platform/async/Lifetime.h"
#include "platform/async/MainQueue.h"
#include "platform/graphics/Geometry.h"
#include "platform/system/Accessibility.h"

namespace vantelle {

struct DockPollingPolicy {
    static constexpr double restInterval = 0.5;

    // The pointer moved (exact comparison), there was no hit test yet, or the last one is at least
    // restInterval old.
    static bool needsHitTest(platform::Point pointer, std::optional<platform::Point> previousPointer, double elapsed);
};

class DockObserver {
public:
    using Callback = std::function<void(const std::optional<DockTarget>&)>;

    static constexpr const char* dockBundleIdentifier = "com.apple.dock";
    static constexpr double pollInterval = 1.0 / 30;
    static constexpr double pollTolerance = 0.003;

    explicit DockObserver(Callback onTargetChanged);
    ~DockObserver();
    DockObserver(const DockObserver&) = delete;
    DockObserver& operator=(const DockObserver&) = delete;

    // Starts the timer and polls once at once; nothing when already running.
    void start();
    // Stops, forgets everything and delivers nil, also when nothing was shown.
    void stop();
    bool isRunning() const { return timer_.isValid(); }

    // The last published target.
    const std::optional<DockTarget>& currentTarget() const { return currentTarget_; }

    // One tick's work; the timer calls it (public so that its cost can be measured alone).
    void poll();

    // The ancestor walk's test for a Dock item.
    static bool isDockItem(const std::string& role, const std::optional<std::string>& subrole);

private:
    // The target a Dock item element stands for; none without a position or size.
    static std::optional<DockTarget> makeTarget(const platform::AXElement& item);
    std::optional<DockTarget> hitTest(platform::Point pointer) const;
    void update(const std::optional<DockTarget>& target);

    Callback onTargetChanged_;
    platform::Timer timer_;
    std::optional<DockTarget> lastTarget_;
    std::optional<platform::Point> lastQueriedPointer_;  // AppKit coordinates
    double lastHitTestTime_;                              // system uptime
    std::optional<DockTarget> currentTarget_;
    platform::Lifetime<DockObserver> lifetime_{this};
};

}  // namespace vantelle
