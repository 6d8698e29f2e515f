#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "the simulated Mac is for executables and tests: a logic library may not include it"
#endif
// The simulated Mac's parts behind its interfaces; private to platform/sim.
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/async/MainQueue.h"
#include "platform/sim/SimulatedMac.h"

namespace platform::sim {

class SimStream;

struct SimulatedMac::Impl {
    explicit Impl(SimulatedMac& mac);
    ~Impl();

    SimulatedMac& mac;
    World& world;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    std::unique_ptr<Accessibility> accessibility;
    std::unique_ptr<WindowServer> windowServer;
    std::unique_ptr<SpaceFunctions> spaceFunctions;
    std::unique_ptr<ScreenCapture> screenCapture;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<DisplayOptions> displayOptions;
    std::unique_ptr<SystemInfo> systemInfo;
    std::unique_ptr<AppleScriptHost> appleScript;
    std::unique_ptr<EventKit> eventKit;
    std::unique_ptr<SignIn> signIn;
    std::unique_ptr<Pasteboard> pasteboard;

    // Accessibility state outside the world.
    double globalTimeout = 6;
    struct Override {
        AXError error;
        std::optional<AXValue> value;
    };
    std::map<std::tuple<std::int32_t, std::uint64_t, std::string>, Override> overrides;
    static constexpr std::uint64_t dockListObjectID = 1;
    static constexpr std::uint64_t nestedFlag = 1ull << 62;

    // Window-server numbers of the system's own windows (menu bars, the Dock, desktop pictures).
    static constexpr std::int32_t windowServerPID = 150;
    std::map<std::uint32_t, std::uint32_t> menuBarNumbers;  // displayID → number
    std::map<std::uint32_t, std::uint32_t> desktopNumbers;
    std::uint32_t dockWindowNumber = 0;

    std::map<std::uint32_t, std::function<Image(double)>> ownRenderers;

    struct GlobalMonitor {
        std::uint64_t id;
        EventMask mask;
        std::shared_ptr<std::function<void(const Event&)>> handler;
    };
    struct LocalMonitor {
        std::uint64_t id;
        EventMask mask;
        std::shared_ptr<std::function<std::optional<Event>(const Event&)>> handler;
    };
    std::vector<GlobalMonitor> globalMonitors;
    std::vector<LocalMonitor> localMonitors;
    std::uint64_t nextMonitorID = 0;

    std::uint64_t revision = 1;
    bool holdContent = false;
    std::vector<Job> heldContent;
    bool holdStarts = false;
    std::vector<Job> heldStarts;
    std::vector<std::weak_ptr<SimStream>> streams;
    std::vector<std::thread> workers;
    bool skyLightOpened = false;
    std::optional<std::string> pasteboardText;
    long pasteboardChangeCount = 0;

    // ---- helpers (call with the lock held) ----
    void changed() { ++revision; }
    // Runs `job` after `seconds` of virtual (or real) time as main-queue work; at once without a
    // main queue. Jobs do not run when the machine is gone.
    void later(double seconds, Job job);
    // Spends time inside a synchronous call: virtual time, or a real wait under the real runtime.
    static void charge(double seconds);
    // Declared before taking the world lock: real waits charged inside are taken once the lock is
    // released, so a busy application does not block every other thread that needs the world.
    struct DeferredCharge {
        DeferredCharge();
        ~DeferredCharge();
        DeferredCharge(const DeferredCharge&) = delete;
        DeferredCharge& operator=(const DeferredCharge&) = delete;
    };
    RunningApplication snapshot(const SimApp& app) const;
    void postWorkspace(const char* name, const SimApp* app);
    void setFrontmost(std::optional<std::int32_t> pid);
    // The owner of the frontmost on-screen window of a regular application other than `except`.
    std::optional<std::int32_t> nextFrontmost(std::int32_t except) const;
    void bringApplicationForward(std::int32_t pid);
    void raiseWithinApplication(std::uint32_t number);
    void makeMain(std::uint32_t number);
    void refresh();  // completes the world (Dock items, Spaces) and lays out the Dock
    Screen screen(const SimScreen& s) const;
    std::vector<const SimWindow*> windowsOnDisplay(const SimScreen& s) const;
    void assignSystemWindowNumbers();
};

std::unique_ptr<Accessibility> makeAccessibility(SimulatedMac::Impl& impl);
std::unique_ptr<WindowServer> makeWindowServer(SimulatedMac::Impl& impl);
std::unique_ptr<SpaceFunctions> makeSpaceFunctions(SimulatedMac::Impl& impl);
std::unique_ptr<ScreenCapture> makeScreenCapture(SimulatedMac::Impl& impl);
std::unique_ptr<Workspace> makeWorkspace(SimulatedMac::Impl& impl);
std::unique_ptr<DisplayOptions> makeDisplayOptions(SimulatedMac::Impl& impl);
std::unique_ptr<SystemInfo> makeSystemInfo(SimulatedMac::Impl& impl);
std::unique_ptr<AppleScriptHost> makeAppleScript(SimulatedMac::Impl& impl);
std::unique_ptr<EventKit> makeEventKit(SimulatedMac::Impl& impl);
std::unique_ptr<SignIn> makeSignIn(SimulatedMac::Impl& impl);
std::unique_ptr<Pasteboard> makePasteboard(SimulatedMac::Impl& impl);

// Streams stop when the machine fails them.
void failStream(SimStream& stream, std::exception_ptr error);

}  // namespace platform::sim
