// AppKit frames (bottom-left origin) against window-server and accessibility frames (top-left of
// the primary screen), with a screen above the primary.
#include "Fixture.h"

namespace platform::sim::testing {
namespace {

class Coordinates : public MacTest {};

TEST_F(Coordinates, ScreensReportAppKitFramesWithThePrimaryFirst) {
    auto screens = workspace().screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].frame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(screens[1].frame, Rect(800, 900, 1920, 1080));
    EXPECT_EQ(screens[1].localizedName, "Upper");
    EXPECT_EQ(screens[1].backingScaleFactor, 1);
    EXPECT_EQ(screens[1].deviceDescription.at(NSScreenNumberKey).uint32(), 2u);
    // The menu bar comes off every screen's top, the Dock (tile 48 + 2 × 4) off the primary's bottom.
    EXPECT_EQ(screens[0].visibleFrame, Rect(0, 56, 1440, 900 - 24 - 56));
    EXPECT_EQ(screens[1].visibleFrame, Rect(800, 900, 1920, 1080 - 24));
}

TEST_F(Coordinates, TheFlipUsesThePrimaryTopEdgeNotTheHighestOne) {
    const World& w = mac->world();
    struct Case {
        Rect appKit;
        Rect world;
    };
    const Case cases[] = {
        {{0, 0, 1440, 900}, {0, 0, 1440, 900}},             // the primary itself
        {{800, 900, 1920, 1080}, {800, -1080, 1920, 1080}}, // the upper screen has negative y
        {{100, 700, 200, 100}, {100, 100, 200, 100}},
        {{1000, 1500, 400, 300}, {1000, -900, 400, 300}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.appKitToWorld(c.appKit), c.world) << c.appKit;
        EXPECT_EQ(w.worldToAppKit(c.world), c.appKit) << c.world;
    }
    EXPECT_EQ(w.appKitToWorld(Point{10, 890}), (Point{10, 10}));
}

TEST_F(Coordinates, CaptureDisplaysUseTopLeftFrames) {
    std::optional<SCShareableContent> content;
    mac->screenCapture().getShareableContent(false, false, [&](auto c, auto) { content = std::move(c); });
    runtime.runUntilIdle();
    ASSERT_TRUE(content);
    ASSERT_EQ(content->displays.size(), 2u);
    EXPECT_EQ(content->displays[0].frame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(content->displays[1].frame, Rect(800, -1080, 1920, 1080));
    EXPECT_EQ(content->displays[1].width, 1920);
}

TEST_F(Coordinates, OwnWindowsAreListedAtTheirWindowServerFrames) {
    OwnWindowState state;
    state.title = "Panel";
    state.frame = {1000, 1500, 400, 300};  // AppKit, on the upper screen
    state.visible = true;
    state.level = WindowLevel::popUpMenu;
    const std::uint32_t number = ownWindowHost()->addOwnWindow(state, [](double) { return Image::filled(4, 4, {9, 9, 9, 255}); });

    auto list = mac->windowServer().copyWindowInfo(kCGWindowListExcludeDesktopElements, kCGNullWindowID);
    ASSERT_TRUE(list);
    const Value& first = list->front();  // level 101 is in front of everything
    EXPECT_EQ(first.find(kCGWindowNumber)->uint32(), number);
    EXPECT_EQ(first.find(kCGWindowOwnerPID)->int32(), mac->world().system.ownPID);
    EXPECT_EQ(first.find(kCGWindowLayer)->int32(), 101);
    EXPECT_EQ(rectFromDictionary(*first.find(kCGWindowBounds)), Rect(1000, -900, 400, 300));

    // Accessibility hit tests find it at the same top-left point.
    AXElement hit;
    ASSERT_EQ(ax().copyElementAtPosition(ax().createSystemWide(), 1010, -890, hit), AXError::success);
    std::int32_t pid = 0;
    ax().getPid(hit, pid);
    EXPECT_EQ(pid, mac->world().system.ownPID);

    // Moving it in AppKit terms moves it in the list.
    state.frame = {0, 0, 100, 100};
    ownWindowHost()->updateOwnWindow(number, state);
    list = mac->windowServer().copyWindowInfo(kCGWindowListOptionOnScreenOnly, kCGNullWindowID);
    EXPECT_EQ(rectFromDictionary(*list->front().find(kCGWindowBounds)), Rect(0, 800, 100, 100));
}

TEST_F(Coordinates, DockIconsSitOnThePrimaryBottomEdgeInTopLeftCoordinates) {
    const SimDockItem& app = dockItem(DockItemKind::application);
    EXPECT_DOUBLE_EQ(app.frame.maxY(), 900 - 4);
    EXPECT_DOUBLE_EQ(app.frame.height(), 48);
    // Centred on the primary screen.
    Rect bar = Rect::null();
    for (auto& i : mac->world().dock.items) bar = bar.united(i.frame);
    EXPECT_DOUBLE_EQ(bar.midX(), 720);
}

TEST_F(Coordinates, ThePointerIsReadInAppKitCoordinates) {
    mac->setPointer({1200, 1600});
    EXPECT_EQ(workspace().mouseLocation(), (Point{1200, 1600}));
    EXPECT_EQ(mac->world().appKitToWorld(workspace().mouseLocation()), (Point{1200, -700}));
}

}  // namespace
}  // namespace platform::sim::testing
