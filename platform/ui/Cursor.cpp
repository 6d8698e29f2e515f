#include "platform/ui/Cursor.h"

#include <QCursor>
#include <QWidget>

#include "platform/ui/Window.h"

namespace platform::Cursor {

void setArrow() { set(CursorKind::arrow); }

void set(CursorKind kind) {
    if (auto* host = ownWindowHost()) host->setCursor(kind);
}

void invalidateCursorRects(Window& window) {
    if (auto* host = ownWindowHost()) host->invalidateCursorRects(window.windowNumber());
    // The views' own cursor: the arrow, as their cursor rectangles say.
    if (QWidget* content = window.contentView()) content->setCursor(Qt::ArrowCursor);
}

}  // namespace platform::Cursor
