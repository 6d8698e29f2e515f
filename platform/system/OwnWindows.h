#pragma once
// How the program's own windows (the panel, settings, welcome) become windows of the machine:
// the UI layer registers each one, and the machine lists it under the own process (window list,
// shareable content) and draws it into the screen pictures.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace platform {

enum class WindowLevel : int { normal = 0, floating = 3, statusBar = 25, popUpMenu = 101 };

enum class CursorKind { arrow, iBeam, pointingHand };

struct OwnWindowState {
    std::string title;
    Rect frame;  // AppKit screen coordinates: bottom-left origin, points
    WindowLevel level = WindowLevel::normal;
    double alpha = 1.0;
    bool visible = false;        // ordered in
    bool ignoresMouse = false;   // events pass through to what lies below
    bool joinsAllSpaces = false;
    bool isKey = false;
    bool titled = false;  // has a title bar: the machine gives it the rounded outline and shadow of its windows
};

class OwnWindowHost {
public:
    virtual ~OwnWindowHost() = default;
    // Returns the window-server number the machine gives the window.
    virtual std::uint32_t addOwnWindow(const OwnWindowState& state, std::function<Image(double scale)> render) = 0;
    virtual void updateOwnWindow(std::uint32_t windowNumber, const OwnWindowState& state) = 0;
    virtual void removeOwnWindow(std::uint32_t windowNumber) = 0;
    // The pointer's cursor as the program sets it (NSCursor.set), and an own window's cursor
    // rectangles made stale (invalidateCursorRects); a machine without a pointer ignores both.
    virtual void setCursor(CursorKind) {}
    virtual void invalidateCursorRects(std::uint32_t /*windowNumber*/) {}
};

// The machine the program runs on; null when none is installed (plain view tests).
OwnWindowHost* ownWindowHost();
void setOwnWindowHost(OwnWindowHost* host);

// Where the machine hands the input events meant for own windows once its local monitors have
// let them through; the UI layer installs it. Main thread only.
struct Event;
using OwnWindowEventSink = std::function<bool(const Event&)>;
void setOwnWindowEventSink(OwnWindowEventSink sink);
// False when no sink is installed or no own window took the event.
bool deliverToOwnWindows(const Event& event);

// Pictures of the program's status items for the machine's menu bar, leftmost first, each
// `height` points tall at `scale` pixels per point. The UI layer installs the provider; it may
// be asked from any thread.
using StatusItemPictures = std::function<std::vector<Image>(double height, double scale, bool darkMenuBar)>;
void setStatusItemPictures(StatusItemPictures provider);
std::vector<Image> statusItemPictures(double height, double scale, bool darkMenuBar);

}  // namespace platform
