/*
 * Answers questions about the simulated desktop and completes a world that a scenario describes
 * only in part. Windows live in world coordinates with y growing downwards, screens in AppKit
 * coordinates with y growing upwards, and one flip joins the two. completeWorld() fills in
 * processes, Spaces, windows and Dock items in an order where each step uses the ids settled
 * before it, and ends with layoutDock(), which gives every Dock item its frame. The lookups return
 * pointers into the world's own lists, so a pointer must not be kept across a change to the list.
 */
#include "platform/sim/World.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/foundation/Bundle.h"

namespace platform::sim {

namespace {

constexpr const char* dockBundle = "com.apple.dock";
// The gap between tiles and screen edge. It counts twice in the Dock's thickness, once on either
// side of the tiles, and is all the space a hidden Dock takes.
constexpr double dockMargin = 4;

std::uint8_t channel(double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// A well-mixed value from a counter, so default hashes do not follow creation order.
std::uint64_t mix(std::uint64_t x) {
    // Depends on the counter alone, so the same object id gives the same hash in every run.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x & 0xFFFFFFFFull;
}

// The length along the Dock's axis. A separator takes a quarter of a tile but at least 8: with
// tiles of 64 it is 16 long, with tiles of 20 it is 8.
double itemLength(const SimDockItem& item, double tile) {
    return item.kind == DockItemKind::separator ? std::max(8.0, tile / 4) : tile;
}

}  // namespace

// Colour is multiplied by alpha before rounding, so precision is lost only once: red 0.5 at alpha
// 0.5 is 0.25, stored as 64, with alpha stored as 128.
Pixel Rgba::premultiplied() const {
    double alpha = std::clamp(a, 0.0, 1.0);
    return {channel(r * alpha), channel(g * alpha), channel(b * alpha), channel(alpha)};
}

// Finds terminated applications too, so callers that need a running one must test the flag.
SimApp* World::app(std::int32_t pid) {
    for (auto& a : apps)
        if (a.pid == pid) return &a;
    return nullptr;
}
// Casting const away is harmless here: the search changes nothing and the result is const again.
const SimApp* World::app(std::int32_t pid) const { return const_cast<World*>(this)->app(pid); }

// Terminated entries are skipped, so an old entry does not hide a running application with the
// same bundle.
SimApp* World::appWithBundle(const std::string& bundleIdentifier) {
    for (auto& a : apps)
        if (!a.terminated && a.bundleIdentifier == bundleIdentifier) return &a;
    return nullptr;
}

SimWindow* World::window(std::uint32_t number) {
    for (auto& w : windows)
        if (w.number == number) return &w;
    return nullptr;
}
const SimWindow* World::window(std::uint32_t number) const { return const_cast<World*>(this)->window(number); }

SimScreen* World::screen(std::uint32_t displayID) {
    for (auto& s : screens)
        if (s.displayID == displayID) return &s;
    return nullptr;
}

// Flips about the top of the first screen, whichever screen the rectangle is on. With that top at
// 900, a rectangle at y 100 and 200 high ends at 300 and lands at 600; flipping again gives 900 -
// 800 = 100. Without screens it comes back unchanged.
Rect World::worldToAppKit(const Rect& r) const {
    if (screens.empty()) return r;
    const double top = screens.front().frame.maxY();
    return {r.minX(), top - r.maxY(), r.width(), r.height()};
}
Rect World::appKitToWorld(const Rect& r) const { return worldToAppKit(r); }  // the flip is its own inverse
Point World::worldToAppKit(Point p) const {
    if (screens.empty()) return p;
    return {p.x, screens.front().frame.maxY() - p.y};
}
Point World::appKitToWorld(Point p) const { return worldToAppKit(p); }

Rect World::screenFrameInWorld(const SimScreen& s) const { return appKitToWorld(s.frame); }

// The screen with the largest overlap wins, and on a tie the earlier one, since only a larger area
// replaces it. A rectangle that overlaps none falls back to the primary screen.
const SimScreen* World::screenForWorldRect(const Rect& r) const {
    const SimScreen* best = nullptr;
    double bestArea = 0;
    for (auto& s : screens) {
        double area = screenFrameInWorld(s).intersection(r).area();
        if (area > bestArea) {
            best = &s;
            bestArea = area;
        }
    }
    return best ? best : primaryScreen();
}

// Unlike the rectangle lookup there is no fallback: a point outside every screen gives null.
const SimScreen* World::screenForWorldPoint(Point p) const {
    for (auto& s : screens)
        if (screenFrameInWorld(s).contains(p)) return &s;
    return nullptr;
}

// An id of 0 means no screen was chosen. An id that matches no screen also leads to the primary
// one.
const SimScreen* World::dockScreen() const {
    if (dock.displayID != 0)
        for (auto& s : screens)
            if (s.displayID == dock.displayID) return &s;
    return primaryScreen();
}

Rect World::visibleFrame(const SimScreen& s) const {
    if (s.visibleFrame) return *s.visibleFrame;
    Rect r = s.frame;
    // AppKit: the menu bar takes the top of the frame.
    r.size.height -= s.menuBarHeight;
    // Compares addresses, so `s` must be the element of `screens` itself; a copy would get no room
    // taken off for the Dock. For a 1440 by 900 screen with a menu bar of 24 and a bottom Dock
    // with tiles of 64, the thickness is 72, which leaves y 72 and height 804.
    if (dockScreen() == &s) {
        const double thickness = dock.autohide ? dockMargin : dock.tileSize + 2 * dockMargin;
        switch (dock.edge) {
            case DockEdge::bottom:
                r.origin.y += thickness;
                r.size.height -= thickness;
                break;
            case DockEdge::left:
                r.origin.x += thickness;
                r.size.width -= thickness;
                break;
            case DockEdge::right: r.size.width -= thickness; break;
        }
    }
    // A Dock or menu bar larger than the screen leaves an empty frame rather than a negative size.
    r.size.width = std::max(0.0, r.size.width);
    r.size.height = std::max(0.0, r.size.height);
    return r;
}

// The current Space of any screen counts, not just that of the screen the window lies on.
bool World::isOnCurrentSpace(const SimWindow& w) const {
    if (w.own || w.allSpaces) return true;
    for (auto& s : screens)
        if (w.spaces.count(s.currentSpace)) return true;
    return false;
}

// For the program's own windows the visible flag alone decides. Others need an owner that is
// listed, running and not hidden.
bool World::isOnScreen(const SimWindow& w) const {
    if (w.own) return w.ownState.visible;
    if (w.minimized) return false;
    const SimApp* a = app(w.ownerPID);
    if (!a || a->terminated || a->hidden) return false;
    return isOnCurrentSpace(w);
}

std::vector<const SimWindow*> World::windowsFrontToBack() const {
    std::vector<const SimWindow*> list;
    list.reserve(windows.size());
    for (auto& w : windows) list.push_back(&w);
    // `windows` is kept front to back, and the stable sort preserves that order within a layer
    // while higher layers move to the front.
    std::stable_sort(list.begin(), list.end(), [](const SimWindow* a, const SimWindow* b) { return a->layer > b->layer; });
    return list;
}

std::string dockItemRole(const SimDockItem& item) { return item.role.empty() ? "AXDockItem" : item.role; }

std::string dockItemSubrole(const SimDockItem& item) {
    if (!item.subrole.empty()) return item.subrole;
    switch (item.kind) {
        case DockItemKind::application: return "AXApplicationDockItem";
        case DockItemKind::folder: return "AXFolderDockItem";
        case DockItemKind::file: return "AXDocumentDockItem";
        case DockItemKind::url: return "AXURLDockItem";
        case DockItemKind::separator: return "AXSeparatorDockItem";
        case DockItemKind::minimizedWindow: return "AXMinimizedWindowDockItem";
        case DockItemKind::trash: return "AXTrashDockItem";
    }
    return {};
}

// Zero ids, empty strings and absent options mark what is to be filled in. The steps depend on
// each other: pids before Dock items, object ids before the hashes made from them, current Spaces
// before windows are assigned to them.
void completeWorld(World& world) {
    SystemSettings& system = world.system;
    if (system.ownBundleIdentifier.empty() || system.ownName.empty()) {
        const Bundle own = Bundle::main();
        if (system.ownBundleIdentifier.empty()) system.ownBundleIdentifier = own.bundleIdentifier().value_or("");
        if (system.ownName.empty()) {
            const auto name = own.string("CFBundleName");
            // The last resort is the bundle's file name without its extension, so "Example.app"
            // gives "Example".
            system.ownName = name && !name->empty() ? *name : own.bundlePath().stem().string();
        }
    }
    if (system.arguments.empty()) system.arguments = {system.ownName};

    // Processes: the own application and the Dock exist; every application has a pid.
    for (auto& a : world.apps)
        if (a.pid != 0) world.nextPID = std::max(world.nextPID, a.pid + 1);
    // A second pass, because the counter must first be above every given pid. With pids 0 and 500,
    // handing out numbers in a single pass could give the first application a pid that a later one
    // already has.
    for (auto& a : world.apps)
        if (a.pid == 0) a.pid = world.nextPID++;

    if (!world.app(world.system.ownPID)) {
        SimApp self;
        self.pid = world.system.ownPID;
        if (!world.system.ownBundleIdentifier.empty()) self.bundleIdentifier = world.system.ownBundleIdentifier;
        self.name = world.system.ownName;
        self.bundleURL = "file:///Applications/" + world.system.ownName + ".app/";
        self.policy = world.system.ownPolicy;
        self.inDock = false;
        world.apps.push_back(self);
    }
    // Looked up afresh so that an application listed by the scenario and one just added are
    // treated alike. The policy in the settings replaces whatever the entry said.
    if (SimApp* self = world.app(world.system.ownPID)) {
        self->isSelf = true;
        self->policy = world.system.ownPolicy;
    }

    // A listed Dock process decides the Dock's pid, even over one set in `world.dock`. Otherwise a
    // given pid is used, and only then a new one.
    if (SimApp* existing = world.appWithBundle(dockBundle)) {
        world.dock.pid = existing->pid;
    } else {
        SimApp dockApp;
        dockApp.pid = world.dock.pid != 0 ? world.dock.pid : world.nextPID++;
        dockApp.bundleIdentifier = dockBundle;
        dockApp.name = "Dock";
        dockApp.bundleURL = "file:///System/Library/CoreServices/Dock.app/";
        dockApp.policy = ActivationPolicy::accessory;
        dockApp.inDock = false;
        world.apps.insert(world.apps.begin(), dockApp);
        world.dock.pid = dockApp.pid;
    }

    for (auto& a : world.apps) {
        if (a.bundleURL.empty()) a.bundleURL = "file:///Applications/" + a.name.value_or("Application") + ".app/";
        if (a.objectID == 0) a.objectID = world.newObjectID();
        if (a.hash == 0) a.hash = mix(a.objectID);
        // emplace() keeps an existing entry, so a bundle the scenario registered for this URL is
        // not replaced.
        if (a.bundleIdentifier && !a.terminated) world.bundles.emplace(a.bundleURL, *a.bundleIdentifier);
    }

    // Spaces: every screen has at least one, and a current one.
    std::uint64_t nextSpace = 1;
    for (auto& s : world.screens)
        for (auto id : s.spaces) nextSpace = std::max(nextSpace, id + 1);
    for (auto& s : world.screens) {
        // New Spaces are numbered above those of all screens, so no two screens come to share one
        // by accident: with screens holding {3} and none, the second gets 4.
        if (s.spaces.empty()) s.spaces.push_back(nextSpace++);
        // A current Space that is not in the screen's own list, such as an unset one, becomes the
        // first in the list.
        if (std::find(s.spaces.begin(), s.spaces.end(), s.currentSpace) == s.spaces.end()) s.currentSpace = s.spaces.front();
    }

    // Windows: numbers, elements, Spaces.
    for (auto& w : world.windows)
        if (w.number != 0) world.nextWindowNumber = std::max(world.nextWindowNumber, w.number + 1);
    for (auto& w : world.windows) {
        // Safe from duplicates because the loop before has raised the counter above every number
        // given.
        if (w.number == 0) w.number = world.nextWindowNumber++;
        if (w.objectID == 0) w.objectID = world.newObjectID();
        if (w.hash == 0) w.hash = mix(w.objectID);
        if (w.closeButtonObjectID == 0) w.closeButtonObjectID = world.newObjectID();
        if (w.sheet && w.sheet->objectID == 0) {
            w.sheet->objectID = world.newObjectID();
            w.sheet->hash = mix(w.sheet->objectID);
        }
        if (w.spaces.empty() && !w.allSpaces && !w.own) {
            // Needs the current Spaces settled above. A window outside every screen joins the
            // primary screen's Space.
            if (const SimScreen* s = world.screenForWorldRect(w.frame)) w.spaces.insert(s->currentSpace);
        }
    }

    // Every application with a window out of the Dock has a main window: its frontmost one.
    for (auto& a : world.apps) {
        bool hasMain = false;
        SimWindow* first = nullptr;
        for (auto& w : world.windows) {
            if (w.ownerPID != a.pid || w.minimized || w.own || w.layer != 0 || w.role != "AXWindow") continue;
            // The list runs front to back, so the first match is the frontmost window. It is used
            // only when no eligible window is marked main already; a mark on a minimized window
            // does not count.
            if (!first) first = &w;
            hasMain |= w.main;
        }
        if (!hasMain && first) {
            first->main = true;
            first->focused = true;
        }
    }

    // Dock items: application items point at their bundles; running regular applications and
    // minimized windows have items.
    auto& items = world.dock.items;
    for (auto& item : items) {
        if (item.kind == DockItemKind::application && item.bundleIdentifier) {
            // There is no break, so if several applications share the bundle the last one supplies
            // the URL; the title below works the same way.
            if (!item.url)
                for (auto& a : world.apps)
                    if (a.bundleIdentifier == item.bundleIdentifier) item.url = a.bundleURL;
            if (!item.title)
                for (auto& a : world.apps)
                    if (a.bundleIdentifier == item.bundleIdentifier) item.title = a.name;
            if (item.url) world.bundles.emplace(*item.url, *item.bundleIdentifier);
        }
    }
    // The position just after the last application item, so new ones join their group:
    // application, application, separator, trash gives 2. Without any application item it is 0.
    auto lastApplicationSlot = [&] {
        std::size_t slot = 0;
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].kind == DockItemKind::application) slot = i + 1;
        return slot;
    };
    for (auto& a : world.apps) {
        if (a.terminated || a.isSelf || a.pid == world.dock.pid || !a.bundleIdentifier) continue;
        if (a.policy != ActivationPolicy::regular) continue;
        // An application not kept in the Dock gets an item only if the Dock shows running
        // applications.
        if (!a.inDock && !world.dock.showRunningApplications) continue;
        bool present = std::any_of(items.begin(), items.end(), [&](const SimDockItem& i) {
            return i.kind == DockItemKind::application && i.bundleIdentifier == a.bundleIdentifier;
        });
        if (present) continue;
        SimDockItem item;
        item.kind = DockItemKind::application;
        item.bundleIdentifier = a.bundleIdentifier;
        item.title = a.name;
        item.url = a.bundleURL;
        item.iconColor = a.iconColor;
        item.keptInDock = a.inDock;
        items.insert(items.begin() + std::ptrdiff_t(lastApplicationSlot()), item);
    }
    // Items of applications that are neither kept nor running go.
    std::erase_if(items, [&](const SimDockItem& i) {
        // Items without a bundle identifier stay, since there is no application to look them up
        // by.
        if (i.kind != DockItemKind::application || i.keptInDock || !i.bundleIdentifier) return false;
        return world.appWithBundle(*i.bundleIdentifier) == nullptr;
    });
    // Minimized windows: exactly one item each, before the trash.
    std::erase_if(items, [&](const SimDockItem& i) {
        // Drops items whose window is gone or no longer minimized. An item that names no window is
        // left as given.
        if (i.kind != DockItemKind::minimizedWindow || !i.minimizedWindow) return false;
        const SimWindow* w = world.window(*i.minimizedWindow);
        return !w || !w->minimized;
    });
    for (auto& w : world.windows) {
        if (!w.minimized || w.own) continue;
        bool present = std::any_of(items.begin(), items.end(),
                                   [&](const SimDockItem& i) { return i.minimizedWindow == w.number; });
        if (present) continue;
        SimDockItem item;
        item.kind = DockItemKind::minimizedWindow;
        item.title = w.title;
        item.minimizedWindow = w.number;
        item.iconColor = w.contentColor;
        auto trash = std::find_if(items.begin(), items.end(), [](const SimDockItem& i) { return i.kind == DockItemKind::trash; });
        // Each goes directly before the trash, so several line up in window order. Without a trash
        // item find_if returns the end and they are appended.
        items.insert(trash, item);
    }
    // Runs after the last insertion so that the items added above get ids too.
    for (auto& item : items) {
        if (item.objectID == 0) item.objectID = world.newObjectID();
        if (item.hash == 0) item.hash = mix(item.objectID);
    }
    layoutDock(world);
}

// Works in two rounds: the first lays the items out at rest, to measure how far each is from the
// pointer, and the second places them at their magnified sizes. Frames are in world coordinates.
// Without a screen the old frames stay.
void layoutDock(World& world) {
    auto& dock = world.dock;
    const SimScreen* screen = world.dockScreen();
    if (!screen) return;
    const Rect sf = world.screenFrameInWorld(*screen);
    const bool vertical = dock.edge != DockEdge::bottom;
    // Too many items for the screen: the tiles shrink until the Dock fits, as the real one does.
    double tile = dock.tileSize;
    const double room = (vertical ? sf.height() : sf.width()) - 2 * dockMargin;
    // One scaling may not be enough, because separators stop shrinking at 8. With room 200, ten
    // tiles of 64 and one separator take 656, so tiles become 19.5; the separator still needs 8,
    // the sum is 203.1, and the next pass gives 19.2. Four passes bound the work.
    for (int pass = 0; pass < 4 && room > 0; ++pass) {
        double length = 0;
        for (const auto& item : dock.items) length += itemLength(item, tile);
        if (length <= room) break;
        tile *= room / length;
    }

    // Unmagnified centres along the Dock's axis.
    double total = 0;
    for (auto& item : dock.items) total += itemLength(item, tile);
    const double axisMid = vertical ? sf.midY() : sf.midX();
    std::vector<double> lengths;
    std::vector<double> sizes;
    double start = axisMid - total / 2;
    const Point pointer = world.appKitToWorld(world.pointer.location);
    const double pointerAxis = vertical ? pointer.y : pointer.x;
    const double pointerCross = vertical ? pointer.x : pointer.y;
    bool overDock = false;
    if (dock.magnification) {
        switch (dock.edge) {
            // The band is as thick as the Dock at rest, measured from the screen edge. Magnified
            // tiles reaching beyond it do not extend it.
            case DockEdge::bottom: overDock = pointerCross >= sf.maxY() - tile - 2 * dockMargin && pointerCross < sf.maxY(); break;
            case DockEdge::left: overDock = pointerCross >= sf.minX() && pointerCross < sf.minX() + tile + 2 * dockMargin; break;
            case DockEdge::right: overDock = pointerCross >= sf.maxX() - tile - 2 * dockMargin && pointerCross < sf.maxX(); break;
        }
        overDock = overDock && pointerAxis >= start && pointerAxis < start + total;
    }
    double cursor = start;
    for (auto& item : dock.items) {
        double len = itemLength(item, tile);
        double size = tile;
        if (overDock && item.kind != DockItemKind::separator) {
            // The distance is measured to the centre at rest, in units of 2.5 tiles, so growing
            // tiles do not alter their own input. With tiles of 64 magnified to 128, a pointer on
            // the centre gives 128, one tile away gives d = 0.4 and about 116, and from 2.5 tiles
            // on the size stays 64.
            double d = std::abs(pointerAxis - (cursor + len / 2)) / (tile * 2.5);
            if (d < 1) size = tile + (dock.magnifiedSize - tile) * std::cos(d * std::numbers::pi / 2);
        }
        lengths.push_back(item.kind == DockItemKind::separator ? len : size);
        sizes.push_back(size);
        cursor += len;
    }
    double magnifiedTotal = 0;
    for (double l : lengths) magnifiedTotal += l;
    // Centred again with the magnified lengths, so the Dock grows equally towards both ends.
    cursor = axisMid - magnifiedTotal / 2;
    for (std::size_t i = 0; i < dock.items.size(); ++i) {
        auto& item = dock.items[i];
        const double len = lengths[i];
        const double cross = item.kind == DockItemKind::separator ? tile : sizes[i];
        Rect frame;
        switch (dock.edge) {
            // The side next to the screen edge stays fixed and tiles grow inwards; y grows
            // downwards here, so maxY is the bottom.
            case DockEdge::bottom: frame = {cursor, sf.maxY() - dockMargin - cross, len, cross}; break;
            case DockEdge::left: frame = {sf.minX() + dockMargin, cursor, cross, len}; break;
            case DockEdge::right: frame = {sf.maxX() - dockMargin - cross, cursor, cross, len}; break;
        }
        item.frame = item.pinnedFrame ? *item.pinnedFrame : frame;
        // A pinned item still uses up its computed length, so pinning one does not move its
        // neighbours.
        cursor += len;
    }
}

}  // namespace platform::sim
