#pragma once
// The title bar of a titled window, the same for the program's own windows and the simulated
// applications': its sizes in points and where its three buttons sit. Positions are relative to
// the frame's top-left corner, y down; the same numbers place the drawing, the click targets and
// the accessibility frames.
#include "platform/graphics/Geometry.h"

namespace platform {

enum class WindowButton { close = 0, minimize = 1, zoom = 2 };

struct WindowChrome {
    static constexpr double titleBarHeight = 28;
    static constexpr double cornerRadius = 10;
    static constexpr double buttonDiameter = 12;
    static constexpr double firstButtonCenterX = 14;  // close; minimize and zoom follow
    static constexpr double buttonSpacing = 20;
    // How far outside its circle a click on one of the program's own windows still hits a button.
    static constexpr double buttonHitSlop = 2;
    // The title keeps this far from both sides of the bar, clear of the buttons with a gap...
    static constexpr double titleInset = firstButtonCenterX + 2 * buttonSpacing + buttonDiameter / 2 + 8;
    // ...and when it is too wide for that, from the right side only.
    static constexpr double narrowTitleTrailingInset = 8;

    static constexpr Point buttonCenter(WindowButton button) {
        return {firstButtonCenterX + int(button) * buttonSpacing, titleBarHeight / 2};
    }
    // The drawn circle's bounds.
    static constexpr Rect buttonRect(WindowButton button) {
        const Point c = buttonCenter(button);
        return {c.x - buttonDiameter / 2, c.y - buttonDiameter / 2, buttonDiameter, buttonDiameter};
    }
    // The same for a frame whose top-left corner is at `topLeft` (top-left coordinates).
    static constexpr Rect buttonRect(WindowButton button, Point topLeft) {
        return buttonRect(button).offsetBy(topLeft.x, topLeft.y);
    }
    static constexpr Rect buttonHitRect(WindowButton button) {
        return buttonRect(button).insetBy(-buttonHitSlop, -buttonHitSlop);
    }
};

}  // namespace platform
