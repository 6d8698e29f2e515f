#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// Real pixels for the simulated Mac, drawn with QPainter: the desktop of one display (wallpaper,
// the windows of the current Space back to front, the Dock with its icons and running dots, the
// menu bar, the program's own windows at their levels, optionally the pointer), single windows
// (platform/ui's title bar, content colour and label or an image file), and the whole arrangement
// of displays for snapshots.
//
// Text needs a QGuiApplication; without one the pictures are drawn without text. Drawing runs on
// any thread (QImage painting); own windows are drawn through the machine's own-window pictures.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/Error.h"
#include "platform/graphics/Image.h"
#include "platform/sim/SimulatedMac.h"

namespace platform::sim {

class SnapshotBudgetError final : public Error {
public:
    using Error::Error;
};

// The machine's one painter: SimulatedMac::renderWindow and renderDesktop, and so every capture,
// draw through it.
class Renderer {
public:
    // One window alone at the given pixel size (the title bar and content scaled to fill it).
    // Own windows come from their UI picture, scaled. `mac` may be null (no own-window pictures).
    static Image renderWindow(const World& world, const SimWindow& window, Size pixelSize,
                              const SimulatedMac* mac = nullptr);
    // The desktop as the request describes it.
    static Image renderDesktop(const DesktopRenderRequest& request, const SimulatedMac* mac = nullptr);

    // Every display in its arrangement (the bounding box of the screens, top-left at pixel 0, 0),
    // at `scale` pixels per point; what lies outside every screen is dark. With the pointer drawn
    // when `cursor` is set. In the bgra byte order the drawing uses, so that it is not swapped.
    static Image renderArrangement(const SimulatedMac& mac, double scale, bool cursor);
    // The arrangement's bounding box in world (top-left) coordinates.
    static Rect arrangementBounds(const World& world);
    // The most pixels an arrangement picture may have (256 MiB of RGBA); a world whose screens'
    // bounding box at one pixel a point exceeds it is refused at load, and renderArrangement throws
    // SnapshotBudgetError rather than allocate past it at any scale.
    static constexpr double maxArrangementPixels = 64.0 * 1024 * 1024;
    // Why a picture of the arrangement at `scale` would exceed the budget; empty when it fits.
    static std::string arrangementBudgetProblem(const World& world, double scale);

    // The icon of an application: a rounded square in a colour derived from `key` (the bundle
    // identifier) with the first letter of `name`. Deterministic.
    static Image appIcon(std::string_view key, std::string_view name, int pixels);
    // The colour appIcon uses for `key`; the Dock uses it for applications the scenario gives no colour.
    static Rgba iconColor(std::string_view key);

    // Where the program's status items sit in a screen's menu bar, world coordinates, leftmost
    // first (empty frames for items without a picture). Main thread.
    static std::vector<Rect> statusItemFrames(const World& world, const SimScreen& screen);

    // Where a window's title-bar buttons are drawn (WindowChrome's geometry), in world coordinates.
    static Rect closeButtonFrame(const SimWindow& window);
    static Rect minimizeButtonFrame(const SimWindow& window);
};

}  // namespace platform::sim
