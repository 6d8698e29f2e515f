#include <gtest/gtest.h>

#include "Vantelle/dock/ScreenCoordinates.h"
#include "tests/Vantelle/dock/DockWorld.h"
#include "tests/support/SimTest.h"

using namespace vantelle;
using namespace docktest;

namespace {

// One suite: the forms with a list need no machine, the others read the installed one.
using ScreenCoordinatesTest = vantelletest::SimTest;

Screen screen(Rect frame) {
    Screen s;
    s.frame = frame;
    s.visibleFrame = frame;
    return s;
}

// The accessibility origin is the primary (first) screen's top-left corner, so the flip is
// against its top edge, whatever other displays are arranged above it.
TEST_F(ScreenCoordinatesTest, FlipsAgainstThePrimaryScreensTopEdge) {
    const Screen primary = screen({0, 0, 1440, 900});
    struct Case {
        const char* label;
        std::vector<Screen> screens;
        Point appKit;
        Point ax;
    };
    const std::vector<Case> cases = {
        {"one screen", {primary}, {100, 50}, {100, 850}},
        {"a display above and to the right", {primary, screen({1440, 900, 1920, 1080})}, {100, 50}, {100, 850}},
        {"a point on the upper display", {primary, screen({1440, 900, 1920, 1080})}, {2000, 1500}, {2000, -600}},
        {"a display below", {primary, screen({0, -1080, 1920, 1080})}, {500, -500}, {500, 1400}},
        {"the primary not at the origin's height", {screen({0, 200, 1440, 900}), screen({-1920, 0, 1920, 1080})}, {-100, 1000}, {-100, 100}},
        {"no screens", {}, {123, 456}, {123, 456}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ScreenCoordinates::appKitToAX(c.appKit, c.screens), c.ax);
        EXPECT_EQ(ScreenCoordinates::axToAppKit(c.ax, c.screens), c.appKit);
    }
}

TEST_F(ScreenCoordinatesTest, RectanglesKeepTheirSizeAndFlipTheirEdges) {
    const std::vector<Screen> screens = {screen({0, 0, 1440, 900}), screen({1440, 900, 1920, 1080})};
    // A Dock icon at the bottom of the primary screen, in accessibility coordinates.
    const Rect icon{600, 848, 48, 48};
    EXPECT_EQ(ScreenCoordinates::axToAppKit(icon, screens), (Rect{600, 4, 48, 48}));
    EXPECT_EQ(ScreenCoordinates::appKitToAX(ScreenCoordinates::axToAppKit(icon, screens), screens), icon);
    // A window on the upper display.
    EXPECT_EQ(ScreenCoordinates::axToAppKit(Rect{1500, -1000, 800, 600}, screens), (Rect{1500, 1300, 800, 600}));
    EXPECT_EQ(ScreenCoordinates::axToAppKit(Rect{1, 2, 3, 4}, {}), (Rect{1, 2, 3, 4})) << "no screens";
    EXPECT_TRUE(ScreenCoordinates::axToAppKit(Rect::null(), screens).isNull());
    EXPECT_EQ(ScreenCoordinates::referenceTop(screens), 900);
    EXPECT_EQ(ScreenCoordinates::referenceTop({}), std::nullopt);
}

// The forms without a list read the machine's screens and agree with where the world puts
// things: the centre of a window on the upper display maps back onto that window.
TEST_F(ScreenCoordinatesTest, MachineScreensAgreeWithTheWorld) {
    useWorld(dockWorld());
    const Rect upperInAX = mac->world().screenFrameInWorld(mac->world().screens[1]);
    EXPECT_EQ(upperInAX, (Rect{1440, -1080, 1920, 1080}));
    EXPECT_EQ(ScreenCoordinates::axToAppKit(upperInAX), mac->world().screens[1].frame);
    EXPECT_EQ(ScreenCoordinates::appKitToAX(Point{2000, 1500}), mac->world().appKitToWorld(Point{2000, 1500}));
    mac->setScreens({});
    EXPECT_EQ(ScreenCoordinates::appKitToAX(Point{2000, 1500}), (Point{2000, 1500}));
}

}  // namespace
