/*
 * Implements the preview window and its cursor guard. A pointer event passing through sendEvent
 * starts the guard, which is a repeating timer together with an observer of application
 * activation. Both lead to reclaimPointerOwnershipIfNeeded, which checks visibility and pointer
 * position itself before it acts. The guard ends when the pointer leaves the widened frame, or
 * when the panel is hidden or destroyed.
 */
#include "Vantelle/panel/PreviewPanel.h"

#include "Vantelle/panel/PreviewCursorPolicy.h"
#include "Vantelle/surface/PreviewSurfaceHostView.h"
#include "platform/system/System.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Cursor.h"

namespace vantelle {

namespace {
platform::Point pointer() { return platform::system().workspace().mouseLocation(); }

platform::AnimationTiming timingOf(PanelAnimationTiming timing) {
    switch (timing) {
    case PanelAnimationTiming::linear: return platform::AnimationTiming::linear;
    case PanelAnimationTiming::easeIn: return platform::AnimationTiming::easeIn;
    case PanelAnimationTiming::easeOut: return platform::AnimationTiming::easeOut;
    case PanelAnimationTiming::easeInEaseOut: return platform::AnimationTiming::easeInEaseOut;
    }
    return platform::AnimationTiming::linear;
}
}  // namespace

PreviewPanel::PreviewPanel(const platform::Rect& contentRect, std::uint32_t styleMask) : Panel(contentRect, styleMask) {}

PreviewPanel::~PreviewPanel() {
    stopInteractiveCursorGuard();
    // The animation was started on this window, so it is ended before the window goes away.
    platform::stopAlphaAnimation(*this);
}

void PreviewPanel::setFrame(const platform::Rect& frame, bool display) {
    // The base class moves the window first, so the callback sees the new frame.
    Panel::setFrame(frame, display);
    if (onFrameChanged) onFrameChanged();
}

void PreviewPanel::setFrameOrigin(platform::Point origin) {
    Panel::setFrameOrigin(origin);
    if (onFrameChanged) onFrameChanged();
}

void PreviewPanel::becomeKey() {
    Panel::becomeKey();
    Window::displayIfNeeded();
    Window::invalidateShadow();
}

void PreviewPanel::resignKey() {
    Panel::resignKey();
    Window::displayIfNeeded();
    Window::invalidateShadow();
}

bool PreviewPanel::sendEvent(const platform::Event& event) {
    const bool taken = Panel::sendEvent(event);
    // The event is delivered first. If handling it hides the panel, the guard's own visibility
    // test keeps it from starting.
    if (PreviewCursorPolicy::isPointerEvent(event.type)) startInteractiveCursorGuard();
    return taken;
}

void PreviewPanel::orderOut() {
    stopInteractiveCursorGuard();
    Panel::orderOut();
}

void PreviewPanel::orderFrontRegardless() {
    // A panel that comes back starts without the guard's activation.
    if (!Window::isVisible()) guardActivated_ = false;
    Window::orderFrontRegardless();
}

void PreviewPanel::setAlphaValue(double alpha) {
    // A fade still running would overwrite the value set here.
    platform::stopAlphaAnimation(*this);
    Window::setAlphaValue(alpha);
}

void PreviewPanel::animateAlpha(double alpha, double duration, PanelAnimationTiming timing, std::function<void()> completion) {
    platform::animateAlpha(*this, alpha, duration, timingOf(timing), std::move(completion));
}

void PreviewPanel::setWindowPeekIsActive(std::function<bool()> callback) {
    // The reclaim calls this without testing it, so an empty callback is replaced by one that
    // answers false.
    windowPeekIsActive = callback ? std::move(callback) : [] { return false; };
}

void PreviewPanel::layoutContent() {
    if (auto* host = dynamic_cast<PreviewSurfaceHostView*>(contentView())) host->layoutSubviews();
}

void PreviewPanel::removeContentAnimation(std::string_view key) { platform::removeLayerAnimation(contentView(), key); }

bool PreviewPanel::pointerInFrame(double margin) const {
    return Window::frame().insetBy(-margin, -margin).contains(pointer());
}

void PreviewPanel::startInteractiveCursorGuard() {
    if (!Window::isVisible()) return;
    const platform::Rect f = Window::frame();
    const platform::Point p = pointer();
    // A running guard keeps its one timer and observer. The event still reclaims at once instead
    // of waiting up to a second for the next tick.
    if (cursorGuardTimer) {
        if (PreviewCursorPolicy::shouldUseInteractiveCursor(f, p, true)) reclaimPointerOwnershipIfNeeded();
        return;
    }
    if (!PreviewCursorPolicy::shouldRunInteractiveCursorGuard(f, p, true)) return;

    // The callbacks hold the panel weakly, so the guard does not keep it alive. This needs a panel
    // owned by a shared_ptr; otherwise the lock fails and the callbacks do nothing.
    std::weak_ptr<PreviewPanel> weak = weak_from_this();
    cursorActivationObserver = platform::system().workspaceCenter().addObserver(
        platform::notification::workspaceDidActivateApplication, nullptr, [weak](const platform::Notification&) {
            // The reclaim waits for a later turn of the main queue, by which time the panel may be
            // gone or hidden, so everything is checked there.
            platform::MainQueue::shared().post([weak] {
                auto panel = weak.lock();
                if (panel && panel->Window::isVisible() && panel->pointerInFrame(0)) panel->reclaimPointerOwnershipIfNeeded();
            });
        });
    cursorGuardTimer = platform::MainQueue::shared().scheduledTimer(
        platform::seconds(PreviewCursorPolicy::guardInterval), platform::seconds(PreviewCursorPolicy::guardTolerance), true,
        [weak](platform::Timer&) {
            auto panel = weak.lock();
            if (!panel) return;
            // The test uses the widened frame: a pointer 3 points outside keeps the timer alive,
            // though the reclaim then returns without acting.
            if (PreviewCursorPolicy::shouldRunInteractiveCursorGuard(panel->Window::frame(), pointer(), panel->Window::isVisible()))
                panel->reclaimPointerOwnershipIfNeeded();
            else
                panel->stopInteractiveCursorGuard();
        });
    if (PreviewCursorPolicy::shouldUseInteractiveCursor(f, p, true)) reclaimPointerOwnershipIfNeeded();
}

// Can be called repeatedly or with no guard running. The system is checked first because the
// destructor also comes through here, possibly when no system exists.
void PreviewPanel::stopInteractiveCursorGuard() {
    if (cursorGuardTimer) cursorGuardTimer->invalidate();
    cursorGuardTimer.reset();
    if (cursorActivationObserver && platform::hasSystem())
        platform::system().workspaceCenter().removeObserver(cursorActivationObserver);
    cursorActivationObserver = {};
    for (auto& item : delayedReclaims_) item.cancel();
    delayedReclaims_.clear();
}

// Reclaims now, on the next turn, and again after 0.02 and 0.08 seconds. Only the delayed two are
// stored for cancelling; the posted one relies on the reclaim's own visibility test.
void PreviewPanel::protectInteractiveCursorAfterForegroundChange() {
    reclaimPointerOwnershipIfNeeded();
    std::weak_ptr<PreviewPanel> weak = weak_from_this();
    auto reclaim = [weak] {
        if (auto panel = weak.lock()) panel->reclaimPointerOwnershipIfNeeded();
    };
    platform::MainQueue::shared().post(reclaim);
    // Finished items are dropped so that repeated calls do not make the list grow.
    std::erase_if(delayedReclaims_, [](const platform::WorkItem& item) { return !item.isPending(); });
    for (double delay : PreviewCursorPolicy::reclaimDelays)
        delayedReclaims_.push_back(platform::MainQueue::shared().postAfter(platform::seconds(delay), reclaim));
}

void PreviewPanel::reclaimPointerOwnershipIfNeeded() {
    const platform::Rect f = Window::frame();
    const platform::Point p = pointer();
    if (!Window::isVisible() || !f.contains(p)) return;
    auto& workspace = platform::system().workspace();
    const auto front = workspace.frontmostApplication();
    // Taken before any activation below and not updated after it, so the cursor rectangles are
    // also rebuilt when this call has just brought the application forward. No frontmost
    // application counts as not owning it.
    const bool ownsFront = front && front->processIdentifier == platform::system().systemInfo().processIdentifier();
    if (PreviewCursorPolicy::shouldActivatePanelApplication(f, p, true, ownsFront, windowPeekIsActive())) {
        workspace.activateIgnoringOtherApps(true);
        guardActivated_ = true;
    }
    // A peeked window prevents only the activation; the panel is still made key and the arrow
    // still set.
    if (!Window::isKeyWindow()) Window::makeKey();
    if (!ownsFront) platform::Cursor::invalidateCursorRects(*this);
    platform::Cursor::setArrow();
}

}  // namespace vantelle
