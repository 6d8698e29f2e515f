#pragma once
// A small world: a primary screen and a second one above and to the right of it, an editor with
// two windows, a browser with one, a window on another Space, and a Dock with an application,
// a folder, a separator and the trash.
#include <gtest/gtest.h>

#include <memory>

#include "platform/async/VirtualRuntime.h"
#include "platform/sim/SimulatedMac.h"

namespace platform::sim::testing {

inline constexpr std::int32_t editorPID = 101;
inline constexpr std::int32_t browserPID = 102;
inline constexpr std::uint32_t editorFront = 501;
inline constexpr std::uint32_t editorBack = 502;
inline constexpr std::uint32_t browserWindow = 601;
inline constexpr std::uint32_t otherSpaceWindow = 503;

inline World smallWorld() {
    World w;
    SimScreen primary;
    primary.displayID = 1;
    primary.name = "Primary";
    primary.frame = {0, 0, 1440, 900};
    primary.spaces = {10, 11};
    primary.currentSpace = 10;
    SimScreen upper;
    upper.displayID = 2;
    upper.name = "Upper";
    upper.frame = {800, 900, 1920, 1080};  // above the primary and to its right
    upper.backingScale = 1;
    upper.spaces = {20};
    upper.currentSpace = 20;
    w.screens = {primary, upper};

    SimApp editor;
    editor.pid = editorPID;
    editor.bundleIdentifier = "com.example.editor";
    editor.name = "Editor";
    editor.bundleURL = "file:///Applications/Editor.app/";
    SimApp browser;
    browser.pid = browserPID;
    browser.bundleIdentifier = "com.example.browser";
    browser.name = "Browser";
    browser.bundleURL = "file:///Applications/Browser.app/";
    w.apps = {editor, browser};

    auto window = [](std::uint32_t number, std::int32_t pid, std::string title, Rect frame, Rgba color) {
        SimWindow win;
        win.number = number;
        win.ownerPID = pid;
        win.title = std::move(title);
        win.frame = frame;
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

    SimDockItem app;
    app.kind = DockItemKind::application;
    app.bundleIdentifier = "com.example.editor";
    SimDockItem separator;
    separator.kind = DockItemKind::separator;
    SimDockItem folder;
    folder.kind = DockItemKind::folder;
    folder.title = "Downloads";
    folder.url = "file:///Users/demo/Downloads/";
    SimDockItem trash;
    trash.kind = DockItemKind::trash;
    trash.title = "Trash";
    w.dock.items = {app, separator, folder, trash};
    return w;
}

// A machine installed on a virtual runtime.
class MacTest : public ::testing::Test {
protected:
    void SetUp() override { make(smallWorld()); }
    void make(World world) {
        mac.reset();
        mac = std::make_unique<SimulatedMac>(std::move(world));
        mac->install();
    }
    void TearDown() override { mac.reset(); }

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

    VirtualRuntime runtime;
    std::unique_ptr<SimulatedMac> mac;
};

}  // namespace platform::sim::testing
