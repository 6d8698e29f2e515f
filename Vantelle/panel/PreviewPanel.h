#pragma once
// The floating window of the preview: a non-activating panel that may become key (so type search
// receives keys) but never main, reports every frame change to its controller, and runs a cursor
// guard: while the pointer is over the visible panel the guard brings this application forward,
// makes the panel key and sets the arrow cursor.
#include <functional>
#include <memory>
#include <optional>

#include "Vantelle/panel/PreviewPanelSurfaces.h"
#include "platform/async/MainQueue.h"
#include "platform/system/Notifications.h"
#include "platform/ui/Window.h"

namespace vantelle {

class PreviewPanel final : public platform::Panel,
                           public PreviewPanelWindow,
                           public std::enable_shared_from_this<PreviewPanel> {
public:
    // Set by the controller: true while it dismisses or a window is peeked.
    std::function<bool()> windowPeekIsActive = [] { return false; };
    std::optional<platform::Timer> cursorGuardTimer;
    platform::NotificationToken cursorActivationObserver;
    std::function<void()> onFrameChanged;

    PreviewPanel(const platform::Rect& contentRect, std::uint32_t styleMask);
    ~PreviewPanel() override;

    bool canBecomeKey() const override { return true; }
    bool canBecomeMain() const override { return false; }
    void setFrame(const platform::Rect& frame, bool display = true) override;
    void setFrameOrigin(platform::Point origin) override;
    void becomeKey() override;
    void resignKey() override;
    bool sendEvent(const platform::Event& event) override;
    void orderOut() override;

    void startInteractiveCursorGuard() override;
    void stopInteractiveCursorGuard() override;
    void protectInteractiveCursorAfterForegroundChange() override;

    // ---- PreviewPanelWindow.
    std::uint32_t windowNumber() const override { return Window::windowNumber(); }
    platform::Rect frame() const override { return Window::frame(); }
    bool isVisible() const override { return Window::isVisible(); }
    double alphaValue() const override { return Window::alphaValue(); }
    void setAlphaValue(double alpha) override;
    void orderFrontRegardless() override;
    bool isKeyWindow() const override { return Window::isKeyWindow(); }
    void makeKey() override { Window::makeKey(); }
    void invalidateShadow() override { Window::invalidateShadow(); }
    void setTitle(const std::string& title) override { Window::setTitle(title); }
    double backingScaleFactor() const override { return Window::backingScaleFactor(); }
    void animateAlpha(double alpha, double duration, PanelAnimationTiming timing, std::function<void()> completion) override;
    bool cursorGuardIsRunning() const override { return cursorGuardTimer.has_value(); }
    bool guardActivatedApplication() const override { return guardActivated_; }
    void setWindowPeekIsActive(std::function<bool()> callback) override;
    void setOnFrameChanged(std::function<void()> callback) override { onFrameChanged = std::move(callback); }
    void layoutContent() override;
    void removeContentAnimation(std::string_view key) override;
    void displayIfNeeded() override { Window::displayIfNeeded(); }

private:
    void reclaimPointerOwnershipIfNeeded();
    bool pointerInFrame(double margin) const;

    bool guardActivated_ = false;
    std::vector<platform::WorkItem> delayedReclaims_;
};

}  // namespace vantelle
