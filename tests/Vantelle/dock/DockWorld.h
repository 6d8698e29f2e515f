#pragma once
// A small machine for the Dock tests: a primary display with the Dock at its bottom and a second
// display above and to the right of it (as in the demo world), a few running applications, an
// application kept in the Dock that does not run, a folder, a minimized window and the trash.
#include <string>

#include "platform/sim/SimulatedMac.h"

namespace docktest {

using namespace platform;
using namespace platform::sim;

inline SimApp app(std::int32_t pid, const std::string& bundle, const std::string& name) {
    SimApp a;
    a.pid = pid;
    a.bundleIdentifier = bundle;
    a.name = name;
    a.bundleURL = "file:///Applications/" + name + ".app/";
    return a;
}

inline World dockWorld() {
    World w;
    SimScreen primary;
    primary.displayID = 1;
    primary.name = "Built-in Display";
    primary.frame = {0, 0, 1440, 900};
    SimScreen upper;
    upper.displayID = 2;
    upper.name = "Studio Display";
    upper.frame = {1440, 900, 1920, 1080};  // above and to the right: its top edge is at 1980
    w.screens = {primary, upper};

    w.apps.push_back(app(501, "com.apple.finder", "Finder"));
    w.apps.push_back(app(502, "com.apple.Safari", "Safari"));
    w.apps.push_back(app(503, "com.apple.TextEdit", "TextEdit"));

    SimDockItem notes;
    notes.kind = DockItemKind::application;
    notes.bundleIdentifier = "com.apple.Notes";
    notes.title = "Notes";
    notes.url = "file:///System/Applications/Notes.app/";
    w.dock.items.push_back(notes);

    SimDockItem downloads;
    downloads.kind = DockItemKind::folder;
    downloads.title = "Downloads";
    downloads.url = "file:///Users/me/Downloads/";
    w.dock.items.push_back(downloads);

    SimDockItem trash;
    trash.kind = DockItemKind::trash;
    trash.title = "Trash";
    w.dock.items.push_back(trash);

    SimWindow doc;
    doc.ownerPID = 503;
    doc.title = "Report.txt";
    doc.frame = {200, 120, 600, 400};
    w.windows.push_back(doc);

    SimWindow letter;
    letter.ownerPID = 503;
    letter.title = "Letter.txt";
    letter.frame = {260, 160, 600, 400};
    letter.minimized = true;
    w.windows.push_back(letter);

    w.pointer.location = {700, 450};  // over the TextEdit window
    return w;
}

inline const SimDockItem* dockItem(const SimulatedMac& mac, const std::string& title) {
    for (auto& item : mac.world().dock.items)
        if (item.title == title) return &item;
    return nullptr;
}

// The pointer, in AppKit coordinates, at a point of a Dock item (fractions of its frame).
inline Point pointOn(const SimulatedMac& mac, const std::string& title, double fx = 0.5, double fy = 0.5) {
    const SimDockItem* item = dockItem(mac, title);
    if (!item) return {-1, -1};
    Point world{item->frame.minX() + item->frame.width() * fx, item->frame.minY() + item->frame.height() * fy};
    return mac.world().worldToAppKit(world);
}

inline std::size_t hitTests(const SimulatedMac& mac) {
    return mac.recorder().axCalls(AXCallRecord::Call::elementAtPosition).size();
}

}  // namespace docktest
