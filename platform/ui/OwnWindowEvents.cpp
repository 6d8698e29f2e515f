/*
 * Turns a machine input event into input for one of the program's own windows.
 * deliverOwnWindowEvent picks the window, then Window::sendEvent translates modifier flags, key
 * codes and buttons to Qt's terms and calls the window's deliver functions. The boolean result
 * travels back to the caller, where false means that no window took the event. Nothing is
 * remembered here between events.
 */
#include "platform/ui/OwnWindowEvents.h"

#include "platform/ui/Window.h"

namespace platform {

// Flags combine: shift with command gives ShiftModifier | ControlModifier, so a Qt shortcut
// written with Ctrl answers to Command. Flags not tested here are dropped.
Qt::KeyboardModifiers qtModifiers(std::uint64_t flags) {
    Qt::KeyboardModifiers m;
    if (flags & ModifierFlag::shift) m |= Qt::ShiftModifier;
    // Qt's own mapping on the platform: Command is Control, Control is Meta.
    if (flags & ModifierFlag::command) m |= Qt::ControlModifier;
    if (flags & ModifierFlag::control) m |= Qt::MetaModifier;
    if (flags & ModifierFlag::option) m |= Qt::AltModifier;
    if (flags & ModifierFlag::numericPad) m |= Qt::KeypadModifier;
    return m;
}

// Named keys are recognised by key code first, whatever characters they carry. Other keys are
// known by the first UTF-16 unit of their characters, and without characters the result is
// Key_unknown.
int qtKey(std::uint16_t keyCode, const std::string& characters) {
    switch (keyCode) {
    case keycode::returnKey: return Qt::Key_Return;
    case keycode::keypadEnter: return Qt::Key_Enter;
    case keycode::tab: return Qt::Key_Tab;
    case keycode::space: return Qt::Key_Space;
    case keycode::deleteKey: return Qt::Key_Backspace;
    case keycode::forwardDelete: return Qt::Key_Delete;
    case keycode::escape: return Qt::Key_Escape;
    case keycode::leftArrow: return Qt::Key_Left;
    case keycode::rightArrow: return Qt::Key_Right;
    case keycode::upArrow: return Qt::Key_Up;
    case keycode::downArrow: return Qt::Key_Down;
    default: break;
    }
    const QString text = QString::fromStdString(characters);
    if (text.isEmpty()) return Qt::Key_unknown;
    const QChar c = text.at(0);
    // Qt numbers letter keys by their capitals: "a" gives 65, which is Qt::Key_A, while "1" stays
    // 49, Qt::Key_1.
    return c.isLetter() ? c.toUpper().unicode() : c.unicode();
}

namespace {

Window* pointerTarget(const Event& e) {
    // A window number is decisive: the point under the pointer is consulted only when the event
    // names no window.
    if (e.windowNumber) return Window::withNumber(*e.windowNumber);
    return Window::windowAt(e.locationInScreen);
}

Qt::MouseButton buttonOf(const Event& e) {
    switch (e.type) {
    case EventType::rightMouseDown:
    case EventType::rightMouseUp:
    case EventType::rightMouseDragged: return Qt::RightButton;
    case EventType::otherMouseDown:
    case EventType::otherMouseUp:
    case EventType::otherMouseDragged: return Qt::MiddleButton;
    default: return Qt::LeftButton;
    }
}

}  // namespace

bool deliverOwnWindowEvent(const Event& e) {
    Window* w = nullptr;
    switch (e.type) {
    case EventType::keyDown:
    // Keys follow focus, not place, so an event without a number goes to the key window.
    case EventType::keyUp: w = e.windowNumber ? Window::withNumber(*e.windowNumber) : Window::keyWindow(); break;
    case EventType::flagsChanged: return false;
    default: w = pointerTarget(e); break;
    }
    return w && w->sendEvent(e);
}

bool Window::sendEvent(const Event& e) {
    const Qt::KeyboardModifiers mods = qtModifiers(e.modifierFlags);
    using A = Window::PointerAction;
    switch (e.type) {
    case EventType::keyDown:
    case EventType::keyUp: {
        // The characters without modifiers come first, so that a held modifier does not change
        // which key is reported. The text test below works because Qt::Key_Escape starts Qt's
        // range of non-character keys: Return, Tab, Backspace and Key_unknown lie above it and
        // carry no text either, while space does.
        const int key = qtKey(e.keyCode, e.charactersIgnoringModifiers.empty() ? e.characters : e.charactersIgnoringModifiers);
        // Keys that type nothing (arrows, Escape) carry no text.
        const QString text = e.type == EventType::keyDown && key < Qt::Key_Escape
                                 ? QString::fromStdString(e.characters)
                                 : QString();
        if (e.type == EventType::keyDown) deliverKeyPress(key, mods, text);
        else deliverKeyRelease(key, mods, text);
        // A key counts as taken once it is handed over, whatever the window does with it.
        return true;
    }
    case EventType::flagsChanged: return false;
    case EventType::scrollWheel:
        return deliverScroll(e.locationInScreen, QPointF(e.scrollingDeltaX, e.scrollingDeltaY), mods);
    case EventType::mouseExited: return deliverPointer(A::exit, e.locationInScreen);
    case EventType::mouseEntered:
    case EventType::mouseMoved:
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged:
    // Drags and plain moves go out alike, without a button; only presses and releases name one.
    case EventType::otherMouseDragged: return deliverPointer(A::move, e.locationInScreen, Qt::NoButton, mods);
    case EventType::leftMouseDown:
    case EventType::rightMouseDown:
    case EventType::otherMouseDown:
        // A click count of 2 or 3 gives pressAgain; 0 or 1 gives a plain press.
        return deliverPointer(e.clickCount > 1 ? A::pressAgain : A::press, e.locationInScreen, buttonOf(e), mods);
    case EventType::leftMouseUp:
    case EventType::rightMouseUp:
    case EventType::otherMouseUp: return deliverPointer(A::release, e.locationInScreen, buttonOf(e), mods);
    }
    return false;
}

}  // namespace platform
