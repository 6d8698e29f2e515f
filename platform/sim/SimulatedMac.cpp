/*
 * Runs one simulated machine: a World holds the state, and the parts owned by Impl answer the
 * system interfaces from it. install makes the machine the process's system, and the destructor
 * calls uninstall. Public methods that change the world take the recursive lock, while the Impl
 * helpers take none and rely on their callers. world.windows is kept front first, so raising a
 * window means moving it towards the beginning. Event handlers, held jobs and stream failures are
 * collected under the lock and run after it is released.
 */
#include "platform/sim/SimulatedMac.h"

#include <utility>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Locale.h"
#include "platform/sim/Renderer.h"
#include "platform/sim/SimSystemPins.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimInternal.h"
#include "platform/sim/SimMicrosoft.h"
#include "platform/sim/SimPlayers.h"

namespace platform::sim {

// ---- Impl helpers ------------------------------------------------------------------------------

SimulatedMac::Impl::Impl(SimulatedMac& m) : mac(m), world(m.world_) {
    globalTimeout = world.timing.defaultMessagingTimeout;
    // Each part receives this Impl while it is still being built, and the parts further down are
    // unset at that point.
    accessibility = makeAccessibility(*this);
    windowServer = makeWindowServer(*this);
    spaceFunctions = makeSpaceFunctions(*this);
    screenCapture = makeScreenCapture(*this);
    workspace = makeWorkspace(*this);
    displayOptions = makeDisplayOptions(*this);
    systemInfo = makeSystemInfo(*this);
    appleScript = makeAppleScript(*this);
    eventKit = makeEventKit(*this);
    signIn = makeSignIn(*this);
    pasteboard = makePasteboard(*this);
}

// Clearing alive first turns jobs still waiting on the main queue into no-ops. The threads are
// joined in the body, while all members still exist; destroying a joinable std::thread would end
// the program.
SimulatedMac::Impl::~Impl() {
    *alive = false;
    for (auto& t : workers)
        if (t.joinable()) t.join();
}

// Runs job on the main queue after s seconds, unless this Impl has gone by then. Jobs may
// therefore refer to the Impl without owning it.
void SimulatedMac::Impl::later(double s, Job job) {
    std::weak_ptr<bool> token = alive;
    auto guarded = [token, job = std::move(job)] {
        auto a = token.lock();
        // Both tests count: the lock fails once the flag itself is freed, and the flag is false
        // from the start of the destructor.
        if (a && *a) job();
    };
    // Without a main queue the job runs at once, inside this call, and the delay is dropped:
    // later(0.5, job) returns after job is done.
    if (!MainQueue::isInstalled()) {
        guarded();
        return;
    }
    if (s <= 0) {
        MainQueue::shared().post(std::move(guarded));
    } else {
        MainQueue::shared().postAfter(seconds(s), std::move(guarded), ClockKind::continuous);
    }
}

namespace {
// Kept per thread, so a deferral on one thread neither delays nor collects the waits of another.
thread_local int deferDepth = 0;
thread_local double deferredWait = 0;
}  // namespace

// Makes a simulated call cost time. Under a virtual runtime the time is charged there and no
// thread sleeps; inside a DeferredCharge scope it is added up; otherwise the calling thread sleeps
// now.
void SimulatedMac::Impl::charge(double s) {
    if (s <= 0) return;
    if (auto* runtime = VirtualRuntime::current()) {
        runtime->charge(seconds(s));
    } else if (deferDepth > 0) {
        deferredWait += s;
    } else {
        std::this_thread::sleep_for(seconds(s));
    }
}

SimulatedMac::Impl::DeferredCharge::DeferredCharge() { ++deferDepth; }

// Only the outermost scope sleeps. Charges of 0.01 and 0.02 in two nested scopes give one sleep of
// 0.03 when the outer one ends. A scope declared before a lock is destroyed after it, so that
// sleep doesn't hold the lock.
SimulatedMac::Impl::DeferredCharge::~DeferredCharge() {
    if (--deferDepth > 0 || deferredWait <= 0) return;
    // The total is zeroed as it is read, so the thread's next scope starts from nothing.
    const double wait = std::exchange(deferredWait, 0.0);
    std::this_thread::sleep_for(seconds(wait));
}

RunningApplication SimulatedMac::Impl::snapshot(const SimApp& a) const {
    RunningApplication r;
    r.processIdentifier = a.pid;
    r.bundleIdentifier = a.bundleIdentifier;
    r.localizedName = a.name;
    r.bundleURL = a.bundleURL;
    r.activationPolicy = a.policy;
    r.isTerminated = a.terminated;
    r.isHidden = a.hidden;
    // The own application follows ownAppActive, and the others are compared with the frontmost
    // pid. With no frontmost application the comparison is false.
    r.isActive = a.isSelf ? world.ownAppActive : world.frontmostPID == a.pid;
    return r;
}

// The snapshot is taken now although delivery comes later, so observers see the application as it
// was when the event happened. Without an application the field stays empty.
void SimulatedMac::Impl::postWorkspace(const char* name, const SimApp* a) {
    Notification n;
    n.name = name;
    if (a) n.application = std::make_shared<RunningApplication>(snapshot(*a));
    mac.workspaceCenter_.postLater(std::move(n));
}

// Moves activation to pid, or to no application when empty, and posts what follows from it:
// deactivation of the old one, activation of the new one, then the own application's change.
void SimulatedMac::Impl::setFrontmost(std::optional<std::int32_t> pid) {
    const auto old = world.frontmostPID;
    const bool wasActive = world.ownAppActive;
    // The state changes before any notification is built, because postWorkspace takes snapshots:
    // the old application must already read as inactive and the new one as active.
    world.frontmostPID = pid;
    world.ownAppActive = pid && *pid == world.system.ownPID;
    // Setting the same pid again posts no workspace notification. A pid without a world entry is
    // stored, but none is posted for it.
    if (old != pid) {
        if (old)
            if (const SimApp* a = world.app(*old)) postWorkspace(notification::workspaceDidDeactivateApplication, a);
        if (pid)
            if (const SimApp* a = world.app(*pid)) postWorkspace(notification::workspaceDidActivateApplication, a);
    }
    if (world.ownAppActive != wasActive) {
        Notification n;
        n.name = world.ownAppActive ? notification::applicationDidBecomeActive : notification::applicationDidResignActive;
        mac.defaultCenter_.postLater(std::move(n));
    }
    changed();
}

// Picks the owner of the frontmost ordinary window: layer 0, on screen, not an own window and not
// of the excepted pid. An application whose policy isn't regular is passed over and the search
// goes on behind it.
std::optional<std::int32_t> SimulatedMac::Impl::nextFrontmost(std::int32_t except) const {
    for (const SimWindow* w : world.windowsFrontToBack()) {
        if (w->ownerPID == except || w->layer != 0 || w->own || !world.isOnScreen(*w)) continue;
        const SimApp* a = world.app(w->ownerPID);
        if (a && a->policy == ActivationPolicy::regular) return a->pid;
    }
    return std::nullopt;
}

// The stable partition keeps the order within both groups, and the application's minimized windows
// stay with the rest. For pid B, front first, A1, B1, B2 minimized, B3 becomes B1, B3, A1, B2.
void SimulatedMac::Impl::bringApplicationForward(std::int32_t pid) {
    std::stable_partition(world.windows.begin(), world.windows.end(),
                          [&](const SimWindow& w) { return w.ownerPID == pid && !w.minimized; });
    changed();
}

// Moves a window to the place of its application's frontmost one without passing other
// applications in front of that: B1, A1, A2, A3 with A3 raised becomes B1, A3, A1, A2. An unknown
// number changes nothing.
void SimulatedMac::Impl::raiseWithinApplication(std::uint32_t number) {
    auto it = std::find_if(world.windows.begin(), world.windows.end(), [&](const SimWindow& w) { return w.number == number; });
    if (it == world.windows.end()) return;
    const std::int32_t owner = it->ownerPID;
    auto first = std::find_if(world.windows.begin(), world.windows.end(), [&](const SimWindow& w) { return w.ownerPID == owner; });
    if (first < it) std::rotate(first, it, it + 1);
    changed();
}

void SimulatedMac::Impl::makeMain(std::uint32_t number) {
    SimWindow* target = world.window(number);
    if (!target) return;
    // Keeps one main and focused window per application. The loop clears the target as well, so
    // its flags have to be set afterwards. Other applications keep theirs.
    for (auto& w : world.windows)
        if (w.ownerPID == target->ownerPID) {
            w.main = false;
            w.focused = false;
        }
    target = world.window(number);
    target->main = true;
    target->focused = true;
    changed();
}

// The world is completed first, so the numbers are given to the screens as completeWorld leaves
// them.
void SimulatedMac::Impl::refresh() {
    completeWorld(world);
    assignSystemWindowNumbers();
    changed();
}

// Menu bars, desktops and the Dock take numbers from the same counter as windows. A number is
// given once and then kept, so it stays the same over later refreshes; 0 means the Dock has none
// yet.
void SimulatedMac::Impl::assignSystemWindowNumbers() {
    for (auto& s : world.screens) {
        if (!menuBarNumbers.count(s.displayID)) menuBarNumbers[s.displayID] = world.nextWindowNumber++;
        if (!desktopNumbers.count(s.displayID)) desktopNumbers[s.displayID] = world.nextWindowNumber++;
    }
    if (dockWindowNumber == 0) dockWindowNumber = world.nextWindowNumber++;
}

Screen SimulatedMac::Impl::screen(const SimScreen& s) const {
    Screen r;
    r.frame = s.frame;
    r.visibleFrame = world.visibleFrame(s);
    r.localizedName = s.name;
    r.backingScaleFactor = s.backingScale;
    // Lets a scenario vary how the screen number is reported: display 1 gives the text "1", the
    // number 1 or no entry. The text setting wins if both are set.
    if (s.screenNumberAsText) {
        r.deviceDescription[NSScreenNumberKey] = std::to_string(s.displayID);
    } else if (!s.omitScreenNumber) {
        r.deviceDescription[NSScreenNumberKey] = Value(s.displayID);
    }
    r.deviceDescription["NSDeviceSize"] = Value(Dictionary{{"width", s.frame.width()}, {"height", s.frame.height()}});
    return r;
}

// Lists a display's windows front to back. One that spans two displays appears in both lists, and
// one that shares no area with the display in neither. The pointers lead into the world and hold
// only until its windows change.
std::vector<const SimWindow*> SimulatedMac::Impl::windowsOnDisplay(const SimScreen& s) const {
    std::vector<const SimWindow*> list;
    const Rect sf = world.screenFrameInWorld(s);
    for (const SimWindow* w : world.windowsFrontToBack())
        if (world.isOnScreen(*w) && w->inWindowServer && w->frame.intersects(sf) && !w->frame.intersection(sf).isEmpty())
            list.push_back(w);
    return list;
}

// ---- Recorder ----------------------------------------------------------------------------------

std::vector<AXCallRecord> Recorder::axCalls(AXCallRecord::Call call, const std::string& name) const {
    std::vector<AXCallRecord> list;
    // An empty name matches calls for any name.
    for (auto& r : ax)
        if (r.call == call && (name.empty() || r.name == name)) list.push_back(r);
    return list;
}

// ---- The machine -------------------------------------------------------------------------------

SimulatedMac::SimulatedMac(World world) : world_(std::move(world)), loginItems_(std::make_shared<SimulatedLoginItems>()) {
    completeWorld(world_);
    // A frontmost pid given by the scenario stands. Otherwise it is the owner of the frontmost
    // on-screen window of a regular application, and stays empty if there is none. It is set
    // directly, so starting up posts no activation notifications.
    if (!world_.frontmostPID) {
        for (const SimWindow* w : world_.windowsFrontToBack()) {
            const SimApp* a = world_.app(w->ownerPID);
            if (a && !w->own && a->policy == ActivationPolicy::regular && world_.isOnScreen(*w)) {
                world_.frontmostPID = a->pid;
                break;
            }
        }
    }
    world_.ownAppActive = world_.frontmostPID == world_.system.ownPID;
    // Impl refers to this machine and its world, so it is made once the world is complete. The
    // window numbers are kept in Impl and have to wait for it.
    impl_ = std::make_unique<Impl>(*this);
    impl_->assignSystemWindowNumbers();
    settlePlayers(world_, playerClock(), recorder_);  // the players' positions count from now
}

// The machine is withdrawn while its parts still work. Impl is then destroyed explicitly, ahead of
// the world and the recorder that it and its threads may still use.
SimulatedMac::~SimulatedMac() {
    uninstall();
    impl_.reset();
}

std::unique_ptr<SimulatedMac> SimulatedMac::fromScenarioFile(const std::filesystem::path& file) {
    return std::make_unique<SimulatedMac>(loadScenario(file));
}

void SimulatedMac::install() {
    // The program's version checks, text rules, clock and calendars read the machine's settings.
    pinSystemSettings(world_.system);
    // Only a plain pointer is registered, for the system and for the window host, so the machine
    // must exist as long as it is installed. The login items are shared instead.
    installSystem(this);
    setOwnWindowHost(this);
    setLoginItemServices(loginItems_);
}

// Acts only on what still points here, so destroying one machine leaves another that was installed
// after it in place. A second call does nothing.
void SimulatedMac::uninstall() {
    if (hasSystem() && &platform::system() == this) {
        installSystem(nullptr);
        unpinSystemSettings();
    }
    if (ownWindowHost() == this) setOwnWindowHost(nullptr);
}

Accessibility& SimulatedMac::accessibility() { return *impl_->accessibility; }
WindowServer& SimulatedMac::windowServer() { return *impl_->windowServer; }
SpaceFunctions& SimulatedMac::spaceFunctions() { return *impl_->spaceFunctions; }
ScreenCapture& SimulatedMac::screenCapture() { return *impl_->screenCapture; }
Workspace& SimulatedMac::workspace() { return *impl_->workspace; }
DisplayOptions& SimulatedMac::displayOptions() { return *impl_->displayOptions; }
SystemInfo& SimulatedMac::systemInfo() { return *impl_->systemInfo; }
AppleScriptHost& SimulatedMac::appleScript() { return *impl_->appleScript; }
EventKit& SimulatedMac::eventKit() { return *impl_->eventKit; }
// Chosen on each call, so a reference obtained before the Microsoft part was there still leads to
// the plain one.
SignIn& SimulatedMac::signIn() { return hasMicrosoft() ? microsoft().signIn() : *impl_->signIn; }
Pasteboard& SimulatedMac::pasteboard() { return *impl_->pasteboard; }
LoginItemServices& SimulatedMac::loginItems() { return *loginItems_; }

void SimulatedMac::relayout() {
    auto l = lock();
    impl_->refresh();
}

std::uint64_t SimulatedMac::revision() const {
    auto l = lock();
    return impl_->revision;
}

// ---- Own windows ---------------------------------------------------------------------------------

namespace {
int layerFor(WindowLevel level) { return int(level); }
}  // namespace

// Adds a window of the own application in front of all others and returns its number. Inserting
// moves the entries of world.windows, so earlier pointers into it no longer hold.
std::uint32_t SimulatedMac::addOwnWindow(const OwnWindowState& state, std::function<Image(double scale)> render) {
    auto l = lock();
    SimWindow w;
    w.number = world_.nextWindowNumber++;
    w.ownerPID = world_.system.ownPID;
    w.own = true;
    w.ownState = state;
    w.title = state.title;
    w.layer = layerFor(state.level);
    w.alpha = state.alpha;
    // Two frames are kept: ownState.frame in AppKit coordinates, used to find the window under a
    // point, and frame in world coordinates, used with the screens. Both must be set together.
    w.frame = world_.appKitToWorld(state.frame);
    w.objectID = world_.newObjectID();
    w.hash = w.objectID;
    w.closeButtonObjectID = world_.newObjectID();
    w.hasCloseButton = false;
    w.subrole = "AXSystemDialog";
    world_.windows.insert(world_.windows.begin(), w);
    impl_->ownRenderers[w.number] = std::move(render);
    impl_->changed();
    return w.number;
}

void SimulatedMac::updateOwnWindow(std::uint32_t number, const OwnWindowState& state) {
    auto l = lock();
    SimWindow* w = world_.window(number);
    if (!w || !w->own) return;
    // Has to be worked out before ownState is overwritten. It is true only on the step from hidden
    // to visible, so updating a window that is already shown doesn't raise it.
    const bool orderedIn = state.visible && !w->ownState.visible;
    w->ownState = state;
    w->title = state.title;
    w->layer = layerFor(state.level);
    w->alpha = state.alpha;
    w->frame = world_.appKitToWorld(state.frame);
    if (orderedIn) {
        // Ordering a window in puts it in front of the others of its level.
        auto it = std::find_if(world_.windows.begin(), world_.windows.end(), [&](const SimWindow& x) { return x.number == number; });
        // Moves the window to the beginning and shifts those before it back by one: X, Y, N
        // becomes N, X, Y. After this w points at a different window.
        std::rotate(world_.windows.begin(), it, it + 1);
    }
    impl_->changed();
}

void SimulatedMac::removeOwnWindow(std::uint32_t number) {
    auto l = lock();
    // The own test keeps another application's window from being removed by its number.
    std::erase_if(world_.windows, [&](const SimWindow& w) { return w.own && w.number == number; });
    impl_->ownRenderers.erase(number);
    impl_->changed();
}

// ---- Input -----------------------------------------------------------------------------------------

void SimulatedMac::dispatchGlobalEvent(const Event& event) {
    // The handlers are collected under the lock and called without it, so a handler may add or
    // remove monitors. The shared pointers keep a handler alive even if its monitor is removed
    // during the round.
    std::vector<std::shared_ptr<std::function<void(const Event&)>>> handlers;
    {
        auto l = lock();
        for (auto& m : impl_->globalMonitors)
            if (m.mask & eventMask(event.type)) handlers.push_back(m.handler);
    }
    for (auto& h : handlers) (*h)(event);
}

std::optional<Event> SimulatedMac::dispatchLocalEvent(const Event& event) {
    std::vector<std::shared_ptr<std::function<std::optional<Event>(const Event&)>>> handlers;
    {
        auto l = lock();
        for (auto& m : impl_->localMonitors)
            if (m.mask & eventMask(event.type)) handlers.push_back(m.handler);
    }
    Event current = event;
    // Each handler gets what the one before returned. The first to return nothing stops the event:
    // later handlers and the own windows don't see it. The masks were tested against the original
    // event, so a changed type doesn't alter who is called.
    for (auto& h : handlers) {
        auto next = (*h)(current);
        if (!next) return std::nullopt;
        current = *next;
    }
    deliverToOwnWindows(current);
    return current;
}

// Takes a point in AppKit coordinates and compares it with ownState.frame, not the world frame.
// Windows that ignore the mouse are looked through, so one behind them can be found.
std::optional<std::uint32_t> SimulatedMac::ownWindowAt(Point appKit) const {
    auto l = lock();
    for (const SimWindow* w : world_.windowsFrontToBack())
        if (w->own && w->ownState.visible && !w->ownState.ignoresMouse && w->ownState.frame.contains(appKit)) return w->number;
    return std::nullopt;
}

// ---- Rendering -------------------------------------------------------------------------------------

Image SimulatedMac::renderOwnWindow(std::uint32_t number, double scale) const {
    std::function<Image(double)> render;
    {
        auto l = lock();
        auto it = impl_->ownRenderers.find(number);
        if (it == impl_->ownRenderers.end() || !it->second) return {};
        // The function is copied so that it can run after this lock is released, even if the
        // window is removed meanwhile. An unknown number or an empty function gives an empty
        // image.
        render = it->second;
    }
    return render(scale);
}

Image SimulatedMac::renderWindow(std::uint32_t number, Size pixelSize) const {
    auto l = lock();
    const SimWindow* w = world_.window(number);
    if (!w) return {};
    // At least one pixel each way, so a size of 0 or 0.5 still gives a picture.
    const int width = std::max(1, int(pixelSize.width));
    const int height = std::max(1, int(pixelSize.height));
    if (w->own) {
        // `w` may be gone once the lock is released.
        const double scale = w->frame.width() > 0 ? width / w->frame.width() : 1;
        l.unlock();
        return renderOwnWindow(number, scale);
    }
    const Size size{double(width), double(height)};
    // A custom renderer replaces the built-in one for other applications' windows only, and is
    // called with the lock held.
    if (windowRenderer) return windowRenderer(*w, size);
    return Renderer::renderWindow(world_, *w, size, this);
}

Image SimulatedMac::renderDesktop(const DesktopRenderRequest& request) const {
    // The lock is recursive: the Renderer asks for own windows' pictures under it.
    auto l = lock();
    return Renderer::renderDesktop(request, this);
}

// The request points into this machine's world, so it holds only until the screens or windows
// change. For an unknown display the screen stays null and the sizes and windows are not filled
// in.
DesktopRenderRequest SimulatedMac::desktopRequest(std::uint32_t displayID, double scale) const {
    auto l = lock();
    DesktopRenderRequest r;
    r.world = &world_;
    for (auto& s : world_.screens)
        if (s.displayID == displayID) r.screen = &s;
    if (!r.screen) return r;
    // The pixel size is scaled and rounded down, so a width of 1001 at 1.5 gives 1501, while
    // sourceRect stays in unscaled units from the display's own corner.
    r.pixelSize = {std::floor(r.screen->frame.width() * scale), std::floor(r.screen->frame.height() * scale)};
    r.sourceRect = {0, 0, r.screen->frame.width(), r.screen->frame.height()};
    r.windows = impl_->windowsOnDisplay(*r.screen);
    return r;
}

// ---- Faults and holds ------------------------------------------------------------------------------

void SimulatedMac::overrideAttribute(std::int32_t pid, std::uint64_t objectID, const std::string& attribute, AXError error,
                                     std::optional<AXValue> value) {
    auto l = lock();
    // Keyed by process, object and attribute together; a second override for the same three
    // replaces the first.
    impl_->overrides[{pid, objectID, attribute}] = {error, std::move(value)};
}

void SimulatedMac::clearAttributeOverrides() {
    auto l = lock();
    impl_->overrides.clear();
}

void SimulatedMac::holdShareableContent(bool hold) {
    auto l = lock();
    impl_->holdContent = hold;
}

// The jobs are swapped out under the lock and run without it, so they may take it or queue more.
// Jobs held meanwhile wait for the next release, and the hold setting itself doesn't change.
void SimulatedMac::releaseShareableContent() {
    std::vector<Job> jobs;
    {
        auto l = lock();
        jobs.swap(impl_->heldContent);
    }
    for (auto& j : jobs) j();
}

void SimulatedMac::holdStreamStarts(bool hold) {
    auto l = lock();
    impl_->holdStarts = hold;
}

void SimulatedMac::releaseStreamStarts() {
    std::vector<Job> jobs;
    {
        auto l = lock();
        // Works like the release of shareable content: the list is emptied first and the jobs run
        // in the order they were held.
        jobs.swap(impl_->heldStarts);
    }
    for (auto& j : jobs) j();
}

void SimulatedMac::failStreams(std::exception_ptr error) {
    std::vector<std::shared_ptr<SimStream>> live;
    {
        auto l = lock();
        // The list holds weak pointers, so streams already gone are skipped. The strong copies
        // keep the others alive until failStream has run without the lock.
        for (auto& w : impl_->streams)
            if (auto s = w.lock()) live.push_back(s);
    }
    for (auto& s : live) failStream(*s, error);
}

// ---- Default scenario --------------------------------------------------------------------------

std::filesystem::path defaultScenarioPath() {
    // An explicit path wins and is returned without checking that it exists. A variable that is
    // set but empty counts as unset.
    if (const char* p = std::getenv("VANTELLE_SCENARIO"); p && *p) return p;
    std::error_code ec;
    // The error code replaces an exception: where this link can't be read, the bundled copy is
    // passed over and the search goes on.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The program's own copy: …/Contents/MacOS/Vantelle → …/Contents/Resources/demo.json.
    if (!ec) {
        const auto bundled = exe.parent_path().parent_path() / "Resources" / "demo.json";
        if (std::filesystem::is_regular_file(bundled, ec)) return bundled;
    }
    if (const char* root = std::getenv("VANTELLE_SOURCE_DIR"); root && *root)
        return std::filesystem::path(root) / "scenarios" / "demo.json";
    if (!ec) {
        // build/Vantelle.app/Contents/MacOS/Vantelle → the source tree's scenarios next to build/.
        for (auto dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
            auto candidate = dir / "scenarios" / "demo.json";
            if (std::filesystem::exists(candidate, ec)) return candidate;
        }
    }
    // The last resort is relative to the current directory and isn't checked, so a missing file
    // shows only when it is loaded.
    return std::filesystem::path("scenarios") / "demo.json";
}

}  // namespace platform::sim
