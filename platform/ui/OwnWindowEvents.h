#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// The machine's input events (platform::Event, AppKit coordinates and key codes) delivered into
// the program's own windows: pointer events go to the window the event names (or the frontmost
// own window under the pointer), keys to the named window or the key window. The simulated
// Mac's driver hands every own-window event that its local monitors let through to this.
#include <QString>
#include <Qt>

#include "platform/system/Events.h"

namespace platform {

class Window;

// False when no own window takes the event.
bool deliverOwnWindowEvent(const Event& event);

// Conversions used by the delivery (and by tests).
Qt::KeyboardModifiers qtModifiers(std::uint64_t modifierFlags);
int qtKey(std::uint16_t keyCode, const std::string& charactersIgnoringModifiers);

}  // namespace platform
