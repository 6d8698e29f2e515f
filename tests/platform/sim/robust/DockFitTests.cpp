// A Dock with more items than its screen holds shrinks its tiles to fit; the driver refuses to
// hover an item that lies outside every screen rather than put the pointer there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/sim/Scenario.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/Transcript.h"
#include "tests/support/SimTest.h"

namespace platform::sim::testing {
namespace {

// Starts from a minimal scenario with one screen and the given Dock edge, then swaps in `items`
// generated entries. Separators fall at index 50, 150 and so on, so 1000 items hold ten of them,
// while worlds of 3 or 10 items hold none.
World dockWorld(int items, const char* edge) {
    World w = parseScenario(std::string(R"({"screens": [{"id": 1, "frame": [0, 0, 1512, 982]}], "dock": {"edge": ")") + edge + R"("}})",
                            "dock.json");
    w.dock.items.clear();
    for (int i = 0; i < items; ++i) {
        SimDockItem item;
        item.kind = i % 100 == 50 ? DockItemKind::separator : DockItemKind::application;
        // A separator keeps no title but still uses up its index: "Item 49" is followed by "Item
        // 51".
        if (item.kind != DockItemKind::separator) item.title = "Item " + std::to_string(i);
        w.dock.items.push_back(item);
    }
    return w;
}

class DockFit : public vantelletest::SimTest {};

TEST_F(DockFit, ThousandItemsShrinkToFitTheScreenOnEveryEdge) {
    for (const char* edge : {"bottom", "left", "right"}) {
        SCOPED_TRACE(edge);
        useWorld(dockWorld(1000, edge));
        // Held to the end of the pass, so it is released before the next useWorld.
        auto lock = mac->lock();
        World& world = mac->world();
        layoutDock(world);
        const Rect screen = world.screenFrameInWorld(world.screens.front());
        const auto& items = world.dock.items;
        for (const auto& item : items) {
            ASSERT_FALSE(item.frame.isEmpty());
            // The centre is what must be on the screen; a tile reaching past the edge would not
            // fail here.
            EXPECT_TRUE(screen.contains(Point{item.frame.midX(), item.frame.midY()})) << item.title.value_or("separator");
        }
        // In order along the Dock, without overlapping.
        for (std::size_t i = 1; i < items.size(); ++i) {
            // A bottom Dock runs along x, the side ones along y. The 1e-6 absorbs rounding where
            // neighbouring tiles touch.
            if (std::string(edge) == "bottom") EXPECT_GE(items[i].frame.minX(), items[i - 1].frame.maxX() - 1e-6);
            else EXPECT_GE(items[i].frame.minY(), items[i - 1].frame.maxY() - 1e-6);
        }
    }
    // A Dock that fits keeps its tile size.
    useWorld(dockWorld(10, "bottom"));
    auto lock = mac->lock();
    layoutDock(mac->world());
    EXPECT_DOUBLE_EQ(mac->world().dock.items.front().frame.width(), mac->world().dock.tileSize);
}

TEST_F(DockFit, HoveringAnItemOutsideEveryScreenIsAnErrorSayingSo) {
    World world = dockWorld(3, "bottom");
    // Both coordinates lie beyond the screen's 1512 by 982.
    world.dock.items[2].pinnedFrame = Rect{5000, 5000, 48, 48};  // far from the only screen
    useWorld(std::move(world));
    mac->relayout();
    const auto out = std::filesystem::temp_directory_path() / ("vantelle-dockfit-" + std::to_string(::getpid()));
    std::filesystem::create_directories(out);
    {
        Transcript transcript;
        ScriptDriver driver(*mac, runtime, transcript, {out});
        // A reachable item goes first, which shows that hovering works in this world and that the
        // next failure comes from the position.
        driver.run(Script::parse("hover-dock Item 0\n", "ok.script"));
        try {
            driver.run(Script::parse("hover-dock Item 2\n", "far.script"));
            ADD_FAILURE() << "hovered";
        } catch (const ScriptError& e) {
            EXPECT_EQ(std::string(e.what()), "far.script:1: the Dock item 'Item 2' cannot be reached: it lies outside every screen");
        }
    }
    // The driver was given this folder, so it is removed after the block has destroyed the driver.
    std::filesystem::remove_all(out);
}

}  // namespace
}  // namespace platform::sim::testing
