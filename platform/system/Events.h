#pragma once
// Input events as event monitors see them (NSEvent), with the API values of types, masks,
// modifier flags and key codes.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"

namespace platform {

enum class EventType : int {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    mouseEntered = 8,
    mouseExited = 9,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
};

using EventMask = std::uint64_t;
constexpr EventMask eventMask(EventType type) { return EventMask(1) << int(type); }

enum ModifierFlag : std::uint64_t {
    capsLock = 1ull << 16,
    shift = 1ull << 17,
    control = 1ull << 18,
    option = 1ull << 19,
    command = 1ull << 20,
    numericPad = 1ull << 21,
    help = 1ull << 22,
    function = 1ull << 23,
};
inline constexpr std::uint64_t deviceIndependentFlagsMask = 0xFFFF0000ull;

namespace keycode {
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t deleteKey = 51;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t keypadEnter = 76;
inline constexpr std::uint16_t forwardDelete = 117;
inline constexpr std::uint16_t leftArrow = 123;
inline constexpr std::uint16_t rightArrow = 124;
inline constexpr std::uint16_t downArrow = 125;
inline constexpr std::uint16_t upArrow = 126;
inline constexpr std::uint16_t comma = 43;
}  // namespace keycode

struct Event {
    EventType type = EventType::mouseMoved;
    std::uint64_t modifierFlags = 0;
    std::uint16_t keyCode = 0;
    std::string characters;
    std::string charactersIgnoringModifiers;
    // The own window the event is for (its window number); absent for events of other
    // applications and for events without a window.
    std::optional<std::uint32_t> windowNumber;
    Point locationInWindow;  // AppKit: bottom-left of the window; for no window, the screen location
    Point locationInScreen;  // AppKit screen coordinates
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    bool hasPreciseScrollingDeltas = false;
    std::int64_t buttonNumber = 0;
    std::int64_t clickCount = 0;
    double timestamp = 0;  // system uptime, seconds
};

}  // namespace platform
