/*
 * Shows the simulated Mac in a Qt window and feeds the window's mouse, wheel and key events to a
 * script driver. Input handlers and two timers meet in checkForChanges, which compares the state
 * last drawn with the current one and asks Qt for a repaint; paintEvent then gets its image from
 * picture, which reuses the cache, patches the menu bars or renders everything again. Drawing and
 * pointer conversion share the geometry computed by fit, so a click lands on what is seen under
 * it. Reads of the world take the Mac's lock.
 */
#include "platform/sim/InteractiveWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/async/Clocks.h"
#include "platform/graphics/QtImage.h"
#include "platform/sim/Renderer.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SimulatedMac.h"

namespace platform::sim {

namespace {

// The chord a Qt key press stands for; none for keys the simulated keyboard does not have.
std::optional<KeyChord> chordFor(const QKeyEvent& e) {
    // Builds the text KeyChord::parse reads, modifiers first: Ctrl with A becomes "cmd+a", and
    // Shift with Tab, which Qt reports as Backtab, becomes "shift+tab".
    std::string keys;
    const auto mods = e.modifiers();
    if (mods & Qt::ControlModifier) keys += "cmd+";
    if (mods & Qt::MetaModifier) keys += "ctrl+";
    if (mods & Qt::AltModifier) keys += "opt+";
    if (mods & Qt::ShiftModifier) keys += "shift+";
    std::string name;
    switch (e.key()) {
        case Qt::Key_Escape: name = "escape"; break;
        case Qt::Key_Return: name = "return"; break;
        case Qt::Key_Enter: name = "keypad-enter"; break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: name = "tab"; break;
        case Qt::Key_Backspace: name = "delete"; break;
        case Qt::Key_Delete: name = "forward-delete"; break;
        case Qt::Key_Left: name = "left"; break;
        case Qt::Key_Right: name = "right"; break;
        case Qt::Key_Up: name = "up"; break;
        case Qt::Key_Down: name = "down"; break;
        case Qt::Key_Space: name = "space"; break;
        default: {
            // The unshifted character of the key (Qt reports letters in upper case).
            if (e.key() >= 0x20 && e.key() < 0x7f) {
                char c = char(e.key());
                if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
                name = std::string(1, c);
            }
        }
    }
    if (name.empty()) return std::nullopt;
    try {
        return KeyChord::parse(keys + name);
    } catch (const std::invalid_argument&) {
        // A name the parser rejects is treated like a key with no name, so an odd key press is
        // ignored instead of throwing through Qt's event handling.
        return std::nullopt;
    }
}

}  // namespace

// Holds the Mac by reference, so the Mac must outlive the window. The state below is tied
// together: drawn, renderScale and liveOwnWindows describe what is in cache.
struct InteractiveWindow::Impl final : QRasterWindow {
    SimulatedMac& mac;
    Driver driver;
    QTimer changeTimer;  // looks for changes: slowly at rest, at the frame rate while things move
    QTimer clockTimer;   // the menu-bar clock's next minute
    int frameInterval = 16;
    ContinuousInstant busyUntil{};

    // What the last picture showed; a different key means a new picture.
    struct Key {
        std::uint64_t revision = 0;
        QSize size;
        qreal dpr = 0;
        std::int64_t minute = 0;
        bool operator==(const Key&) const = default;
    };
    // Empty until the first picture. Only picture sets it, so checks keep reporting a change until
    // a paint has happened.
    std::optional<Key> drawn;
    double renderScale = 1;  // pixels per point of the cached picture
    bool liveOwnWindows = false;  // a visible own window was drawn: its content may change unseen
    QImage cache;
    std::uint64_t renders = 0;
    std::uint64_t stripRenders = 0;

    static constexpr int restInterval = 250;

    Impl(SimulatedMac& m, Transcript* transcript) : mac(m), driver(m, transcript) {
        setTitle(QStringLiteral("Vantelle — simulated Mac"));
        const Rect bounds = arrangement();
        QSize available(1280, 800);
        if (QScreen* s = QGuiApplication::primaryScreen()) {
            available = s->availableSize() * 0.85;
            // One frame in whole milliseconds: 60 Hz gives 16, 240 Hz gives 4, and very slow rates
            // stop at 40.
            if (s->refreshRate() >= 1) frameInterval = std::clamp(int(1000.0 / s->refreshRate()), 4, 40);
        }
        // Shrinks the arrangement to fit but never enlarges it: 2560 x 1600 points in 1280 x 800
        // gives 0.5. The lower bound of 1 avoids dividing by zero when there are no screens.
        const double k = std::min({1.0, available.width() / std::max(1.0, bounds.width()),
                                   available.height() / std::max(1.0, bounds.height())});
        resize(std::max(320, int(bounds.width() * k)), std::max(200, int(bounds.height() * k)));
        changeTimer.setTimerType(Qt::CoarseTimer);
        changeTimer.setInterval(restInterval);
        QObject::connect(&changeTimer, &QTimer::timeout, this, [this] { checkForChanges(); });
        changeTimer.start();
        clockTimer.setSingleShot(true);
        QObject::connect(&clockTimer, &QTimer::timeout, this, [this] { checkForChanges(); });
        scheduleClock();
    }

    static std::int64_t minuteNow() { return std::int64_t(std::floor(Date::now().timeIntervalSince1970 / 60.0)); }

    void scheduleClock() {
        const double now = Date::now().timeIntervalSince1970;
        const double next = (std::floor(now / 60.0) + 1) * 60.0;
        // Aims 5 ms past the minute so that minuteNow has already moved on: at 90.5 s the next
        // minute is 120 s, giving 29,505 ms. If the timer fires early, checkForChanges arms it
        // again.
        clockTimer.start(std::clamp(int(std::ceil((next - now) * 1000.0)) + 5, 5, 60'005));
    }

    Key currentKey() const { return {mac.revision(), size(), devicePixelRatio(), minuteNow()}; }

    // After a change or an input, changes are looked for at the frame rate for two seconds (the
    // panel's hover delay and its animations fall inside).
    void busy() {
        busyUntil = ContinuousClock::now() + seconds(2.0);
        // Restarting a timer that already runs at this rate would push its next tick back with
        // every input.
        if (changeTimer.interval() != frameInterval) changeTimer.start(frameInterval);
    }

    bool checkForChanges() {
        if (!clockTimer.isActive()) scheduleClock();
        // While an own window is visible this is always true, which also keeps the timer at the
        // frame rate.
        const bool changed = !drawn || liveOwnWindows || !(*drawn == currentKey());
        if (changed) {
            busy();
            update();  // marks the whole window dirty; the paint follows at the display's pace
        } else if (changeTimer.interval() != restInterval && ContinuousClock::now() >= busyUntil) {
            // Falls back to the slow rate only after a check without changes and once the busy
            // period has run out.
            changeTimer.start(restInterval);
        }
        return changed;
    }

    const QImage& picture() {
        const Key key = currentKey();
        // A null cache is never reused, so an arrangement that was empty is tried again on the
        // next call.
        if (drawn && *drawn == key && !liveOwnWindows && !cache.isNull()) return cache;
        const Fit f = fit();
        // The full key differed above, so with these three equal only the minute can be different.
        if (drawn && !liveOwnWindows && !cache.isNull() && drawn->revision == key.revision && drawn->size == key.size &&
            drawn->dpr == key.dpr) {
            // Only the clock's minute: the menu bars are drawn again, the rest is kept.
            redrawMenuBars(f);
            drawn = key;
            return cache;
        }
        // The key was taken before rendering and is stored as it was then. If the revision moves
        // on meanwhile, the next check sees a difference and draws again.
        drawn = key;
        {
            auto lock = mac.lock();
            liveOwnWindows = std::any_of(mac.world().windows.begin(), mac.world().windows.end(),
                                         [](const SimWindow& w) { return w.own && w.ownState.visible; });
        }
        if (f.bounds.isEmpty()) {
            cache = QImage();
            return cache;
        }
        const double dpr = devicePixelRatio();
        // Never past the picture budget, however large the window's backing pixels.
        const double budget = std::sqrt(Renderer::maxArrangementPixels / std::max(1.0, f.bounds.width() * f.bounds.height()));
        renderScale = std::min(f.scale * dpr, budget * 0.999);
        cache = toQImage(Renderer::renderArrangement(mac, renderScale, false));
        // Lets the painter treat the image as logical pixels, so a picture rendered at f.scale *
        // dpr is drawn at f.scale.
        cache.setDevicePixelRatio(dpr);
        ++renders;
        return cache;
    }

    Rect arrangement() const {
        auto lock = mac.lock();
        return Renderer::arrangementBounds(mac.world());
    }

    // How the arrangement sits in the window: scale and top-left offset in logical pixels.
    struct Fit {
        double scale = 1;
        QPointF offset;
        Rect bounds;
    };
    Fit fit() const {
        Fit f;
        f.bounds = arrangement();
        if (f.bounds.isEmpty()) return f;
        // The tighter side decides and the other is centred: 2560 x 1000 points in a 1280 x 800
        // window gives scale 0.5 and offset (0, 150).
        f.scale = std::min(width() / f.bounds.width(), height() / f.bounds.height());
        f.offset = {(width() - f.bounds.width() * f.scale) / 2, (height() - f.bounds.height() * f.scale) / 2};
        return f;
    }

    Point toAppKit(QPointF p) const {
        // Undoes the offset and scale, then converts world to AppKit coordinates. With the bounds
        // at the origin, scale 0.5 and offset (0, 150), window point (640, 400) is world point
        // (1280, 500). For an empty arrangement the scale stays 1, so the division holds.
        const Fit f = fit();
        const Point world{f.bounds.minX() + (p.x() - f.offset.x()) / f.scale, f.bounds.minY() + (p.y() - f.offset.y()) / f.scale};
        auto lock = mac.lock();
        return mac.world().worldToAppKit(world);
    }

    // Each screen's menu-bar strip, drawn as the whole picture draws it, over the cached picture.
    void redrawMenuBars(const Fit& f) {
        const double dpr = cache.devicePixelRatio();
        QPainter p(&cache);
        auto lock = mac.lock();
        for (const auto& screen : mac.world().screens) {
            if (screen.menuBarHeight <= 0) continue;
            DesktopRenderRequest request = mac.desktopRequest(screen.displayID, renderScale);
            if (!request.screen) continue;
            request.sourceRect = {0, 0, screen.frame.width(), screen.menuBarHeight};
            // Rounded up so that a partial last row or column is still covered: 25 points at scale
            // 1.5 need 38 pixels.
            request.pixelSize = {std::ceil(screen.frame.width() * renderScale), std::ceil(screen.menuBarHeight * renderScale)};
            QImage strip = toQImage(Renderer::renderDesktop(request, &mac));
            strip.setDevicePixelRatio(dpr);
            const Rect frame = mac.world().screenFrameInWorld(screen);
            // World points times renderScale are image pixels; dividing by dpr gives the painter's
            // logical units. A screen 1440 points to the right at scale 1 and dpr 2 starts at 720.
            p.drawImage(QPointF((frame.minX() - f.bounds.minX()) * renderScale / dpr, (frame.minY() - f.bounds.minY()) * renderScale / dpr),
                        strip);
        }
        // Counts passes, not screens.
        ++stripRenders;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Covers the margins that fit leaves around the picture, and the whole window when there
        // is no picture.
        p.fillRect(QRect(QPoint(0, 0), size()), QColor(12, 12, 14));
        const QImage& img = picture();
        if (!img.isNull()) p.drawImage(fit().offset, img);
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        driver.moveTo(toAppKit(e->position()));
        checkForChanges();
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
        // The pointer is moved first so that the press happens at the event's own position, even
        // if no move event came before it.
        driver.moveTo(toAppKit(e->position()));
        driver.press(e->button() == Qt::RightButton);
        checkForChanges();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
        driver.moveTo(toAppKit(e->position()));
        driver.release(e->button() == Qt::RightButton);
        checkForChanges();
    }
    void wheelEvent(QWheelEvent* e) override {
        driver.moveTo(toAppKit(e->position()));
        // Touchpads may report exact pixels, which are passed on as such. Otherwise Qt counts 120
        // per wheel notch, so 240 becomes 2 notches.
        if (!e->pixelDelta().isNull()) {
            driver.scroll(e->pixelDelta().y(), e->pixelDelta().x(), true);
        } else {
            driver.scroll(e->angleDelta().y() / 120.0, e->angleDelta().x() / 120.0, false);
        }
        checkForChanges();
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Keys without a chord do nothing, but the check still runs.
        if (auto chord = chordFor(*e)) driver.key(*chord);
        checkForChanges();
    }
    bool event(QEvent* e) override {
        // Closing the window ends the application's event loop; the event still goes on to Qt's
        // own handling.
        if (e->type() == QEvent::Close) QCoreApplication::quit();
        return QRasterWindow::event(e);
    }
};

InteractiveWindow::InteractiveWindow(SimulatedMac& mac, Transcript* transcript)
    : impl_(std::make_unique<Impl>(mac, transcript)) {}

InteractiveWindow::~InteractiveWindow() = default;

void InteractiveWindow::show() { impl_->show(); }

bool InteractiveWindow::displayAvailable() {
    // Reads the environment only and opens no display. A variable that is set but empty does not
    // count.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

Point InteractiveWindow::appKitPoint(double windowX, double windowY) const { return impl_->toAppKit({windowX, windowY}); }

Point InteractiveWindow::windowPoint(Point appKit) const {
    // The reverse of toAppKit. The fit is computed before the lock below because it takes the lock
    // itself.
    const Impl::Fit f = impl_->fit();
    Point world;
    {
        auto lock = impl_->mac.lock();
        world = impl_->mac.world().appKitToWorld(appKit);
    }
    return {f.offset.x() + (world.x - f.bounds.minX()) * f.scale, f.offset.y() + (world.y - f.bounds.minY()) * f.scale};
}

// The window stays owned by this object, so the pointer is valid only as long as the object lives.
QWindow* InteractiveWindow::window() const { return impl_.get(); }

bool InteractiveWindow::checkForChanges() { return impl_->checkForChanges(); }
const QImage& InteractiveWindow::picture() { return impl_->picture(); }
// Full renders only; passes that redraw just the menu bars are counted separately.
std::uint64_t InteractiveWindow::renderCount() const { return impl_->renders; }
std::uint64_t InteractiveWindow::menuBarRenderCount() const { return impl_->stripRenders; }

}  // namespace platform::sim
