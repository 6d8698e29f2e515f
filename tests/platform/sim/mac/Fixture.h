#pragma once
// A small world: a primary screen and a second one above and to the right of it, an editor with
// two windows, a browser with one, a window on another Space, and a Dock with an application,
// a folder, a separator and the trash.
#include <gtest/gtest.h>

#include "platform/sim/SimulatedMac.h"
#include "tests/support/SimTest.h"

namespace platform::sim::testing {

inline constexpr std::int32_t editorPID = 101;
inline constexpr std::int32_t browserPID = 102;
inline constexpr std::uint32_t editorFront = 501;
inline constexpr std::uint32_t editorBack = 502;
inline constexpr std::uint32_t browserWindow = 601;
inline constexpr std::uint32_t otherSpaceWindow = 503;

inline World smallWorld() {
    World w;
    w.screens = {makeScreen(1, "Primary", {0, 0, 1440, 900}, 2, {10, 11}),
                 // above the primary and to its right
                 makeScreen(2, "Upper", {800, 900, 1920, 1080}, 1, {20})};
    w.apps = {makeApp(editorPID, "com.example.editor", "Editor", "file:///Applications/Editor.app/"),
              makeApp(browserPID, "com.example.browser", "Browser", "file:///Applications/Browser.app/")};

    auto window = [](std::uint32_t number, std::int32_t pid, std::string title, Rect frame, Rgba color) {
        SimWindow win = makeWindow(number, pid, std::move(title), frame);
        win.contentColor = color;
        return win;
    };
    w.windows = {
        window(editorFront, editorPID, "Front", {100, 100, 600, 400}, {1, 0, 0, 1}),
        window(browserWindow, browserPID, "Page", {300, 150, 700, 500}, {0, 1, 0, 1}),
        window(editorBack, editorPID, "Back", {200, 200, 600, 400}, {0, 0, 1, 1}),
        window(otherSpaceWindow, editorPID, "Elsewhere", {120, 120, 500, 300}, {1, 1, 0, 1}),
    };
    w.windows[3].spaces = {11};
    w.frontmostPID = editorPID;

    SimDockItem app = makeDockItem(DockItemKind::application);
    app.bundleIdentifier = "com.example.editor";
    w.dock.items = {app, makeDockItem(DockItemKind::separator),
                    makeDockItem(DockItemKind::folder, "Downloads", "file:///Users/demo/Downloads/"),
                    makeDockItem(DockItemKind::trash, "Trash")};
    return w;
}

// The small world installed on the test environment's virtual runtime.
class MacTest : public vantelletest::SimTest {
protected:
    void SetUp() override { useWorld(smallWorld()); }

    Accessibility& ax() { return mac->accessibility(); }
    Workspace& workspace() { return mac->workspace(); }
    const SimDockItem& dockItem(DockItemKind kind) const {
        for (auto& i : mac->world().dock.items)
            if (i.kind == kind) return i;
        throw std::runtime_error("no such Dock item");
    }
    AXElement windowElement(std::int32_t pid, std::size_t index) {
        std::optional<AXValue> v;
        ax().copyAttributeValue(ax().createApplication(pid), ax::windows, v);
        auto& list = std::get<std::vector<AXElement>>(*v);
        return list.at(index);
    }
    std::optional<AXValue> read(const AXElement& e, const char* attribute, AXError* error = nullptr) {
        std::optional<AXValue> v;
        AXError err = ax().copyAttributeValue(e, attribute, v);
        if (error) *error = err;
        return v;
    }
    std::string title(const AXElement& e) {
        auto v = read(e, ax::title);
        return v ? std::get<std::string>(*v) : std::string("<none>");
    }
};

}  // namespace platform::sim::testing
