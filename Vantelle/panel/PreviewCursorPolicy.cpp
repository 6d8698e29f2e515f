/*
 * Answers the panel's cursor guard questions from the arguments alone, keeping no state.
 */
#include "Vantelle/panel/PreviewCursorPolicy.h"

namespace vantelle::PreviewCursorPolicy {

// The negative inset widens the frame by 4 on each side. With a left edge at 100, a pointer at 97
// keeps the guard running but does not get the arrow cursor.
bool shouldRunInteractiveCursorGuard(const platform::Rect& panelFrame, platform::Point pointerLocation, bool isVisible) {
    return isVisible && panelFrame.insetBy(-guardExitMargin, -guardExitMargin).contains(pointerLocation);
}

bool shouldUseInteractiveCursor(const platform::Rect& panelFrame, platform::Point pointerLocation, bool isVisible) {
    return isVisible && panelFrame.contains(pointerLocation);
}

bool shouldActivatePanelApplication(const platform::Rect& panelFrame, platform::Point pointerLocation, bool isVisible,
                                    bool applicationOwnsFrontmostCursor, bool windowPeekIsActive) {
    return !windowPeekIsActive && isVisible && panelFrame.contains(pointerLocation) && !applicationOwnsFrontmostCursor;
}

bool isPointerEvent(platform::EventType type) {
    // Compares raw values, so these ranges depend on the numbering of EventType.
    const int raw = int(type);
    return (raw >= 1 && raw <= 8) || raw == 22 || (raw >= 25 && raw <= 27);
}

}  // namespace vantelle::PreviewCursorPolicy
