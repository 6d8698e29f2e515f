#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The simulated screens in a real window, for interactive runs: every display in its arrangement,
// scaled to fit, with the program's own windows on them. It redraws on change only: the world's
// revision (windows, Dock, pointer, own windows' frames), a visible own window (its content may
// move), the window's size and the menu-bar clock's minute; changes are looked for four times a
// second at rest and at the display's frame rate for two seconds after any change or input, and
// the last picture is reused for every paint in between. The real
// mouse and keyboard drive the simulated pointer, buttons, wheel and keys (through a Driver).
// Qt's Control key stands for Command, Meta for Control and Alt for Option. Closing the window
// quits the application. Needs a QGuiApplication on a platform with windows.
#include <cstdint>
#include <memory>

#include "platform/graphics/Geometry.h"

class QImage;
class QWindow;

namespace platform::sim {

class SimulatedMac;
class Transcript;

class InteractiveWindow {
public:
    explicit InteractiveWindow(SimulatedMac& mac, Transcript* transcript = nullptr);
    ~InteractiveWindow();
    InteractiveWindow(const InteractiveWindow&) = delete;
    InteractiveWindow& operator=(const InteractiveWindow&) = delete;

    void show();
    // Whether Qt can open windows here: a display (DISPLAY, WAYLAND_DISPLAY) or a platform named
    // in QT_QPA_PLATFORM.
    static bool displayAvailable();
    // The AppKit global point under a point of the window (logical pixels), for the current size,
    // and the other way round.
    Point appKitPoint(double windowX, double windowY) const;
    Point windowPoint(Point appKit) const;
    QWindow* window() const;

    // What the change timer runs: whether anything drawn changed since the last picture (and, if
    // so, a repaint was asked for).
    bool checkForChanges();
    // The picture a paint shows, rendered only when something changed since the last one.
    const QImage& picture();
    // How many times the arrangement has been rendered whole, and how many times only its menu
    // bars (a new minute with nothing else changed).
    std::uint64_t renderCount() const;
    std::uint64_t menuBarRenderCount() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::sim
