#pragma once
// What the panel controller does with its window and the views inside it. The controller is
// logic and never sees a widget: PreviewPanel (the floating panel window) and the surface views
// implement these interfaces in the views libraries, and the composition root installs the
// factory that makes them. Main thread only.
//
// The handles stay valid after their view is gone (a torn-down widget): they then do nothing and
// answer as a hidden, empty view would.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace vantelle {

class PanelArtworkStore;
class PreviewPanelController;

enum class PanelAnimationTiming { linear, easeIn, easeOut, easeInEaseOut };

// The panel window (PreviewPanel). Frames are screen coordinates (bottom-left origin).
class PreviewPanelWindow {
public:
    virtual ~PreviewPanelWindow() = default;

    virtual std::uint32_t windowNumber() const = 0;
    virtual platform::Rect frame() const = 0;
    // Both run onFrameChanged afterwards.
    virtual void setFrame(const platform::Rect& frame, bool display) = 0;
    virtual void setFrameOrigin(platform::Point origin) = 0;
    virtual bool isVisible() const = 0;
    virtual double alphaValue() const = 0;
    // Also ends a running alpha animation (its completion still runs when it ends).
    virtual void setAlphaValue(double alpha) = 0;
    virtual void orderFrontRegardless() = 0;
    // Stops the cursor guard first.
    virtual void orderOut() = 0;
    virtual bool isKeyWindow() const = 0;
    virtual void makeKey() = 0;
    virtual void invalidateShadow() = 0;
    // Not drawn; names the window in the machine's window list.
    virtual void setTitle(const std::string& title) = 0;
    virtual double backingScaleFactor() const = 0;

    // One animation group: the alpha goes to `alpha` over `duration` seconds on the runtime's
    // clock; `completion` runs on the main queue once it ends (also when it was cut short).
    virtual void animateAlpha(double alpha, double duration, PanelAnimationTiming timing,
                              std::function<void()> completion) = 0;

    // The cursor guard.
    virtual void startInteractiveCursorGuard() = 0;
    virtual void stopInteractiveCursorGuard() = 0;
    virtual void protectInteractiveCursorAfterForegroundChange() = 0;
    virtual bool cursorGuardIsRunning() const = 0;
    // Whether the guard activated this application since the panel was last ordered front.
    virtual bool guardActivatedApplication() const = 0;

    // Answers true while the controller dismisses or peeks; false by default.
    virtual void setWindowPeekIsActive(std::function<bool()> callback) = 0;
    virtual void setOnFrameChanged(std::function<void()> callback) = 0;

    // The content view (the surface host): lay out its subtree now; remove an animation under a
    // key from its layer and reset the layer's transform to identity.
    virtual void layoutContent() = 0;
    virtual void removeContentAnimation(std::string_view key) = 0;
    virtual void displayIfNeeded() = 0;
};

// A plain view of the surface (the decoration view, the glass view).
class PreviewPanelSubview {
public:
    virtual ~PreviewPanelSubview() = default;
    virtual bool isHidden() const = 0;
    virtual void setHidden(bool hidden) = 0;
};

// The glass view, on systems that have one.
class PreviewGlassSurface : public PreviewPanelSubview {
public:
    virtual void setClear(bool clear) = 0;
};

// The backdrop view (PreviewBackdropView).
class PreviewBackdropSurface : public PreviewPanelSubview {
public:
    virtual double transparency() const = 0;
    virtual void setTransparency(double transparency) = 0;
    // Installs or drops the blurred capture and the screen rectangle it covers.
    virtual void setCapturedImage(std::optional<platform::Image> image, std::optional<platform::Rect> screenFrame) = 0;
    virtual bool hasCapturedImage() const = 0;
    virtual void updateScreenPosition() = 0;
    // The view's bounds in screen coordinates.
    virtual platform::Rect screenRect() const = 0;
    virtual void setOnCapturedImageChanged(
        std::function<void(const std::optional<platform::Image>&, const platform::Rect&)> callback) = 0;
    virtual void setOnTextAppearanceChanged(std::function<void(std::optional<bool>)> callback) = 0;
};

// The hosting view of the declarative content (PreviewHostingView over PreviewContentView).
class PreviewContentHosting {
public:
    virtual ~PreviewContentHosting() = default;
    virtual void setOnPointerMoved(std::function<void()> callback) = 0;
    virtual void setOnPointerExited(std::function<void()> callback) = 0;
    virtual void setNeedsLayout() = 0;
    virtual void displayIfNeeded() = 0;
};

// The plain view that wraps the hosting view and carries the content cross-fade.
class PreviewTransitionSurface {
public:
    virtual ~PreviewTransitionSurface() = default;
    // A fade transition of `duration` seconds, ease-in-ease-out, under `key`.
    virtual void addFadeTransition(std::string_view key, double duration) = 0;
    virtual void removeAnimation(std::string_view key) = 0;
    virtual bool hasAnimation(std::string_view key) const = 0;
    virtual void removeFromSuperview() = 0;
};

// Makes the panel and its views, in the order the controller builds them.
class PreviewPanelViewFactory {
public:
    virtual ~PreviewPanelViewFactory() = default;

    // A hidden non-activating PreviewPanel, configured as the preview needs (level, clear
    // background, shadow, all Spaces).
    virtual std::shared_ptr<PreviewPanelWindow> makePanel() = 0;
    virtual std::shared_ptr<PreviewContentHosting> makeContentHostingView(std::shared_ptr<PreviewPanelController> controller) = 0;
    // The surface host becomes the panel's content view.
    virtual void makeSurfaceHostView(PreviewPanelWindow& panel) = 0;
    virtual std::shared_ptr<PreviewBackdropSurface> makeBackdropView() = 0;
    // Fills the surface host; holds the backdrop.
    virtual std::shared_ptr<PreviewPanelSubview> makeDecorationView(PreviewPanelWindow& panel,
                                                                    std::shared_ptr<PreviewBackdropSurface> backdrop,
                                                                    std::shared_ptr<PanelArtworkStore> artworkStore) = 0;
    // None where the system has no glass.
    virtual std::shared_ptr<PreviewGlassSurface> makeGlassView(PreviewPanelWindow& panel, bool clear) = 0;
    // Wraps the hosting view in a transition view pinned to the surface host's edges, in front.
    virtual std::shared_ptr<PreviewTransitionSurface> installContentHostingView(
        std::shared_ptr<PreviewContentHosting> hosting, PreviewPanelWindow& panel) = 0;

    // The installed factory; none until the composition root (or a test) installs one.
    static PreviewPanelViewFactory* current();
    static void install(PreviewPanelViewFactory* factory);
};

}  // namespace vantelle
