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
    return makeInstalledApp(pid, bundle, name);
}

inline World dockWorld() {
    World w;
    w.screens = {makeScreen(1, "Built-in Display", {0, 0, 1440, 900}),
                 // above and to the right: its top edge is at 1980
                 makeScreen(2, "Studio Display", {1440, 900, 1920, 1080})};

    w.apps.push_back(app(501, "com.apple.finder", "Finder"));
    w.apps.push_back(app(502, "com.apple.Safari", "Safari"));
    w.apps.push_back(app(503, "com.apple.TextEdit", "TextEdit"));

    SimDockItem notes = makeDockItem(DockItemKind::application, "Notes", "file:///System/Applications/Notes.app/");
    notes.bundleIdentifier = "com.apple.Notes";
    w.dock.items = {notes, makeDockItem(DockItemKind::folder, "Downloads", "file:///Users/me/Downloads/"),
                    makeDockItem(DockItemKind::trash, "Trash")};

    w.windows.push_back(makeWindow(0, 503, "Report.txt", {200, 120, 600, 400}));
    SimWindow letter = makeWindow(0, 503, "Letter.txt", {260, 160, 600, 400});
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
