#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// The title bar of a titled window: the bar, the hairline under it, the three buttons and the
// title, laid out by WindowChrome. The program's own windows (Window::renderLayer) and the
// simulated applications' windows (the simulated Mac's renderer) both draw theirs with it.
//
// Any thread: it reads no process state. Without a QGuiApplication the title is left out.
#include <array>
#include <string>

#include <QPainter>
#include <QRectF>

namespace platform {

struct TitleBarLook {
    bool dark = false;
    // The key window, or the frontmost application's front window: coloured buttons, dark title.
    bool active = true;
    // Close, minimize, zoom; a disabled button is grey.
    std::array<bool, 3> enabled{true, true, true};
    std::string title;
};

// Paints the chrome across the top of `frame` (the window's frame in the painter's coordinates),
// at most as tall as the frame.
void drawTitleBar(QPainter& painter, const QRectF& frame, const TitleBarLook& look);

}  // namespace platform
