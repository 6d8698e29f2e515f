#pragma once
// Operations on other applications' windows: bring one forward (switching Space when it lies on
// another one), close, minimize or restore it, check that it still exists or shows a close
// confirmation, and capture and restore the keyboard focus around a window peek. Also the Space
// switch, through private SkyLight functions that may be missing (the Space queries are in
// WindowSpaces.h).
//
// Main thread only; every call is synchronous.
#include <cstdint>
#include <optional>

#include "Vantelle/dock/WindowSpaces.h"
#include "platform/foundation/Log.h"
#include "platform/system/Accessibility.h"
#include "platform/system/SpaceFunctions.h"
#include "platform/system/Workspace.h"

namespace vantelle {

class WindowRecord;

namespace WindowActions {

// The application that had the focus and its focused window, taken before a peek.
struct FocusSnapshot {
    std::int32_t processIdentifier = 0;
    std::optional<platform::AXElement> focusedWindow;

    friend bool operator==(const FocusSnapshot&, const FocusSnapshot&) = default;
};

const platform::Logger& logger();

// Bring the window forward with no activation options; the click on a card, the peek and the
// close flow all use it.
bool activate(const WindowRecord& record);
bool activateForPeek(const WindowRecord& record);
// Activates this application, yields activation to the target and asks it to activate; logs the
// outcome. The target's answer is the result.
bool bringToForeground(const platform::RunningApplication& application, std::uint32_t options = 0);

// Presses the window's close button; false without element or button, else the press's answer.
bool close(const WindowRecord& record);
// True while reading the window's role succeeds.
bool exists(const WindowRecord& record);
// An attached sheet, or any modal or dialog window of the owning application.
bool hasCloseConfirmation(const WindowRecord& record);
void toggleMinimize(const WindowRecord& record);
void setMinimized(bool minimized, const WindowRecord& record);

// The frontmost application and its focused window; none when this application is frontmost.
std::optional<FocusSnapshot> captureFocus();
std::optional<FocusSnapshot> captureFocus(std::int32_t processIdentifier);
// Raises the snapshot's window and makes it main again.
void restoreWindowOrder(const FocusSnapshot& snapshot);
// Re-activates the snapshot's application (and its window); false when it no longer runs.
bool restoreFocus(const FocusSnapshot& snapshot);

bool shouldCaptureFocus(std::int32_t frontmostPID, std::int32_t ownPID);
bool shouldActivateAfterClose(bool windowExists, bool confirmationVisible, bool observationFinished);

}  // namespace WindowActions

// Focuses a window on another Space: its process is made frontmost with that window and two
// event records addressing the window are posted to it.
namespace SpaceSwitcher {

inline constexpr std::uint32_t frontProcessOptions = 0x200;

bool focus(std::uint32_t windowID, std::int32_t pid);
// The record posted with `step` (1 for the first post, 2 for the second).
platform::SLPSEventRecord eventRecord(std::uint32_t windowID, std::uint8_t step);

}  // namespace SpaceSwitcher

}  // namespace vantelle
