#include "Vantelle/dock/DockGestureMonitor.h"

#include <cmath>

#include "platform/async/MainQueue.h"
#include "platform/system/System.h"

namespace vantelle {

using platform::Event;
using platform::EventType;

DockGestureMonitor::DockGestureMonitor(TargetProvider targetProvider, ClickCallback onDockPrimaryClick,
                                       ClickCallback onDockSecondaryClick, ScrollCallback onDockScroll)
    : targetProvider_(std::move(targetProvider)),
      onDockPrimaryClick_(std::move(onDockPrimaryClick)),
      onDockSecondaryClick_(std::move(onDockSecondaryClick)),
      onDockScroll_(std::move(onDockScroll)) {}

void DockGestureMonitor::start() {
    if (globalMonitor_) return;
    auto& workspace = platform::system().workspace();
    auto weak = lifetime_.weak();
    globalMonitor_ = workspace.addGlobalMonitor(eventMask, [weak](const Event& event) {
        platform::MainQueue::shared().assertMainThread();
        if (auto* self = weak.get()) self->handle(event);
    });
    localMonitor_ = workspace.addLocalMonitor(eventMask, [weak](const Event& event) -> std::optional<Event> {
        platform::MainQueue::shared().assertMainThread();
        if (auto* self = weak.get()) self->handle(event);
        return event;
    });
}

void DockGestureMonitor::stop() {
    if (!globalMonitor_ && !localMonitor_) return;
    auto& workspace = platform::system().workspace();
    if (globalMonitor_) workspace.removeMonitor(*globalMonitor_);
    if (localMonitor_) workspace.removeMonitor(*localMonitor_);
    globalMonitor_.reset();
    localMonitor_.reset();
}

DockGestureMonitor::PointerGesture DockGestureMonitor::pointerGesture(EventType type, std::int64_t /*buttonNumber*/,
                                                                      std::uint64_t modifierFlags) {
    switch (type) {
        case EventType::scrollWheel: return PointerGesture::scroll;
        case EventType::rightMouseDown: return PointerGesture::secondary;
        case EventType::leftMouseDown:
            return (modifierFlags & platform::ModifierFlag::control) ? PointerGesture::secondary : PointerGesture::primary;
        default: return PointerGesture::none;
    }
}

void DockGestureMonitor::handle(const Event& event) {
    if (!targetProvider_) return;
    std::optional<DockTarget> target = targetProvider_();
    if (!target) return;
    switch (event.type) {
        case EventType::leftMouseDown:
            if (event.modifierFlags & platform::ModifierFlag::control) {
                if (onDockSecondaryClick_) onDockSecondaryClick_();
            } else if (onDockPrimaryClick_) {
                onDockPrimaryClick_();
            }
            return;
        case EventType::rightMouseDown:
            if (onDockSecondaryClick_) onDockSecondaryClick_();
            return;
        case EventType::scrollWheel: {
            double dy = event.scrollingDeltaY, dx = event.scrollingDeltaX;
            double delta = std::abs(dy) >= std::abs(dx) ? dy : dx;
            if (std::abs(delta) < scrollThreshold) return;
            auto now = platform::SuspendingClock::now();
            if (lastVolumeAdjustment_ && now - *lastVolumeAdjustment_ < platform::seconds(minimumScrollSpacing)) return;
            lastVolumeAdjustment_ = now;
            if (onDockScroll_) onDockScroll_(*target, delta > 0 ? scrollStep : -scrollStep);
            return;
        }
        default: return;
    }
}

}  // namespace vantelle
