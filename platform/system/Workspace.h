#pragma once
// The workspace and the application (NSWorkspace, NSRunningApplication, NSScreen, NSEvent class
// members, NSApplication activation): running applications, activation, hiding, opening URLs and
// applications, icons, screens, the pointer and event monitors.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/system/Events.h"
#include "platform/system/Values.h"

namespace platform {

// API values of NSApplicationActivationPolicy.
enum class ActivationPolicy : int { regular = 0, accessory = 1, prohibited = 2 };

// NSApplicationActivationOptions.
enum ActivationOption : std::uint32_t {
    activateAllWindows = 1 << 0,
    activateIgnoringOtherApps = 1 << 1,
};

// A running application as it is at the moment it was asked for.
struct RunningApplication {
    std::int32_t processIdentifier = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> localizedName;
    std::optional<std::string> bundleURL;  // file URL of the bundle
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    bool isTerminated = false;
    bool isActive = false;
    bool isHidden = false;
    bool isFinishedLaunching = true;
    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

struct OpenConfiguration {
    std::vector<std::string> arguments;
    bool activates = true;
    bool addsToRecentItems = true;
    bool hides = false;
};

// A screen (NSScreen). Frames are AppKit screen coordinates: bottom-left origin of the primary
// screen, y up, points.
struct Screen {
    Rect frame;
    Rect visibleFrame;  // without the menu bar and the Dock
    std::string localizedName;
    Dictionary deviceDescription;  // "NSScreenNumber" → the display id
    double backingScaleFactor = 1;
    friend bool operator==(const Screen&, const Screen&) = default;
};
inline constexpr const char* NSScreenNumberKey = "NSScreenNumber";

class EventMonitorToken {
public:
    EventMonitorToken() = default;
    explicit EventMonitorToken(std::uint64_t id) : id_(id) {}
    std::uint64_t id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }
    friend bool operator==(const EventMonitorToken&, const EventMonitorToken&) = default;

private:
    std::uint64_t id_ = 0;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // Applications, in the workspace's order.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    virtual std::optional<RunningApplication> runningApplication(std::int32_t pid) = 0;  // none when gone
    virtual std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) = 0;
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
    virtual RunningApplication currentApplication() = 0;

    // NSRunningApplication activate(from:options:) (from set) or activate(options:).
    virtual bool activate(std::int32_t pid, std::optional<std::int32_t> fromPID, std::uint32_t options) = 0;
    virtual bool hide(std::int32_t pid) = 0;
    virtual bool unhide(std::int32_t pid) = 0;

    // The own application (NSApp).
    virtual void activateIgnoringOtherApps(bool flag) = 0;
    virtual void yieldActivation(std::int32_t toPID) = 0;
    virtual bool isActive() = 0;
    virtual bool setActivationPolicy(ActivationPolicy policy) = 0;
    virtual ActivationPolicy activationPolicy() = 0;

    // Opening. The application's completion comes on a concurrent queue (another thread).
    virtual bool openURL(std::string_view url) = 0;
    virtual void openApplication(std::string_view bundleURL, const OpenConfiguration& configuration,
                                 std::function<void(std::optional<RunningApplication>, std::exception_ptr)> completion) = 0;

    // Icons and bundles: an icon for every path, also a missing one; the identifier of the bundle
    // at a URL (none for a plain folder).
    virtual Image iconForFile(std::string_view path) = 0;
    virtual std::optional<std::string> bundleIdentifier(std::string_view bundleURL) = 0;

    // Screens, the primary first.
    virtual std::vector<Screen> screens() = 0;
    virtual std::optional<Screen> mainScreen() = 0;

    // The pointer, AppKit coordinates; buttons (bit 0 left, bit 1 right) and modifier flags now.
    virtual Point mouseLocation() = 0;
    virtual std::uint32_t pressedMouseButtons() = 0;
    virtual std::uint64_t modifierFlags() = 0;

    // Global monitors see events sent to other applications; local monitors see the own
    // application's events and return the event to pass on, or none to swallow it. Handlers run
    // on the main thread.
    virtual EventMonitorToken addGlobalMonitor(EventMask mask, std::function<void(const Event&)> handler) = 0;
    virtual EventMonitorToken addLocalMonitor(EventMask mask, std::function<std::optional<Event>(const Event&)> handler) = 0;
    virtual void removeMonitor(EventMonitorToken token) = 0;
};

}  // namespace platform
