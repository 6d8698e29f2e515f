/*
 * Turns simulated pointer, wheel and key actions into Qt events. Mouse and key events go through
 * QtGui's window-system entry points, so Qt does the delivery; enter and leave go to the native
 * window, and a wheel event goes straight to the widget under the point. The held buttons, the
 * last window and the last timestamp are shared by the calls, so the effect of one depends on
 * those before it.
 */
#include "platform/ui/EventInjection.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWindow>

#include "platform/async/Clocks.h"
#include "platform/async/VirtualRuntime.h"

// Entry points of QtGui that feed the window-system event queue synchronously; QtTest uses the
// same ones.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global, Qt::MouseButtons state,
                                      Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods, const QString& text,
                                    bool autorep, ushort count);

namespace platform {

namespace {

// Updated before the event is sent: a press already includes its own button in the state, and a
// release no longer does.
Qt::MouseButtons heldButtons;
// A QPointer turns null when its widget is destroyed, so a closed window is never sent a leave.
QPointer<QWidget> lastWindow;
long long lastTimestamp = 0;

// Event times follow virtual time when it runs, and always increase.
int nextTimestamp(long long extra = 0) {
    // At least one millisecond past the last stamp, or the virtual clock if that is later: after
    // 500, a clock at 0.45 s gives 501 and one at 2 s gives 2000.
    long long now = lastTimestamp + 1;
    if (VirtualRuntime::current()) now = std::max(now, (long long)(toSeconds(VirtualRuntime::current()->continuousNow()) * 1000));
    lastTimestamp = now + extra;
    // Only the returned value is cut to 31 bits, which keeps it non-negative as an int; the 64-bit
    // counter keeps growing.
    return int(lastTimestamp & 0x7fffffff);
}

// Null when there is no widget or its top-level has no native window yet; callers then send
// nothing.
QWindow* handleOf(QWidget* window) {
    if (!window) return nullptr;
    QWidget* top = window->window();
    return top->windowHandle();
}

void send(QWidget* window, QPointF local, Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers modifiers,
          int timestamp) {
    QWindow* handle = handleOf(window);
    if (!handle) return;
    // Only the whole part is mapped, then the rounding remainder is added back: 10.3 maps as 10
    // plus 0.3, 4.6 as 5 minus 0.4.
    const QPointF global = handle->mapToGlobal(local.toPoint()) + (local - local.toPoint());
    qt_handleMouseEvent(handle, local, global, heldButtons, button, type, modifiers, timestamp);
}

}  // namespace

void injectMouse(QWidget* window, MouseAction action, QPointF local, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    QWindow* handle = handleOf(window);
    if (!handle) return;
    // The old window gets its leave before the new one gets an enter, as with a real pointer.
    // Top-levels are compared, so moving between children of one window sends neither from here.
    if (lastWindow != window->window()) {
        if (lastWindow) injectLeave(lastWindow);
    }
    if (!window->window()->underMouse()) {
        // The window-system enter: Qt sends enter events to the widget under the pointer and
        // its parents.
        const QPointF global = handle->mapToGlobal(local.toPoint());
        QEnterEvent enter(local, local, global);
        QGuiApplication::sendEvent(handle, &enter);
    }
    lastWindow = window->window();
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    switch (action) {
    case MouseAction::move:
        send(window, local, Qt::NoButton, QEvent::MouseMove, modifiers, nextTimestamp());
        break;
    // The gap is added to the counter and the press is stamped after it. With an interval of 400
    // and a last stamp of 1000, this call ends at 1402 and the press gets 1403, too late to pair
    // with an earlier press.
    case MouseAction::press:
        // A new click, not the second half of a double click.
        nextTimestamp(interval + 1);
        [[fallthrough]];
    case MouseAction::pressAgain:
        heldButtons |= button;
        send(window, local, button, QEvent::MouseButtonPress, modifiers, nextTimestamp());
        break;
    case MouseAction::release:
        heldButtons &= ~button;
        send(window, local, button, QEvent::MouseButtonRelease, modifiers, nextTimestamp());
        break;
    // The nested press brings the double-click gap with it, so two clicks in a row stay two single
    // clicks.
    case MouseAction::click:
        injectMouse(window, MouseAction::press, local, button, modifiers);
        injectMouse(window, MouseAction::release, local, button, modifiers);
        break;
    case MouseAction::doubleClick: {
        // The gap separates this sequence from earlier clicks. With an interval of 400, a last
        // stamp of 1000 and no later virtual clock, the first press and release get 1403 and the
        // second pair 1404, close enough for Qt to see a double click.
        nextTimestamp(interval + 1);
        const int first = nextTimestamp();
        heldButtons |= button;
        send(window, local, button, QEvent::MouseButtonPress, modifiers, first);
        heldButtons &= ~button;
        send(window, local, button, QEvent::MouseButtonRelease, modifiers, first);
        const int second = nextTimestamp();
        heldButtons |= button;
        send(window, local, button, QEvent::MouseButtonPress, modifiers, second);
        heldButtons &= ~button;
        send(window, local, button, QEvent::MouseButtonRelease, modifiers, second);
        break;
    }
    }
}

void injectLeave(QWidget* window) {
    if (!window) return;
    QWidget* top = window->window();
    // Forgotten only if it is the tracked window; a leave for another window keeps the current
    // one.
    if (lastWindow == top) lastWindow = nullptr;
    // The window-system leave: Qt sends leave events to the widgets that had the pointer.
    if (QWindow* handle = handleOf(top)) {
        QEvent leave(QEvent::Leave);
        QGuiApplication::sendEvent(handle, &leave);
    }
}

void injectWheel(QWidget* window, QPointF local, QPointF delta, Qt::KeyboardModifiers modifiers) {
    if (!window) return;
    QWidget* top = window->window();
    QWidget* target = top->childAt(local.toPoint());
    // No child lies under the point, so the top-level itself takes the wheel.
    if (!target) target = top;
    const QPointF targetLocal = target->mapFrom(top, local.toPoint()) + (local - local.toPoint());
    // Rounded, while the angle below is scaled from the exact delta and truncated: 2.5 points give
    // 3 pixels and an angle of 30.
    const QPoint pixel = delta.toPoint();
    // Wheel angle in eighths of a degree: 120 per notch of 10 points.
    const QPoint angle(int(delta.x() * 12), int(delta.y() * 12));
    QWheelEvent event(targetLocal, top->mapToGlobal(local.toPoint()), pixel, angle, heldButtons, modifiers,
                      Qt::NoScrollPhase, false);
    // QApplication passes an ignored wheel event on to the parent widgets, so a scroll area around
    // the target can still take it.
    QApplication::sendEvent(target, &event);
}

void injectKeyPress(QWidget* window, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (QWindow* handle = handleOf(window)) qt_handleKeyEvent(handle, QEvent::KeyPress, key, modifiers, text, false, 1);
}

void injectKeyRelease(QWidget* window, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (QWindow* handle = handleOf(window)) qt_handleKeyEvent(handle, QEvent::KeyRelease, key, modifiers, text, false, 1);
}

void injectKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    injectKeyPress(window, key, modifiers, text);
    injectKeyRelease(window, key, modifiers, text);
}

Qt::MouseButtons injectedButtons() { return heldButtons; }

void parkDesktopPointer() {
    static bool parked = false;
    // Returning before the flag is set lets a call made without an application be repeated later
    // with effect.
    if (parked || !QGuiApplication::instance()) return;
    parked = true;
    // The offscreen platform's cursor starts at (0, 0) and enters any window shown there; the
    // machine's pointer is what moves, through injected events.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) QCursor::setPos(-1000000, -1000000);
    // It also reports that it cannot raise windows, on every show.
    static QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message == QLatin1String("This plugin does not support raise()")) return;
        // The lambda must convert to a plain function pointer and so cannot capture; previous is
        // static for that reason.
        if (previous) previous(type, context, message);
    });
}

}  // namespace platform
