// The window list, the capture permission and the private Space and front-process functions.
#include <algorithm>

#include "platform/sim/SimInternal.h"

namespace platform::sim {

namespace {

using Impl = SimulatedMac::Impl;

// The list is sorted by falling layer, so menu bars (24) come before the Dock (20), both before
// windows at layer 0, and the desktop pictures behind those.
constexpr int kDockLayer = 20;
constexpr int kMainMenuLayer = 24;
constexpr int kDesktopLayer = -2147483623;
// Returned for a process that is unknown or has ended, and by calls made after the simulated
// machine is gone.
constexpr std::int32_t procNotFound = -600;

// The caller receives only `info`; the other fields repeat what sorting and filtering need, so
// nothing has to be read back out of the dictionary.
struct Entry {
    Dictionary info;
    int layer;
    bool onScreen;
    bool desktop;
    std::uint32_t number;
};

// Keeps a reference to the machine's Impl, which must outlive it. Each public method takes the
// machine's lock before it reads or changes the world.
class SimWindowServer final : public WindowServer {
public:
    explicit SimWindowServer(Impl& impl) : d_(impl) {}

    // Collects all entries, sorts them and only then applies the options, because "above" and
    // "below" are positions in the sorted list.
    std::optional<Array> copyWindowInfo(std::uint32_t options, std::uint32_t relativeTo) override {
        auto l = d_.mac.lock();
        // None stands for a failed call, which callers can tell from an empty list.
        if (d_.mac.windowListFails) return std::nullopt;
        World& world = d_.world;
        const bool names = world.permissions.screenRecordingGranted;
        std::vector<Entry> entries;
        for (const SimWindow* w : world.windowsFrontToBack()) {
            if (!w->inWindowServer) continue;
            const SimApp* owner = world.app(w->ownerPID);
            const bool onScreen = world.isOnScreen(*w);
            Dictionary info;
            info[kCGWindowNumber] = Value(w->number);
            info[kCGWindowLayer] = Value(w->layer);
            info[kCGWindowBounds] = Value(dictionaryFromRect(w->frame));
            info[kCGWindowOwnerPID] = Value(w->ownerPID);
            if (owner && owner->name) info[kCGWindowOwnerName] = Value(*owner->name);
            // Without the permission the name key is absent, not empty; the program's own windows
            // keep theirs.
            if (names || w->own) info[kCGWindowName] = Value(w->title);
            // An off-screen window lacks this key instead of holding false, so readers must treat
            // absence as off-screen.
            if (onScreen) info[kCGWindowIsOnscreen] = Value(true);
            info[kCGWindowAlpha] = Value(w->alpha);
            info[kCGWindowSharingState] = Value(w->sharingState);
            info[kCGWindowStoreType] = Value(1);
            info[kCGWindowMemoryUsage] = Value(2176);
            entries.push_back({std::move(info), w->layer, onScreen, false, w->number});
        }
        // The system's own windows: menu bars, the Dock and the desktop pictures.
        for (auto& s : world.screens) {
            const Rect sf = world.screenFrameInWorld(s);
            // A screen with a menu bar height of 0 gets no menu bar entry, but it still gets its
            // desktop picture.
            if (s.menuBarHeight > 0)
                entries.push_back(systemEntry(d_.menuBarNumbers[s.displayID], kMainMenuLayer, {sf.minX(), sf.minY(), sf.width(), s.menuBarHeight},
                                              Impl::windowServerPID, "Window Server", "Menubar", false));
            entries.push_back(systemEntry(d_.desktopNumbers[s.displayID], kDesktopLayer, sf, world.dock.pid, "Dock",
                                          "Desktop Picture - " + s.name, true));
        }
        // Starts from the null rectangle so that only the items shape the union; a Dock without
        // items gets no entry. The negative inset adds 4 on each side: items spanning 300 by 50
        // give a window of 308 by 58.
        Rect bar = Rect::null();
        for (auto& item : world.dock.items) bar = bar.united(item.frame);
        if (!bar.isNull())
            entries.push_back(systemEntry(d_.dockWindowNumber, kDockLayer, bar.insetBy(-4, -4), world.dock.pid, "Dock", "Dock", false));
        // Must be stable: windows of equal layer keep the front-to-back order in which they were
        // added.
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.layer > b.layer; });

        // Above/below a window: the on-screen windows in front of or behind it.
        std::optional<std::size_t> relativeIndex;
        // Runs after the sort, as the index is compared with sorted positions. The null window ID
        // never matches, so it counts as no window given, the same as an ID that isn't in the
        // list.
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].number == relativeTo && relativeTo != kCGNullWindowID) relativeIndex = i;
        Array list;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            // Comes before the other options, so a desktop picture is dropped even when it is the
            // window asked about.
            if ((options & kCGWindowListExcludeDesktopElements) && e.desktop) continue;
            const bool isRelative = relativeIndex && *relativeIndex == i;
            const bool including = options & kCGWindowListOptionIncludingWindow;
            bool include = true;
            if (options & (kCGWindowListOptionOnScreenAboveWindow | kCGWindowListOptionOnScreenBelowWindow)) {
                const bool above = options & kCGWindowListOptionOnScreenAboveWindow;
                if (!relativeIndex) {
                    // With no window to compare with, every on-screen entry qualifies.
                    include = e.onScreen;
                } else {
                    // A lower index is nearer the front. With five entries and the window at index
                    // 2, "above" takes 0 and 1 and "below" takes 3 and 4, on-screen ones only.
                    const bool side = above ? i < *relativeIndex : i > *relativeIndex;
                    // The window itself joins only when the including option is set too, and then
                    // even if it is off-screen.
                    include = (e.onScreen && side) || (isRelative && including);
                }
            } else if (including) {
                // On its own this option narrows the list to the one window, or to nothing when it
                // wasn't found.
                include = isRelative;
            } else if (options & kCGWindowListOptionOnScreenOnly) {
                // With none of these options set, `include` stays true and off-screen windows are
                // listed too.
                include = e.onScreen;
            }
            if (!include) continue;
            list.push_back(Value(e.info));
        }
        // Added after sorting and filtering, so these entries appear at the end whatever the
        // options say.
        for (auto& extra : d_.mac.extraWindowListEntries) list.push_back(extra);
        return list;
    }

    bool preflightScreenCaptureAccess() override {
        auto l = d_.mac.lock();
        ++d_.mac.recorder().screenRecordingPreflights;
        return d_.world.permissions.screenRecordingGranted;
    }

    bool requestScreenCaptureAccess() override {
        auto l = d_.mac.lock();
        ++d_.mac.recorder().screenRecordingRequests;
        Permissions& p = d_.world.permissions;
        // The request is counted even when the permission is already there.
        if (p.screenRecordingGranted) return true;
        if (p.screenRecordingRequestResult) {
            p.screenRecordingGranted = true;
            return true;
        }
        // The caller is told no now, and the grant follows after the set delay through the
        // machine's own setter. Without a delay the permission stays refused.
        if (auto after = p.screenRecordingGrantAfterRequest)
            d_.later(*after, [&mac = d_.mac] { mac.setScreenRecordingGranted(true); });
        return false;
    }

private:
    // Builds an entry that is on screen in every case and whose name follows the same permission
    // as other windows' names. The caller must hold the machine's lock, since the permission is
    // read here.
    Entry systemEntry(std::uint32_t number, int layer, const Rect& bounds, std::int32_t pid, const std::string& owner,
                      const std::string& name, bool desktop) const {
        Dictionary info;
        info[kCGWindowNumber] = Value(number);
        info[kCGWindowLayer] = Value(layer);
        info[kCGWindowBounds] = Value(dictionaryFromRect(bounds));
        info[kCGWindowOwnerPID] = Value(pid);
        info[kCGWindowOwnerName] = Value(owner);
        if (d_.world.permissions.screenRecordingGranted) info[kCGWindowName] = Value(name);
        info[kCGWindowIsOnscreen] = Value(true);
        info[kCGWindowAlpha] = Value(1.0);
        info[kCGWindowSharingState] = Value(1);
        info[kCGWindowStoreType] = Value(1);
        return {std::move(info), layer, true, desktop, number};
    }

    Impl& d_;
};

// Each lookup gives an empty function when the world lacks that function, otherwise a callable.
// Callers may keep a callable after the machine is gone, so each one checks the weak `alive` flag
// before it touches `this`. Availability is read at lookup time only: a callable already handed
// out goes on working if the world's flag changes later.
class SimSpaceFunctions final : public SpaceFunctions {
public:
    explicit SimSpaceFunctions(Impl& impl) : d_(impl) {}

    CGSMainConnectionIDFunction lookupCGSMainConnectionID() override {
        if (!available(&PrivateFunctions::mainConnectionID)) return {};
        return guarded<CGSConnectionID>(0, [this] {
            note("CGSMainConnectionID");
            return connection;
        });
    }

    CGSCopyManagedDisplaySpacesFunction lookupCGSCopyManagedDisplaySpaces() override {
        if (!available(&PrivateFunctions::copyManagedDisplaySpaces)) return {};
        return [this, alive = std::weak_ptr<bool>(d_.alive)](CGSConnectionID) -> std::optional<Array> {
            if (!alive.lock()) return std::nullopt;
            auto l = d_.mac.lock();
            note("CGSCopyManagedDisplaySpaces");
            Array displays;
            for (auto& s : d_.world.screens) {
                Array spaces;
                for (auto id : s.spaces) spaces.push_back(Value(spaceDictionary(id)));
                Dictionary display;
                // Display 1 becomes "display-1".
                display[kCGSDisplayIdentifierKey] = Value("display-" + std::to_string(s.displayID));
                display[kCGSCurrentSpaceKey] = Value(spaceDictionary(s.currentSpace));
                display[kCGSSpacesKey] = Value(std::move(spaces));
                displays.push_back(Value(std::move(display)));
            }
            return displays;
        };
    }

    CGSCopySpacesForWindowsFunction lookupCGSCopySpacesForWindows() override {
        if (!available(&PrivateFunctions::copySpacesForWindows)) return {};
        return [this, alive = std::weak_ptr<bool>(d_.alive)](CGSConnectionID, int, const Array& windowIDs) -> std::optional<Array> {
            if (!alive.lock()) return std::nullopt;
            auto l = d_.mac.lock();
            note("CGSCopySpacesForWindows");
            // A set lists a Space once even if several windows share it, in rising order: windows
            // on {5, 3} and {5} give 3, 5.
            std::set<std::uint64_t> ids;
            for (auto& v : windowIDs) {
                auto number = v.uint32();
                // Values that aren't window numbers, and numbers of unknown windows, are passed
                // over without failing the call.
                if (!number) continue;
                const SimWindow* w = d_.world.window(*number);
                if (!w) continue;
                // The program's own windows count as being on every Space of every screen,
                // whatever their own list says.
                if (w->allSpaces || w->own) {
                    for (auto& s : d_.world.screens) ids.insert(s.spaces.begin(), s.spaces.end());
                } else {
                    ids.insert(w->spaces.begin(), w->spaces.end());
                }
            }
            Array out;
            for (auto id : ids) out.push_back(Value(id));
            return out;
        };
    }

    GetProcessForPIDFunction lookupGetProcessForPID() override {
        if (!available(&PrivateFunctions::getProcessForPID)) return {};
        return [this, alive = std::weak_ptr<bool>(d_.alive)](std::int32_t pid, ProcessSerialNumber* psn) -> std::int32_t {
            if (!alive.lock()) return procNotFound;
            auto l = d_.mac.lock();
            note("GetProcessForPID");
            // A status set in the world comes first, so the call can fail even for a running
            // process.
            if (d_.world.privateFunctions.getProcessForPIDStatus != 0) return d_.world.privateFunctions.getProcessForPIDStatus;
            const SimApp* a = d_.world.app(pid);
            if (!a || a->terminated || !psn) return procNotFound;
            psn->highLongOfPSN = 0;
            // The process ID serves as the serial number, and the front-process function below
            // casts it back to find the application. Both sides must change together.
            psn->lowLongOfPSN = std::uint32_t(pid);
            return 0;
        };
    }

    bool openFramework(std::string_view path) override {
        auto l = d_.mac.lock();
        // Noted before the checks, so failed attempts are recorded too.
        note("dlopen");
        if (!d_.world.privateFunctions.skyLight || path != kSkyLightFrameworkPath) return false;
        // Opens the way for the two lookups below, which give empty functions until this call has
        // succeeded once.
        d_.skyLightOpened = true;
        return true;
    }

    SLPSSetFrontProcessWithOptionsFunction lookupSLPSSetFrontProcessWithOptions() override {
        {
            auto l = d_.mac.lock();
            if (!d_.skyLightOpened) return {};
        }
        if (!available(&PrivateFunctions::setFrontProcessWithOptions)) return {};
        return [this, alive = std::weak_ptr<bool>(d_.alive)](const ProcessSerialNumber* psn, std::uint32_t windowID,
                                                              std::uint32_t options) -> std::int32_t {
            if (!alive.lock()) return procNotFound;
            auto l = d_.mac.lock();
            note("_SLPSSetFrontProcessWithOptions");
            // Filled in before the outcome is known and stored at the end in either case, so
            // failed attempts are recorded with a false result. A null serial number is recorded
            // as process 0.
            ActivationRecord rec{ActivationRecord::Kind::setFrontProcess, psn ? std::int32_t(psn->lowLongOfPSN) : 0, std::nullopt,
                                 options, windowID, false};
            std::int32_t status = d_.world.privateFunctions.setFrontProcessStatus;
            const SimApp* a = psn ? d_.world.app(std::int32_t(psn->lowLongOfPSN)) : nullptr;
            // A failure set in the world keeps its own code; only a would-be success changes to
            // procNotFound. After this line a status of 0 guarantees that `a` isn't null, which
            // the next block relies on.
            if (status == 0 && (!a || a->terminated)) status = procNotFound;
            if (status == 0) {
                const std::int32_t pid = a->pid;
                // The window counts only if it belongs to that process; otherwise the application
                // is activated and the window ID has no effect.
                if (SimWindow* w = d_.world.window(windowID); w && w->ownerPID == pid) {
                    // Show the window's Space on its screen, then bring it forward.
                    if (!d_.world.isOnCurrentSpace(*w) && !w->spaces.empty()) {
                        const std::uint64_t target = *w->spaces.begin();
                        // Only a screen that holds the Space is switched, so the others keep their
                        // current one.
                        for (auto& s : d_.world.screens)
                            if (std::find(s.spaces.begin(), s.spaces.end(), target) != s.spaces.end())
                                d_.mac.switchSpace(s.displayID, target);
                    }
                    d_.mac.activateApplication(pid);
                    d_.raiseWithinApplication(windowID);
                    d_.makeMain(windowID);
                } else {
                    d_.mac.activateApplication(pid);
                }
            }
            rec.result = status == 0;
            d_.mac.recorder().activations.push_back(rec);
            return status;
        };
    }

    SLPSPostEventRecordToFunction lookupSLPSPostEventRecordTo() override {
        {
            auto l = d_.mac.lock();
            if (!d_.skyLightOpened) return {};
        }
        if (!available(&PrivateFunctions::postEventRecordTo)) return {};
        return [this, alive = std::weak_ptr<bool>(d_.alive)](const ProcessSerialNumber* psn, const std::uint8_t* bytes) -> std::int32_t {
            if (!alive.lock()) return procNotFound;
            auto l = d_.mac.lock();
            note("SLPSPostEventRecordTo");
            // Starts zeroed, so a null argument leaves zeros in its part of the record. The record
            // is only stored for inspection; no input is delivered from here.
            PostedEventRecord rec{};
            if (psn) rec.psn = *psn;
            // The length isn't passed in, so a non-null `bytes` must point to at least
            // kSLPSEventRecordSize bytes.
            if (bytes) std::copy(bytes, bytes + kSLPSEventRecordSize, rec.bytes.begin());
            d_.mac.recorder().postedEventRecords.push_back(rec);
            return 0;
        };
    }

private:
    static constexpr CGSConnectionID connection = 0x3F03;

    // Takes the lock itself and releases it on return, which is why the lookups above close their
    // own locked block before calling it.
    bool available(bool PrivateFunctions::*member) {
        auto l = d_.mac.lock();
        return d_.world.privateFunctions.*member;
    }

    // Wraps `fn` so that it runs under the machine's lock, or returns `fallback` once the machine
    // is gone. `fn` may therefore use `this` without a check of its own.
    template <class R, class F>
    std::function<R()> guarded(R fallback, F fn) {
        return [this, fallback, fn, alive = std::weak_ptr<bool>(d_.alive)]() -> R {
            if (!alive.lock()) return fallback;
            auto l = d_.mac.lock();
            return fn();
        };
    }

    // The same ID is stored under both keys, so a reader of either finds it.
    static Dictionary spaceDictionary(std::uint64_t id) {
        return {{kCGSManagedSpaceIDKey, Value(id)}, {kCGSSpaceID64Key, Value(id)}, {"type", Value(0)}};
    }

    // Takes no lock itself: callers must already hold the machine's, as the recorder is shared.
    void note(const char* name) { d_.mac.recorder().privateCalls.emplace_back(name); }

    Impl& d_;
};

}  // namespace

// The returned object refers to `impl` without owning it, so `impl` must live longer.
std::unique_ptr<WindowServer> makeWindowServer(SimulatedMac::Impl& impl) { return std::make_unique<SimWindowServer>(impl); }
std::unique_ptr<SpaceFunctions> makeSpaceFunctions(SimulatedMac::Impl& impl) { return std::make_unique<SimSpaceFunctions>(impl); }

}  // namespace platform::sim
