#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// The pointer's cursor (NSCursor) and cursor rectangles. The machine keeps the cursor (the
// simulated Mac draws it into its screen pictures); interactive runs also show it on the window.
#include <cstdint>

#include "platform/system/OwnWindows.h"

class QWidget;

namespace platform {

class Window;

namespace Cursor {
// NSCursor.arrow.set()
void setArrow();
void set(CursorKind kind);
// The window's views re-establish their cursor rectangles (invalidateCursorRects(for:)).
void invalidateCursorRects(Window& window);
}  // namespace Cursor

}  // namespace platform
