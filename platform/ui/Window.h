#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// Windows and panels (the NSWindow and NSPanel stand-ins) over Qt top-level widgets.
//
// Frames are AppKit screen coordinates (bottom-left origin, points) and are the window's own
// state: the Qt widget is placed from them through ScreenMapping::current(). A titled window's
// frame includes a title bar (WindowChrome::titleBarHeight) above its content; the Qt widget holds
// the content only (the desktop draws the title bar in interactive runs, render() draws one for
// the simulated screen, with the simulated applications' look: platform/ui/TitleBar.h).
//
// Every window is a window of the machine's own process: it registers with the installed
// OwnWindowHost (platform/system/OwnWindows.h) at creation, keeps it told of its state, and
// gives it a render callback that draws the window offscreen, so headless runs compose the
// program's windows into the screen pictures. Called on the main thread, the callback draws the
// window as it is now; called on another thread, it returns the picture last drawn on the main
// thread (redrawn whenever the window tells the host of a change). With no host (plain view tests) the window still
// works and gets a local number.
//
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/observe/Published.h"
#include "platform/system/OwnWindows.h"
#include "platform/ui/Toolbar.h"

namespace platform {

class Window;
struct Event;

// API values of NSWindowStyleMask.
enum StyleMask : std::uint32_t {
    styleBorderless = 0,
    styleTitled = 1u << 0,
    styleClosable = 1u << 1,
    styleMiniaturizable = 1u << 2,
    styleResizable = 1u << 3,
    styleUtilityWindow = 1u << 4,
    styleNonactivatingPanel = 1u << 7,
    styleHUDWindow = 1u << 13,
    styleFullSizeContentView = 1u << 15,
};

// API values of NSWindowCollectionBehavior.
enum CollectionBehavior : std::uint32_t {
    collectionCanJoinAllSpaces = 1u << 0,
    collectionMoveToActiveSpace = 1u << 1,
    collectionManaged = 1u << 2,
    collectionTransient = 1u << 3,
    collectionStationary = 1u << 4,
    collectionFullScreenAuxiliary = 1u << 8,
};

// Raw window levels (NSWindow.Level).
namespace windowLevel {
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int statusBar = 25;
inline constexpr int popUpMenu = 101;
}  // namespace windowLevel

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // A close the user asked for (the close button); false keeps the window.
    virtual bool windowShouldClose(Window&) { return true; }
    // Before the window closes; it still counts as visible while this runs.
    virtual void windowWillClose(Window&) {}
    virtual void windowDidBecomeKey(Window&) {}
    virtual void windowDidResignKey(Window&) {}
    virtual void windowDidMove(Window&) {}
    virtual void windowDidResize(Window&) {}
};

// Where frame autosave names keep their frames. The default store writes the standard user
// defaults under "NSWindow Frame <name>".
class WindowFrameStore {
public:
    virtual ~WindowFrameStore() = default;
    virtual std::optional<std::string> frameString(const std::string& key) = 0;
    virtual void setFrameString(const std::string& key, const std::string& value) = 0;

    // The store windows use (the user-defaults one unless replaced; null restores it).
    static WindowFrameStore& current();
    static void setCurrent(WindowFrameStore* store);
};

class Window {
public:
    // contentRect in AppKit screen coordinates.
    Window(const Rect& contentRect, std::uint32_t styleMask);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // ---- Identity and style.
    std::uint32_t windowNumber() const { return windowNumber_; }
    std::uint32_t styleMask() const { return styleMask_; }
    bool isTitled() const { return (styleMask_ & styleTitled) != 0; }
    void setTitle(std::string title);
    const std::string& title() const { return title_; }

    // ---- Frame.
    Rect frame() const { return frame_; }
    virtual void setFrame(const Rect& frame, bool display = true);
    virtual void setFrameOrigin(Point origin);
    // The content area in screen coordinates (the frame less the title bar).
    Rect contentRect() const;
    Rect frameRectForContentRect(const Rect& content) const;
    Rect contentRectForFrameRect(const Rect& frame) const;
    // Keeps the top-left corner where it is.
    void setContentSize(Size size);
    Size contentSize() const { return contentRect().size; }
    // Centred horizontally and a little above the middle of its screen's visible frame.
    void center();
    // Content-view rectangles (top-left origin, as Qt views draw) to the screen and back.
    Rect convertToScreen(const QRectF& contentRect) const;
    QRectF convertFromScreen(const Rect& screenRect) const;
    double backingScaleFactor() const;

    // ---- Autosave: restores a saved frame at once, then saves the frame on every change.
    // False when another window already uses the name.
    bool setFrameAutosaveName(const std::string& name);
    const std::string& frameAutosaveName() const { return autosaveName_; }
    static std::string frameDefaultsKey(const std::string& name) { return "NSWindow Frame " + name; }

    // ---- Level, look and input.
    void setLevel(int level);
    int level() const { return level_; }
    void setAlphaValue(double alpha);
    double alphaValue() const { return alpha_; }
    void setOpaque(bool opaque);
    bool isOpaque() const { return opaque_; }
    // The window background colour (the system's, following light and dark, until one is set).
    void setBackgroundColor(const Color& color);
    Color backgroundColor() const;
    void setHasShadow(bool shadow);
    bool hasShadow() const { return hasShadow_; }
    void invalidateShadow();
    void setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const { return ignoresMouse_; }
    void setCollectionBehavior(std::uint32_t behavior);
    std::uint32_t collectionBehavior() const { return collectionBehavior_; }
    bool joinsAllSpaces() const { return (collectionBehavior_ & collectionCanJoinAllSpaces) != 0; }
    void setHidesOnDeactivate(bool hides) { hidesOnDeactivate_ = hides; }
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    void setAcceptsMouseMovedEvents(bool accepts);
    bool acceptsMouseMovedEvents() const { return acceptsMouseMoved_; }
    // A click on the inactive window also acts (instead of only activating it).
    void setAcceptsFirstMouse(bool accepts) { acceptsFirstMouse_ = accepts; }
    bool acceptsFirstMouse() const { return acceptsFirstMouse_; }

    // ---- Ordering and visibility.
    void orderFront();
    void orderFrontRegardless();
    void makeKeyAndOrderFront();
    virtual void orderOut();
    // Tells the delegate (windowWillClose, still visible), then orders out. The window stays.
    void close();
    // The close button: asks the delegate, then closes.
    void performClose();
    bool isVisible() const { return visible_; }

    // ---- Toolbar: shown under the title bar of a titled window, outside the content.
    void setToolbar(std::shared_ptr<Toolbar> toolbar);
    const std::shared_ptr<Toolbar>& toolbar() const { return toolbar_; }
    void setToolbarStyle(ToolbarStyle style) { toolbarStyle_ = style; }
    ToolbarStyle toolbarStyle() const { return toolbarStyle_; }
    // The title bar and the toolbar above the content; 0 for a window without a title.
    double chromeHeight() const;

    // ---- Key and main.
    virtual bool canBecomeKey() const;
    virtual bool canBecomeMain() const;
    void makeKey();
    void makeMain();
    bool isKeyWindow() const;
    bool isMainWindow() const;
    // Called when the window gains or loses key status; overrides call the base first.
    virtual void becomeKey();
    virtual void resignKey();

    static Window* keyWindow();
    static Window* mainWindow();
    // Every live window, front to back among the visible ones, then the hidden ones.
    static std::vector<Window*> windows();
    static Window* withNumber(std::uint32_t windowNumber);
    // The frontmost visible window under a screen point that takes mouse events.
    static Window* windowAt(Point screenPoint);

    void setDelegate(WindowDelegate* delegate) { delegate_ = delegate; }
    WindowDelegate* delegate() const { return delegate_; }

    // ---- Content.
    // The view filling the content area (owned by the window).
    QWidget* contentView() const { return content_; }
    void setContentView(QWidget* view);
    // The top-level Qt widget.
    QWidget* qtWidget() const;

    // Redraws now (pending layout and paint), and tells the host the picture changed.
    void displayIfNeeded();

    // ---- Rendering: the frame's picture at scale pixels per point (title bar included).
    Image render(double scale) const;
    QImage renderLayer(double scale) const;

    // ---- Input from the machine's pointer and keyboard (screen coordinates).
    // Returns false when the window does not take the event (hidden, ignoring the mouse, or the
    // point is outside the content).
    enum class PointerAction { move, press, pressAgain, release, click, doubleClick, exit };
    bool deliverPointer(PointerAction action, Point screenLocation, Qt::MouseButton button = Qt::LeftButton,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    bool deliverScroll(Point screenLocation, QPointF delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void deliverKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    void deliverKeyPress(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    void deliverKeyRelease(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    // An event of the machine meant for this window (NSWindow.sendEvent), delivered as the calls
    // above do; false when the window does not take it. Overrides deliver through the base first.
    virtual bool sendEvent(const Event& event);

    OwnWindowState ownWindowState() const;

protected:
    // The top-level widget's hook for events it receives (window-system moves and activation).
    friend class WindowWidget;
    void qtGeometryChanged(const QRect& geometry);
    void qtActivated();

private:
    void applyGeometry();
    void applyFlags();
    void notifyHost();
    bool clickChrome(QPointF point);  // a point of the title bar or toolbar, frame's top-left origin
    void frameChanged(bool moved, bool resized);
    void saveFrameIfNeeded();
    void restoreZOrder();

    std::uint32_t windowNumber_ = 0;
    std::uint32_t styleMask_ = 0;
    std::string title_;
    Rect frame_;
    int level_ = windowLevel::normal;
    double alpha_ = 1;
    bool opaque_ = true;
    std::optional<Color> background_;
    bool hasShadow_ = true;
    bool ignoresMouse_ = false;
    std::uint32_t collectionBehavior_ = 0;
    bool hidesOnDeactivate_ = false;
    bool acceptsMouseMoved_ = false;
    bool acceptsFirstMouse_ = false;
    bool visible_ = false;
    std::string autosaveName_;
    WindowDelegate* delegate_ = nullptr;
    OwnWindowHost* host_ = nullptr;
    std::unique_ptr<QWidget> widget_;
    QWidget* content_ = nullptr;
    bool applyingGeometry_ = false;
    // What the host's render callback reaches: the window while it lives, and the last picture
    // for callers off the main thread (Qt draws widgets on the main thread only).
    struct RenderShare;
    std::shared_ptr<RenderShare> share_;
    Subscription appearance_;
    std::shared_ptr<Toolbar> toolbar_;
    ToolbarStyle toolbarStyle_ = ToolbarStyle::automatic;
};

// NSPanel: a utility window. A non-activating panel (styleNonactivatingPanel) becomes key
// without activating the application and never takes Qt keyboard focus: keys reach it through
// deliverKey.
class Panel : public Window {
public:
    Panel(const Rect& contentRect, std::uint32_t styleMask);

    void setFloatingPanel(bool floating);
    bool isFloatingPanel() const { return level() == windowLevel::floating; }
    void setBecomesKeyOnlyIfNeeded(bool value) { becomesKeyOnlyIfNeeded_ = value; }
    bool becomesKeyOnlyIfNeeded() const { return becomesKeyOnlyIfNeeded_; }
    bool isNonactivating() const { return (styleMask() & styleNonactivatingPanel) != 0; }

    bool canBecomeMain() const override { return false; }

private:
    bool becomesKeyOnlyIfNeeded_ = false;
};

}  // namespace platform
