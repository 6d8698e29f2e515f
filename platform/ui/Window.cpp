/*
 * Implements windows whose frames use screen coordinates with y growing upward, each backed by a
 * Qt widget that covers only the content area. The frame in frame_ is the master copy:
 * applyGeometry() pushes it to Qt, and qtGeometryChanged() takes desktop moves back. Title bar and
 * toolbar exist only in the picture made by renderLayer(), so clicks on them are resolved by hand
 * in clickChrome(). A process-wide registry holds the front-to-back order and the key and main
 * windows. State changes reach the host through notifyHost(), and the host fetches pictures
 * through a RenderShare that may outlive the window.
 */
#include "platform/ui/Window.h"

#include "platform/ui/OwnWindowEvents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <mutex>

#include <QApplication>
#include <QCloseEvent>
#include <QThread>
#include <QLayout>
#include <QPainter>

#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/WindowChrome.h"
#include "platform/system/System.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/EventInjection.h"
#include "platform/ui/QtSupport.h"
#include "platform/ui/ScreenMapping.h"
#include "platform/ui/TitleBar.h"

namespace platform {

// ---- The Qt side --------------------------------------------------------------------------------

class WindowWidget final : public QWidget {
public:
    explicit WindowWidget(Window* owner) : owner_(owner) {}

    void paintEvent(QPaintEvent*) override {
        // A window that is not opaque paints no background, so whatever its content leaves free
        // stays transparent.
        if (!owner_->isOpaque()) return;
        QPainter p(this);
        p.fillRect(rect(), toQColor(owner_->backgroundColor()));
    }
    void resizeEvent(QResizeEvent* event) override {
        if (QWidget* content = owner_->contentView()) content->setGeometry(rect());
        // Only events from the window system are reported. Those caused by the program's own
        // setGeometry() already follow frame_.
        if (event->spontaneous()) owner_->qtGeometryChanged(geometry());
    }
    void moveEvent(QMoveEvent* event) override {
        if (event->spontaneous()) owner_->qtGeometryChanged(geometry());
    }
    void closeEvent(QCloseEvent* event) override {
        // The window decides: a close from the desktop is a click on the close button.
        event->ignore();
        owner_->performClose();
    }
    void changeEvent(QEvent* event) override {
        // The event arrives on gaining and on losing activation; only the gain is passed on, so
        // losing desktop focus leaves the key window as it is.
        if (event->type() == QEvent::ActivationChange && isActiveWindow()) owner_->qtActivated();
        QWidget::changeEvent(event);
    }

private:
    // Not owned. The window destroys this widget in its destructor body, so the pointer stays
    // valid for the widget's whole life.
    Window* owner_;
};

// ---- Process-wide window state ------------------------------------------------------------------

namespace {

// Holds non-owning pointers to every living window, hidden ones included. A new window joins at
// the back and moves to the front when it is first ordered front.
struct WindowRegistry {
    std::vector<Window*> order;  // most recently ordered front first
    Window* key = nullptr;
    Window* main = nullptr;
    std::uint32_t nextLocalNumber = 1000;
};

WindowRegistry& registry() {
    static WindowRegistry r;
    return r;
}

// An explicitly set host wins over the system's. It is looked up on each call, because a window
// compares the result with the host it registered with before using that pointer.
OwnWindowHost* installedHost() {
    if (OwnWindowHost* host = ownWindowHost()) return host;
    if (hasSystem()) return &system().ownWindows();
    return nullptr;
}

// Whole values print without a decimal point and others with six significant digits: 812.0 gives
// 812 and 1234.5678 gives 1234.57. The 1e15 bound keeps the cast to an integer in range.
std::string formatNumber(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string((long long)v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

class DefaultsFrameStore final : public WindowFrameStore {
public:
    std::optional<std::string> frameString(const std::string& key) override { return UserDefaults::standard()->stringForKey(key); }
    void setFrameString(const std::string& key, const std::string& value) override {
        UserDefaults::standard()->set(key, PlistValue(value));
    }
};

// Not owned, so an installed store must stay alive until it is replaced. Null selects the store
// backed by the user defaults.
WindowFrameStore* customStore = nullptr;

}  // namespace

WindowFrameStore& WindowFrameStore::current() {
    static DefaultsFrameStore defaults;
    return customStore ? *customStore : defaults;
}

void WindowFrameStore::setCurrent(WindowFrameStore* store) { customStore = store; }

// ---- Window -------------------------------------------------------------------------------------

struct Window::RenderShare {
    // Guards the four fields below, which the main thread and the host's picture readers share.
    std::mutex mutex;
    // Set to null by the window's destructor; the host's callback keeps this struct alive, and
    // later requests then get an empty picture.
    Window* window = nullptr;
    Image last;
    double lastScale = 1;
    // Set by the first read from another thread and left set. Until then refresh() returns early,
    // and state changes cost no painting.
    bool readOffMain = false;

    static bool onMainThread() {
        auto* app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }
    // Widgets may be painted only on the main thread. Other threads get the last stored picture,
    // whatever scale they ask for, and an empty one if nothing has been stored yet.
    Image render(double scale) {
        if (!onMainThread()) {
            std::lock_guard lock(mutex);
            readOffMain = true;
            return last;
        }
        // The pointer is copied and the lock released before painting. View code run by the
        // painting may change the window and so come back through notifyHost() to refresh(), and
        // locking this mutex twice on one thread would hang.
        Window* w = nullptr;
        {
            std::lock_guard lock(mutex);
            w = window;
        }
        if (!w) return Image();
        Image picture = w->render(scale);
        std::lock_guard lock(mutex);
        last = picture;
        lastScale = scale;
        return picture;
    }
    // Keeps the picture for off-main readers current.
    void refresh() {
        // Repeats the scale of the last main-thread picture, or 1 if there was none. The lock must
        // end before render(), which takes it again.
        double scale = 1;
        {
            std::lock_guard lock(mutex);
            if (!readOffMain || !window) return;
            scale = lastScale;
        }
        render(scale);
    }
};

// The order matters: the frame comes first, then the widgets, then flags and geometry derived from
// them. The host is told last, since it receives the window's full state and a callback that can
// paint it.
Window::Window(const Rect& contentRect, std::uint32_t styleMask)
    : styleMask_(styleMask), share_(std::make_shared<RenderShare>()) {
    share_->window = this;
    // The machine's events for own windows arrive through the sink once a window exists.
    static const bool sinkInstalled = (setOwnWindowEventSink(deliverOwnWindowEvent), true);
    (void)sinkInstalled;
    frame_ = frameRectForContentRect(contentRect.standardized());
    parkDesktopPointer();
    widget_ = std::make_unique<WindowWidget>(this);
    content_ = new QWidget(widget_.get());
    applyFlags();
    applyGeometry();
    registry().order.push_back(this);
    // System colours re-resolve when the appearance changes.
    appearance_ = SystemAppearance::observe([this](const AppearanceSettings&) {
        widget_->update();
        notifyHost();
    });

    // Kept for the window's lifetime. A window created without a host stays without one, even if a
    // host is installed later.
    host_ = installedHost();
    if (host_) {
        // The callback captures the share and not the window, so the host may still call it after
        // the window is gone.
        windowNumber_ = host_->addOwnWindow(ownWindowState(), [share = share_](double scale) { return share->render(scale); });
    } else {
        // Without a host to assign numbers, the process counts up its own from 1000.
        windowNumber_ = registry().nextLocalNumber++;
    }
}

Window::~Window() {
    {
        // From here on, requests through the host's callback find no window and no stored picture.
        std::lock_guard lock(share_->mutex);
        share_->window = nullptr;
        share_->last = Image();
    }
    WindowRegistry& r = registry();
    // The key and main slots are just emptied: no resign callback reaches the delegate, and no
    // other window takes over.
    if (r.key == this) r.key = nullptr;
    if (r.main == this) r.main = nullptr;
    std::erase(r.order, this);
    // The host may have been uninstalled (and destroyed) before this window.
    if (host_ && installedHost() == host_) host_->removeOwnWindow(windowNumber_);
    // The content view is a child of the widget and is deleted with it. Clearing the pointer first
    // keeps events sent during the teardown from reaching it through contentView().
    content_ = nullptr;
    widget_.reset();
}

void Window::setTitle(std::string title) {
    title_ = std::move(title);
    widget_->setWindowTitle(QString::fromStdString(title_));
    notifyHost();
}

// ---- Frame --------------------------------------------------------------------------------------

double Window::chromeHeight() const {
    if (!isTitled()) return 0;
    return WindowChrome::titleBarHeight + (toolbar_ ? Toolbar::height : 0);
}

// The chrome is added at the top, which is the high end of y, so the origin stays put: content at
// y 100 and 300 high, under chrome of height c, gives a frame at y 100 and 300 + c high.
Rect Window::frameRectForContentRect(const Rect& content) const {
    if (!isTitled()) return content;
    return {content.minX(), content.minY(), content.width(), content.height() + chromeHeight()};
}

// Reverses frameRectForContentRect(), except that a frame lower than its chrome gives content of
// height zero.
Rect Window::contentRectForFrameRect(const Rect& frame) const {
    if (!isTitled()) return frame;
    return {frame.minX(), frame.minY(), frame.width(), std::max(0.0, frame.height() - chromeHeight())};
}

void Window::setToolbar(std::shared_ptr<Toolbar> toolbar) {
    // The toolbar is shared and may live on elsewhere, so the old one must drop the handler that
    // captures this window.
    if (toolbar_) toolbar_->setChangeHandler(nullptr);
    toolbar_ = std::move(toolbar);
    if (toolbar_) toolbar_->setChangeHandler([this] { notifyHost(); });
    // The frame keeps its size, so adding a toolbar takes its 52 points from the content.
    applyGeometry();
    notifyHost();
}

Rect Window::contentRect() const { return contentRectForFrameRect(frame_); }

void Window::setFrame(const Rect& frame, bool display) {
    const Rect f = frame.standardized();
    const bool moved = f.origin != frame_.origin;
    const bool resized = f.size != frame_.size;
    // The new frame is stored and applied before frameChanged(), so delegate callbacks already see
    // the final geometry.
    frame_ = f;
    applyGeometry();
    frameChanged(moved, resized);
    if (display) displayIfNeeded();
}

void Window::setFrameOrigin(Point origin) {
    Rect f = frame_;
    f.origin = origin;
    const bool moved = f.origin != frame_.origin;
    frame_ = f;
    applyGeometry();
    frameChanged(moved, false);
}

void Window::setContentSize(Size size) {
    // With content from y 100 to 400, a new height of 200 puts the bottom at 200 and leaves the
    // top at 400.
    const Rect content = contentRect();
    // The top edge stays where it is.
    const Rect next(content.minX(), content.maxY() - size.height, size.width, size.height);
    setFrame(frameRectForContentRect(next));
}

void Window::center() {
    const ScreenMapping mapping = ScreenMapping::current();
    // In a visible area 900 high starting at 0, a window 300 high has 600 to spare and lands at y
    // 400, with 200 left above it. Both coordinates are rounded down to whole points.
    const Rect vf = mapping.screenFor(frame_).visibleFrame;
    const double x = std::floor(vf.minX() + (vf.width() - frame_.width()) / 2);
    // Two thirds of the spare height below the window, one third above it.
    const double y = std::floor(vf.minY() + (vf.height() - frame_.height()) * 2 / 3);
    setFrameOrigin({x, y});
}

Rect Window::convertToScreen(const QRectF& local) const {
    // Local rectangles measure downward from the content's top left, screen ones upward. With the
    // content's left at 100 and top at 500, a local (10, 20) sized 50 × 30 becomes (110, 450),
    // because its lower edge is the screen origin. convertFromScreen() reverses this: the top at
    // 480 gives 500 − 480 = 20.
    const Rect content = contentRect();
    return {content.minX() + local.x(), content.maxY() - local.y() - local.height(), local.width(), local.height()};
}

QRectF Window::convertFromScreen(const Rect& r) const {
    const Rect content = contentRect();
    return {r.minX() - content.minX(), content.maxY() - r.maxY(), r.width(), r.height()};
}

double Window::backingScaleFactor() const { return ScreenMapping::current().screenFor(frame_).backingScaleFactor; }

// The delegate hears first, then the frame is saved, then the host is updated. The host is told
// even when neither flag is set.
void Window::frameChanged(bool moved, bool resized) {
    if (moved && delegate_) delegate_->windowDidMove(*this);
    if (resized && delegate_) delegate_->windowDidResize(*this);
    if (moved || resized) saveFrameIfNeeded();
    notifyHost();
}

void Window::applyGeometry() {
    // The widget gets the content rectangle without the chrome, rounded to whole units because Qt
    // widget geometry is integer.
    const QRectF q = ScreenMapping::current().toQt(contentRect());
    const QRect rounded(int(std::lround(q.x())), int(std::lround(q.y())), std::max(0, int(std::lround(q.width()))),
                        std::max(0, int(std::lround(q.height()))));
    // While set, qtGeometryChanged() ignores what Qt reports. Otherwise the rounded geometry could
    // come back and replace the exact frame, turning an x of 100.4 into 100.
    applyingGeometry_ = true;
    widget_->setGeometry(rounded);
    if (content_) content_->setGeometry(widget_->rect());
    applyingGeometry_ = false;
}

// Takes over a move or resize made on the desktop. Qt reports the content area, so the chrome is
// added back before comparing. The widget is already in place, so applyGeometry() is not needed.
void Window::qtGeometryChanged(const QRect& geometry) {
    if (applyingGeometry_) return;
    const Rect content = ScreenMapping::current().fromQt(QRectF(geometry));
    const Rect f = frameRectForContentRect(content);
    if (f == frame_) return;
    const bool moved = f.origin != frame_.origin, resized = f.size != frame_.size;
    frame_ = f;
    frameChanged(moved, resized);
}

// ---- Autosave -----------------------------------------------------------------------------------

bool Window::setFrameAutosaveName(const std::string& name) {
    // A name belongs to one living window at a time; a clash returns false and keeps the current
    // name. An empty name is accepted and turns autosaving off.
    for (Window* w : registry().order)
        if (w != this && !name.empty() && w->autosaveName_ == name) return false;
    autosaveName_ = name;
    if (name.empty()) return true;
    if (auto saved = WindowFrameStore::current().frameString(frameDefaultsKey(name))) {
        // Only the first four of the saved numbers are read: x, y, width and height. Text that is
        // too short or not numeric leaves the window where it is. For a fixed-size window 300
        // high, a saved y of 100 and height of 500 put the top at 600, hence y at 300.
        std::istringstream in(*saved);
        double x, y, w, h;
        // Within the window server's limits (positions ±16000, sizes 10000): a larger frame from the
        // defaults file would overflow the widget's integer geometry and the pictures' pixel sizes.
        if (in >> x >> y >> w >> h && std::fabs(x) <= 16000 && std::fabs(y) <= 16000 && w > 0 && h > 0 && w <= 10000 &&
            h <= 10000) {
            // A window the user cannot resize keeps its size and takes the saved top-left corner.
            if (styleMask_ & styleResizable) setFrame(Rect(x, y, w, h));
            else setFrame(Rect(x, y + h - frame_.height(), frame_.width(), frame_.height()));
        }
    }
    // Writes the entry even if nothing was restored, so a new name has a saved frame at once.
    saveFrameIfNeeded();
    return true;
}

void Window::saveFrameIfNeeded() {
    if (autosaveName_.empty()) return;
    // The entry is the window's frame followed by the visible area of its screen, eight numbers
    // each with a space after it, such as 100 200 400 300 0 0 1440 875.
    const Rect vf = ScreenMapping::current().screenFor(frame_).visibleFrame;
    std::string value;
    for (double v : {frame_.minX(), frame_.minY(), frame_.width(), frame_.height(), vf.minX(), vf.minY(), vf.width(), vf.height()})
        value += formatNumber(v) + " ";
    WindowFrameStore::current().setFrameString(frameDefaultsKey(autosaveName_), value);
}

// ---- Look and input -----------------------------------------------------------------------------

void Window::setLevel(int level) {
    if (level == level_) return;
    level_ = level;
    applyFlags();
    notifyHost();
}

void Window::setAlphaValue(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    // The offscreen platform has no window opacity (and says so on every change); the machine's
    // pictures take the alpha from the window's state.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) widget_->setWindowOpacity(alpha_);
    notifyHost();
}

void Window::setOpaque(bool opaque) {
    if (opaque == opaque_) return;
    opaque_ = opaque;
    applyFlags();
    widget_->update();
}

// Without a colour of its own, the window looks up the system colour on each call, so its
// background follows the appearance.
Color Window::backgroundColor() const { return background_.value_or(systemColor(SystemColor::windowBackground)); }

void Window::setBackgroundColor(const Color& color) {
    background_ = color;
    widget_->update();
}

void Window::setHasShadow(bool shadow) {
    if (shadow == hasShadow_) return;
    hasShadow_ = shadow;
    applyFlags();
}

void Window::invalidateShadow() { notifyHost(); }

void Window::setIgnoresMouseEvents(bool ignores) {
    if (ignores == ignoresMouse_) return;
    ignoresMouse_ = ignores;
    applyFlags();
    notifyHost();
}

void Window::setCollectionBehavior(std::uint32_t behavior) {
    collectionBehavior_ = behavior;
    notifyHost();
}

void Window::setAcceptsMouseMovedEvents(bool accepts) {
    acceptsMouseMoved_ = accepts;
    widget_->setMouseTracking(accepts);
    if (content_) content_->setMouseTracking(accepts);
}

void Window::applyFlags() {
    // The flags are worked out in full from the window's current state, so setters may call this
    // in any order and need not know about each other.
    const bool nonactivating = (styleMask_ & styleNonactivatingPanel) != 0;
    Qt::WindowFlags flags;
    if (isTitled()) {
        flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
        if (styleMask_ & styleClosable) flags |= Qt::WindowCloseButtonHint;
        if (styleMask_ & styleMiniaturizable) flags |= Qt::WindowMinimizeButtonHint;
        if (styleMask_ & styleResizable) flags |= Qt::WindowMaximizeButtonHint;
    } else {
        flags = Qt::Tool | Qt::FramelessWindowHint;
    }
    // Keys reach a non-activating panel through deliverKey, never through desktop focus.
    if (nonactivating) flags |= Qt::WindowDoesNotAcceptFocus;
    if (level_ > windowLevel::normal) flags |= Qt::WindowStaysOnTopHint;
    if (!hasShadow_) flags |= Qt::NoDropShadowWindowHint;
    if (ignoresMouse_) flags |= Qt::WindowTransparentForInput;
    const bool wasShown = widget_->isVisible();
    // Equal flags are skipped, because setting them makes a visible window disappear and be shown
    // again.
    if (widget_->windowFlags() != flags) widget_->setWindowFlags(flags);
    widget_->setAttribute(Qt::WA_TranslucentBackground, !opaque_);
    // Borderless windows and non-activating panels appear without taking focus from the window in
    // use.
    widget_->setAttribute(Qt::WA_ShowWithoutActivating, nonactivating || !isTitled());
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents, ignoresMouse_);
    // Changing flags hides a shown widget.
    if (wasShown && !widget_->isVisible()) {
        applyGeometry();
        widget_->show();
    }
}

// ---- Ordering -----------------------------------------------------------------------------------

void Window::restoreZOrder() {
    // Erasing first keeps each window in the list exactly once.
    auto& order = registry().order;
    std::erase(order, this);
    order.insert(order.begin(), this);
}

// Shows the window and moves it to the front of the order, but leaves the key and main windows
// alone.
void Window::orderFront() {
    visible_ = true;
    restoreZOrder();
    applyGeometry();
    widget_->show();
    // The offscreen platform has no stacking (and says so on every raise).
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) widget_->raise();
    notifyHost();
}

void Window::orderFrontRegardless() { orderFront(); }

void Window::makeKeyAndOrderFront() {
    // Ordering front comes first because becomeKey() activates the widget only when it is visible.
    orderFront();
    makeKey();
    if (canBecomeMain()) makeMain();
}

void Window::orderOut() {
    // The key slot is emptied before the callback, so a delegate asking isKeyWindow() gets false.
    // No other window is made key in its place.
    if (isKeyWindow()) {
        registry().key = nullptr;
        resignKey();
    }
    if (registry().main == this) registry().main = nullptr;
    visible_ = false;
    widget_->hide();
    notifyHost();
}

// Closing only hides the window after telling the delegate. The object stays alive and registered,
// and can be ordered front again.
void Window::close() {
    if (delegate_) delegate_->windowWillClose(*this);
    orderOut();
}

// The user's way to close, used by the close button and the desktop's close request: the delegate
// may refuse, while a direct close() does not ask.
void Window::performClose() {
    if (delegate_ && !delegate_->windowShouldClose(*this)) return;
    close();
}

// ---- Key and main -------------------------------------------------------------------------------

bool Window::canBecomeKey() const { return isTitled(); }
bool Window::canBecomeMain() const { return isTitled(); }

void Window::makeKey() {
    if (!canBecomeKey() || isKeyWindow()) return;
    // The registry changes before either callback, so both delegates already see the new key
    // window. The old one resigns before the new one becomes key.
    Window* previous = registry().key;
    registry().key = this;
    if (previous) previous->resignKey();
    becomeKey();
}

void Window::makeMain() {
    if (canBecomeMain()) registry().main = this;
}

bool Window::isKeyWindow() const { return registry().key == this; }
bool Window::isMainWindow() const { return registry().main == this; }

void Window::becomeKey() {
    // A non-activating panel becomes key without pulling desktop focus to itself. If Qt reports
    // the activation back, qtActivated() finds the window already key and stops.
    if (!(styleMask_ & styleNonactivatingPanel) && widget_->isVisible()) widget_->activateWindow();
    if (delegate_) delegate_->windowDidBecomeKey(*this);
    notifyHost();
}

void Window::resignKey() {
    if (delegate_) delegate_->windowDidResignKey(*this);
    notifyHost();
}

void Window::qtActivated() {
    if (canBecomeKey() && !isKeyWindow()) makeKey();
}

Window* Window::keyWindow() { return registry().key; }
Window* Window::mainWindow() { return registry().main; }

// Lists visible windows first, higher levels before lower ones, and hidden windows at the end. The
// stable sort keeps the front-to-back order within a level: A at level 0, B at 3 and C at 0 come
// out as B, A, C.
std::vector<Window*> Window::windows() {
    std::vector<Window*> visible, hidden;
    for (Window* w : registry().order) (w->visible_ ? visible : hidden).push_back(w);
    std::stable_sort(visible.begin(), visible.end(), [](Window* a, Window* b) { return a->level_ > b->level_; });
    visible.insert(visible.end(), hidden.begin(), hidden.end());
    return visible;
}

Window* Window::withNumber(std::uint32_t number) {
    for (Window* w : registry().order)
        if (w->windowNumber_ == number) return w;
    return nullptr;
}

Window* Window::windowAt(Point p) {
    for (Window* w : windows()) {
        // Hidden windows come last in the list, so the first one ends the search.
        if (!w->visible_) break;
        // Fully transparent windows and those that ignore the mouse let the point through to the
        // window below. The test uses the whole frame, so the title bar counts too.
        if (!w->ignoresMouse_ && w->alpha_ > 0 && w->frame_.contains(p)) return w;
    }
    return nullptr;
}

// ---- Content and drawing ------------------------------------------------------------------------

void Window::setContentView(QWidget* view) {
    // The window takes ownership of the view. Setting the current view again must return early, or
    // the view in use would be deleted below.
    if (view == content_) return;
    QWidget* old = content_;
    content_ = view;
    if (view) {
        view->setParent(widget_.get());
        view->setGeometry(widget_->rect());
        view->setMouseTracking(view->hasMouseTracking() || acceptsMouseMoved_);
        // Changing the parent hides a widget, so it has to be shown again explicitly.
        view->show();
    }
    // Deleted last, when content_ already points to the new view. A null view leaves the window
    // without content.
    delete old;
    notifyHost();
}

QWidget* Window::qtWidget() const { return widget_.get(); }

namespace {
// Qt puts off styling and layout until a widget is shown, so a window drawn off screen needs both
// forced. Parents go before children, because a parent's layout sets the sizes its children lay
// out in.
void activateLayouts(QWidget* w) {
    w->ensurePolished();
    if (QLayout* l = w->layout()) l->activate();
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child)) activateLayouts(cw);
}
}  // namespace

void Window::displayIfNeeded() {
    // Delivers the pending layout requests of all objects, so the repaint below sees final sizes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (widget_->isVisible()) widget_->repaint();
    notifyHost();
}

QImage Window::renderLayer(double scale) const {
    // The picture covers the whole frame, chrome included, with y growing downward from the
    // top-left corner.
    QImage image = makeLayerImage(QSizeF(frame_.width(), frame_.height()), scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    double top = 0;
    if (isTitled()) {
        const Appearance appearance = currentDrawingAppearance();
        TitleBarLook look;
        look.dark = appearance.dark;
        look.active = isKeyWindow();
        look.enabled = {(styleMask_ & styleClosable) != 0, (styleMask_ & styleMiniaturizable) != 0,
                        (styleMask_ & styleResizable) != 0};
        look.title = title_;
        drawTitleBar(p, QRectF(0, 0, frame_.width(), frame_.height()), look);
        top = WindowChrome::titleBarHeight;
        if (toolbar_) {
            toolbar_->draw(p, QRectF(0, WindowChrome::titleBarHeight, frame_.width(), Toolbar::height), appearance);
            top += Toolbar::height;
        }
    }
    activateLayouts(widget_.get());
    // The content starts below the chrome, at the height chromeHeight() also counts. Leaving out
    // DrawWindowBackground keeps Qt from filling in its own background, so a window that is not
    // opaque stays see-through.
    widget_->render(&p, QPoint(0, int(top)), QRegion(), QWidget::DrawChildren);
    // The painter must be finished before the image it draws on is handed out.
    p.end();
    return image;
}

Image Window::render(double scale) const { return imageFromLayer(renderLayer(scale)); }

// ---- Input --------------------------------------------------------------------------------------

bool Window::deliverPointer(PointerAction action, Point screen, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    // Handled before the visibility checks, so the widgets can drop their hover state even when
    // the window has just been hidden.
    if (action == PointerAction::exit) {
        injectLeave(widget_.get());
        return true;
    }
    if (!visible_ || ignoresMouse_ || !widget_->isVisible()) return false;
    const Rect content = contentRect();
    // A click or release on the chrome goes to clickChrome(), unless a button is held, since that
    // release ends a drag begun in the content. The point is measured from the frame's top left: a
    // frame top at 600 and a screen y of 590 give 10.
    if (isTitled() && (action == PointerAction::click || action == PointerAction::release) && frame_.contains(screen) &&
        !content.contains(screen) && injectedButtons() == Qt::NoButton)
        return clickChrome(QPointF(screen.x - frame_.minX(), frame_.maxY() - screen.y));
    const QPointF local(screen.x - content.minX(), content.maxY() - screen.y);
    // Outside the content only a drag (held buttons) and the release that ends it go on.
    const bool inside = content.contains(screen);
    // During a drag the local point may be negative or beyond the content's size, and it is passed
    // on as it is.
    const bool dragging = injectedButtons() != Qt::NoButton;
    if (!inside && !(dragging && (action == PointerAction::move || action == PointerAction::release))) return false;
    switch (action) {
    case PointerAction::move: injectMouse(widget_.get(), MouseAction::move, local, Qt::NoButton, modifiers); break;
    case PointerAction::press: injectMouse(widget_.get(), MouseAction::press, local, button, modifiers); break;
    case PointerAction::pressAgain: injectMouse(widget_.get(), MouseAction::pressAgain, local, button, modifiers); break;
    case PointerAction::release: injectMouse(widget_.get(), MouseAction::release, local, button, modifiers); break;
    case PointerAction::click: injectMouse(widget_.get(), MouseAction::click, local, button, modifiers); break;
    case PointerAction::doubleClick: injectMouse(widget_.get(), MouseAction::doubleClick, local, button, modifiers); break;
    // Already dealt with at the top; the case is here so the switch names every action.
    case PointerAction::exit: break;
    }
    return true;
}

bool Window::clickChrome(QPointF point) {
    // The close button (the first of the three lights) and the toolbar's items act on a click.
    if ((styleMask_ & styleClosable) && WindowChrome::buttonHitRect(WindowButton::close).contains(fromQPointF(point))) {
        performClose();
        return true;
    }
    if (toolbar_) {
        // The same strip renderLayer() draws into, so clicks match the items as painted.
        const QRectF strip(0, WindowChrome::titleBarHeight, frame_.width(), Toolbar::height);
        if (auto id = toolbar_->itemAt(strip, point)) toolbar_->clickItem(*id);
    }
    // The chrome uses up a click even where nothing reacts, so the caller takes it as handled.
    return true;
}

bool Window::deliverScroll(Point screen, QPointF delta, Qt::KeyboardModifiers modifiers) {
    if (!visible_ || ignoresMouse_ || !widget_->isVisible()) return false;
    const Rect content = contentRect();
    // Scrolling over the title bar or toolbar is turned down, as only the content scrolls.
    if (!content.contains(screen)) return false;
    injectWheel(widget_.get(), QPointF(screen.x - content.minX(), content.maxY() - screen.y), delta, modifiers);
    return true;
}

// The three key deliveries do not check visibility or key state; choosing the right window is up
// to the caller.
void Window::deliverKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    injectKey(widget_.get(), key, modifiers, text);
}

void Window::deliverKeyPress(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    injectKeyPress(widget_.get(), key, modifiers, text);
}

void Window::deliverKeyRelease(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    injectKeyRelease(widget_.get(), key, modifiers, text);
}

// ---- Host ---------------------------------------------------------------------------------------

OwnWindowState Window::ownWindowState() const {
    // A snapshot of the current fields. The host receives a new one on each notifyHost() and does
    // not read the window itself.
    OwnWindowState s;
    s.title = title_;
    s.frame = frame_;
    s.level = static_cast<WindowLevel>(level_);
    s.alpha = alpha_;
    s.visible = visible_;
    s.ignoresMouse = ignoresMouse_;
    s.joinsAllSpaces = joinsAllSpaces();
    s.isKey = isKeyWindow();
    s.titled = isTitled();
    return s;
}

void Window::notifyHost() {
    // The host may have been replaced or removed since the window was created, so its pointer is
    // used only while it is still the installed one.
    if (!host_ || installedHost() != host_) return;
    // The stored picture is renewed before the host learns of the new state, so a reader on
    // another thread that reacts to the update does not get the old one.
    share_->refresh();
    host_->updateOwnWindow(windowNumber_, ownWindowState());
}

// ---- Panel --------------------------------------------------------------------------------------

Panel::Panel(const Rect& contentRect, std::uint32_t styleMask) : Window(contentRect, styleMask) {
    setHidesOnDeactivate(true);
}

// Setting the level it already has does nothing, so repeated calls cost neither a flag change nor
// a host update.
void Panel::setFloatingPanel(bool floating) { setLevel(floating ? windowLevel::floating : windowLevel::normal); }

}  // namespace platform
