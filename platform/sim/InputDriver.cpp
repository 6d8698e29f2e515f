// The input driver: what the user's hands do to the machine.
#include "platform/sim/ScriptDriver.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Text.h"
#include "platform/graphics/ImageIO.h"
#include "platform/sim/Renderer.h"
#include "platform/sim/InputFiles.h"
#include "platform/sim/SnapshotFile.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/ScriptKeys.h"
#include "platform/sim/SimAppCommands.h"
#include "platform/sim/SimAppearanceCommands.h"
#include "platform/sim/SimCalendarStore.h"
#include "platform/sim/SimMicrosoft.h"
#include "platform/sim/SimPlayers.h"
#include "platform/sim/SimScreenCommands.h"
#include "platform/sim/SimUserData.h"
#include "platform/sim/SimWeb.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"

namespace platform::sim {

// ---- Driver --------------------------------------------------------------------------------------

struct Driver::Target {
    enum class Kind { ownWindow, dockItem, window, menuBar, desktop, nothing };
    Kind kind = Kind::nothing;
    std::uint32_t window = 0;
    std::size_t dockIndex = 0;
    Rect ownFrame;  // AppKit
    nlohmann::ordered_json description;
};

Driver::Driver(SimulatedMac& mac, Transcript* transcript) : mac_(mac), transcript_(transcript) {}

Driver::Target Driver::targetAt(Point location) const {
    Target t;
    if (auto own = mac_.ownWindowAt(location)) {
        auto lock = mac_.lock();
        if (const SimWindow* w = mac_.world().window(*own)) {
            t.kind = Target::Kind::ownWindow;
            t.window = *own;
            t.ownFrame = w->ownState.frame;
            t.description = {{"kind", "system-window"}, {"window", *own}, {"title", w->ownState.title}};
            return t;
        }
    }
    auto lock = mac_.lock();
    const World& world = mac_.world();
    const Point q = world.appKitToWorld(location);
    const SimScreen* screen = world.screenForWorldPoint(q);
    if (!screen) {
        t.description = {{"kind", "nothing"}};
        return t;
    }
    if (world.dockScreen() == screen) {
        for (std::size_t i = 0; i < world.dock.items.size(); ++i) {
            const auto& item = world.dock.items[i];
            if (item.kind == DockItemKind::separator || !item.frame.contains(q)) continue;
            t.kind = Target::Kind::dockItem;
            t.dockIndex = i;
            t.description = {{"kind", "dock-item"}, {"title", item.title.value_or("")}};
            return t;
        }
    }
    const Rect sf = world.screenFrameInWorld(*screen);
    if (q.y < sf.minY() + screen->menuBarHeight) {
        t.kind = Target::Kind::menuBar;
        t.description = {{"kind", "menu-bar"}};
        return t;
    }
    for (const SimWindow* w : world.windowsFrontToBack()) {
        if (w->own || w->layer != 0 || !world.isOnScreen(*w) || !w->frame.contains(q)) continue;
        const SimApp* app = world.app(w->ownerPID);
        t.kind = Target::Kind::window;
        t.window = w->number;
        t.description = {{"kind", "window"}, {"window", w->number}, {"title", w->title},
                         {"app", app && app->name ? *app->name : ""}};
        return t;
    }
    t.kind = Target::Kind::desktop;
    t.description = {{"kind", "desktop"}, {"display", screen->displayID}};
    return t;
}

Event Driver::baseEvent(EventType type, Point location) const {
    Event e;
    e.type = type;
    {
        auto lock = mac_.lock();
        e.modifierFlags = mac_.world().pointer.modifiers;
    }
    e.locationInScreen = location;
    e.locationInWindow = location;
    e.timestamp = systemUptime();
    return e;
}

void Driver::deliverMouse(const Event& event, const Target& target) {
    if (target.kind == Target::Kind::ownWindow) {
        Event local = event;
        local.windowNumber = target.window;
        local.locationInWindow = event.locationInScreen - target.ownFrame.origin;
        mac_.dispatchLocalEvent(local);
    } else {
        mac_.dispatchGlobalEvent(event);
    }
}

void Driver::moveTo(Point location) {
    mac_.setPointer(location);
    const Target target = targetAt(location);
    const std::optional<std::uint32_t> own =
        target.kind == Target::Kind::ownWindow ? std::optional(target.window) : std::nullopt;
    if (hoveredOwnWindow_ && hoveredOwnWindow_ != own) {
        Event exited = baseEvent(EventType::mouseExited, location);
        exited.windowNumber = *hoveredOwnWindow_;
        {
            auto lock = mac_.lock();
            if (const SimWindow* w = mac_.world().window(*hoveredOwnWindow_))
                exited.locationInWindow = location - w->ownState.frame.origin;
        }
        mac_.dispatchLocalEvent(exited);
    }
    if (own && hoveredOwnWindow_ != own) {
        Event entered = baseEvent(EventType::mouseEntered, location);
        entered.windowNumber = *own;
        entered.locationInWindow = location - target.ownFrame.origin;
        mac_.dispatchLocalEvent(entered);
    }
    hoveredOwnWindow_ = own;
    deliverMouse(baseEvent(EventType::mouseMoved, location), target);
    if (transcript_) transcript_->record("pointer-moved", {{"location", Transcript::point(location)}, {"over", target.description}});
}

void Driver::press(bool right) {
    Point location;
    {
        auto lock = mac_.lock();
        location = mac_.world().pointer.location;
        mac_.world().pointer.buttons |= right ? 2u : 1u;
    }
    auto target = std::make_shared<Target>(targetAt(location));
    Event e = baseEvent(right ? EventType::rightMouseDown : EventType::leftMouseDown, location);
    e.buttonNumber = right ? 1 : 0;
    e.clickCount = 1;
    pressed_ = target;
    deliverMouse(e, *target);
}

void Driver::release(bool right) {
    Point location;
    {
        auto lock = mac_.lock();
        location = mac_.world().pointer.location;
        mac_.world().pointer.buttons &= ~(right ? 2u : 1u);
    }
    const std::shared_ptr<Target> pressed = std::move(pressed_);
    Target target = targetAt(location);
    // The button comes up in the own window it went down in.
    if (pressed && pressed->kind == Target::Kind::ownWindow) target = *pressed;
    Event e = baseEvent(right ? EventType::rightMouseUp : EventType::leftMouseUp, location);
    e.buttonNumber = right ? 1 : 0;
    e.clickCount = 1;
    deliverMouse(e, target);
    // A click acts on what it went down on, if it came up there too.
    if (pressed && pressed->kind == target.kind && pressed->window == target.window && pressed->dockIndex == target.dockIndex)
        clickEffect(target, right);
}

void Driver::click(bool right) {
    Point location;
    {
        auto lock = mac_.lock();
        location = mac_.world().pointer.location;
    }
    const Target target = targetAt(location);
    if (transcript_)
        transcript_->record(right ? "right-click" : "click", {{"location", Transcript::point(location)}, {"target", target.description}});
    // A click anywhere closes an open status-item menu; one on a status item opens its menu.
    const bool menuWasOpen = dismissStatusMenu();
    if (target.kind == Target::Kind::menuBar && !right) {
        if (!menuWasOpen) clickMenuBar(location);
        return;
    }
    press(right);
    release(right);
}

void Driver::clickEffect(const Target& target, bool right) {
    switch (target.kind) {
        case Target::Kind::window: {
            std::uint32_t number = target.window;
            bool close = false, minimize = false;
            {
                auto lock = mac_.lock();
                const SimWindow* w = mac_.world().window(number);
                if (!w) return;
                const Point q = mac_.world().appKitToWorld(mac_.world().pointer.location);
                close = !right && w->hasCloseButton && Renderer::closeButtonFrame(*w).contains(q);
                minimize = !right && Renderer::minimizeButtonFrame(*w).contains(q);
            }
            if (close) mac_.pressCloseButton(number);
            else if (minimize) mac_.setMinimized(number, true);
            else mac_.bringToFront(number);
            break;
        }
        case Target::Kind::dockItem: {
            if (right) return;  // the Dock's menu is not modelled
            SimDockItem item;
            {
                auto lock = mac_.lock();
                if (target.dockIndex >= mac_.world().dock.items.size()) return;
                item = mac_.world().dock.items[target.dockIndex];
            }
            if (item.kind == DockItemKind::minimizedWindow && item.minimizedWindow) {
                mac_.bringToFront(*item.minimizedWindow);
            } else if (item.kind == DockItemKind::application && item.bundleIdentifier) {
                std::optional<std::int32_t> pid;
                std::optional<std::uint32_t> restore;
                std::optional<std::pair<std::uint32_t, std::uint64_t>> space;  // display, Space
                {
                    auto lock = mac_.lock();
                    World& world = mac_.world();
                    if (const SimApp* app = world.appWithBundle(*item.bundleIdentifier)) {
                        pid = app->pid;
                        bool anyOnScreen = false;
                        for (const SimWindow* w : world.windowsFrontToBack()) {
                            if (w->ownerPID != app->pid || w->own || w->layer != 0) continue;
                            if (world.isOnScreen(*w)) {
                                anyOnScreen = true;
                            } else if (w->minimized) {
                                if (!restore) restore = w->number;
                            } else if (!space && !app->hidden) {
                                // Only on another Space: the Dock switches there.
                                if (const SimScreen* s = world.screenForWorldRect(w->frame))
                                    for (std::uint64_t id : s->spaces)
                                        if (w->spaces.count(id)) {
                                            space = {s->displayID, id};
                                            break;
                                        }
                            }
                        }
                        if (anyOnScreen) {
                            restore.reset();
                            space.reset();
                        }
                        if (space) restore.reset();
                    }
                }
                if (space) mac_.switchSpace(space->first, space->second);
                if (!pid) {
                    SimApp app;
                    app.bundleIdentifier = item.bundleIdentifier;
                    app.name = item.title;
                    if (item.url) app.bundleURL = *item.url;
                    app.iconColor = item.iconColor;
                    pid = mac_.launchApplication(app);
                }
                if (restore) mac_.bringToFront(*restore);
                else mac_.activateApplication(*pid);
            }
            break;
        }
        default: break;
    }
}

void Driver::scroll(double dy, double dx, bool precise) {
    Point location;
    {
        auto lock = mac_.lock();
        location = mac_.world().pointer.location;
    }
    const Target target = targetAt(location);
    if (transcript_)
        transcript_->record("scroll", {{"location", Transcript::point(location)}, {"dy", dy}, {"dx", dx}, {"target", target.description}});
    Event e = baseEvent(EventType::scrollWheel, location);
    e.scrollingDeltaY = dy;
    e.scrollingDeltaX = dx;
    e.hasPreciseScrollingDeltas = precise;
    deliverMouse(e, target);
}

void Driver::key(const KeyChord& chord) {
    std::optional<std::uint32_t> keyWindow;
    bool toProgram = false;
    Point location;
    {
        auto lock = mac_.lock();
        World& world = mac_.world();
        for (const auto& w : world.windows)
            if (w.own && w.ownState.visible && w.ownState.isKey) keyWindow = w.number;
        toProgram = keyWindow || world.ownAppActive;
        location = world.pointer.location;
        world.pointer.modifiers = chord.modifierFlags;
    }
    if (transcript_)
        transcript_->record("key", {{"keys", chord.describe()}, {"keyCode", chord.keyCode},
                                    {"to", toProgram ? "program" : "front application"}});
    for (EventType type : {EventType::keyDown, EventType::keyUp}) {
        Event e = baseEvent(type, location);
        e.keyCode = chord.keyCode;
        e.characters = chord.characters;
        e.charactersIgnoringModifiers = chord.charactersIgnoringModifiers;
        e.modifierFlags = chord.modifierFlags;
        if (toProgram) {
            e.windowNumber = keyWindow;
            mac_.dispatchLocalEvent(e);
        } else {
            mac_.dispatchGlobalEvent(e);
        }
    }
    auto lock = mac_.lock();
    mac_.world().pointer.modifiers = 0;
}

void Driver::type(std::string_view text) {
    std::string done;
    const std::size_t count = platform::characterCount(text);
    for (std::size_t i = 1; i <= count; ++i) {
        std::string prefix = platform::characterPrefix(text, i);
        const std::string character = prefix.substr(done.size());
        done = std::move(prefix);
        KeyChord chord;
        if (const KeyInfo* info = findKey(character); info && info->name.size() == 1) {
            chord.keyCode = info->code;
        } else if (const KeyInfo* shifted = findShifted(character)) {
            chord.keyCode = shifted->code;
            chord.modifierFlags = shift;
        } else if (character == " ") {
            chord.keyCode = 49;
        }
        chord.characters = chord.charactersIgnoringModifiers = character;
        key(chord);
    }
}

std::optional<Point> Driver::dockItemCenter(const std::string& title) const {
    auto lock = mac_.lock();
    const World& world = mac_.world();
    const auto& items = world.dock.items;
    auto find = [&](bool ignoreCase) -> const SimDockItem* {
        for (const auto& item : items) {
            if (!item.title || item.kind == DockItemKind::separator) continue;
            if (ignoreCase ? lowerASCII(*item.title) == lowerASCII(title) : *item.title == title) return &item;
        }
        return nullptr;
    };
    const SimDockItem* item = find(false);
    if (!item) item = find(true);
    if (!item || item->frame.isEmpty()) return std::nullopt;
    return world.worldToAppKit(Point{item->frame.midX(), item->frame.midY()});
}

std::vector<std::string> Driver::dockItemTitles() const {
    auto lock = mac_.lock();
    std::vector<std::string> titles;
    for (const auto& item : mac_.world().dock.items)
        if (item.title && item.kind != DockItemKind::separator) titles.push_back(*item.title);
    return titles;
}

}  // namespace platform::sim
