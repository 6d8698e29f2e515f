// The world's effects: what raising, closing, minimizing, moving, activating, launching and
// quitting do to the simulated machine.
#include <algorithm>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Locale.h"
#include "platform/sim/SimSystemPins.h"
#include "platform/sim/SimInternal.h"
#include "platform/sim/SimMicrosoft.h"
#include "platform/sim/SimPlayers.h"
#include "platform/sim/SimulatedMac.h"

namespace platform::sim {

// Changes the order among the application's own windows without activating it or choosing a main
// window. A minimized window has no place in that order and is ignored.
void SimulatedMac::raiseWindow(std::uint32_t number) {
    auto l = lock();
    SimWindow* w = world_.window(number);
    if (!w || w->minimized) return;
    impl_->raiseWithinApplication(number);
}

// The order of steps matters. The window must leave the Dock first, as activation looks only at
// windows on screen. Activation may make another window main, so this one is raised and made main
// last. The called methods take the lock again, so it has to be re-entrant.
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
    // The program's own windows aren't handled here, and a repeated request changes nothing.
    if (!w || w->own || w->minimized == minimized) return;
    w->minimized = minimized;
    if (minimized) {
        const bool wasMain = w->main;
        w->main = false;
        w->focused = false;
        // The main role passes to the application's first other window in list order that is on
        // screen. If there is none, the application is left without a main window.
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
    // The effect runs at once or after the window's close delay, so it holds the number and looks
    // the window up again. By then the window may have closed, and a pointer into the list may no
    // longer be valid.
    auto effect = [this, number] {
        auto l2 = lock();
        SimWindow* target = world_.window(number);
        if (!target) return;
        switch (target->closeBehavior) {
            case CloseBehavior::close: closeWindow(number); break;
            case CloseBehavior::sheet:
                // Checked again because two presses can both be waiting out the delay; the second
                // must not replace the sheet of the first.
                if (!target->sheet) {
                    SimSheet sheet;
                    sheet.objectID = world_.newObjectID();
                    // Derived from the object ID, so the same sequence of steps yields the same
                    // hash. An ID of 1 gives 2654435761.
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
                // Centres a 420 by 180 dialog on the window by taking off half of each size. A
                // window at 100, 100 with size 800 by 600 has its middle at 500, 400, so the
                // dialog starts at 290, 310.
                dialog.frame = {target->frame.midX() - 210, target->frame.midY() - 90, 420, 180};
                dialog.spaces = target->spaces;
                dialog.contentColor = {0.96, 0.96, 0.96, 1};
                // Everything needed from target has been copied by now; addWindow inserts into the
                // window list and can leave target pointing at the wrong place.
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

// Removes the window without asking, whatever its close behaviour. A main window hands its role to
// the application's next window on screen.
void SimulatedMac::closeWindow(std::uint32_t number) {
    auto l = lock();
    SimWindow* w = world_.window(number);
    if (!w) return;
    // Copied before the erase below, after which w must not be used.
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
    // Closes directly rather than through the close button, which would bring the sheet up again
    // for a window that behaves that way.
    if (thenClose) closeWindow(number);
}

// Adds a window and returns the number it really got, which can differ from the one passed in.
std::uint32_t SimulatedMac::addWindow(SimWindow window) {
    auto l = lock();
    // Zero or a number already in use is replaced by the next free one.
    if (window.number == 0 || world_.window(window.number)) window.number = world_.nextWindowNumber++;
    // Keeps the counter above numbers chosen by the caller: adding window 500 while the counter is
    // at 120 moves it to 501.
    world_.nextWindowNumber = std::max(world_.nextWindowNumber, window.number + 1);
    window.objectID = world_.newObjectID();
    if (window.hash == 0) window.hash = window.objectID * 2654435761u % 4294967291u;
    window.closeButtonObjectID = world_.newObjectID();
    // A window given no Space goes to the current one of its screen; if its frame matches no
    // screen, the set stays empty.
    if (window.spaces.empty() && !window.allSpaces)
        if (const SimScreen* s = world_.screenForWorldRect(window.frame)) window.spaces.insert(s->currentSpace);
    const std::int32_t owner = window.ownerPID;
    auto first = std::find_if(world_.windows.begin(), world_.windows.end(), [&](const SimWindow& w) { return w.ownerPID == owner; });
    // The list runs front to back. A window of the frontmost application, or of one without
    // windows, goes to the very front; otherwise it goes just before its owner's first window, so
    // it doesn't cover the active application. With A1, B1, B2 and A frontmost, a new B3 gives A1,
    // B3, B1, B2.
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
        // The program's own windows also keep their frame in AppKit coordinates, and the two must
        // agree.
        if (w->own) w->ownState.frame = world_.worldToAppKit(frame);
        impl_->changed();
    }
}

void SimulatedMac::setWindowTitle(std::uint32_t number, const std::string& title) {
    auto l = lock();
    if (SimWindow* w = world_.window(number)) {
        w->title = title;
        // A minimized window's Dock tile carries the title as well.
        for (auto& item : world_.dock.items)
            if (item.minimizedWindow == number) item.title = title;
        impl_->changed();
    }
}

// Unhides the application, moves it forward and makes it frontmost. An unknown or terminated
// process is ignored.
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
            // An existing main window that isn't minimized keeps its role, even when another
            // window is in front of it.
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
    // Hiding the frontmost application passes the front to another one. Unhiding doesn't activate;
    // activateApplication does that itself.
    if (hidden && world_.frontmostPID == pid) impl_->setFrontmost(impl_->nextFrontmost(pid));
    impl_->changed();
}

std::int32_t SimulatedMac::launchApplication(SimApp app) {
    auto l = lock();
    // As with window numbers, zero or a process ID already in the list is replaced. Terminated
    // applications stay listed, so their IDs aren't reused here.
    if (app.pid == 0 || world_.app(app.pid)) app.pid = world_.nextPID++;
    app.terminated = false;
    const std::int32_t pid = app.pid;
    world_.apps.push_back(std::move(app));
    impl_->refresh();
    // Looks up the stored entry because app has been moved from. Launching doesn't activate the
    // application.
    impl_->postWorkspace(notification::workspaceDidLaunchApplication, world_.app(pid));
    return pid;
}

void SimulatedMac::quitApplication(std::int32_t pid) {
    auto l = lock();
    SimApp* a = world_.app(pid);
    if (!a || a->terminated || a->isSelf) return;
    // The entry is marked and not removed, so the pointer stays valid for the notification below.
    // The program itself can't be quit this way.
    a->terminated = true;
    a->hidden = false;
    // The windows go before the next frontmost application is chosen, so they can't influence that
    // choice.
    std::erase_if(world_.windows, [&](const SimWindow& w) { return w.ownerPID == pid; });
    impl_->postWorkspace(notification::workspaceDidTerminateApplication, a);
    if (world_.frontmostPID == pid) impl_->setFrontmost(impl_->nextFrontmost(pid));
    impl_->refresh();
}

void SimulatedMac::switchSpace(std::uint32_t displayID, std::uint64_t spaceID) {
    auto l = lock();
    SimScreen* s = world_.screen(displayID);
    if (!s || s->currentSpace == spaceID) return;
    // A Space that doesn't belong to this display is ignored.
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
    // The front stays where it is while the program itself is active. The program's own windows
    // don't count as windows of the frontmost application above.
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
    // With magnification on, the layout of the Dock follows the pointer, so it is worked out again
    // before the change is announced.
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
    // Reached only when the status really changes, so setting the same one twice leaves a single
    // record.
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
    // Kept so that each notification is posted just for what differs: a change of contrast alone
    // posts the display options one and not the theme one.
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
    // The current locale is shared by the whole process, so it is replaced only when this machine
    // is the installed system.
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

// The change and its record are made under one lock, so others who take it see both or neither.
// The notification is posted after the lock is released.
void SimulatedMac::changeCalendarStore(const std::function<void(World&)>& mutate) {
    {
        auto l = lock();
        mutate(world_);
        recorder_.recordCalendar({CalendarStoreRecord::Kind::storeChanged});
    }
    defaultCenter_.postLater(Notification{notification::eventStoreChanged, nullptr, {}, nullptr});
}

// Runs mutate under the lock, once for each application with this identifier that has a player;
// with no match it isn't called.
void SimulatedMac::changePlayer(const std::string& bundleIdentifier, const std::function<void(PlayerState&)>& mutate) {
    auto l = lock();
    for (auto& a : world_.apps)
        if (a.bundleIdentifier == bundleIdentifier && a.player) mutate(*a.player);
}

}  // namespace platform::sim
