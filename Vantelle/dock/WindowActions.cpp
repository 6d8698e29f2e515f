#include "Vantelle/dock/WindowActions.h"

#include <algorithm>
#include <mutex>

#include "Vantelle/dock/AXUtilities.h"
#include "Vantelle/dock/WindowRecord.h"
#include "platform/system/System.h"

namespace vantelle {

using platform::AXElement;
using platform::RunningApplication;

namespace {

platform::Accessibility& accessibility() { return platform::system().accessibility(); }
platform::Workspace& workspace() { return platform::system().workspace(); }

void setBool(const AXElement& element, const char* attribute, bool value) {
    accessibility().setAttributeValue(element, attribute, platform::AXValue(value));
}

}  // namespace

// ---- WindowActions ---------------------------------------------------------------------------------

namespace WindowActions {

const platform::Logger& logger() {
    static const platform::Logger log("Activation");
    return log;
}

bool bringToForeground(const RunningApplication& application, std::uint32_t options) {
    platform::Workspace& ws = workspace();
    const RunningApplication current = ws.currentApplication();
    const auto frontmost = ws.frontmostApplication();
    // Activation can only be handed over by the active application.
    if (!frontmost || frontmost->processIdentifier != current.processIdentifier) ws.activateIgnoringOtherApps(true);
    ws.yieldActivation(application.processIdentifier);
    const bool result = ws.activate(application.processIdentifier, current.processIdentifier, options);

    const bool selfActive = ws.isActive();
    const auto front = ws.frontmostApplication();
    const std::string frontmostName = front && front->bundleIdentifier ? *front->bundleIdentifier : std::string("nil");
    logger().info("activate pid=%{public}d result=%{bool,public}d selfWasActive=%{bool,public}d frontmost=%{public}s",
                  application.processIdentifier, result, selfActive, frontmostName);
    return result;
}

namespace {

bool activate(const WindowRecord& record, std::uint32_t options) {
    const auto application = workspace().runningApplication(record.ownerPID());
    if (!application || application->isTerminated) return false;

    if (record.isOnOtherSpace() && SpaceSwitcher::focus(record.id(), record.ownerPID())) {
        if (const auto& element = record.axElement()) {
            AXUtilities::perform(platform::ax::raiseAction, *element);
            setBool(*element, platform::ax::main, true);
        }
        return true;
    }
    const auto& element = record.axElement();
    if (!element) return bringToForeground(*application, options);

    setBool(*element, platform::ax::minimized, false);
    AXUtilities::perform(platform::ax::raiseAction, *element);
    setBool(*element, platform::ax::main, true);
    const bool result = bringToForeground(*application, options);
    // Activation brings the application's own front window up; put ours back on top.
    AXUtilities::perform(platform::ax::raiseAction, *element);
    return result;
}

}  // namespace

bool activate(const WindowRecord& record) { return activate(record, 0); }
bool activateForPeek(const WindowRecord& record) { return activate(record, 0); }

bool close(const WindowRecord& record) {
    const auto& element = record.axElement();
    if (!element) return false;
    const auto button = AXUtilities::element(*element, platform::ax::closeButton);
    if (!button) return false;
    return AXUtilities::perform(platform::ax::pressAction, *button);
}

bool exists(const WindowRecord& record) {
    const auto& element = record.axElement();
    if (!element) return false;
    std::optional<platform::AXValue> value;
    return accessibility().copyAttributeValue(*element, platform::ax::role, value) == platform::AXError::success;
}

bool hasCloseConfirmation(const WindowRecord& record) {
    const auto& element = record.axElement();
    if (!element) return false;
    if (!AXUtilities::elements(*element, platform::ax::sheets).empty()) return true;
    // The system's default messaging time-out: a confirmation may take its time to answer.
    const AXElement app = accessibility().createApplication(record.ownerPID());
    for (const AXElement& window : AXUtilities::elements(app, platform::ax::windows)) {
        if (AXUtilities::boolean(window, platform::ax::modal) == true) return true;
        if (AXUtilities::string(window, platform::ax::role) == "AXDialog") return true;
    }
    return false;
}

void toggleMinimize(const WindowRecord& record) {
    const auto& element = record.axElement();
    if (!element) return;
    const bool minimized = AXUtilities::boolean(*element, platform::ax::minimized).value_or(false);
    setBool(*element, platform::ax::minimized, !minimized);
}

void setMinimized(bool minimized, const WindowRecord& record) {
    const auto& element = record.axElement();
    if (!element) return;
    setBool(*element, platform::ax::minimized, minimized);
}

std::optional<FocusSnapshot> captureFocus() {
    const auto frontmost = workspace().frontmostApplication();
    if (!frontmost) return std::nullopt;
    if (!shouldCaptureFocus(frontmost->processIdentifier, workspace().currentApplication().processIdentifier))
        return std::nullopt;
    // The system's default messaging time-out: this element is read once.
    const AXElement app = accessibility().createApplication(frontmost->processIdentifier);
    return FocusSnapshot{frontmost->processIdentifier, AXUtilities::element(app, platform::ax::focusedWindow)};
}

std::optional<FocusSnapshot> captureFocus(std::int32_t processIdentifier) {
    const AXElement app = accessibility().createApplication(processIdentifier);
    auto focused = AXUtilities::element(app, platform::ax::focusedWindow);
    if (!focused) return std::nullopt;
    return FocusSnapshot{processIdentifier, std::move(focused)};
}

void restoreWindowOrder(const FocusSnapshot& snapshot) {
    if (!snapshot.focusedWindow) return;
    AXUtilities::perform(platform::ax::raiseAction, *snapshot.focusedWindow);
    setBool(*snapshot.focusedWindow, platform::ax::main, true);
}

bool restoreFocus(const FocusSnapshot& snapshot) {
    const auto application = workspace().runningApplication(snapshot.processIdentifier);
    if (!application || application->isTerminated) return false;
    if (!snapshot.focusedWindow) return bringToForeground(*application);
    const AXElement& window = *snapshot.focusedWindow;
    setBool(window, platform::ax::minimized, false);
    AXUtilities::perform(platform::ax::raiseAction, window);
    setBool(window, platform::ax::main, true);
    const bool result = bringToForeground(*application);
    AXUtilities::perform(platform::ax::raiseAction, window);
    return result;
}

bool shouldCaptureFocus(std::int32_t frontmostPID, std::int32_t ownPID) { return frontmostPID != ownPID; }

bool shouldActivateAfterClose(bool windowExists, bool confirmationVisible, bool observationFinished) {
    return windowExists && (confirmationVisible || observationFinished);
}

}  // namespace WindowActions

// ---- SpaceSwitcher ---------------------------------------------------------------------------------

namespace SpaceSwitcher {

namespace {

// Looked up on each use, like the Space queries: a machine's symbols never change while it runs,
// and a lookup kept beyond the machine it came from would answer for one that is gone.
struct Functions {
    platform::SLPSSetFrontProcessWithOptionsFunction setFrontProcessWithOptions;
    platform::SLPSPostEventRecordToFunction postEventRecordTo;
    platform::GetProcessForPIDFunction getProcessForPID;
};

Functions lookUp() {
    platform::SpaceFunctions& f = platform::system().spaceFunctions();
    Functions l;
    if (f.openFramework(platform::kSkyLightFrameworkPath)) {
        l.setFrontProcessWithOptions = f.lookupSLPSSetFrontProcessWithOptions();
        l.postEventRecordTo = f.lookupSLPSPostEventRecordTo();
    }
    l.getProcessForPID = f.lookupGetProcessForPID();
    return l;
}

}  // namespace

platform::SLPSEventRecord eventRecord(std::uint32_t windowID, std::uint8_t step) {
    platform::SLPSEventRecord bytes{};
    bytes[0x04] = 0xF8;
    bytes[0x08] = step;
    std::fill(bytes.begin() + 0x20, bytes.begin() + 0x30, std::uint8_t(0xFF));
    bytes[0x3A] = 0x10;
    for (int i = 0; i < 4; ++i) bytes[0x3C + i] = std::uint8_t(windowID >> (8 * i));
    return bytes;
}

bool focus(std::uint32_t windowID, std::int32_t pid) {
    const Functions l = lookUp();
    if (!l.setFrontProcessWithOptions || !l.postEventRecordTo || !l.getProcessForPID) return false;
    platform::ProcessSerialNumber psn{};
    if (l.getProcessForPID(pid, &psn) != 0) return false;
    if (l.setFrontProcessWithOptions(&psn, windowID, frontProcessOptions) != 0) return false;
    l.postEventRecordTo(&psn, eventRecord(windowID, 0x01).data());
    l.postEventRecordTo(&psn, eventRecord(windowID, 0x02).data());
    return true;
}

}  // namespace SpaceSwitcher

}  // namespace vantelle
