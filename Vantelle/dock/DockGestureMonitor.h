#pragma once
// Turns clicks and scroll-wheel events over a Dock item into three gestures: a primary click, a
// secondary click and a scroll step. It hit-tests nothing itself: the target provider (the Dock
// observer's current target) says which item the pointer is on, and without one every event is
// ignored.
#include <cstdint>
#include <functional>
#include <optional>

#include "Vantelle/dock/DockTarget.h"
#include "platform/async/Clocks.h"
#include "platform/async/Lifetime.h"
#include "platform/system/Events.h"
#include "platform/system/Workspace.h"

namespace vantelle {

class DockGestureMonitor {
public:
    enum class PointerGesture { primary, secondary, scroll, none };

    using TargetProvider = std::function<std::optional<DockTarget>()>;
    using ClickCallback = std::function<void()>;
    using ScrollCallback = std::function<void(const DockTarget&, double)>;

    // Left mouse down, right mouse down and scroll wheel: 0x40000A.
    static constexpr platform::EventMask eventMask = platform::eventMask(platform::EventType::leftMouseDown) |
                                                     platform::eventMask(platform::EventType::rightMouseDown) |
                                                     platform::eventMask(platform::EventType::scrollWheel);
    static constexpr double scrollThreshold = 0.1;
    static constexpr double scrollStep = 0.05;
    static constexpr double minimumScrollSpacing = 0.08;  // seconds between two steps

    DockGestureMonitor(TargetProvider targetProvider, ClickCallback onDockPrimaryClick,
                       ClickCallback onDockSecondaryClick, ScrollCallback onDockScroll);
    DockGestureMonitor(const DockGestureMonitor&) = delete;
    DockGestureMonitor& operator=(const DockGestureMonitor&) = delete;

    // Installs a global monitor (events for other applications, such as clicks on the Dock) and a
    // local one (events for this application, passed on unchanged); nothing when running.
    void start();
    // Removes the monitors. Destroying the object leaves them installed (their handlers then do
    // nothing), so the owner stops it first.
    void stop();
    bool isRunning() const { return static_cast<bool>(globalMonitor_); }

    // The button number does not count; Control turns a left click into a secondary one.
    static PointerGesture pointerGesture(platform::EventType type, std::int64_t buttonNumber, std::uint64_t modifierFlags);

private:
    void handle(const platform::Event& event);

    TargetProvider targetProvider_;
    ClickCallback onDockPrimaryClick_;
    ClickCallback onDockSecondaryClick_;
    ScrollCallback onDockScroll_;
    std::optional<platform::EventMonitorToken> globalMonitor_;
    std::optional<platform::EventMonitorToken> localMonitor_;
    // Monotonic, so that a wall-clock step back cannot stall the steps; none: the distant past.
    // Kept across stop and start.
    std::optional<platform::SuspendingInstant> lastVolumeAdjustment_;
    platform::Lifetime<DockGestureMonitor> lifetime_{this};
};

}  // namespace vantelle
