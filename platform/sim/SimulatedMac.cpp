#include "platform/sim/SimulatedMac.h"

#include <utility>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Locale.h"
#include "platform/sim/SimSystemPins.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimInternal.h"
#include "platform/sim/SimMicrosoft.h"
#include "platform/sim/SimPlayers.h"

namespace platform::sim {

// ---- Impl helpers ------------------------------------------------------------------------------

SimulatedMac::Impl::Impl(SimulatedMac& m) : mac(m), world(m.world_) {
    globalTimeout = world.timing.defaultMessagingTimeout;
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

SimulatedMac::Impl::~Impl() {
    *alive = false;
    for (auto& t : workers)
        if (t.joinable()) t.join();
}

void SimulatedMac::Impl::later(double s, Job job) {
    std::weak_ptr<bool> token = alive;
    auto guarded = [token, job = std::move(job)] {
        auto a = token.lock();
        if (a && *a) job();
    };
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
thread_local int deferDepth = 0;
thread_local double deferredWait = 0;
}  // namespace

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

SimulatedMac::Impl::DeferredCharge::~DeferredCharge() {
    if (--deferDepth > 0 || deferredWait <= 0) return;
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
    r.isActive = a.isSelf ? world.ownAppActive : world.frontmostPID == a.pid;
    return r;
}

void SimulatedMac::Impl::postWorkspace(const char* name, const SimApp* a) {
    Notification n;
    n.name = name;
    if (a) n.application = std::make_shared<RunningApplication>(snapshot(*a));
    mac.workspaceCenter_.postLater(std::move(n));
}

void SimulatedMac::Impl::setFrontmost(std::optional<std::int32_t> pid) {
    const auto old = world.frontmostPID;
    const bool wasActive = world.ownAppActive;
    world.frontmostPID = pid;
    world.ownAppActive = pid && *pid == world.system.ownPID;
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

std::optional<std::int32_t> SimulatedMac::Impl::nextFrontmost(std::int32_t except) const {
    for (const SimWindow* w : world.windowsFrontToBack()) {
        if (w->ownerPID == except || w->layer != 0 || w->own || !world.isOnScreen(*w)) continue;
        const SimApp* a = world.app(w->ownerPID);
        if (a && a->policy == ActivationPolicy::regular) return a->pid;
    }
    return std::nullopt;
}

void SimulatedMac::Impl::bringApplicationForward(std::int32_t pid) {
    std::stable_partition(world.windows.begin(), world.windows.end(),
                          [&](const SimWindow& w) { return w.ownerPID == pid && !w.minimized; });
    changed();
}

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

void SimulatedMac::Impl::refresh() {
    completeWorld(world);
    assignSystemWindowNumbers();
    changed();
}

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
    if (s.screenNumberAsText) {
        r.deviceDescription[NSScreenNumberKey] = std::to_string(s.displayID);
    } else if (!s.omitScreenNumber) {
        r.deviceDescription[NSScreenNumberKey] = Value(s.displayID);
    }
    r.deviceDescription["NSDeviceSize"] = Value(Dictionary{{"width", s.frame.width()}, {"height", s.frame.height()}});
    return r;
}

std::vector<const SimWindow*> SimulatedMac::Impl::windowsOnDisplay(const SimScreen& s) const {
    std::vector<const SimWindow*> list;
    const Rect sf = world.screenFrameInWorld(s);
    for (const SimWindow* w : world.windowsFrontToBack())
        if (world.isOnScreen(*w) && w->inWindowServer && w->frame.intersects(sf) && !w->frame.intersection(sf).isEmpty())
            list.push_back(w);
    return list;
}

// Flat colours: the wallpaper, each window as its content colour, the Dock as a bar.
Image SimulatedMac::Impl::fallbackDesktop(const DesktopRenderRequest& request) const {
    const int width = std::max(1, int(request.pixelSize.width));
    const int height = std::max(1, int(request.pixelSize.height));
    std::vector<std::uint8_t> bytes(std::size_t(width) * std::size_t(height) * 4);
    const bool bgra = request.format == PixelFormat::bgra8Premultiplied;
    auto fill = [&](const Rect& worldRect, Pixel p) {
        if (!request.screen) return;
        const Rect sf = world.screenFrameInWorld(*request.screen);
        const Rect source = request.sourceRect.isNull() || request.sourceRect.isEmpty()
                                ? Rect{0, 0, sf.width(), sf.height()}
                                : request.sourceRect;
        const double sx = width / source.width(), sy = height / source.height();
        const Rect local = worldRect.offsetBy(-sf.minX() - source.minX(), -sf.minY() - source.minY());
        const int x0 = std::clamp(int(std::floor(local.minX() * sx)), 0, width);
        const int x1 = std::clamp(int(std::ceil(local.maxX() * sx)), 0, width);
        const int y0 = std::clamp(int(std::floor(local.minY() * sy)), 0, height);
        const int y1 = std::clamp(int(std::ceil(local.maxY() * sy)), 0, height);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                std::uint8_t* px = &bytes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
                px[0] = bgra ? p.b : p.r;
                px[1] = p.g;
                px[2] = bgra ? p.r : p.b;
                px[3] = p.a;
            }
    };
    if (request.screen) {
        fill(world.screenFrameInWorld(*request.screen), request.screen->wallpaper.premultiplied());
        for (auto it = request.windows.rbegin(); it != request.windows.rend(); ++it)
            fill((*it)->frame, Rgba{(*it)->contentColor.r, (*it)->contentColor.g, (*it)->contentColor.b, 1}.premultiplied());
        if (request.drawDock && world.dockScreen() == request.screen)
            for (auto& item : world.dock.items) fill(item.frame, item.iconColor.premultiplied());
    }
    return Image::fromPixels(width, height, request.format, std::move(bytes), std::size_t(width) * 4);
}

// ---- Recorder ----------------------------------------------------------------------------------

std::vector<AXCallRecord> Recorder::axCalls(AXCallRecord::Call call, const std::string& name) const {
    std::vector<AXCallRecord> list;
    for (auto& r : ax)
        if (r.call == call && (name.empty() || r.name == name)) list.push_back(r);
    return list;
}

// ---- The machine -------------------------------------------------------------------------------

SimulatedMac::SimulatedMac(World world) : world_(std::move(world)), loginItems_(std::make_shared<SimulatedLoginItems>()) {
    completeWorld(world_);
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
    impl_ = std::make_unique<Impl>(*this);
    impl_->assignSystemWindowNumbers();
    settlePlayers(world_, playerClock(), recorder_);  // the players' positions count from now
}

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
    installSystem(this);
    setOwnWindowHost(this);
    setLoginItemServices(loginItems_);
}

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
    const bool orderedIn = state.visible && !w->ownState.visible;
    w->ownState = state;
    w->title = state.title;
    w->layer = layerFor(state.level);
    w->alpha = state.alpha;
    w->frame = world_.appKitToWorld(state.frame);
    if (orderedIn) {
        // Ordering a window in puts it in front of the others of its level.
        auto it = std::find_if(world_.windows.begin(), world_.windows.end(), [&](const SimWindow& x) { return x.number == number; });
        std::rotate(world_.windows.begin(), it, it + 1);
    }
    impl_->changed();
}

void SimulatedMac::removeOwnWindow(std::uint32_t number) {
    auto l = lock();
    std::erase_if(world_.windows, [&](const SimWindow& w) { return w.own && w.number == number; });
    impl_->ownRenderers.erase(number);
    impl_->changed();
}

// ---- Effects ---------------------------------------------------------------------------------------

void SimulatedMac::raiseWindow(std::uint32_t number) {
    auto l = lock();
    SimWindow* w = world_.window(number);
    if (!w || w->minimized) return;
    impl_->raiseWithinApplication(number);
}

void SimulatedMac::bringToFront(std::uint32_t number) {
    auto l = lock();
    SimWindow* w = world_.window(number);
    if (!w) return;
    const std::int32_t owner = w->ownerPID;
    if (w->minimized) setMinimized(number, false);
    activateApplication(owner);
    impl_->raiseWithinApplication(number);
    impl_->makeMain(number);
}

void SimulatedMac::setMinimized(std::uint32_t number, bool minimized) {
    auto l = lock();
    SimWindow* w = world_.window(number);
    if (!w || w->own || w->minimized == minimized) return;
    w->minimized = minimized;
    if (minimized) {
        const bool wasMain = w->main;
        w->main = false;
        w->focused = false;
        if (wasMain)
            for (auto& other : world_.windows)
                if (other.ownerPID == w->ownerPID && !other.minimized && other.number != number && world_.isOnScreen(other)) {
                    impl_->makeMain(other.number);
                    break;
                }
    } else {
        // Back from the Dock onto the current Space of its screen, in front of its application.
        if (!w->allSpaces && !world_.isOnCurrentSpace(*w))
            if (const SimScreen* s = world_.screenForWorldRect(w->frame)) w->spaces = {s->currentSpace};
        impl_->raiseWithinApplication(number);
        impl_->makeMain(number);
    }
    impl_->refresh();
}

void SimulatedMac::pressCloseButton(std::uint32_t number) {
    auto l = lock();
    SimWindow* w = world_.window(number);
    if (!w || w->sheet) return;  // a sheet blocks the window
    auto effect = [this, number] {
        auto l2 = lock();
        SimWindow* target = world_.window(number);
        if (!target) return;
        switch (target->closeBehavior) {
            case CloseBehavior::close: closeWindow(number); break;
            case CloseBehavior::sheet:
                if (!target->sheet) {
                    SimSheet sheet;
                    sheet.objectID = world_.newObjectID();
                    sheet.hash = sheet.objectID * 2654435761u % 4294967291u;
                    target->sheet = sheet;
                    impl_->changed();
                }
                break;
            case CloseBehavior::dialog: {
                SimWindow dialog;
                dialog.ownerPID = target->ownerPID;
                dialog.title = "Do you want to save the changes made to \u201c" + target->title + "\u201d?";
                dialog.subrole = "AXDialog";
                dialog.modal = true;
                dialog.frame = {target->frame.midX() - 210, target->frame.midY() - 90, 420, 180};
                dialog.spaces = target->spaces;
                dialog.contentColor = {0.96, 0.96, 0.96, 1};
                addWindow(dialog);
                break;
            }
            case CloseBehavior::nothing: break;
        }
    };
    if (w->closeDelay > 0) {
        impl_->later(w->closeDelay, effect);
    } else {
        effect();
    }
}

void SimulatedMac::closeWindow(std::uint32_t number) {
    auto l = lock();
    SimWindow* w = world_.window(number);
    if (!w) return;
    const std::int32_t owner = w->ownerPID;
    const bool wasMain = w->main;
    std::erase_if(world_.windows, [&](const SimWindow& x) { return x.number == number; });
    impl_->ownRenderers.erase(number);
    if (wasMain)
        for (auto& other : world_.windows)
            if (other.ownerPID == owner && !other.minimized && world_.isOnScreen(other)) {
                impl_->makeMain(other.number);
                break;
            }
    impl_->refresh();
}

void SimulatedMac::dismissSheet(std::uint32_t number, bool thenClose) {
    auto l = lock();
    SimWindow* w = world_.window(number);
    if (!w) return;
    w->sheet.reset();
    impl_->changed();
    if (thenClose) closeWindow(number);
}

std::uint32_t SimulatedMac::addWindow(SimWindow window) {
    auto l = lock();
    if (window.number == 0 || world_.window(window.number)) window.number = world_.nextWindowNumber++;
    world_.nextWindowNumber = std::max(world_.nextWindowNumber, window.number + 1);
    window.objectID = world_.newObjectID();
    if (window.hash == 0) window.hash = window.objectID * 2654435761u % 4294967291u;
    window.closeButtonObjectID = world_.newObjectID();
    if (window.spaces.empty() && !window.allSpaces)
        if (const SimScreen* s = world_.screenForWorldRect(window.frame)) window.spaces.insert(s->currentSpace);
    const std::int32_t owner = window.ownerPID;
    auto first = std::find_if(world_.windows.begin(), world_.windows.end(), [&](const SimWindow& w) { return w.ownerPID == owner; });
    const bool front = world_.frontmostPID == owner || first == world_.windows.end();
    const std::uint32_t number = window.number;
    world_.windows.insert(front ? world_.windows.begin() : first, std::move(window));
    impl_->refresh();
    return number;
}

void SimulatedMac::moveWindow(std::uint32_t number, const Rect& frame) {
    auto l = lock();
    if (SimWindow* w = world_.window(number)) {
        w->frame = frame;
        if (w->own) w->ownState.frame = world_.worldToAppKit(frame);
        impl_->changed();
    }
}

void SimulatedMac::setWindowTitle(std::uint32_t number, const std::string& title) {
    auto l = lock();
    if (SimWindow* w = world_.window(number)) {
        w->title = title;
        for (auto& item : world_.dock.items)
            if (item.minimizedWindow == number) item.title = title;
        impl_->changed();
    }
}

void SimulatedMac::activateApplication(std::int32_t pid) {
    auto l = lock();
    SimApp* a = world_.app(pid);
    if (!a || a->terminated) return;
    if (a->hidden) setHidden(pid, false);
    impl_->bringApplicationForward(pid);
    impl_->setFrontmost(pid);
    // The front window of an application that becomes active is its main window.
    for (auto& w : world_.windows)
        if (w.ownerPID == pid && !w.minimized && world_.isOnScreen(w)) {
            bool anyMain = false;
            for (auto& x : world_.windows)
                if (x.ownerPID == pid && x.main && !x.minimized) anyMain = true;
            if (!anyMain) impl_->makeMain(w.number);
            break;
        }
}

void SimulatedMac::setHidden(std::int32_t pid, bool hidden) {
    auto l = lock();
    SimApp* a = world_.app(pid);
    if (!a || a->terminated || a->hidden == hidden) return;
    a->hidden = hidden;
    impl_->postWorkspace(hidden ? notification::workspaceDidHideApplication : notification::workspaceDidUnhideApplication, a);
    if (hidden && world_.frontmostPID == pid) impl_->setFrontmost(impl_->nextFrontmost(pid));
    impl_->changed();
}

std::int32_t SimulatedMac::launchApplication(SimApp app) {
    auto l = lock();
    if (app.pid == 0 || world_.app(app.pid)) app.pid = world_.nextPID++;
    app.terminated = false;
    const std::int32_t pid = app.pid;
    world_.apps.push_back(std::move(app));
    impl_->refresh();
    impl_->postWorkspace(notification::workspaceDidLaunchApplication, world_.app(pid));
    return pid;
}

void SimulatedMac::quitApplication(std::int32_t pid) {
    auto l = lock();
    SimApp* a = world_.app(pid);
    if (!a || a->terminated || a->isSelf) return;
    a->terminated = true;
    a->hidden = false;
    std::erase_if(world_.windows, [&](const SimWindow& w) { return w.ownerPID == pid; });
    impl_->postWorkspace(notification::workspaceDidTerminateApplication, a);
    if (world_.frontmostPID == pid) impl_->setFrontmost(impl_->nextFrontmost(pid));
    impl_->refresh();
}

void SimulatedMac::switchSpace(std::uint32_t displayID, std::uint64_t spaceID) {
    auto l = lock();
    SimScreen* s = world_.screen(displayID);
    if (!s || s->currentSpace == spaceID) return;
    if (std::find(s->spaces.begin(), s->spaces.end(), spaceID) == s->spaces.end()) return;
    s->currentSpace = spaceID;
    impl_->changed();
    workspaceCenter_.postLater(Notification{notification::workspaceActiveSpaceDidChange, nullptr, {}, nullptr});
    // The application of the front window on the new Space becomes active when the active one
    // has nothing left on screen.
    bool frontHasWindow = false;
    if (world_.frontmostPID)
        for (auto& w : world_.windows)
            if (w.ownerPID == *world_.frontmostPID && world_.isOnScreen(w) && !w.own) frontHasWindow = true;
    if (!frontHasWindow && !world_.ownAppActive) {
        if (auto next = impl_->nextFrontmost(-1)) impl_->setFrontmost(next);
    }
}

void SimulatedMac::setScreens(std::vector<SimScreen> screens) {
    auto l = lock();
    world_.screens = std::move(screens);
    impl_->refresh();
    defaultCenter_.postLater(Notification{notification::applicationDidChangeScreenParameters, nullptr, {}, nullptr});
}

void SimulatedMac::setPointer(Point location) {
    auto l = lock();
    world_.pointer.location = location;
    if (world_.dock.magnification) layoutDock(world_);
    impl_->changed();
}

void SimulatedMac::setAccessibilityTrusted(bool trusted) {
    auto l = lock();
    world_.permissions.accessibilityTrusted = trusted;
}

void SimulatedMac::setScreenRecordingGranted(bool granted) {
    auto l = lock();
    world_.permissions.screenRecordingGranted = granted;
}

void SimulatedMac::setCalendarAuthorization(EKAuthorizationStatus status) {
    auto l = lock();
    if (world_.permissions.calendar == status) return;
    world_.permissions.calendar = status;
    CalendarStoreRecord record;
    record.kind = CalendarStoreRecord::Kind::accessChanged;
    record.status = status;
    recorder_.recordCalendar(record);
}

void SimulatedMac::setAutomation(const std::string& bundleIdentifier, AutomationPermission permission) {
    auto l = lock();
    for (auto& a : world_.apps)
        if (a.bundleIdentifier == bundleIdentifier && a.player) a.player->automation = permission;
}

void SimulatedMac::setAppearance(const Appearance& appearance) {
    auto l = lock();
    const Appearance old = world_.appearance;
    world_.appearance = appearance;
    if (old.increaseContrast != appearance.increaseContrast || old.reduceMotion != appearance.reduceMotion ||
        old.reduceTransparency != appearance.reduceTransparency)
        workspaceCenter_.postLater(Notification{notification::workspaceAccessibilityDisplayOptionsDidChange, nullptr, {}, nullptr});
    if (old.dark != appearance.dark)
        distributedCenter_.postLater(Notification{notification::interfaceThemeChanged, nullptr, {}, nullptr});
    impl_->changed();
}

void SimulatedMac::setLocale(const std::string& locale, const std::string& region) {
    auto l = lock();
    world_.system.locale = locale;
    world_.system.region = region;
    if (hasSystem() && &platform::system() == this) Locale::setCurrent(Locale(effectiveLocaleIdentifier(world_.system)));
    defaultCenter_.postLater(Notification{notification::currentLocaleDidChange, nullptr, {}, nullptr});
}

void SimulatedMac::sleepMachine() {
    auto l = lock();
    world_.asleep = true;
    impl_->postWorkspace(notification::workspaceWillSleep, nullptr);
}

void SimulatedMac::wakeMachine() {
    auto l = lock();
    world_.asleep = false;
    impl_->postWorkspace(notification::workspaceDidWake, nullptr);
}

void SimulatedMac::sleepScreens() {
    auto l = lock();
    impl_->postWorkspace(notification::workspaceScreensDidSleep, nullptr);
}

void SimulatedMac::lockScreen() {
    auto l = lock();
    world_.locked = true;
    distributedCenter_.postLater(Notification{notification::screenIsLocked, nullptr, {}, nullptr});
}

void SimulatedMac::unlockScreen() {
    auto l = lock();
    world_.locked = false;
    distributedCenter_.postLater(Notification{notification::screenIsUnlocked, nullptr, {}, nullptr});
}

void SimulatedMac::resignSession() {
    auto l = lock();
    impl_->postWorkspace(notification::workspaceSessionDidResignActive, nullptr);
}

void SimulatedMac::changeCalendarStore(const std::function<void(World&)>& mutate) {
    {
        auto l = lock();
        mutate(world_);
        recorder_.recordCalendar({CalendarStoreRecord::Kind::storeChanged});
    }
    defaultCenter_.postLater(Notification{notification::eventStoreChanged, nullptr, {}, nullptr});
}

void SimulatedMac::changePlayer(const std::string& bundleIdentifier, const std::function<void(PlayerState&)>& mutate) {
    auto l = lock();
    for (auto& a : world_.apps)
        if (a.bundleIdentifier == bundleIdentifier && a.player) mutate(*a.player);
}

// ---- Input -----------------------------------------------------------------------------------------

void SimulatedMac::dispatchGlobalEvent(const Event& event) {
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
    for (auto& h : handlers) {
        auto next = (*h)(current);
        if (!next) return std::nullopt;
        current = *next;
    }
    deliverToOwnWindows(current);
    return current;
}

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
        render = it->second;
    }
    return render(scale);
}

Image SimulatedMac::renderWindow(std::uint32_t number, Size pixelSize) const {
    auto l = lock();
    const SimWindow* w = world_.window(number);
    if (!w) return {};
    const int width = std::max(1, int(pixelSize.width));
    const int height = std::max(1, int(pixelSize.height));
    if (w->own) {
        // `w` may be gone once the lock is released.
        const double scale = w->frame.width() > 0 ? width / w->frame.width() : 1;
        l.unlock();
        return renderOwnWindow(number, scale);
    }
    if (windowRenderer) return windowRenderer(*w, {double(width), double(height)});
    return Image::filled(width, height, w->contentColor.premultiplied());
}

Image SimulatedMac::renderDesktop(const DesktopRenderRequest& request) const {
    auto l = lock();
    if (desktopRenderer) return desktopRenderer(request);
    return impl_->fallbackDesktop(request);
}

DesktopRenderRequest SimulatedMac::desktopRequest(std::uint32_t displayID, double scale) const {
    auto l = lock();
    DesktopRenderRequest r;
    r.world = &world_;
    for (auto& s : world_.screens)
        if (s.displayID == displayID) r.screen = &s;
    if (!r.screen) return r;
    r.pixelSize = {std::floor(r.screen->frame.width() * scale), std::floor(r.screen->frame.height() * scale)};
    r.sourceRect = {0, 0, r.screen->frame.width(), r.screen->frame.height()};
    r.windows = impl_->windowsOnDisplay(*r.screen);
    return r;
}

// ---- Faults and holds ------------------------------------------------------------------------------

void SimulatedMac::overrideAttribute(std::int32_t pid, std::uint64_t objectID, const std::string& attribute, AXError error,
                                     std::optional<AXValue> value) {
    auto l = lock();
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
        jobs.swap(impl_->heldStarts);
    }
    for (auto& j : jobs) j();
}

void SimulatedMac::failStreams(std::exception_ptr error) {
    std::vector<std::shared_ptr<SimStream>> live;
    {
        auto l = lock();
        for (auto& w : impl_->streams)
            if (auto s = w.lock()) live.push_back(s);
    }
    for (auto& s : live) failStream(*s, error);
}

// ---- Default scenario --------------------------------------------------------------------------

std::filesystem::path defaultScenarioPath() {
    if (const char* p = std::getenv("VANTELLE_SCENARIO"); p && *p) return p;
    if (const char* root = std::getenv("VANTELLE_SOURCE_DIR"); root && *root)
        return std::filesystem::path(root) / "scenarios" / "demo.json";
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // build/Vantelle.app/Contents/MacOS/Vantelle → the source tree's scenarios next to build/.
        for (auto dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
            auto candidate = dir / "scenarios" / "demo.json";
            if (std::filesystem::exists(candidate, ec)) return candidate;
        }
    }
    return std::filesystem::path("scenarios") / "demo.json";
}

}  // namespace platform::sim
