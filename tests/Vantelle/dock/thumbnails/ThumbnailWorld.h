#pragma once
// A small machine for the window-model tests: one display with two Spaces, an editor with a
// window in front, a minimized one and one on the other Space, and a second application.
#include <memory>
#include <string>

#include "Vantelle/dock/WindowRecord.h"
#include "platform/sim/SimulatedMac.h"

namespace thumbtest {

using namespace platform;
using namespace platform::sim;

inline constexpr std::int32_t editorPID = 503;
inline constexpr std::int32_t viewerPID = 504;

inline SimApp app(std::int32_t pid, const std::string& bundle, const std::string& name) {
    return makeInstalledApp(pid, bundle, name);
}

inline SimWindow window(std::int32_t pid, std::uint32_t number, const std::string& title, Rect frame) {
    return makeWindow(number, pid, title, frame);
}

inline World thumbnailWorld() {
    World w;
    w.screens = {makeScreen(1, "Built-in Display", {0, 0, 1440, 900}, 2, {1, 2})};
    w.apps.push_back(app(editorPID, "com.example.Editor", "Editor"));
    w.apps.push_back(app(viewerPID, "com.example.Viewer", "Viewer"));

    SimWindow report = window(editorPID, 201, "Report", {200, 120, 600, 400});
    report.main = true;
    report.focused = true;
    w.windows.push_back(report);
    SimWindow letter = window(editorPID, 202, "Letter", {260, 160, 640, 420});
    letter.minimized = true;
    w.windows.push_back(letter);
    SimWindow away = window(editorPID, 203, "Away", {300, 200, 500, 350});
    away.spaces = {2};
    w.windows.push_back(away);
    SimWindow photo = window(viewerPID, 301, "Photo", {100, 100, 800, 500});
    photo.main = true;
    photo.focused = true;
    w.windows.push_back(photo);
    w.frontmostPID = viewerPID;
    return w;
}

// The accessibility element of a window, as the application lists it.
inline AXElement windowElement(SimulatedMac& mac, std::uint32_t number) {
    const SimWindow* w = mac.world().window(number);
    if (!w) return {};
    auto& ax = mac.accessibility();
    std::optional<AXValue> value;
    ax.copyAttributeValue(ax.createApplication(w->ownerPID), ax::windows, value);
    if (value)
        if (auto* list = std::get_if<std::vector<AXElement>>(&*value))
            for (auto& e : *list)
                if (e.objectID() == w->objectID) return e;
    // Not listed (another Space's window): the reference the window's element would have.
    return AXElement(AXElement::Kind::object, w->ownerPID, w->objectID, w->hash);
}

// A record of a window of the world, as a listing would make it.
inline std::shared_ptr<vantelle::WindowRecord> recordOf(SimulatedMac& mac, std::uint32_t number, bool withElement = true,
                                                        bool otherSpace = false) {
    const SimWindow* w = mac.world().window(number);
    vantelle::WindowRecord::Parameters p;
    p.id = number;
    p.ownerPID = w ? w->ownerPID : 0;
    p.title = w ? w->title : "";
    p.frame = w ? w->frame : Rect{};
    p.isMinimized = w && w->minimized;
    p.isOnOtherSpace = otherSpace;
    if (withElement) p.axElement = windowElement(mac, number);
    return vantelle::WindowRecord::make(std::move(p));
}

}  // namespace thumbtest
