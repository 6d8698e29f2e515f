// The accessibility interface over the world: the applications' window elements, the Dock's
// tree, hit testing, time-outs of busy applications and the trust check.
#include <algorithm>

#include "platform/graphics/WindowChrome.h"
#include "platform/sim/SimInternal.h"

namespace platform::sim {

namespace {

using Impl = SimulatedMac::Impl;

// What an AXElement stands for in the world at this moment. The pointers lead into the world's own
// containers, so they hold only under the lock and until a window or Dock item is added or
// removed. sheet and closeButton set window to the window they belong to, dockNested sets item to
// the Dock item around it.
struct Resolved {
    enum class Kind { none, systemWide, application, window, closeButton, sheet, dockList, dockItem, dockNested };
    Kind kind = Kind::none;
    SimApp* app = nullptr;
    SimWindow* window = nullptr;
    SimDockItem* item = nullptr;
    int level = 0;  // dockNested: 1…extraDepth
};

// Packs item and level into one number: object 5 at level 2 gives (5 << 6) | 2 = 322, plus the
// flag. The level has six bits, so it must stay below 64 or it would run into the item's number.
std::uint64_t nestedID(std::uint64_t itemObjectID, int level) {
    return Impl::nestedFlag | (itemObjectID << 6) | std::uint64_t(level);
}

// Elements hold only a process, an object number and a hash, never a pointer into the world. Calls
// that read or change an element go through enter, which checks access, charges time and finds the
// object anew, then through read, write or perform. An element whose object has vanished thus
// yields an error instead of stale data.
class SimAccessibility final : public Accessibility {
public:
    explicit SimAccessibility(Impl& impl) : d_(impl) {}

    // Belongs to no process, hence pid and object 0. The fixed hash makes the results of all calls
    // alike. Nothing of the world is read, so no lock is taken.
    AXElement createSystemWide() override { return AXElement(AXElement::Kind::systemWide, 0, 0, 0x5157); }

    // Does not fail for an unknown process: the element is made anyway and the error comes from
    // enter on first use.
    AXElement createApplication(std::int32_t pid) override {
        // Declared before the lock and therefore destroyed after it is released. Keep this order
        // in each method that locks, so that what the destructor does happens without the lock.
        Impl::DeferredCharge deferredCharge;
        auto l = d_.mac.lock();
        if (const SimApp* a = d_.world.app(pid)) return appElement(*a);
        // The hash depends on the pid alone, so repeated calls agree: pid 100 gives 100 * 31 + 7 =
        // 3107. The step through uint32 keeps a negative pid from filling the upper half with
        // ones.
        return AXElement(AXElement::Kind::application, pid, 0, std::uint64_t(std::uint32_t(pid)) * 31u + 7u);
    }

    // Does not pass through enter, so it works without trust and for a busy or ended application.
    // Refused calls are recorded too.
    AXError setMessagingTimeout(const AXElement& element, float s) override {
        Impl::DeferredCharge deferredCharge;
        auto l = d_.mac.lock();
        AXError result = AXError::success;
        if (element.isNull() || s < 0) {
            result = AXError::illegalArgument;
        } else if (element.kind() == AXElement::Kind::systemWide) {
            // The system-wide element sets the time-out for all elements without one of their own;
            // 0 brings back the world's default.
            d_.globalTimeout = s > 0 ? s : d_.world.timing.defaultMessagingTimeout;
        } else {
            element.setMessagingTimeoutOverride(s);
        }
        record(AXCallRecord::Call::setMessagingTimeout, element, {}, AXValue(double(s)), result);
        return result;
    }

    // An override set for this attribute takes the place of the real value, but only after enter,
    // so missing trust or a busy application still wins. value holds something only if the call
    // succeeds.
    AXError copyAttributeValue(const AXElement& element, std::string_view attribute, std::optional<AXValue>& value) override {
        Impl::DeferredCharge deferredCharge;
        auto l = d_.mac.lock();
        value.reset();
        Resolved r;
        AXError e = enter(element, r);
        if (e == AXError::success) e = overridden(element, attribute, value);
        // overridden reports success without a value when there is no override; only then is the
        // world asked.
        if (e == AXError::success && !value) e = read(r, attribute, value);
        // Clears what a failing step may have left, for the caller and for the record below.
        if (e != AXError::success) value.reset();
        record(AXCallRecord::Call::copyAttribute, element, std::string(attribute), value, e);
        return e;
    }

    // Overrides apply to reads only; a write goes to the world even when the attribute is
    // overridden.
    AXError setAttributeValue(const AXElement& element, std::string_view attribute, const AXValue& value) override {
        Impl::DeferredCharge deferredCharge;
        auto l = d_.mac.lock();
        Resolved r;
        AXError e = enter(element, r);
        if (e == AXError::success) e = write(r, attribute, value);
        record(AXCallRecord::Call::setAttribute, element, std::string(attribute), value, e);
        return e;
    }

    AXError performAction(const AXElement& element, std::string_view action) override {
        Impl::DeferredCharge deferredCharge;
        auto l = d_.mac.lock();
        Resolved r;
        AXError e = enter(element, r);
        if (e == AXError::success) e = perform(r, action);
        record(AXCallRecord::Call::performAction, element, std::string(action), std::nullopt, e);
        // The record takes its numbers from the element and not from r, because the action may
        // have changed the windows that r points to.
        return e;
    }

    // Records the call itself instead of through record, with an empty attribute name and, on
    // success, the found element as the value.
    AXError copyElementAtPosition(const AXElement& element, float x, float y, AXElement& result) override {
        Impl::DeferredCharge deferredCharge;
        auto l = d_.mac.lock();
        result = AXElement();
        AXError e = hitTest(element, {double(x), double(y)}, result);
        // hitTest writes to result on its way, so a failure clears it again.
        if (e != AXError::success) result = AXElement();
        AXCallRecord rec{AXCallRecord::Call::elementAtPosition, element.pid(), element.objectID(), {}, std::nullopt, e};
        if (result) rec.value = AXValue(result);
        d_.mac.recorder().recordAX(std::move(rec));
        return e;
    }

    // Answers from the element alone: no trust, no living process and no time is needed, and no
    // record is made. On an error pid keeps its old content.
    AXError getPid(const AXElement& element, std::int32_t& pid) override {
        Impl::DeferredCharge deferredCharge;
        auto l = d_.mac.lock();
        if (element.isNull() || element.kind() == AXElement::Kind::systemWide) return AXError::illegalArgument;
        pid = element.pid();
        return AXError::success;
    }

    bool isProcessTrusted() override {
        Impl::DeferredCharge deferredCharge;
        auto l = d_.mac.lock();
        ++d_.mac.recorder().trustChecks;
        return d_.world.permissions.accessibilityTrusted;
    }

    // Returns the trust as it was before the prompt. A grant set up in the world arrives later, so
    // the caller has to ask again to see it.
    bool isProcessTrustedWithOptions(bool prompt) override {
        Impl::DeferredCharge deferredCharge;
        auto l = d_.mac.lock();
        ++d_.mac.recorder().trustChecks;
        const bool trusted = d_.world.permissions.accessibilityTrusted;
        if (prompt && !trusted) {
            ++d_.mac.recorder().accessibilityPrompts;
            // Without a delay in the world the prompt is counted and never answered. The callback
            // holds the Mac and not this object, so it does not depend on how long this object
            // lives.
            if (auto after = d_.world.permissions.accessibilityGrantAfterPrompt)
                d_.later(*after, [&mac = d_.mac] { mac.setAccessibilityTrusted(true); });
        }
        return trusted;
    }

private:
    // ---- elements ----
    AXElement appElement(const SimApp& a) const { return AXElement(AXElement::Kind::application, a.pid, a.objectID, a.hash); }
    // The pid must be the owner's: resolve looks only at windows whose owner equals the element's
    // pid.
    AXElement windowElement(const SimWindow& w) const { return AXElement(AXElement::Kind::object, w.ownerPID, w.objectID, w.hash); }
    AXElement closeButtonElement(const SimWindow& w) const {
        // The hash is derived from the object number, so it is the same each time the button is
        // read: object 3 gives 23757.
        return AXElement(AXElement::Kind::object, w.ownerPID, w.closeButtonObjectID, w.closeButtonObjectID * 7919u);
    }
    // The window must have a sheet; the callers test that first.
    AXElement sheetElement(const SimWindow& w) const {
        return AXElement(AXElement::Kind::object, w.ownerPID, w.sheet->objectID, w.sheet->hash);
    }
    // There is one Dock list, so its number and hash are constants.
    AXElement dockListElement() const {
        return AXElement(AXElement::Kind::object, d_.world.dock.pid, Impl::dockListObjectID, 0xD0C);
    }
    AXElement itemElement(const SimDockItem& i) const {
        return AXElement(AXElement::Kind::object, d_.world.dock.pid, i.objectID, i.hash);
    }
    // Nested elements are not stored anywhere. Number and hash follow from item and level, and
    // resolve recognises them by computing the same number.
    AXElement nestedElement(const SimDockItem& i, int level) const {
        const std::uint64_t id = nestedID(i.objectID, level);
        return AXElement(AXElement::Kind::object, d_.world.dock.pid, id, id % 1000003u);
    }

    // Finds the object again on each call. Kind::none means that the element no longer stands for
    // anything; r.app may be set even then. Being hidden from listedWindows does not matter here:
    // an element kept from earlier still resolves while its window exists.
    Resolved resolve(const AXElement& element) const {
        Resolved r;
        World& world = d_.world;
        if (element.kind() == AXElement::Kind::systemWide) {
            r.kind = Resolved::Kind::systemWide;
            return r;
        }
        r.app = world.app(element.pid());
        if (!r.app) return r;
        if (element.kind() == AXElement::Kind::application) {
            r.kind = Resolved::Kind::application;
            return r;
        }
        const std::uint64_t id = element.objectID();
        for (auto& w : world.windows) {
            // An object number counts only together with its process.
            if (w.ownerPID != element.pid()) continue;
            if (w.objectID == id) {
                r.kind = Resolved::Kind::window;
                r.window = &w;
                return r;
            }
            // A button the window has lost does not resolve, though its number is still stored
            // there.
            if (w.closeButtonObjectID == id && w.hasCloseButton) {
                r.kind = Resolved::Kind::closeButton;
                r.window = &w;
                return r;
            }
            if (w.sheet && w.sheet->objectID == id) {
                r.kind = Resolved::Kind::sheet;
                r.window = &w;
                return r;
            }
        }
        if (element.pid() == world.dock.pid) {
            if (id == Impl::dockListObjectID) {
                r.kind = Resolved::Kind::dockList;
                return r;
            }
            for (auto& item : world.dock.items) {
                if (item.objectID == id) {
                    r.kind = Resolved::Kind::dockItem;
                    r.item = &item;
                    return r;
                }
                // Tries the levels that exist now. If the world's depth drops from 3 to 1,
                // elements of levels 2 and 3 stop resolving.
                for (int level = 1; level <= world.dock.extraDepth; ++level)
                    if (nestedID(item.objectID, level) == id) {
                        r.kind = Resolved::Kind::dockNested;
                        r.item = &item;
                        r.level = level;
                        return r;
                    }
            }
        }
        return r;
    }

    // The element's own time-out wins over the global one.
    double timeoutFor(const AXElement& element) const {
        if (auto t = element.messagingTimeout()) return *t;
        return d_.globalTimeout;
    }

    // Checks that every call makes before it reaches the other process.
    AXError enter(const AXElement& element, Resolved& r) {
        if (element.isNull()) return AXError::illegalArgument;
        World& world = d_.world;
        if (element.kind() == AXElement::Kind::systemWide) {
            r.kind = Resolved::Kind::systemWide;
            return world.permissions.accessibilityTrusted ? AXError::success : AXError::apiDisabled;
        }
        // A process may read its own elements without trust. The test comes before any charge, so
        // a refused call costs no time.
        if (!world.permissions.accessibilityTrusted && element.pid() != world.system.ownPID) return AXError::apiDisabled;
        SimApp* a = world.app(element.pid());
        // The element of an ended application gives cannotComplete, while its windows and other
        // parts give invalidUIElement.
        if (!a || a->terminated)
            return element.kind() == AXElement::Kind::application ? AXError::cannotComplete : AXError::invalidUIElement;
        if (a->busy) {
            // A busy application never answers, so the caller pays the full time-out: with 0.25
            // seconds set on the element, 0.25 are charged.
            Impl::charge(timeoutFor(element));
            return AXError::cannotComplete;
        }
        // An answering application costs its latency, even if the element then proves to be gone.
        Impl::charge(a->axLatency);
        r = resolve(element);
        if (r.kind == Resolved::Kind::none) return AXError::invalidUIElement;
        return AXError::success;
    }

    // Three outcomes: no override gives success with value still empty, an override with an error
    // gives that error, and one with a value gives the value. An override with neither makes the
    // attribute read as noValue.
    AXError overridden(const AXElement& element, std::string_view attribute, std::optional<AXValue>& value) {
        auto it = d_.overrides.find({element.pid(), element.objectID(), std::string(attribute)});
        if (it == d_.overrides.end()) return AXError::success;
        if (it->second.error != AXError::success) return it->second.error;
        value = it->second.value;
        return value ? AXError::success : AXError::noValue;
    }

    // The windows a client can discover through its application. A minimized one is listed
    // whatever space it belongs to, others only on the current space. The pointers hold until
    // world.windows changes.
    std::vector<const SimWindow*> listedWindows(const SimApp& a) const {
        std::vector<const SimWindow*> list;
        for (auto& w : d_.world.windows)
            if (w.ownerPID == a.pid && w.inAccessibility && (w.minimized || d_.world.isOnCurrentSpace(w))) list.push_back(&w);
        return list;
    }

    std::vector<AXElement> elements(const std::vector<const SimWindow*>& list) const {
        std::vector<AXElement> out;
        for (auto* w : list) out.push_back(windowElement(*w));
        return out;
    }

    // Under the title bar, and where the renderer draws the close button.
    static Rect sheetFrame(const SimWindow& w) {
        // Centred and 400 wide: a window from x 100 to 900 has its middle at 500, so the sheet
        // spans 300 to 700. Reads and hit tests both use this, which keeps them in agreement.
        return {w.frame.midX() - 200, w.frame.minY() + WindowChrome::titleBarHeight, 400, 160};
    }
    static Rect closeButtonFrame(const SimWindow& w) { return WindowChrome::buttonRect(WindowButton::close, w.frame.origin); }

    // The union of all item frames, grown by 4 on each side. It is null when the Dock has no
    // items, and callers test for that before they use it.
    Rect dockBar() const {
        Rect bar = Rect::null();
        for (auto& item : d_.world.dock.items) bar = bar.united(item.frame);
        return bar.isNull() ? bar : bar.insetBy(-4, -4);
    }

    // ---- reads ----
    AXError read(const Resolved& r, std::string_view name, std::optional<AXValue>& out) {
        const std::string attribute(name);
        // Sets the value and returns success in one step, so no branch can report success without
        // a value.
        auto some = [&](AXValue v) {
            out = std::move(v);
            return AXError::success;
        };
        switch (r.kind) {
            case Resolved::Kind::systemWide:
                if (attribute == ax::role) return some(std::string("AXSystemWide"));
                if (attribute == "AXFocusedApplication") {
                    // noValue covers both cases: no application is in front, or its pid is not in
                    // the world.
                    if (auto pid = d_.world.frontmostPID)
                        if (const SimApp* a = d_.world.app(*pid)) return some(appElement(*a));
                    return AXError::noValue;
                }
                return AXError::attributeUnsupported;
            case Resolved::Kind::application: return readApplication(*r.app, attribute, out);
            case Resolved::Kind::window: return readWindow(*r.window, attribute, out);
            case Resolved::Kind::closeButton: {
                const SimWindow& w = *r.window;
                if (attribute == ax::role) return some(std::string("AXButton"));
                if (attribute == ax::subrole) return some(std::string("AXCloseButton"));
                if (attribute == ax::parent) return some(windowElement(w));
                if (attribute == ax::children) return some(std::vector<AXElement>{});
                if (attribute == ax::position) return some(closeButtonFrame(w).origin);
                if (attribute == ax::size) return some(closeButtonFrame(w).size);
                if (attribute == ax::title || attribute == ax::description) return AXError::noValue;
                return AXError::attributeUnsupported;
            }
            case Resolved::Kind::sheet: {
                const SimWindow& w = *r.window;
                if (attribute == ax::role) return some(std::string("AXSheet"));
                if (attribute == ax::title) return some(w.sheet->title);
                if (attribute == ax::parent) return some(windowElement(w));
                if (attribute == ax::children) return some(std::vector<AXElement>{});
                if (attribute == ax::position) return some(sheetFrame(w).origin);
                if (attribute == ax::size) return some(sheetFrame(w).size);
                return AXError::attributeUnsupported;
            }
            case Resolved::Kind::dockList: {
                if (attribute == ax::role) return some(std::string("AXList"));
                if (attribute == ax::subrole) return AXError::noValue;
                if (attribute == ax::parent) return some(appElement(*r.app));
                if (attribute == ax::children) {
                    std::vector<AXElement> items;
                    for (auto& i : d_.world.dock.items) items.push_back(itemElement(i));
                    return some(std::move(items));
                }
                // The list has no frame of its own; it takes that of the bar, and without items
                // there is none.
                Rect bar = dockBar();
                if (bar.isNull()) return AXError::noValue;
                if (attribute == ax::position) return some(bar.origin);
                if (attribute == ax::size) return some(bar.size);
                return AXError::attributeUnsupported;
            }
            case Resolved::Kind::dockItem: return readDockItem(*r.item, attribute, out);
            case Resolved::Kind::dockNested: {
                const SimDockItem& item = *r.item;
                // With a depth of 2 an item holds a group at level 1, and that holds the image at
                // level 2. Only the deepest level is an image.
                if (attribute == ax::role) return some(std::string(r.level == d_.world.dock.extraDepth ? "AXImage" : "AXGroup"));
                if (attribute == ax::subrole) return AXError::noValue;
                // Level 0 does not exist: above level 1 stands the item itself.
                if (attribute == ax::parent) return some(r.level == 1 ? itemElement(item) : nestedElement(item, r.level - 1));
                if (attribute == ax::children) {
                    if (r.level < d_.world.dock.extraDepth) return some(std::vector<AXElement>{nestedElement(item, r.level + 1)});
                    return some(std::vector<AXElement>{});
                }
                // Each level covers the same area as its item.
                if (attribute == ax::position) return some(item.frame.origin);
                if (attribute == ax::size) return some(item.frame.size);
                return AXError::attributeUnsupported;
            }
            // enter has already turned this kind away; the case completes the switch.
            case Resolved::Kind::none: break;
        }
        return AXError::invalidUIElement;
    }

    AXError readApplication(const SimApp& a, const std::string& attribute, std::optional<AXValue>& out) {
        auto some = [&](AXValue v) {
            out = std::move(v);
            return AXError::success;
        };
        if (attribute == ax::role) return some(std::string("AXApplication"));
        if (attribute == ax::title) {
            if (!a.name) return AXError::noValue;
            return some(*a.name);
        }
        if (attribute == ax::subrole || attribute == ax::parent || attribute == ax::description) return AXError::noValue;
        // The Dock shows its list in place of windows and must be handled before the window code
        // below. Its frontmost and hidden attributes still take the common path.
        if (a.pid == d_.world.dock.pid) {
            if (attribute == ax::children) return some(std::vector<AXElement>{dockListElement()});
            if (attribute == ax::windows) return some(std::vector<AXElement>{});
            if (attribute == ax::focusedWindow || attribute == ax::mainWindow) return AXError::noValue;
        }
        const auto listed = listedWindows(a);
        if (attribute == ax::windows || attribute == ax::children) return some(elements(listed));
        if (attribute == ax::focusedWindow || attribute == ax::mainWindow) {
            const bool focused = attribute == ax::focusedWindow;
            // First the window that carries the flag, then, if none does, the first listed window
            // that is not minimized. noValue remains when all listed windows are minimized or
            // there are none.
            for (auto* w : listed)
                if (!w->minimized && (focused ? w->focused : w->main)) return some(windowElement(*w));
            for (auto* w : listed)
                if (!w->minimized) return some(windowElement(*w));
            return AXError::noValue;
        }
        // frontmostPID is optional; while it is empty the comparison is false.
        if (attribute == ax::frontmost) return some(d_.world.frontmostPID == a.pid);
        if (attribute == ax::hidden) return some(a.hidden);
        return AXError::attributeUnsupported;
    }

    AXError readWindow(const SimWindow& w, const std::string& attribute, std::optional<AXValue>& out) {
        auto some = [&](AXValue v) {
            out = std::move(v);
            return AXError::success;
        };
        if (attribute == ax::role) return some(w.role);
        if (attribute == ax::subrole) {
            // An empty subrole counts as absent, whereas an empty title is returned as it is.
            if (w.subrole.empty()) return AXError::noValue;
            return some(w.subrole);
        }
        if (attribute == ax::title) return some(w.title);
        if (attribute == ax::description) {
            if (!w.description) return AXError::noValue;
            return some(*w.description);
        }
        if (attribute == ax::position) return some(w.frame.origin);
        if (attribute == ax::size) return some(w.frame.size);
        if (attribute == ax::minimized) return some(w.minimized);
        if (attribute == ax::main) return some(w.main);
        if (attribute == ax::focused) return some(w.focused);
        if (attribute == ax::modal) return some(w.modal);
        if (attribute == ax::closeButton) {
            if (!w.hasCloseButton) return AXError::noValue;
            return some(closeButtonElement(w));
        }
        // Without a sheet the answer is an empty list, not noValue.
        if (attribute == ax::sheets) {
            std::vector<AXElement> sheets;
            if (w.sheet) sheets.push_back(sheetElement(w));
            return some(std::move(sheets));
        }
        if (attribute == ax::parent) {
            if (const SimApp* a = d_.world.app(w.ownerPID)) return some(appElement(*a));
            return AXError::noValue;
        }
        if (attribute == ax::children) {
            // The close button comes before the sheet, and each appears only if the window has it.
            std::vector<AXElement> children;
            if (w.hasCloseButton) children.push_back(closeButtonElement(w));
            if (w.sheet) children.push_back(sheetElement(w));
            return some(std::move(children));
        }
        return AXError::attributeUnsupported;
    }

    AXError readDockItem(const SimDockItem& item, const std::string& attribute, std::optional<AXValue>& out) {
        auto some = [&](AXValue v) {
            out = std::move(v);
            return AXError::success;
        };
        if (attribute == ax::role) return some(dockItemRole(item));
        if (attribute == ax::subrole) {
            std::string subrole = dockItemSubrole(item);
            if (subrole.empty()) return AXError::noValue;
            return some(subrole);
        }
        if (attribute == ax::title) {
            if (!item.title) return AXError::noValue;
            return some(*item.title);
        }
        if (attribute == ax::description) {
            if (!item.description) return AXError::noValue;
            return some(*item.description);
        }
        if (attribute == ax::url) {
            if (!item.url) return AXError::noValue;
            return some(AXURL{*item.url});
        }
        if (attribute == ax::position || attribute == ax::size) {
            // The world can hold back an item's frame from readers; hitTest still uses it.
            if (item.omitFrame) return AXError::noValue;
            return attribute == ax::position ? some(item.frame.origin) : some(item.frame.size);
        }
        if (attribute == ax::isApplicationRunning) {
            // Only application items with a bundle identifier know this attribute; for folders and
            // the like it is unsupported, which is not the same as false.
            if (item.kind != DockItemKind::application || !item.bundleIdentifier) return AXError::attributeUnsupported;
            return some(d_.world.appWithBundle(*item.bundleIdentifier) != nullptr);
        }
        if (attribute == ax::parent) return some(dockListElement());
        if (attribute == ax::children) {
            // With extra depth the item has one child, the first level of the nested chain;
            // otherwise it is a leaf.
            if (d_.world.dock.extraDepth > 0) return some(std::vector<AXElement>{nestedElement(item, 1)});
            return some(std::vector<AXElement>{});
        }
        return AXError::attributeUnsupported;
    }

    // ---- writes and actions ----
    AXError write(const Resolved& r, std::string_view name, const AXValue& value) {
        const std::string attribute(name);
        // Null when the value is not a bool; each branch that needs a flag tests it before use.
        const bool* flag = std::get_if<bool>(&value);
        if (r.kind == Resolved::Kind::window) {
            // Copied out so that the calls below get the number and need nothing from the window's
            // place in memory.
            const std::uint32_t number = r.window->number;
            if (attribute == ax::minimized) {
                if (!flag) return AXError::illegalArgument;
                d_.mac.setMinimized(number, *flag);
                return AXError::success;
            }
            if (attribute == ax::main || attribute == ax::focused) {
                if (!flag) return AXError::illegalArgument;
                // For a minimized window a true value succeeds without any effect: it is neither
                // raised nor restored.
                if (*flag && !r.window->minimized) {
                    d_.raiseWithinApplication(number);
                    d_.makeMain(number);
                } else if (!*flag) {
                    r.window->main = false;
                }
                return AXError::success;
            }
            if (attribute == ax::position) {
                const Point* p = std::get_if<Point>(&value);
                if (!p) return AXError::illegalArgument;
                // moveWindow takes a whole frame, so a new position is sent with the present size,
                // and below a new size with the present position.
                d_.mac.moveWindow(number, {*p, r.window->frame.size});
                return AXError::success;
            }
            if (attribute == ax::size) {
                const Size* s = std::get_if<Size>(&value);
                if (!s) return AXError::illegalArgument;
                d_.mac.moveWindow(number, {r.window->frame.origin, *s});
                return AXError::success;
            }
            return AXError::attributeUnsupported;
        }
        if (r.kind == Resolved::Kind::application) {
            const std::int32_t pid = r.app->pid;
            if (attribute == ax::frontmost) {
                if (!flag) return AXError::illegalArgument;
                // Setting it to false succeeds but changes nothing; no other application is
                // brought forward.
                if (*flag) d_.mac.activateApplication(pid);
                return AXError::success;
            }
            if (attribute == ax::hidden) {
                if (!flag) return AXError::illegalArgument;
                d_.mac.setHidden(pid, *flag);
                return AXError::success;
            }
        }
        return AXError::attributeUnsupported;
    }

    // An action is tied to the kind of element: press works on close buttons and Dock items, raise
    // on windows only, and other pairs give actionUnsupported.
    AXError perform(const Resolved& r, std::string_view action) {
        if (r.kind == Resolved::Kind::window && action == ax::raiseAction) {
            d_.mac.raiseWindow(r.window->number);
            return AXError::success;
        }
        if (r.kind == Resolved::Kind::closeButton && action == ax::pressAction) {
            d_.mac.pressCloseButton(r.window->number);
            return AXError::success;
        }
        if (r.kind == Resolved::Kind::dockItem && action == ax::pressAction) {
            // A copy, because activating an application or restoring a window may change the
            // Dock's items while this one is still in use.
            const SimDockItem item = *r.item;
            if (item.kind == DockItemKind::application && item.bundleIdentifier) {
                // If the application is not running, the press succeeds and starts nothing.
                if (SimApp* a = d_.world.appWithBundle(*item.bundleIdentifier)) d_.mac.activateApplication(a->pid);
            } else if (item.kind == DockItemKind::minimizedWindow && item.minimizedWindow) {
                d_.mac.bringToFront(*item.minimizedWindow);
            }
            return AXError::success;
        }
        // Accepted so that a client sees success; no menu appears in the world.
        if (r.kind == Resolved::Kind::dockItem && action == ax::showMenuAction) return AXError::success;
        return AXError::actionUnsupported;
    }

    // ---- hit testing ----
    AXError hitTest(const AXElement& element, Point p, AXElement& result) {
        if (element.isNull()) return AXError::illegalArgument;
        World& world = d_.world;
        // Unlike enter, this makes no exception for the process's own elements.
        if (!world.permissions.accessibilityTrusted) return AXError::apiDisabled;
        if (element.kind() != AXElement::Kind::systemWide) {
            // Used only for the checks and the charge of enter; a dead or busy application ends
            // the call here.
            Resolved r;
            AXError e = enter(element, r);
            if (e != AXError::success) return e;
        }
        const double dockLayer = 20;
        bool dockChecked = false;
        // Returns nothing when the point misses the bar, which lets the walk go on to the windows
        // below. Any other result is final. It marks itself as done, so the Dock is asked once per
        // call.
        auto checkDock = [&]() -> std::optional<AXError> {
            dockChecked = true;
            const SimApp* dockApp = world.app(world.dock.pid);
            const Rect bar = dockBar();
            if (!dockApp || bar.isNull() || !bar.contains(p)) return std::nullopt;
            if (dockApp->busy) {
                Impl::charge(timeoutFor(element));
                return AXError::cannotComplete;
            }
            for (auto& item : world.dock.items) {
                if (!item.frame.contains(p)) continue;
                // The deepest nested element is returned, as a client would find it on screen; it
                // has to climb the parents to reach the item.
                result = world.dock.extraDepth > 0 ? nestedElement(item, world.dock.extraDepth) : itemElement(item);
                return AXError::success;
            }
            // Inside the bar but on no item, such as the margin of 4 around the icons: the list
            // itself is hit.
            result = dockListElement();
            return AXError::success;
        };
        for (const SimWindow* w : world.windowsFrontToBack()) {
            // The Dock comes just before the first window below its layer. With windows on layers
            // 25 and 0 the order is 25, Dock, 0; a window on layer 20 itself still goes before the
            // Dock. This relies on the windows arriving with the highest layer first.
            if (!dockChecked && w->layer < dockLayer)
                if (auto e = checkDock()) return *e;
            if (!world.isOnScreen(*w) || !w->frame.contains(p)) continue;
            // The program's own windows can let the mouse through, and then the point falls to
            // whatever lies behind.
            if (w->own && w->ownState.ignoresMouse) continue;
            const SimApp* owner = world.app(w->ownerPID);
            if (!owner) continue;
            // A busy owner ends the search with the full time-out; the window behind is not tried.
            if (owner->busy) {
                Impl::charge(timeoutFor(element));
                return AXError::cannotComplete;
            }
            // The sheet is tested before the button and the window because it lies on top of the
            // window.
            if (w->sheet && sheetFrame(*w).contains(p)) {
                result = sheetElement(*w);
            } else if (w->hasCloseButton && closeButtonFrame(*w).contains(p)) {
                result = closeButtonElement(*w);
            } else {
                result = windowElement(*w);
            }
            return AXError::success;
        }
        // Needed when no window lies below the Dock's layer, for example when there are no windows
        // at all.
        if (!dockChecked)
            if (auto e = checkDock()) return *e;
        return AXError::noValue;
    }

    // Stores the element's numbers instead of the element, so a record stays readable after the
    // object is gone.
    void record(AXCallRecord::Call call, const AXElement& element, std::string name, std::optional<AXValue> value, AXError result) {
        d_.mac.recorder().recordAX({call, element.pid(), element.objectID(), std::move(name), std::move(value), result});
    }

    Impl& d_;
};

}  // namespace

// The result keeps a reference to impl, so impl must outlive it.
std::unique_ptr<Accessibility> makeAccessibility(SimulatedMac::Impl& impl) { return std::make_unique<SimAccessibility>(impl); }

}  // namespace platform::sim
