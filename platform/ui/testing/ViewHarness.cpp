#include "platform/ui/testing/ViewHarness.h"

#include <cstdlib>
#include <stdexcept>

#include <QApplication>

#include "platform/ui/Text.h"
#include <QLayout>
#include <QPainter>

#include "platform/async/VirtualRuntime.h"
#include "platform/ui/EventInjection.h"
#include "platform/ui/QtSupport.h"

namespace platform {

void ViewHarness::ensureApplication() {
    if (QCoreApplication::instance()) return;
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "vantelle-view-tests";
    static char* argv[] = {name, nullptr};
    // Kept for the life of the process: Qt objects outlive individual tests.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    // Logic measures text as the program does: through the real fonts.
    platform::TextMeasurer::install(&platform::cachedSystemTextMeasurer());
}

ViewHarness::ViewHarness(QWidget* view, QSizeF size) {
    ensureApplication();
    parkDesktopPointer();
    window_ = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    view_ = view;
    view_->setParent(window_);
    if (size.isEmpty()) size = QSizeF(view_->sizeHint());
    resize(size);
    window_->move(0, 0);
    window_->show();
    view_->show();
    settle();
}

ViewHarness::~ViewHarness() {
    injectLeave(window_);
    delete window_;
}

void ViewHarness::resize(QSizeF size) {
    const QSize s(int(std::lround(size.width())), int(std::lround(size.height())));
    window_->resize(s);
    view_->setGeometry(QRect(QPoint(0, 0), s));
    settle();
}

void ViewHarness::settle() const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ViewHarness::hover(QPointF point) {
    injectMouse(window_, MouseAction::move, view_->mapTo(window_, QPoint()) + point, Qt::NoButton);
    settle();
}

void ViewHarness::exit() {
    injectLeave(window_);
    settle();
}

void ViewHarness::press(QPointF point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    injectMouse(window_, MouseAction::move, point, Qt::NoButton, modifiers);
    injectMouse(window_, MouseAction::press, point, button, modifiers);
    settle();
}

void ViewHarness::release(QPointF point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    injectMouse(window_, MouseAction::release, point, button, modifiers);
    settle();
}

void ViewHarness::click(QPointF point, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    injectMouse(window_, MouseAction::move, point, Qt::NoButton, modifiers);
    injectMouse(window_, MouseAction::click, point, button, modifiers);
    settle();
}

void ViewHarness::doubleClick(QPointF point) {
    injectMouse(window_, MouseAction::move, point, Qt::NoButton);
    injectMouse(window_, MouseAction::doubleClick, point, Qt::LeftButton);
    settle();
}

void ViewHarness::drag(QPointF from, QPointF to, int steps) {
    press(from);
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps;
        injectMouse(window_, MouseAction::move, from + (to - from) * t, Qt::NoButton);
    }
    release(to);
}

void ViewHarness::scroll(QPointF point, double dx, double dy, Qt::KeyboardModifiers modifiers) {
    injectMouse(window_, MouseAction::move, point, Qt::NoButton, modifiers);
    injectWheel(window_, point, QPointF(dx, dy), modifiers);
    settle();
}

void ViewHarness::key(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    injectKey(window_, key, modifiers, text);
    settle();
}

void ViewHarness::type(std::string_view text) {
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    for (QChar c : s) {
        const int code = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        injectKey(window_, code, c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier, QString(c));
    }
    settle();
}

void ViewHarness::advance(double seconds) {
    settle();
    VirtualRuntime* runtime = VirtualRuntime::current();
    if (!runtime) throw std::logic_error("ViewHarness::advance needs an installed VirtualRuntime");
    runtime->advance(seconds);
    settle();
}

void ViewHarness::runUntilIdle() {
    settle();
    if (VirtualRuntime* runtime = VirtualRuntime::current()) runtime->runUntilIdle();
    settle();
}

QImage ViewHarness::render(double scale) const {
    settle();
    QImage image = makeLayerImage(QSizeF(view_->size()), scale);
    QPainter p(&image);
    view_->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.end();
    return image;
}

QColor ViewHarness::pixel(const QImage& picture, QPointF point) {
    const double s = picture.devicePixelRatio();
    const int x = int(std::floor(point.x() * s)), y = int(std::floor(point.y() * s));
    if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height()) return QColor();
    // Straight (not premultiplied) components.
    return QColor::fromRgba(picture.pixel(x, y));
}

std::filesystem::path ViewHarness::snapshotDirectory() { return std::filesystem::current_path() / "snapshots"; }

std::filesystem::path ViewHarness::writeSnapshot(const QImage& picture, const std::string& name) {
    const auto dir = snapshotDirectory();
    std::filesystem::create_directories(dir);
    const auto path = dir / (name + ".png");
    if (!picture.save(QString::fromStdString(path.string()), "PNG")) throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::filesystem::path ViewHarness::writeSnapshot(const std::string& name, double scale) const {
    return writeSnapshot(render(scale), name);
}

std::vector<AccessibilityElement> ViewHarness::accessibilityElements() const { return collectAccessibilityElements(view_); }

std::optional<AccessibilityElement> ViewHarness::element(std::string_view label) const {
    for (auto& e : accessibilityElements())
        if (e.label == label) return e;
    return std::nullopt;
}

std::vector<std::string> ViewHarness::accessibilityLabels() const {
    std::vector<std::string> out;
    for (auto& e : accessibilityElements()) out.push_back(e.label);
    return out;
}

}  // namespace platform
