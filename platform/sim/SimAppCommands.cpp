/*
 * Carries out script lines that launch or quit applications and change the machine's lock, sleep
 * and session state, drains Qt's posted events on request, and gives the Driver its menu bar
 * actions. World state is read under the mac's lock into locals, and the lock is released before
 * any handler or mac call that acts on them. The application and system commands write their
 * transcript entry before they act. The menu functions work through the hooks of statusMenuHost(),
 * testing each hook before calling it.
 */
#include "platform/sim/SimAppCommands.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>

#include "platform/sim/Renderer.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"
#include "platform/system/StatusMenus.h"

namespace platform::sim {

namespace {

bool names(const SimApp& app, const std::string& name) {
    return (app.name && *app.name == name) || (app.bundleIdentifier && *app.bundleIdentifier == name);
}

}  // namespace

void runAppCommand(SimulatedMac& mac, Transcript& transcript, const std::string& verb, const std::string& name,
                   const std::string& file, int line) {
    std::optional<std::int32_t> running;
    bool isProgram = false;
    std::optional<SimApp> fromDock;
    {
        auto lock = mac.lock();
        World& world = mac.world();
        isProgram = name == world.system.ownName || name == world.system.ownBundleIdentifier;
        // There is no break, so of several running matches the last one in world.apps is taken.
        // The program's own entry is skipped because isProgram already covers it.
        for (const auto& app : world.apps)
            if (!app.terminated && !app.isSelf && names(app, name)) running = app.pid;
        // The Dock is searched only when nothing running matched; the first matching item becomes
        // the template for a launch.
        if (!running && !isProgram)
            for (const auto& item : world.dock.items)
                if (item.kind == DockItemKind::application &&
                    ((item.title && *item.title == name) || (item.bundleIdentifier && *item.bundleIdentifier == name))) {
                    SimApp app;
                    app.bundleIdentifier = item.bundleIdentifier;
                    app.name = item.title;
                    if (item.url) app.bundleURL = *item.url;
                    app.iconColor = item.iconColor;
                    fromDock = app;
                    break;
                }
    }
    // Written before the checks below, so a command that ends in a ScriptError still leaves its
    // entry.
    transcript.record("app", {{"action", verb}, {"name", name}});
    if (verb == "launch") {
        if (isProgram) {
            // The program runs: opening it again is a reopen.
            if (mac.reopenHandler) mac.reopenHandler();
            return;
        }
        if (running) {
            mac.activateApplication(*running);
            return;
        }
        if (!fromDock) throw ScriptError(file, line, "no application named '" + name + "' to launch");
        mac.activateApplication(mac.launchApplication(*fromDock));
        return;
    }
    // Must come before the running test: the lookup skips the program's own entry, so it would
    // otherwise be reported as not running.
    if (isProgram) throw ScriptError(file, line, "the program quits from its own menu ('menu Quit Vantelle')");
    if (!running) throw ScriptError(file, line, "no running application named '" + name + "'");
    mac.quitApplication(*running);
}

void runSystemCommand(SimulatedMac& mac, Transcript& transcript, const std::string& event) {
    transcript.record("system", {{"change", event}});
    if (event == "lock") mac.lockScreen();
    else if (event == "unlock") mac.unlockScreen();
    else if (event == "sleep") mac.sleepMachine();
    else if (event == "wake") mac.wakeMachine();
    else if (event == "screens-sleep") mac.sleepScreens();
    else if (event == "switch-user") mac.resignSession();
}

void turnQtEventLoop() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    // Without a running event loop the plain call leaves deferred deletes queued, so they are
    // asked for by type. Going second, it also collects deletes requested by the events just
    // delivered.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- The status items' menus ------------------------------------------------------------------------

void Driver::clickMenuBar(Point location) {
    const auto& host = statusMenuHost();
    std::vector<Rect> frames;
    {
        auto lock = mac_.lock();
        const World& world = mac_.world();
        const Point q = world.appKitToWorld(location);
        if (const SimScreen* screen = world.screenForWorldPoint(q)) {
            mac_.world().statusMenuDisplay = screen->displayID;
            frames = Renderer::statusItemFrames(world, *screen);
            // Missed frames are blanked, not erased, so an index still names its status item: a
            // click inside only the third of three frames calls host.click(2).
            for (auto& f : frames)
                if (!f.contains(q)) f = Rect();
        }
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].isEmpty() || !host.click || !host.click(i)) continue;
        if (transcript_) {
            nlohmann::ordered_json titles = nlohmann::ordered_json::array();
            if (host.openMenu)
                if (auto open = host.openMenu())
                    for (const auto& t : open->titles) titles.push_back(t);
            transcript_->record("menu-opened", {{"item", i}, {"titles", titles}});
        }
        return;
    }
}

bool Driver::dismissStatusMenu() {
    const auto& host = statusMenuHost();
    if (!host.openMenu || !host.openMenu()) return false;
    if (host.dismiss) host.dismiss();
    if (transcript_) transcript_->record("menu-dismissed");
    return true;
}

bool Driver::chooseMenuItem(const std::string& title) {
    const auto& host = statusMenuHost();
    if (!host.openMenu || !host.choose) return false;
    const auto open = host.openMenu();
    if (!open || std::find(open->titles.begin(), open->titles.end(), title) == open->titles.end()) return false;
    // Recorded before the choice runs, so entries caused by the menu action follow this one.
    if (transcript_) transcript_->record("menu-chosen", {{"title", title}});
    return host.choose(title);
}

}  // namespace platform::sim
