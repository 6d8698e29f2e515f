#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The simulated Mac's world: plain data that a scenario file describes and SimulatedMac changes.
//
// Coordinates:
//  - screen frames (SimScreen::frame, visibleFrame) and the pointer are AppKit screen coordinates:
//    origin at the bottom-left of the primary (first) screen, y up;
//  - window frames (SimWindow::frame) and Dock item frames are window-server / accessibility
//    coordinates: origin at the top-left of the primary screen, y down.
// worldToAppKit / appKitToWorld convert between them by flipping against the primary screen's
// top edge.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/async/Clocks.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/sim/PlayerModel.h"
#include "platform/sim/WebModel.h"
#include "platform/system/DisplayOptions.h"
#include "platform/system/EventKit.h"
#include "platform/system/OwnWindows.h"
#include "platform/system/Workspace.h"

namespace platform::sim {

// A colour in sRGB components 0…1, straight alpha.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Rgba&, const Rgba&) = default;
    Pixel premultiplied() const;
};

// ---- Screens and Spaces ------------------------------------------------------------------------

struct SimScreen {
    std::uint32_t displayID = 1;
    std::string name;
    Rect frame;                        // AppKit coordinates
    std::optional<Rect> visibleFrame;  // AppKit; computed from the menu bar and the Dock when absent
    double backingScale = 2;
    double menuBarHeight = 24;         // 0: no menu bar on this screen
    std::vector<std::uint64_t> spaces; // Space ids, in Mission Control order
    std::uint64_t currentSpace = 0;
    Rgba wallpaper{0.22, 0.30, 0.45, 1};
    // Mistakes a test can make the system see: the screen number missing or not a number.
    bool omitScreenNumber = false;
    bool screenNumberAsText = false;
};

// ---- The Dock --------------------------------------------------------------------------------

enum class DockEdge { bottom, left, right };

enum class DockItemKind { application, folder, file, url, separator, minimizedWindow, trash };

struct SimDockItem {
    DockItemKind kind = DockItemKind::application;
    // Accessibility as the Dock reports it. Empty role/subrole: the usual ones for the kind.
    std::string role;
    std::string subrole;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> url;                // "AXURL"; for applications their bundle URL
    std::optional<std::string> bundleIdentifier;   // application items: the application they stand for
    std::optional<std::uint32_t> minimizedWindow;  // minimizedWindow items: the window's number
    std::uint64_t hash = 0;                        // 0: assigned at load
    std::uint64_t objectID = 0;                    // 0: assigned at load
    Rgba iconColor{0.6, 0.6, 0.65, 1};
    // Set by the layout (accessibility coordinates); a scenario may pin a frame instead.
    Rect frame;
    std::optional<Rect> pinnedFrame;
    // Injectable faults: the item reports no position or size.
    bool omitFrame = false;
    // False for an item that is there only while its application runs.
    bool keptInDock = true;
};

struct SimDock {
    std::int32_t pid = 0;  // the Dock process (bundle "com.apple.dock")
    DockEdge edge = DockEdge::bottom;
    std::uint32_t displayID = 0;  // 0: the primary screen
    double tileSize = 48;
    bool magnification = false;
    double magnifiedSize = 96;
    bool autohide = false;
    bool showRunningApplications = true;  // running regular applications not kept get an item
    std::vector<SimDockItem> items;       // in order, start to end; minimized windows are added here
    // Extra nesting between the list and an item (items more than 11 levels deep are not found
    // by an ancestor walk of 12).
    int extraDepth = 0;
};

// ---- Applications ------------------------------------------------------------------------------

// A media player's state: platform/sim/PlayerModel.h.

struct SimApp {
    std::int32_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> name;
    std::string bundleURL;  // file URL of the bundle, e.g. "file:///Applications/Finder.app/"
    ActivationPolicy policy = ActivationPolicy::regular;
    bool hidden = false;
    bool terminated = false;
    bool inDock = true;   // kept in the Dock (an item is created at load when none names it)
    Rgba iconColor{0.5, 0.5, 0.55, 1};
    // Accessibility behaviour.
    bool busy = false;              // does not answer: calls wait for the time-out and fail
    double axLatency = 0;           // seconds charged per accessibility call
    std::uint64_t objectID = 0;     // of the application element; 0: assigned
    std::uint64_t hash = 0;
    std::optional<PlayerState> player;
    bool isSelf = false;            // the program's own process
};

// ---- Windows -----------------------------------------------------------------------------------

// What pressing a window's close button does.
enum class CloseBehavior { close, sheet, dialog, nothing };

struct SimSheet {
    std::string title = "Do you want to save the changes?";
    std::uint64_t objectID = 0;
    std::uint64_t hash = 0;
};

struct SimWindow {
    std::uint32_t number = 0;   // window-server id; 0: assigned at load
    std::int32_t ownerPID = 0;
    int layer = 0;
    std::string title;
    Rect frame;                 // window-server / accessibility coordinates
    bool minimized = false;
    std::set<std::uint64_t> spaces;  // empty: resolved at load to the current Space of its screen
    bool allSpaces = false;          // on every Space (joins all Spaces)
    double alpha = 1;
    int sharingState = 1;            // kCGWindowSharingState: 0 none, 1 read-only

    // Accessibility.
    std::string role = "AXWindow";
    std::string subrole = "AXStandardWindow";
    std::optional<std::string> description;
    bool main = false;
    bool modal = false;
    bool focused = false;
    bool hasCloseButton = true;
    CloseBehavior closeBehavior = CloseBehavior::close;
    double closeDelay = 0;           // seconds between the press and its effect
    std::optional<SimSheet> sheet;   // an attached sheet ("AXSheets")
    std::uint64_t objectID = 0;      // of the window element; 0: assigned
    std::uint64_t hash = 0;          // CFHash of the window element; 0: assigned
    std::uint64_t closeButtonObjectID = 0;
    bool inAccessibility = true;     // listed in the application's "AXWindows"
    bool inWindowServer = true;      // has a window-server entry

    // Content.
    Rgba contentColor{0.92, 0.92, 0.94, 1};
    std::string contentLabel;
    std::string contentImage;  // an image file drawn over the content area (absolute path)
    bool isPrivate = false;          // a private browsing window (its title says so)

    // Capture behaviour.
    double captureLatency = -1;      // seconds; negative: the machine's default
    bool captureFails = false;

    // The program's own windows.
    bool own = false;
    OwnWindowState ownState;
};

// ---- Calendars -----------------------------------------------------------------------------------

struct SimCalendar {
    std::string id;
    std::string title;
    std::optional<Rgba> color;         // none: no colour
    bool colorConverts = true;
    std::string sourceTitle = "iCloud";
    EKSourceType sourceType = EKSourceType::calDAV;
    bool hasSource = true;
};

struct SimAttendee {
    bool currentUser = false;
    EKParticipantStatus status = EKParticipantStatus::unknown;
    friend bool operator==(const SimAttendee&, const SimAttendee&) = default;
};

// How an event repeats; the store expands it into occurrences that share the event's id, keeping
// the wall-clock time in the event's zone (across daylight-saving changes).
struct SimRecurrence {
    enum class Frequency { day, week, month };
    Frequency every = Frequency::day;
    int interval = 1;
    std::vector<int> weekdays;  // 1 Sunday … 7 Saturday; empty: the start's (weekly)
    std::optional<int> count;   // occurrences, the first included
    // The last day (local, days since 1970) or instant an occurrence may start on.
    std::optional<std::int64_t> untilDay;
    std::optional<Date> untilInstant;
    std::vector<std::int64_t> except;  // local days (since 1970) without an occurrence
};

struct SimEvent {
    std::string id;
    std::string title;
    Date start;
    Date end;
    std::string calendarID;
    bool allDay = false;
    std::optional<std::string> location;
    EKEventStatus status = EKEventStatus::confirmed;
    bool declined = false;  // the current user declined (shorthand for one attendee)
    // Null in the scenario: the store hands the event out without it.
    bool noTitle = false, noStart = false, noEnd = false, noCalendar = false;
    std::optional<std::string> timeZone;  // the event's zone; none: the machine's at read time
    // Wall-clock readings (local seconds since 1970) in place of `start` and `end`: times without
    // a zone read in the event's zone, or floating in the machine's; all-day dates are floating
    // midnights.
    std::optional<double> localStart, localEnd;
    std::optional<std::vector<SimAttendee>> attendees;
    std::optional<SimRecurrence> recurrence;
};

// ---- Permissions, appearance, system ----------------------------------------------------------

struct Permissions {
    bool accessibilityTrusted = true;
    // When set, the prompt grants trust this many seconds after it is shown.
    std::optional<double> accessibilityGrantAfterPrompt;
    bool screenRecordingGranted = true;
    // What CGRequestScreenCaptureAccess answers, and whether (and when) it grants afterwards.
    bool screenRecordingRequestResult = false;
    std::optional<double> screenRecordingGrantAfterRequest;
    EKAuthorizationStatus calendar = EKAuthorizationStatus::fullAccess;
    // The answer to an access request: the status it leaves (fullAccess grants).
    EKAuthorizationStatus calendarRequestOutcome = EKAuthorizationStatus::fullAccess;
    std::optional<std::string> calendarRequestError;
};

struct Appearance {
    bool dark = false;
    bool increaseContrast = false;
    bool reduceMotion = false;
    bool reduceTransparency = false;
};

struct SystemSettings {
    OperatingSystemVersion osVersion{14, 6, 0};
    std::string locale = "en_US";
    std::string region = "US";
    std::string timeZone = "Europe/Berlin";
    std::int32_t ownPID = 4242;
    // The program running on the machine; empty ones are the running program's own bundle
    // (Bundle::main(): CFBundleIdentifier, CFBundleName or the bundle folder's name), and its
    // arguments default to its name alone.
    std::string ownBundleIdentifier;
    std::string ownName;
    std::vector<std::string> arguments;
    ActivationPolicy ownPolicy = ActivationPolicy::accessory;
};

// Which private functions exist and what they answer.
struct PrivateFunctions {
    bool mainConnectionID = true;
    bool copyManagedDisplaySpaces = true;
    bool copySpacesForWindows = true;
    bool getProcessForPID = true;
    bool skyLight = true;  // the framework opens
    bool setFrontProcessWithOptions = true;
    bool postEventRecordTo = true;
    std::int32_t getProcessForPIDStatus = 0;
    std::int32_t setFrontProcessStatus = 0;
};

// Default latencies (virtual seconds) and failures of operations.
struct Timing {
    double shareableContentLatency = 0;
    bool shareableContentFails = false;
    double screenshotLatency = 0;
    bool screenshotFails = false;
    double streamStartLatency = 0;
    bool streamStartFails = false;
    bool streamAddOutputFails = false;
    bool streamStopFails = false;
    std::optional<double> streamFailAfter;  // a running stream stops with an error this long after it started
    double streamFrameInterval = 0.2;  // at most this often (and never faster than asked)
    double defaultMessagingTimeout = 6;  // the system's default accessibility time-out
    double scriptLatency = 0;
    double calendarReadLatency = 0;
    double calendarRequestLatency = 0;
};

struct SimPointer {
    Point location;  // AppKit coordinates
    std::uint32_t buttons = 0;
    std::uint64_t modifiers = 0;
    // What the program last set, and how often it made its windows' cursor rectangles stale.
    CursorKind cursor = CursorKind::arrow;
    std::uint64_t cursorSets = 0;
    std::uint64_t cursorRectInvalidations = 0;
};

// ---- The world -----------------------------------------------------------------------------------

// Short forms for building worlds in code (tests, benchmarks); every other field keeps its default.
inline SimScreen makeScreen(std::uint32_t displayID, std::string name, Rect frame, double backingScale = 2,
                            std::vector<std::uint64_t> spaces = {}) {
    SimScreen s;
    s.displayID = displayID;
    s.name = std::move(name);
    s.frame = frame;
    s.backingScale = backingScale;
    s.currentSpace = spaces.empty() ? 0 : spaces.front();
    s.spaces = std::move(spaces);
    return s;
}

inline SimApp makeApp(std::int32_t pid, std::string bundleIdentifier, std::string name, std::string bundleURL = {}) {
    SimApp a;
    a.pid = pid;
    a.bundleIdentifier = std::move(bundleIdentifier);
    a.name = std::move(name);
    a.bundleURL = std::move(bundleURL);
    return a;
}

// An application installed in /Applications under its name.
inline SimApp makeInstalledApp(std::int32_t pid, std::string bundleIdentifier, const std::string& name) {
    return makeApp(pid, std::move(bundleIdentifier), name, "file:///Applications/" + name + ".app/");
}

inline SimWindow makeWindow(std::uint32_t number, std::int32_t ownerPID, std::string title, Rect frame) {
    SimWindow w;
    w.number = number;
    w.ownerPID = ownerPID;
    w.title = std::move(title);
    w.frame = frame;
    return w;
}

inline SimDockItem makeDockItem(DockItemKind kind, std::optional<std::string> title = std::nullopt,
                                std::optional<std::string> url = std::nullopt) {
    SimDockItem d;
    d.kind = kind;
    d.title = std::move(title);
    d.url = std::move(url);
    return d;
}

struct MicrosoftWorld;  // MicrosoftModel.h

struct World {
    SystemSettings system;
    Appearance appearance;
    Permissions permissions;
    PrivateFunctions privateFunctions;
    Timing timing;
    std::vector<SimScreen> screens;  // the primary first
    SimDock dock;
    std::vector<SimApp> apps;        // in launch order (the workspace's order)
    std::vector<SimWindow> windows;  // z-order, front to back (layers sort separately)
    std::vector<SimCalendar> calendars;
    std::vector<SimEvent> events;
    // Bundles on disk that are not running: file URL → bundle identifier ("Bundle(url:)").
    std::map<std::string, std::string> bundles;
    // The web the program's HTTP clients reach (SimWeb serves it).
    WebWorld web;
    // Files of the program's own data folder, copied in before it starts: path inside the data
    // folder → file beside the scenario (SimUserData.h).
    std::map<std::string, std::string> userData;
    // User-default values the run starts with when no defaults file is given.
    std::map<std::string, std::variant<bool, std::int64_t, double, std::string>> defaults;
    // The Microsoft sign-in library's accounts and the Graph service (SimMicrosoft.h); none
    // without the key.
    std::shared_ptr<MicrosoftWorld> microsoft;
    SimPointer pointer;
    std::optional<std::int32_t> frontmostPID;
    bool ownAppActive = false;
    // The display whose menu bar shows the open status-item menu (0: none clicked yet).
    std::uint32_t statusMenuDisplay = 0;
    bool locked = false;
    bool asleep = false;

    std::uint32_t nextWindowNumber = 100;
    std::uint64_t nextObjectID = 1000;
    std::int32_t nextPID = 500;

    // Lookups; null when absent.
    SimApp* app(std::int32_t pid);
    const SimApp* app(std::int32_t pid) const;
    SimApp* appWithBundle(const std::string& bundleIdentifier);
    SimWindow* window(std::uint32_t number);
    const SimWindow* window(std::uint32_t number) const;
    SimScreen* screen(std::uint32_t displayID);
    const SimScreen* primaryScreen() const { return screens.empty() ? nullptr : &screens.front(); }

    // Coordinates: flip against the primary screen's top edge (identity without screens).
    Rect worldToAppKit(const Rect& r) const;
    Rect appKitToWorld(const Rect& r) const;
    Point worldToAppKit(Point p) const;
    Point appKitToWorld(Point p) const;
    // A screen's frame in world (top-left) coordinates.
    Rect screenFrameInWorld(const SimScreen& s) const;
    // The screen a world rectangle overlaps most (the first on ties; the primary when none).
    const SimScreen* screenForWorldRect(const Rect& r) const;
    const SimScreen* screenForWorldPoint(Point p) const;
    const SimScreen* dockScreen() const;
    Rect visibleFrame(const SimScreen& s) const;  // AppKit

    // Visibility: on screen = not minimized, owner running and not hidden, on a current Space,
    // (own windows) ordered in.
    bool isOnCurrentSpace(const SimWindow& w) const;
    bool isOnScreen(const SimWindow& w) const;
    // The windows in window-server order: higher layers first, then z-order.
    std::vector<const SimWindow*> windowsFrontToBack() const;

    std::uint64_t newObjectID() { return nextObjectID++; }
};

// Fills in what a scenario leaves out: ids, hashes, Spaces, the Dock process, Dock items for
// applications kept in the Dock, the own application. Idempotent.
void completeWorld(World& world);

// Lays out the Dock items along the Dock's edge (magnified around the pointer when enabled).
void layoutDock(World& world);

// The roles a Dock item reports.
std::string dockItemRole(const SimDockItem& item);
std::string dockItemSubrole(const SimDockItem& item);

}  // namespace platform::sim
