#pragma once
// When the panel's cursor guard runs, keeps the arrow cursor, and brings this application
// forward. Screen coordinates.
#include "platform/graphics/Geometry.h"
#include "platform/system/Events.h"

namespace vantelle::PreviewCursorPolicy {

inline constexpr double guardExitMargin = 4;
// The guard's timer.
inline constexpr double guardInterval = 1;
inline constexpr double guardTolerance = 0.1;
// The delayed reclaims after a foreground change (the first one is on the next turn).
inline constexpr double reclaimDelays[] = {0.02, 0.08};

bool shouldRunInteractiveCursorGuard(const platform::Rect& panelFrame, platform::Point pointerLocation, bool isVisible);
bool shouldUseInteractiveCursor(const platform::Rect& panelFrame, platform::Point pointerLocation, bool isVisible);
bool shouldActivatePanelApplication(const platform::Rect& panelFrame, platform::Point pointerLocation, bool isVisible,
                                    bool applicationOwnsFrontmostCursor, bool windowPeekIsActive);
// Buttons, moves, drags, entering and scrolling; not exiting, not keys.
bool isPointerEvent(platform::EventType type);

}  // namespace vantelle::PreviewCursorPolicy
