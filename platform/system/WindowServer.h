#pragma once
// The window server's window list and the screen-capture permission (Quartz window services).
#include <cstdint>
#include <optional>

#include "platform/graphics/Geometry.h"
#include "platform/system/Values.h"

namespace platform {

// API values of CGWindowListOption.
enum WindowListOption : std::uint32_t {
    kCGWindowListOptionAll = 0,
    kCGWindowListOptionOnScreenOnly = 1 << 0,
    kCGWindowListOptionOnScreenAboveWindow = 1 << 1,
    kCGWindowListOptionOnScreenBelowWindow = 1 << 2,
    kCGWindowListOptionIncludingWindow = 1 << 3,
    kCGWindowListExcludeDesktopElements = 1 << 4,
};
inline constexpr std::uint32_t kCGNullWindowID = 0;

// Keys of a window dictionary; their values are the names as they stand.
inline constexpr const char* kCGWindowNumber = "kCGWindowNumber";
inline constexpr const char* kCGWindowLayer = "kCGWindowLayer";
inline constexpr const char* kCGWindowBounds = "kCGWindowBounds";      // {X, Y, Width, Height}, top-left origin
inline constexpr const char* kCGWindowOwnerPID = "kCGWindowOwnerPID";
inline constexpr const char* kCGWindowOwnerName = "kCGWindowOwnerName";
inline constexpr const char* kCGWindowName = "kCGWindowName";          // absent without Screen Recording
inline constexpr const char* kCGWindowIsOnscreen = "kCGWindowIsOnscreen";  // absent when off screen
inline constexpr const char* kCGWindowAlpha = "kCGWindowAlpha";
inline constexpr const char* kCGWindowSharingState = "kCGWindowSharingState";
inline constexpr const char* kCGWindowStoreType = "kCGWindowStoreType";
inline constexpr const char* kCGWindowMemoryUsage = "kCGWindowMemoryUsage";
// Keys of a rectangle dictionary (CGRectMakeWithDictionaryRepresentation).
inline constexpr const char* kCGRectX = "X";
inline constexpr const char* kCGRectY = "Y";
inline constexpr const char* kCGRectWidth = "Width";
inline constexpr const char* kCGRectHeight = "Height";

// kCGWindowSharingState values.
enum class WindowSharingState : int { none = 0, readOnly = 1, readWrite = 2 };

class WindowServer {
public:
    virtual ~WindowServer() = default;
    // CGWindowListCopyWindowInfo: window dictionaries front to back; absent on failure.
    virtual std::optional<Array> copyWindowInfo(std::uint32_t options, std::uint32_t relativeToWindow) = 0;
    // CGPreflightScreenCaptureAccess: never prompts.
    virtual bool preflightScreenCaptureAccess() = 0;
    // CGRequestScreenCaptureAccess: may prompt; true means granted.
    virtual bool requestScreenCaptureAccess() = 0;
};

// CGRectMakeWithDictionaryRepresentation: absent unless all four keys hold numbers.
std::optional<Rect> rectFromDictionary(const Value& value);
Dictionary dictionaryFromRect(const Rect& rect);

}  // namespace platform
