// The workspace over the world: applications, activation, opening, icons, screens, the pointer
// and event monitors.
#include <algorithm>
#include <functional>

#include "platform/sim/SimInternal.h"
#include "platform/system/SystemError.h"

namespace platform::sim {

namespace {

using Impl = SimulatedMac::Impl;

// Gives bundle URLs one form for comparing, so "/Applications/A.app/" and "/Applications/A.app"
// match. The size test keeps the last character, so "/" stays "/" and an empty string is returned
// as it is.
std::string withoutTrailingSlash(std::string_view url) {
    std::string s(url);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

// Answers from the shared world and holds no state of its own. Each method that touches the world
// or the recorder takes the machine's lock first. That lock is recursive, so a method may call
// back into the machine, as activate does, while holding it.
class SimWorkspace final : public Workspace {
public:
    explicit SimWorkspace(Impl& impl) : d_(impl) {}

    // The list holds snapshots made under the lock, so the caller can keep them, but they don't
    // follow later changes.
    std::vector<RunningApplication> runningApplications() override {
        auto l = d_.mac.lock();
        std::vector<RunningApplication> list;
        // Terminated applications stay in world.apps, and openApplication relaunches from such
        // entries, so listings have to filter them out.
        for (auto& a : d_.world.apps)
            if (!a.terminated) list.push_back(d_.snapshot(a));
        return list;
    }

    std::optional<RunningApplication> runningApplication(std::int32_t pid) override {
        auto l = d_.mac.lock();
        const SimApp* a = d_.world.app(pid);
        if (!a || a->terminated) return std::nullopt;
        return d_.snapshot(*a);
    }

    // Several processes may share an identifier and all are returned, in world order. An
    // application without an identifier matches nothing, not even an empty argument.
    std::vector<RunningApplication> runningApplications(std::string_view bundleIdentifier) override {
        auto l = d_.mac.lock();
        std::vector<RunningApplication> list;
        for (auto& a : d_.world.apps)
            if (!a.terminated && a.bundleIdentifier && *a.bundleIdentifier == bundleIdentifier) list.push_back(d_.snapshot(a));
        return list;
    }

    std::optional<RunningApplication> frontmostApplication() override {
        auto l = d_.mac.lock();
        if (!d_.world.frontmostPID) return std::nullopt;
        const SimApp* a = d_.world.app(*d_.world.frontmostPID);
        if (!a || a->terminated) return std::nullopt;
        return d_.snapshot(*a);
    }

    // Without a world entry for the own process the result carries the own pid and leaves the
    // other fields at their defaults.
    RunningApplication currentApplication() override {
        auto l = d_.mac.lock();
        if (const SimApp* a = d_.world.app(d_.world.system.ownPID)) return d_.snapshot(*a);
        RunningApplication r;
        r.processIdentifier = d_.world.system.ownPID;
        return r;
    }

    // Each attempt is recorded, refused ones included, so a test can read what was asked as well
    // as the answer.
    bool activate(std::int32_t pid, std::optional<std::int32_t> fromPID, std::uint32_t options) override {
        auto l = d_.mac.lock();
        const SimApp* a = d_.world.app(pid);
        bool result = a && !a->terminated && a->policy != ActivationPolicy::prohibited;
        // A set activateResult replaces the policy check but not the existence check: true lets an
        // application with the prohibited policy activate, while an unknown or terminated pid
        // still gives false.
        if (d_.mac.activateResult) result = *d_.mac.activateResult && a && !a->terminated;
        if (result) d_.mac.activateApplication(pid);
        d_.mac.recorder().activations.push_back({ActivationRecord::Kind::activate, pid, fromPID, options, 0, result});
        return result;
    }

    // A hide of an unknown or terminated pid changes nothing, yet is recorded with the result
    // false; unhide does the same.
    bool hide(std::int32_t pid) override {
        auto l = d_.mac.lock();
        const SimApp* a = d_.world.app(pid);
        const bool ok = a && !a->terminated;
        if (ok) d_.mac.setHidden(pid, true);
        d_.mac.recorder().activations.push_back({ActivationRecord::Kind::hide, pid, std::nullopt, 0, 0, ok});
        return ok;
    }

    bool unhide(std::int32_t pid) override {
        auto l = d_.mac.lock();
        const SimApp* a = d_.world.app(pid);
        const bool ok = a && !a->terminated;
        if (ok) d_.mac.setHidden(pid, false);
        d_.mac.recorder().activations.push_back({ActivationRecord::Kind::unhide, pid, std::nullopt, 0, 0, ok});
        return ok;
    }

    // The flag reaches only the record; the own application comes forward with either value. Its
    // windows are reordered before setFrontmost posts the activation notifications.
    void activateIgnoringOtherApps(bool flag) override {
        auto l = d_.mac.lock();
        const std::int32_t self = d_.world.system.ownPID;
        d_.mac.recorder().activations.push_back({ActivationRecord::Kind::activateIgnoringOtherApps, self, std::nullopt,
                                                 flag ? std::uint32_t(ActivationOption::activateIgnoringOtherApps) : 0u, 0, true});
        d_.bringApplicationForward(self);
        d_.setFrontmost(self);
    }

    // Only recorded: the frontmost application stays as it was. The record's pid is the receiver
    // and its fromPID is the own process.
    void yieldActivation(std::int32_t toPID) override {
        auto l = d_.mac.lock();
        d_.mac.recorder().activations.push_back(
            {ActivationRecord::Kind::yieldActivation, toPID, d_.world.system.ownPID, 0, 0, true});
    }

    // setFrontmost keeps this flag in step with the frontmost pid.
    bool isActive() override {
        auto l = d_.mac.lock();
        return d_.world.ownAppActive;
    }

    // The policy is stored twice, in system.ownPolicy, which activationPolicy reads, and in the
    // own SimApp, which snapshots read. Both have to change together.
    bool setActivationPolicy(ActivationPolicy policy) override {
        auto l = d_.mac.lock();
        d_.mac.recorder().policyChanges.push_back(policy);
        d_.world.system.ownPolicy = policy;
        if (SimApp* self = d_.world.app(d_.world.system.ownPID)) {
            self->policy = policy;
            // A regular application has a Dock icon while it runs.
            self->inDock = false;
        }
        // The own application's Dock item comes and goes with the policy.
        auto& items = d_.world.dock.items;
        const std::string& bundle = d_.world.system.ownBundleIdentifier;
        // The item added by an earlier call goes first, so setting the regular policy twice
        // doesn't leave two of them. An item the user keeps in the Dock stays.
        std::erase_if(items, [&](const SimDockItem& i) { return !i.keptInDock && i.bundleIdentifier == bundle; });
        if (policy == ActivationPolicy::regular) {
            SimDockItem item;
            item.kind = DockItemKind::application;
            item.bundleIdentifier = bundle;
            item.title = d_.world.system.ownName;
            if (const SimApp* self = d_.world.app(d_.world.system.ownPID)) item.url = self->bundleURL;
            item.keptInDock = false;
            // The new item goes right after the last application item. With application,
            // application and another kind, slot ends at 2; with no application items it stays 0.
            std::size_t slot = 0;
            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i].kind == DockItemKind::application) slot = i + 1;
            items.insert(items.begin() + std::ptrdiff_t(slot), item);
        }
        // The item list has changed, so the world is completed again before the lock is released.
        d_.refresh();
        return true;
    }

    ActivationPolicy activationPolicy() override {
        auto l = d_.mac.lock();
        return d_.world.system.ownPolicy;
    }

    // Nothing is opened. An empty URL is recorded too, but is the one input that returns false.
    bool openURL(std::string_view url) override {
        auto l = d_.mac.lock();
        d_.mac.recorder().openedURLs.emplace_back(url);
        return !url.empty();
    }

    // Has three outcomes: a running application is returned as it is, a terminated or merely
    // installed one is launched, and an unknown URL gives an error. The completion therefore gets
    // either an application or an error, never both.
    void openApplication(std::string_view bundleURL, const OpenConfiguration& configuration,
                         std::function<void(std::optional<RunningApplication>, std::exception_ptr)> completion) override {
        std::optional<RunningApplication> app;
        std::exception_ptr error;
        {
            auto l = d_.mac.lock();
            d_.mac.recorder().openedApplications.emplace_back(std::string(bundleURL), configuration);
            const std::string wanted = withoutTrailingSlash(bundleURL);
            // There is no break, so of several entries with this URL the last one is used.
            SimApp* found = nullptr;
            for (auto& a : d_.world.apps)
                if (withoutTrailingSlash(a.bundleURL) == wanted) found = &a;
            std::optional<std::string> bundle;
            for (auto& [url, id] : d_.world.bundles)
                if (withoutTrailingSlash(url) == wanted) bundle = id;
            if (found && !found->terminated) {
                app = d_.snapshot(*found);
            } else if (found || bundle) {
                // A copy, so nothing below depends on found, which points into world.apps and
                // could dangle once the launch changes that list.
                SimApp launched = found ? *found : SimApp{};
                if (!found) {
                    launched.bundleIdentifier = bundle;
                    launched.bundleURL = std::string(bundleURL);
                    launched.name = launched.bundleIdentifier;
                }
                // The old process's pid must not carry over; from here on the pid returned by
                // launchApplication counts.
                launched.pid = 0;
                const std::int32_t pid = d_.mac.launchApplication(launched);
                if (configuration.activates) d_.mac.activateApplication(pid);
                // Looked up again by pid, which relies on launchApplication having put that pid
                // into the world.
                app = d_.snapshot(*d_.world.app(pid));
            } else {
                error = std::make_exception_ptr(DomainError(NSCocoaErrorDomain, 260, {}, "The application can\u2019t be found."));
            }
        }
        // The completion comes on a concurrent queue: another thread.
        auto l = d_.mac.lock();
        // The lock guards the workers list, not the call: the completion runs on its own thread
        // with its own copies of app and error. The Impl destructor joins these threads.
        d_.workers.emplace_back([completion = std::move(completion), app, error] { completion(app, error); });
    }

    // Reads no world state, so it takes no lock. The colour holds for one run of the program only,
    // since std::hash may give other values in the next.
    Image iconForFile(std::string_view path) override {
        // A fixed picture per path: the same colour every time, a grey one for the empty path.
        const std::size_t h = std::hash<std::string_view>{}(path);
        // Each channel takes seven bits of the hash and adds 64, so it lies between 64 and 191:
        // low bits of 0x7F give 64 + 127 = 191.
        Pixel p{std::uint8_t(64 + (h & 0x7F)), std::uint8_t(64 + ((h >> 8) & 0x7F)), std::uint8_t(64 + ((h >> 16) & 0x7F)), 255};
        if (path.empty()) p = {128, 128, 128, 255};
        return Image::filled(32, 32, p, PixelFormat::rgba8Premultiplied, 1.0);
    }

    // Applications in the world are asked before the installed bundles, and terminated ones still
    // answer. An application without an identifier is passed over, so the bundle list can supply
    // one.
    std::optional<std::string> bundleIdentifier(std::string_view bundleURL) override {
        auto l = d_.mac.lock();
        const std::string wanted = withoutTrailingSlash(bundleURL);
        for (auto& a : d_.world.apps)
            if (a.bundleIdentifier && withoutTrailingSlash(a.bundleURL) == wanted) return a.bundleIdentifier;
        for (auto& [url, id] : d_.world.bundles)
            if (withoutTrailingSlash(url) == wanted) return id;
        return std::nullopt;
    }

    std::vector<Screen> screens() override {
        auto l = d_.mac.lock();
        std::vector<Screen> list;
        for (auto& s : d_.world.screens) list.push_back(d_.screen(s));
        return list;
    }

    // A visible key window that lies on no screen doesn't end the search; the loop goes on and may
    // fall through to the first screen. Without screens there is no result.
    std::optional<Screen> mainScreen() override {
        auto l = d_.mac.lock();
        if (d_.world.screens.empty()) return std::nullopt;
        // The screen of the key window, else the first.
        for (auto& w : d_.world.windows)
            if (w.own && w.ownState.isKey && w.ownState.visible)
                if (const SimScreen* s = d_.world.screenForWorldRect(w.frame)) return d_.screen(*s);
        return d_.screen(d_.world.screens.front());
    }

    Point mouseLocation() override {
        auto l = d_.mac.lock();
        return d_.world.pointer.location;
    }

    std::uint32_t pressedMouseButtons() override {
        auto l = d_.mac.lock();
        return d_.world.pointer.buttons;
    }

    std::uint64_t modifierFlags() override {
        auto l = d_.mac.lock();
        return d_.world.pointer.modifiers;
    }

    // Both kinds of monitor draw their ids from one counter, so a token names one monitor across
    // the two lists. The handler sits in a shared_ptr so that a dispatch can keep it alive after
    // the monitor is removed.
    EventMonitorToken addGlobalMonitor(EventMask mask, std::function<void(const Event&)> handler) override {
        auto l = d_.mac.lock();
        const std::uint64_t id = ++d_.nextMonitorID;
        d_.globalMonitors.push_back({id, mask, std::make_shared<std::function<void(const Event&)>>(std::move(handler))});
        return EventMonitorToken(id);
    }

    // Unlike a global handler, this one returns the event to pass on, changed or not, or nothing
    // to stop it; see dispatchLocalEvent.
    EventMonitorToken addLocalMonitor(EventMask mask, std::function<std::optional<Event>(const Event&)> handler) override {
        auto l = d_.mac.lock();
        const std::uint64_t id = ++d_.nextMonitorID;
        d_.localMonitors.push_back({id, mask, std::make_shared<std::function<std::optional<Event>(const Event&)>>(std::move(handler))});
        return EventMonitorToken(id);
    }

    // The token doesn't say which kind it is, so both lists are searched. An unknown or already
    // removed token does nothing. A dispatch that has already collected its handlers may still
    // call this one.
    void removeMonitor(EventMonitorToken token) override {
        auto l = d_.mac.lock();
        std::erase_if(d_.globalMonitors, [&](const Impl::GlobalMonitor& m) { return m.id == token.id(); });
        std::erase_if(d_.localMonitors, [&](const Impl::LocalMonitor& m) { return m.id == token.id(); });
    }

private:
    // Impl owns this object, so the reference stays valid for the object's whole life.
    Impl& d_;
};

}  // namespace

// Runs inside the Impl constructor, when other parts may not exist yet, so construction may only
// store the reference.
std::unique_ptr<Workspace> makeWorkspace(SimulatedMac::Impl& impl) { return std::make_unique<SimWorkspace>(impl); }

}  // namespace platform::sim
