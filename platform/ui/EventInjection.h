#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// Input sent into the program's Qt windows as if it came from the window system: enter and
// leave, hover, presses with grabs, double clicks, wheel and keys all take Qt's ordinary paths.
// The simulated pointer and keyboard (interactive and headless runs) and the view harness use
// it. The widget must be a shown top-level widget. Main thread only.
#include <QPointF>
#include <QString>
#include <QWidget>

namespace platform {

// press starts a new click; pressAgain continues a click sequence (the second press of a double
// click), so Qt sees a double click when it comes within the double-click interval.
enum class MouseAction { move, press, pressAgain, release, click, doubleClick };

// `local` is in the top-level widget's coordinates. Buttons already held stay held through a
// move (a drag).
void injectMouse(QWidget* window, MouseAction action, QPointF local, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The pointer left the window.
void injectLeave(QWidget* window);
// Pixel deltas in points (positive y scrolls content down, as a wheel turned towards the user).
void injectWheel(QWidget* window, QPointF local, QPointF delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A key press and release; `text` is what the key types ("" for arrows and the like).
void injectKey(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
void injectKeyPress(QWidget* window, int key, Qt::KeyboardModifiers modifiers, const QString& text);
void injectKeyRelease(QWidget* window, int key, Qt::KeyboardModifiers modifiers, const QString& text);

// Buttons the injected pointer holds down.
Qt::MouseButtons injectedButtons();

// Keeps the desktop's own pointer out of the program's windows in offscreen runs, so only
// injected events move the pointer; called before windows are shown.
void parkDesktopPointer();

}  // namespace platform
