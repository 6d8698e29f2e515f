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
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/graphics/QtImage.h"
#include "platform/sim/Renderer.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SimulatedMac.h"

namespace platform::sim {

namespace {

// The chord a Qt key press stands for; none for keys the simulated keyboard does not have.
std::optional<KeyChord> chordFor(const QKeyEvent& e) {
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
        return std::nullopt;
    }
}

}  // namespace

struct InteractiveWindow::Impl final : QRasterWindow {
    SimulatedMac& mac;
    Driver driver;
    QTimer frameTimer;

    Impl(SimulatedMac& m, Transcript* transcript) : mac(m), driver(m, transcript) {
        setTitle(QStringLiteral("Vantelle — simulated Mac"));
        const Rect bounds = arrangement();
        QSize available(1280, 800);
        if (QScreen* s = QGuiApplication::primaryScreen()) available = s->availableSize() * 0.85;
        const double k = std::min({1.0, available.width() / std::max(1.0, bounds.width()),
                                   available.height() / std::max(1.0, bounds.height())});
        resize(std::max(320, int(bounds.width() * k)), std::max(200, int(bounds.height() * k)));
        frameTimer.setInterval(33);
        QObject::connect(&frameTimer, &QTimer::timeout, this, [this] { requestUpdate(); });
        frameTimer.start();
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
        f.scale = std::min(width() / f.bounds.width(), height() / f.bounds.height());
        f.offset = {(width() - f.bounds.width() * f.scale) / 2, (height() - f.bounds.height() * f.scale) / 2};
        return f;
    }

    Point toAppKit(QPointF p) const {
        const Fit f = fit();
        const Point world{f.bounds.minX() + (p.x() - f.offset.x()) / f.scale, f.bounds.minY() + (p.y() - f.offset.y()) / f.scale};
        auto lock = mac.lock();
        return mac.world().worldToAppKit(world);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(QPoint(0, 0), size()), QColor(12, 12, 14));
        const Fit f = fit();
        if (f.bounds.isEmpty()) return;
        const double dpr = devicePixelRatio();
        const Image picture = Renderer::renderArrangement(mac, f.scale * dpr, false);
        QImage img = toQImage(picture);
        img.setDevicePixelRatio(dpr);
        p.drawImage(f.offset, img);
    }

    void mouseMoveEvent(QMouseEvent* e) override { driver.moveTo(toAppKit(e->position())); }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
        driver.moveTo(toAppKit(e->position()));
        driver.press(e->button() == Qt::RightButton);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
        driver.moveTo(toAppKit(e->position()));
        driver.release(e->button() == Qt::RightButton);
    }
    void wheelEvent(QWheelEvent* e) override {
        driver.moveTo(toAppKit(e->position()));
        if (!e->pixelDelta().isNull()) {
            driver.scroll(e->pixelDelta().y(), e->pixelDelta().x(), true);
        } else {
            driver.scroll(e->angleDelta().y() / 120.0, e->angleDelta().x() / 120.0, false);
        }
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (auto chord = chordFor(*e)) driver.key(*chord);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Close) QCoreApplication::quit();
        return QRasterWindow::event(e);
    }
};

InteractiveWindow::InteractiveWindow(SimulatedMac& mac, Transcript* transcript)
    : impl_(std::make_unique<Impl>(mac, transcript)) {}

InteractiveWindow::~InteractiveWindow() = default;

void InteractiveWindow::show() { impl_->show(); }

bool InteractiveWindow::displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

Point InteractiveWindow::appKitPoint(double windowX, double windowY) const { return impl_->toAppKit({windowX, windowY}); }

Point InteractiveWindow::windowPoint(Point appKit) const {
    const Impl::Fit f = impl_->fit();
    Point world;
    {
        auto lock = impl_->mac.lock();
        world = impl_->mac.world().appKitToWorld(appKit);
    }
    return {f.offset.x() + (world.x - f.bounds.minX()) * f.scale, f.offset.y() + (world.y - f.bounds.minY()) * f.scale};
}

QWindow* InteractiveWindow::window() const { return impl_.get(); }

}  // namespace platform::sim
