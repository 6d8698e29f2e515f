#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The simulated Mac: one world (World.h) behind every system interface, with real effects. What
// the program does through the interfaces changes the world (raising reorders windows and changes
// the front application, minimizing sends a window to the Dock, closing removes it or shows its
// sheet, a Space switch changes what is on screen), and what tests or the driver do to the world
// is what the program sees next.
//
// Threads: call it from the main thread; accessibility and script calls may come from other
// threads (one lock guards the world). Completions of capture, content and calendar requests
// arrive as main-queue work after their latency on the virtual clock; stream frames arrive on the
// sample handler queue given by the program.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sim/CpuMeter.h"
#include "platform/sim/SimulatedLoginItems.h"
#include "platform/sim/World.h"
#include "platform/system/System.h"

namespace platform::sim {

// ---- Recorders -----------------------------------------------------------------------------------

struct AXCallRecord {
    enum class Call { copyAttribute, setAttribute, performAction, elementAtPosition, setMessagingTimeout, getPid };
    Call call;
    std::int32_t pid = 0;
    std::uint64_t objectID = 0;
    std::string name;  // attribute or action
    std::optional<AXValue> value;
    AXError result = AXError::success;
};

struct ActivationRecord {
    enum class Kind { activate, activateIgnoringOtherApps, yieldActivation, setFrontProcess, hide, unhide };
    Kind kind;
    std::int32_t pid = 0;
    std::optional<std::int32_t> fromPID;
    std::uint32_t options = 0;
    std::uint32_t windowID = 0;
    bool result = false;
};

struct PostedEventRecord {
    ProcessSerialNumber psn;
    SLPSEventRecord bytes;
};

struct StreamRecord {
    SCContentFilter filter;
    SCStreamConfiguration configuration;
    int starts = 0;
    int stops = 0;
    std::uint64_t framesDelivered = 0;
    bool running = false;
};

// A display stream began delivering, or stopped (by its owner, or with an error).
struct StreamEvent {
    std::size_t stream = 0;  // index into Recorder::streams
    bool started = false;
    std::optional<long> errorCode;
};

// What the calendar store did, in order (transcripts show it).
struct CalendarStoreRecord {
    enum class Kind { read, storeChanged, accessRequested, accessChanged };
    Kind kind = Kind::read;
    std::uint64_t sequence = 0;  // counts every record ever made, from 1
    Date start, end;             // read: the window asked for
    int calendars = 0, events = 0;  // read: what it handed out
    bool granted = false;        // accessRequested: the answer
    EKAuthorizationStatus status = EKAuthorizationStatus::notDetermined;  // accessRequested, accessChanged
};

struct Recorder {
    std::vector<AXCallRecord> ax;
    std::vector<ActivationRecord> activations;
    std::vector<std::string> openedURLs;
    std::vector<std::pair<std::string, OpenConfiguration>> openedApplications;
    std::vector<ActivationPolicy> policyChanges;
    std::vector<PostedEventRecord> postedEventRecords;
    std::vector<std::string> privateCalls;  // function names in call order
    int trustChecks = 0;
    int accessibilityPrompts = 0;
    int screenRecordingPreflights = 0;
    int screenRecordingRequests = 0;
    int shareableContentLoads = 0;
    int screenshots = 0;
    int screenshotsInFlight = 0;
    int maxScreenshotsInFlight = 0;
    std::vector<StreamRecord> streams;
    std::vector<StreamEvent> streamEvents;
    std::vector<std::string> scripts;
    // The players' script runs and changes, numbered together from 1; a long run keeps the
    // newest half of each once it is full.
    std::vector<ScriptRunRecord> scriptRuns;
    std::vector<PlayerChangeRecord> playerChanges;
    std::uint64_t playerRecords = 0;
    static constexpr std::size_t maxPlayerRecords = 20000;
    int automationPrompts = 0;
    int calendarAccessRequests = 0;
    // The latest calendar records; a long run keeps the newest half once it is full.
    std::vector<CalendarStoreRecord> calendarLog;
    std::uint64_t calendarRecords = 0;
    static constexpr std::size_t maxCalendarRecords = 20000;
    void recordCalendar(CalendarStoreRecord record) {
        if (calendarLog.size() >= maxCalendarRecords)
            calendarLog.erase(calendarLog.begin(), calendarLog.begin() + maxCalendarRecords / 2);
        record.sequence = ++calendarRecords;
        calendarLog.push_back(record);
    }
    int signInCalls = 0;
    std::vector<std::string> pasteboardWrites;

    // Accessibility calls come at up to 30 hit tests a second in a long run: the oldest half goes
    // once the record is full, so memory stays bounded.
    static constexpr std::size_t maxAXRecords = 50000;
    void recordAX(AXCallRecord record) {
        if (ax.size() >= maxAXRecords) ax.erase(ax.begin(), ax.begin() + maxAXRecords / 2);
        ax.push_back(std::move(record));
    }

    // The AX calls of one kind and name, in order.
    std::vector<AXCallRecord> axCalls(AXCallRecord::Call call, const std::string& name = {}) const;
};

// ---- Rendering requests --------------------------------------------------------------------------

// What a picture of one display shows: the windows (front to back) that are on screen there and
// pass the capture filter, and whether the Dock and the menu bar belong in it.
struct DesktopRenderRequest {
    const World* world = nullptr;
    const SimScreen* screen = nullptr;
    Size pixelSize;
    Rect sourceRect;  // points, relative to the screen's top-left corner
    std::vector<const SimWindow*> windows;
    bool drawDock = true;
    bool drawMenuBar = true;
    bool drawCursor = false;
    PixelFormat format = PixelFormat::rgba8Premultiplied;
};

// ---- Sign-in behaviour (small until the calendar subsystem grows it) -------------------------------

struct SignInBehavior {
    bool makeApplicationFails = false;
    std::vector<SignInAccount> accounts;
    bool listAccountsFails = false;
    // Interactive: a result with these scopes, or an error code, or neither.
    std::optional<std::vector<std::string>> interactiveScopes = std::vector<std::string>{"Calendars.Read"};
    std::optional<long> interactiveError;
    std::optional<long> silentError;
    bool silentGivesNothing = false;
    bool removeAccountFails = false;
    std::string accessToken = "simulated-token";
};

class SimWeb;
class SimMicrosoft;

// ---- The machine ------------------------------------------------------------------------------------

class SimulatedMac final : public System, public OwnWindowHost {
public:
    explicit SimulatedMac(World world);
    ~SimulatedMac() override;
    SimulatedMac(const SimulatedMac&) = delete;
    SimulatedMac& operator=(const SimulatedMac&) = delete;

    // Loads a scenario file (throws ScenarioError).
    static std::unique_ptr<SimulatedMac> fromScenarioFile(const std::filesystem::path& file);

    // Makes this the machine behind platform::system(), the own-window host and the login items.
    void install();
    void uninstall();

    // ---- System ----
    Accessibility& accessibility() override;
    WindowServer& windowServer() override;
    SpaceFunctions& spaceFunctions() override;
    ScreenCapture& screenCapture() override;
    Workspace& workspace() override;
    DisplayOptions& displayOptions() override;
    SystemInfo& systemInfo() override;
    AppleScriptHost& appleScript() override;
    EventKit& eventKit() override;
    SignIn& signIn() override;
    Pasteboard& pasteboard() override;
    LoginItemServices& loginItems() override;
    OwnWindowHost& ownWindows() override { return *this; }
    NotificationCenter& defaultCenter() override { return defaultCenter_; }
    NotificationCenter& workspaceCenter() override { return workspaceCenter_; }
    NotificationCenter& distributedCenter() override { return distributedCenter_; }

    // ---- OwnWindowHost ----
    std::uint32_t addOwnWindow(const OwnWindowState& state, std::function<Image(double scale)> render) override;
    void updateOwnWindow(std::uint32_t windowNumber, const OwnWindowState& state) override;
    void removeOwnWindow(std::uint32_t windowNumber) override;
    // Kept in the world's pointer (SimCursor.cpp).
    void setCursor(CursorKind kind) override;
    void invalidateCursorRects(std::uint32_t windowNumber) override;

    // ---- The world ----
    // Direct access; hold lock() while touching it from another thread. After changing Dock items,
    // screens or the pointer directly, call relayout().
    World& world() { return world_; }
    const World& world() const { return world_; }
    // Metered while held (CpuMeter.h).
    MeteredLock lock() const { return MeteredLock(mutex_); }
    void relayout();
    // Bumped on every change of what is on screen (streams deliver idle frames otherwise).
    std::uint64_t revision() const;

    // ---- Effects: what the user, other applications and the system do ----
    // Window z-order and state.
    void raiseWindow(std::uint32_t number);            // in front of its application's windows
    void bringToFront(std::uint32_t number);           // activates its application too
    void setMinimized(std::uint32_t number, bool minimized);
    void pressCloseButton(std::uint32_t number);       // per the window's close behaviour
    void closeWindow(std::uint32_t number);            // gone; its elements become invalid
    void dismissSheet(std::uint32_t number, bool thenClose);
    std::uint32_t addWindow(SimWindow window);         // in front of its application's windows
    void moveWindow(std::uint32_t number, const Rect& frame);
    void setWindowTitle(std::uint32_t number, const std::string& title);
    // Applications.
    void activateApplication(std::int32_t pid);
    void setHidden(std::int32_t pid, bool hidden);
    std::int32_t launchApplication(SimApp app);        // pid 0: one is assigned
    void quitApplication(std::int32_t pid);
    // Spaces and screens.
    void switchSpace(std::uint32_t displayID, std::uint64_t spaceID);
    void setScreens(std::vector<SimScreen> screens);
    // Pointer (AppKit coordinates); the Dock magnifies under it.
    void setPointer(Point appKitLocation);
    // Permissions.
    void setAccessibilityTrusted(bool trusted);
    void setScreenRecordingGranted(bool granted);
    void setCalendarAuthorization(EKAuthorizationStatus status);
    void setAutomation(const std::string& bundleIdentifier, AutomationPermission permission);
    // Appearance and display options (announced as the system does).
    void setAppearance(const Appearance& appearance);
    void setLocale(const std::string& locale, const std::string& region);
    // System events.
    void sleepMachine();
    void wakeMachine();
    void sleepScreens();
    void lockScreen();
    void unlockScreen();
    void resignSession();
    // Calendars: mutate, then EKEventStoreChangedNotification.
    void changeCalendarStore(const std::function<void(World&)>& mutate);
    // Players.
    void changePlayer(const std::string& bundleIdentifier, const std::function<void(PlayerState&)>& mutate);

    // ---- Input routing (the driver) ----
    // Events for other applications reach the global monitors; events for own windows the local
    // monitors, whose chain may swallow them (none returned).
    void dispatchGlobalEvent(const Event& event);
    std::optional<Event> dispatchLocalEvent(const Event& event);
    // The frontmost visible own window under an AppKit point that takes mouse events.
    std::optional<std::uint32_t> ownWindowAt(Point appKitLocation) const;

    // ---- Rendering ----
    // Pictures come from the Renderer (Renderer.h). A test or benchmark may stand in for it on
    // window screenshots of other applications, to fake or count them (own windows keep their UI
    // picture); it is called with the lock held.
    std::function<Image(const SimWindow&, Size pixelSize)> windowRenderer;
    Image renderWindow(std::uint32_t number, Size pixelSize) const;
    Image renderDesktop(const DesktopRenderRequest& request) const;
    // An own window's picture from the UI layer; empty when it has none.
    Image renderOwnWindow(std::uint32_t number, double scale) const;
    // A request for the whole of a display with every on-screen window.
    DesktopRenderRequest desktopRequest(std::uint32_t displayID, double scale) const;

    // ---- Faults and holds ----
    // Replaces what an element answers for an attribute (wrong types, errors).
    void overrideAttribute(std::int32_t pid, std::uint64_t objectID, const std::string& attribute, AXError error,
                           std::optional<AXValue> value = std::nullopt);
    void clearAttributeOverrides();
    // The next activate(from:) answers.
    std::optional<bool> activateResult;
    // The window list fails, or carries extra (possibly malformed) entries after the real ones.
    bool windowListFails = false;
    std::vector<Value> extraWindowListEntries;
    // Holds: the operation waits until released (then its latency still applies).
    void holdShareableContent(bool hold);
    void releaseShareableContent();
    void holdStreamStarts(bool hold);
    void releaseStreamStarts();
    // A running stream stops with this error, reported to its delegate.
    void failStreams(std::exception_ptr error);
    // Scripts: answers a script the stub does not know (source without its time-out wrapper).
    std::function<AppleScriptResult(const std::string& source)> appleScriptHandler;
    SignInBehavior signInBehavior;
    bool pasteboardRefuses = false;

    // ---- Hooks of the run (main thread) ----
    // Opening the running program again: the composition root hands it to the application object.
    std::function<void()> reopenHandler;
    // Each window screenshot that was taken: the window, its application's name, the pixel size.
    std::function<void(std::uint32_t window, const std::string& app, Size pixelSize)> onWindowCaptured;

    // ---- The web (SimWeb.h), made from the world's on first use; any thread ----
    SimWeb& web();
    // ---- The Microsoft sign-in library and Graph service (SimMicrosoft.h), while the world has
    // a "microsoft" object; made on first use ----
    bool hasMicrosoft() const;
    SimMicrosoft& microsoft();

    // ---- Recorders ----
    Recorder& recorder() { return recorder_; }
    const Recorder& recorder() const { return recorder_; }

    // ---- Helpers for the components (not for the program) ----
    struct Impl;
    Impl& impl() { return *impl_; }

private:
    friend struct Impl;
    World world_;
    mutable std::recursive_mutex mutex_;
    Recorder recorder_;
    NotificationCenter defaultCenter_;
    NotificationCenter workspaceCenter_;
    NotificationCenter distributedCenter_;
    std::shared_ptr<SimulatedLoginItems> loginItems_;
    std::unique_ptr<Impl> impl_;
    std::once_flag webOnce_;
    std::shared_ptr<SimWeb> web_;
    std::once_flag microsoftOnce_;
    std::shared_ptr<SimMicrosoft> microsoft_;  // after the web: it leaves the web first
};

// The scenario the program runs on by default: $VANTELLE_SCENARIO, else demo.json in the bundle's
// Resources beside the running executable, else scenarios/demo.json under $VANTELLE_SOURCE_DIR,
// else in the source tree found upwards from the executable.
std::filesystem::path defaultScenarioPath();

}  // namespace platform::sim
