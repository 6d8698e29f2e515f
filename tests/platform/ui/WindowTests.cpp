/*
 * Tests the window layer against two fixed displays and a host that only records. The first tests
 * check ScreenMapping, which turns AppKit frames, measured upwards from the primary's bottom-left
 * corner, into Qt's, measured downwards from its top-left. The WindowTest fixture then installs
 * displays, host and user defaults before a test makes its windows. State flows from a window to
 * the host, pictures come back through the render callback, and pointer and key events travel
 * through the window to its Qt content view.
 */
#include <map>
#include <thread>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/QtImage.h"
#include "platform/graphics/WindowChrome.h"
#include "platform/system/OwnWindows.h"
#include "platform/ui/OwnWindowEvents.h"
#include "platform/ui/ScreenMapping.h"
#include "platform/ui/Window.h"
#include "UiTestSupport.h"
#include "tests/support/CasePrinting.h"

using namespace platform;

namespace {

using vantelletest::PrintTo;

// The two demo displays: the primary, and a second one above and to the right of it.
const ScreenInfo kPrimary{Rect(0, 0, 1512, 982), Rect(0, 0, 1512, 944), 2};
// Its bottom-left corner touches the primary's top-right one. The scale of 1 against the primary's
// 2 lets a test see which display a window is on.
const ScreenInfo kUpperRight{Rect(1512, 982, 1920, 1080), Rect(1512, 982, 1920, 1055), 1};

// One frame written in both coordinate systems; each case is checked in both directions.
struct Placement {
    const char* name;
    Rect appKit;
    QRectF qt;
};

class ScreenMappingTest : public ::testing::TestWithParam<Placement> {};

TEST_P(ScreenMappingTest, FramesMapBothWaysAgainstThePrimaryTopEdge) {
    // The first screen in the list is the primary, whose top edge, at 982, is the zero line of
    // Qt's y.
    const ScreenMapping mapping({kPrimary, kUpperRight});
    const Placement& c = GetParam();
    // Qt's y is 982 minus the frame's top edge, while x and size stay as they are: a frame at y 0
    // and 300 high gets 682.
    EXPECT_EQ(mapping.toQt(c.appKit), c.qt);
    EXPECT_EQ(mapping.fromQt(c.qt), c.appKit);
}

INSTANTIATE_TEST_SUITE_P(
    DemoDisplays, ScreenMappingTest,
    ::testing::Values(
        // The primary's bottom-left corner is Qt's (0, 982); its top-left is Qt's origin.
        Placement{"primaryBottomLeft", Rect(0, 0, 400, 300), QRectF(0, 682, 400, 300)},
        Placement{"primaryTopLeft", Rect(0, 682, 400, 300), QRectF(0, 0, 400, 300)},
        Placement{"primaryCentre", Rect(376, 166, 760, 650), QRectF(376, 166, 760, 650)},
        // The upper display lies above the primary's top edge: negative Qt y.
        Placement{"upperDisplayBottomLeft", Rect(1512, 982, 300, 200), QRectF(1512, -200, 300, 200)},
        Placement{"upperDisplayInside", Rect(1600, 1500, 400, 300), QRectF(1600, -818, 400, 300)},
        Placement{"upperDisplayTopRight", Rect(3132, 1862, 300, 200), QRectF(3132, -1080, 300, 200)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenMapping, PointsScreensAndTheDriversOrigin) {
    // The second argument is where the primary's top-left corner lies in Qt's coordinates, and it
    // is added to each mapped point.
    const ScreenMapping mapping({kPrimary, kUpperRight}, QPointF(100, 50));
    EXPECT_EQ(mapping.toQt(Point{0, 982}), QPointF(100, 50));
    EXPECT_EQ(mapping.fromQt(QPointF(100, 50)), (Point{0, 982}));
    // x is 1600 + 100 = 1700, and y is 982 - 1800 + 50 = -768.
    EXPECT_EQ(mapping.toQt(Rect(1600, 1500, 400, 300)), QRectF(1700, -768, 400, 300));
    // Comparing addresses shows that the result is an entry of the mapping's own list, not a copy.
    EXPECT_EQ(&mapping.screenFor(Rect(1700, 1200, 100, 100)), &mapping.screens()[1]);
    // Of its 200 points in width, 112 are on the primary; the rest lies beyond its right edge,
    // below the upper display.
    EXPECT_EQ(&mapping.screenFor(Rect(1400, 900, 200, 40)), &mapping.screens()[0]);  // mostly on the primary
    // A frame that touches no display falls back to the first one, so the caller gets a usable
    // screen in any case.
    EXPECT_EQ(&mapping.screenFor(Rect(-5000, -5000, 10, 10)), &mapping.screens()[0]);
    ASSERT_NE(mapping.screenAt({2000, 1000}), nullptr);
    EXPECT_EQ(mapping.screenAt({2000, 1000})->frame, kUpperRight.frame);
    // For a bare point there is no such fallback: outside all displays the result is null.
    EXPECT_EQ(mapping.screenAt({2000, 500}), nullptr);  // below the upper display, right of the primary
}

// ---- Windows ------------------------------------------------------------------------------------

class RecordingHost final : public OwnWindowHost {
public:
    // What the host knows of one window: its last reported state, the callback that draws it at a
    // given scale, and how often the state was updated.
    struct Entry {
        OwnWindowState state;
        std::function<Image(double)> render;
        int updates = 0;
    };
    std::uint32_t addOwnWindow(const OwnWindowState& state, std::function<Image(double)> render) override {
        // Numbers are counted up before use, so the first window gets 501; the number returned is
        // the one the window goes by from then on.
        windows[++next] = {state, std::move(render)};
        return next;
    }
    void updateOwnWindow(std::uint32_t n, const OwnWindowState& state) override {
        // at() throws for a number that was not added or is already removed, so a stray update
        // fails the test instead of making a new entry.
        windows.at(n).state = state;
        ++windows.at(n).updates;
    }
    // Erasing the entry destroys the stored callback too; a test that wants to call it later needs
    // its own copy.
    void removeOwnWindow(std::uint32_t n) override { windows.erase(n); }
    std::map<std::uint32_t, Entry> windows;
    std::uint32_t next = 500;
};

class WindowTest : public ::testing::Test {
protected:
    // All of this is global and has to be set before a test makes a window, because a window
    // registers with the host as it is constructed.
    void SetUp() override {
        ScreenMapping::setScreensOverride(std::vector<ScreenInfo>{kPrimary, kUpperRight});
        ScreenMapping::setQtOrigin({});
        setOwnWindowHost(&host);
        // A new store for each test, so a frame saved by one is not restored in another.
        UserDefaults::setStandard(std::make_shared<UserDefaults>());
    }
    // The host is a member of the fixture and is about to be destroyed, so the global pointer to
    // it is cleared first. The tests' local windows are gone by then and have already signed off.
    void TearDown() override {
        setOwnWindowHost(nullptr);
        ScreenMapping::setScreensOverride(std::nullopt);
    }
    VirtualRuntime runtime;
    RecordingHost host;
};

TEST_F(WindowTest, FramePlacesTheQtWindowOnEitherDisplay) {
    Panel panel(Rect(100, 100, 430, 125), styleNonactivatingPanel);
    panel.orderFront();
    // The Qt top edge is 982 - (100 + 125) = 757.
    EXPECT_EQ(panel.qtWidget()->geometry(), QRect(100, 757, 430, 125));
    panel.setFrame(Rect(1600, 1500, 440, 220));
    // On the upper display the same sum goes below zero: 982 - (1500 + 220) = -738.
    EXPECT_EQ(panel.qtWidget()->geometry(), QRect(1600, -738, 440, 220));
    EXPECT_EQ(panel.frame(), Rect(1600, 1500, 440, 220));
    // The scale follows the display the frame is on, so it changes from 1 back to 2 once the panel
    // moves to the primary.
    EXPECT_EQ(panel.backingScaleFactor(), 1);
    panel.setFrameOrigin({10, 20});
    // Setting the origin moves the bottom-left corner and keeps the size: 982 - (20 + 220) = 742.
    EXPECT_EQ(panel.qtWidget()->geometry(), QRect(10, 742, 440, 220));
    EXPECT_EQ(panel.backingScaleFactor(), 2);
    // Content views convert between their top-left coordinates and the screen.
    EXPECT_EQ(panel.convertToScreen(QRectF(4, 10, 100, 22)), Rect(14, 208, 100, 22));
    EXPECT_EQ(panel.convertFromScreen(Rect(14, 208, 100, 22)), QRectF(4, 10, 100, 22));
}

TEST_F(WindowTest, TitledWindowsSizeTheirContentAndCentreAboveTheMiddle) {
    Window settings(Rect(0, 0, 100, 100), styleTitled | styleClosable);
    settings.setContentSize({760, 650});
    EXPECT_EQ(settings.contentSize(), (Size{760, 650}));
    // The content size leaves out the title bar, which the frame adds on top.
    EXPECT_EQ(settings.frame().height(), 650 + WindowChrome::titleBarHeight);
    settings.center();
    const Rect f = settings.frame();
    EXPECT_EQ(f.midX(), 756);
    // The free height is split about two to one. With a frame 678 high, 944 - 678 = 266 remain,
    // roughly 177 below and 89 above.
    const double below = f.minY() - kPrimary.visibleFrame.minY(), above = kPrimary.visibleFrame.maxY() - f.maxY();
    EXPECT_GT(below, above);
    EXPECT_NEAR(below, 2 * above, 2);
    // The Qt window holds the content only, under the title bar.
    EXPECT_EQ(settings.qtWidget()->geometry().size(), QSize(760, 650));
    // The distance from the primary's top edge to the frame's top, plus the title bar, is where
    // the content begins.
    EXPECT_EQ(settings.qtWidget()->geometry().top(), int(982 - f.maxY() + WindowChrome::titleBarHeight));
}

TEST_F(WindowTest, AutosaveRestoresAndSavesTheFrameInTheUserDefaults) {
    const std::string key = "NSWindow Frame VantelleSettingsWindow";
    {
        Window w(Rect(0, 0, 760, 650), styleTitled | styleClosable | styleResizable);
        ASSERT_TRUE(w.setFrameAutosaveName("VantelleSettingsWindow"));
        w.setFrame(Rect(200, 150, 760, 678));
        // The frame is written at once, as x, y, width and height, followed by the visible frame
        // of its display and a closing space.
        EXPECT_EQ(UserDefaults::standard()->stringForKey(key).value_or(""), "200 150 760 678 0 0 1512 944 ");
        // A second window cannot take the same name.
        Window other(Rect(0, 0, 10, 10), styleTitled);
        // The name belongs to w as long as w lives, so two windows cannot overwrite each other's
        // saved frame.
        EXPECT_FALSE(other.setFrameAutosaveName("VantelleSettingsWindow"));
    }
    {
        Window again(Rect(0, 0, 760, 650), styleTitled | styleClosable | styleResizable);
        // The name is free again because the first window was destroyed with its block; taking it
        // restores the saved frame right away.
        ASSERT_TRUE(again.setFrameAutosaveName("VantelleSettingsWindow"));
        EXPECT_EQ(again.frame(), Rect(200, 150, 760, 678));
    }
    // A window that cannot be resized keeps its size and takes the saved top-left corner.
    UserDefaults::standard()->set(key, PlistValue("300 400 500 600 0 0 1512 944 "));
    {
        Window fixed(Rect(0, 0, 760, 650), styleTitled | styleClosable);
        fixed.setFrameAutosaveName("VantelleSettingsWindow");
        // The saved top edge is 400 + 600 = 1000. The window keeps its height of 678, so its
        // origin goes to 1000 - 678 = 322 and the saved size is dropped.
        EXPECT_EQ(fixed.frame(), Rect(300, 1000 - 678, 760, 678));
    }
    // Garbage, and frames no window can have, are ignored.
    for (const char* saved : {"wide tall", "0 0 1e300 1e300 0 0 1512 944 ", "0 0 20000 500 0 0 1512 944 ", "5e9 0 760 678 0 0 1512 944 ",
                              "nan 0 760 678 0 0 1512 944 "}) {
        // Stored before the window is made, since the value is read when the window takes the
        // autosave name.
        UserDefaults::standard()->set(key, PlistValue(std::string(saved)));
        Window garbage(Rect(5, 5, 50, 50), styleTitled);
        garbage.setFrameAutosaveName("VantelleSettingsWindow");
        // The content rectangle must still be the one given to the constructor. The values cover
        // text without numbers, sizes and positions far out of range, and nan.
        EXPECT_EQ(garbage.contentRect(), Rect(5, 5, 50, 50)) << saved;
    }
}

// Writes down the delegate calls in the order they come, and answers the question about closing
// with allowClose.
struct CloseRecorder : WindowDelegate {
    std::vector<std::string> events;
    bool allowClose = true;
    bool windowShouldClose(Window&) override {
        events.push_back("should");
        return allowClose;
    }
    // Noting the visibility in the entry itself proves that the call comes before the window is
    // hidden.
    void windowWillClose(Window& w) override { events.push_back(w.isVisible() ? "will(visible)" : "will(hidden)"); }
    void windowDidBecomeKey(Window&) override { events.push_back("key"); }
    void windowDidResignKey(Window&) override { events.push_back("resign"); }
};

TEST_F(WindowTest, TheDelegateHearsOfTheCloseWhileTheWindowIsStillVisible) {
    Window w(Rect(0, 0, 300, 200), styleTitled | styleClosable);
    CloseRecorder d;
    w.setDelegate(&d);
    w.makeKeyAndOrderFront();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isKeyWindow());
    EXPECT_TRUE(w.isMainWindow());
    // close() does not ask the delegate, so the events show no "should" before the window goes.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.isKeyWindow());
    EXPECT_EQ(d.events, (std::vector<std::string>{"key", "will(visible)", "resign"}));
    // The close button asks first.
    d.events.clear();
    d.allowClose = false;
    // Brought to the front without becoming key, which is why the events below have neither "key"
    // nor "resign".
    w.orderFront();
    // The delegate refuses this time, so "should" is recorded and the window stays.
    w.performClose();
    EXPECT_TRUE(w.isVisible());
    d.allowClose = true;
    // Closing the Qt widget takes the same path as performClose: it asks, and goes on once
    // allowed.
    w.qtWidget()->close();  // the desktop's close button
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(d.events, (std::vector<std::string>{"should", "should", "will(visible)"}));
}

TEST_F(WindowTest, KeyStatusMovesBetweenWindowsThatCanTakeIt) {
    Window settings(Rect(0, 0, 300, 200), styleTitled);
    Panel panel(Rect(0, 0, 100, 100), styleNonactivatingPanel);
    Window borderless(Rect(0, 0, 100, 100), styleBorderless);
    CloseRecorder ds;
    settings.setDelegate(&ds);
    settings.makeKeyAndOrderFront();
    borderless.orderFront();
    // The request is simply ignored, and the window that was key keeps its status.
    borderless.makeKey();  // a borderless window cannot become key
    EXPECT_TRUE(settings.isKeyWindow());
    panel.orderFront();
    panel.makeKey();  // neither can a borderless panel unless it says so
    EXPECT_EQ(Window::keyWindow(), &settings);
    // Overriding canBecomeKey is all a borderless panel needs to be able to take the keyboard.
    struct KeyPanel : Panel {
        using Panel::Panel;
        bool canBecomeKey() const override { return true; }
    } keyPanel(Rect(0, 0, 100, 100), styleNonactivatingPanel);
    keyPanel.orderFront();
    keyPanel.makeKey();
    EXPECT_EQ(Window::keyWindow(), &keyPanel);
    EXPECT_FALSE(keyPanel.canBecomeMain());
    // Key and main are kept apart: the panel takes the key status, while the titled window stays
    // main.
    EXPECT_EQ(Window::mainWindow(), &settings);
    EXPECT_EQ(ds.events, (std::vector<std::string>{"key", "resign"}));
    keyPanel.orderOut();
    // Hiding the key window leaves none; the status does not pass back to the window that had it
    // before.
    EXPECT_EQ(Window::keyWindow(), nullptr);
}

TEST_F(WindowTest, TheHostListsTheWindowAndFollowsItsState) {
    // Held by a pointer so that the test can destroy the panel partway and look at what remains.
    auto panel = std::make_unique<Panel>(Rect(100, 100, 430, 125), styleNonactivatingPanel);
    const std::uint32_t number = panel->windowNumber();
    // The window is listed as soon as it is constructed, still hidden. Checked first, since the []
    // lookups below would quietly add a missing entry.
    ASSERT_EQ(host.windows.count(number), 1u);
    EXPECT_EQ(Window::withNumber(number), panel.get());
    EXPECT_FALSE(host.windows[number].state.visible);
    // Each of these setters has to reach the host by itself, as no later step sends the state on
    // purpose.
    panel->setLevel(windowLevel::popUpMenu);
    panel->setAlphaValue(0.4);
    panel->setIgnoresMouseEvents(true);
    panel->setCollectionBehavior(collectionCanJoinAllSpaces | collectionTransient | collectionFullScreenAuxiliary);
    panel->setTitle("Preview");
    panel->orderFrontRegardless();
    // A reference into the host's map; updates assign to the same entry, so it stays current.
    const OwnWindowState& s = host.windows[number].state;
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.level, WindowLevel::popUpMenu);
    EXPECT_EQ(s.alpha, 0.4);
    EXPECT_TRUE(s.ignoresMouse);
    EXPECT_TRUE(s.joinsAllSpaces);
    EXPECT_EQ(s.title, "Preview");
    EXPECT_EQ(s.frame, Rect(100, 100, 430, 125));
    // The three flags are separate bits that add up: 1 + 8 + 256 = 265.
    EXPECT_EQ(panel->collectionBehavior(), 265u);
    EXPECT_FALSE(s.titled);
    const Window titled(Rect(0, 0, 300, 200), styleTitled | styleClosable);
    EXPECT_TRUE(host.windows[titled.windowNumber()].state.titled);
    panel->orderOut();
    EXPECT_FALSE(host.windows[number].state.visible);
    panel.reset();
    // Destroying the window takes it off the host's list and out of the lookup by number, so a
    // stale number finds nothing.
    EXPECT_EQ(host.windows.count(number), 0u);
    EXPECT_EQ(Window::withNumber(number), nullptr);
}

class SwatchView : public QWidget {
public:
    // Paints the left half and leaves the right half alone, so a picture shows what lies behind
    // the content there.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), QColor(255, 0, 0));
    }
};

TEST_F(WindowTest, TheRenderCallbackDrawsTheContentOffscreen) {
    Window w(Rect(40, 40, 200, 100), styleTitled | styleClosable);
    w.setTitle("Vantelle");
    w.setContentView(new SwatchView);
    // Taken from the host and not from the window, so this is the path by which the machine gets
    // its pictures.
    const auto& render = host.windows.at(w.windowNumber()).render;
    // Hidden windows render too: the machine may draw a window before it shows.
    const Image picture = render(2);
    ASSERT_EQ(picture.width(), 400);
    ASSERT_EQ(picture.height(), int(2 * (100 + WindowChrome::titleBarHeight)));
    const QImage q = toQImage(picture);
    // The title bar's height in pixels at scale 2; content rows start below it.
    const int bar = int(2 * WindowChrome::titleBarHeight);
    // Pixel 50 is point 25 of 200, in the painted half; pixel 350 is point 175, in the unpainted
    // one.
    EXPECT_EQ(QColor(q.pixel(50, bar + 50)), QColor(255, 0, 0));    // the content's left half
    EXPECT_NE(QColor(q.pixel(350, bar + 50)), QColor(255, 0, 0));   // the window background
    EXPECT_EQ(qAlpha(q.pixel(350, bar + 50)), 255);
    EXPECT_EQ(qAlpha(q.pixel(200, bar / 2)), 255);                  // the title bar
    ViewHarness::writeSnapshot(q, "window-titled");
    // A clear panel is transparent where its content draws nothing.
    Panel clear(Rect(0, 0, 100, 50), styleNonactivatingPanel);
    clear.setOpaque(false);
    clear.setContentView(new SwatchView);
    const QImage c = toQImage(clear.render(1));
    // At scale 1 pixels equal points, and 75 of 100 lies in the half the view leaves unpainted.
    EXPECT_EQ(qAlpha(c.pixel(75, 25)), 0);
    EXPECT_EQ(QColor(c.pixel(25, 25)), QColor(255, 0, 0));
    // Off the main thread the callback hands out the picture last drawn on it.
    Image fromWorker;
    // Qt widgets may only be painted on the main thread, so the worker has to be given a finished
    // picture. The shared pixels prove that it is the same one and not a new drawing.
    std::thread([&] { fromWorker = render(2); }).join();
    EXPECT_TRUE(fromWorker.sharesPixelsWith(picture));
    // Gone windows render nothing.
    auto gone = std::make_unique<Window>(Rect(0, 0, 10, 10), styleBorderless);
    // Copied, because the host's entry goes away with the window. The copy outlives it and must
    // answer with an empty image instead of touching the destroyed window.
    auto callback = host.windows.at(gone->windowNumber()).render;
    gone.reset();
    EXPECT_TRUE(callback(1).isEmpty());
}

TEST_F(WindowTest, TheTitleBarsButtonsAreLitWhenKeyAndTheCloseButtonIsClickedWhereItIsDrawn) {
    // Not resizable: the zoom button is drawn disabled.
    Window w(Rect(40, 40, 300, 100), styleTitled | styleClosable | styleMiniaturizable);
    w.setTitle("Vantelle");
    w.makeKeyAndOrderFront();
    // Reads the colour at a button's centre; the centre is in points and the picture is at scale
    // 2, hence the doubling.
    auto button = [](const QImage& q, WindowButton b) {
        const Point c = WindowChrome::buttonCenter(b);
        return QColor(q.pixel(int(2 * c.x), int(2 * c.y)));
    };
    // One grey serves both for a disabled button and for the buttons of a window that is not key.
    const QColor grey(0xcf, 0xcf, 0xd2);
    const QImage key = toQImage(w.render(2));
    EXPECT_EQ(button(key, WindowButton::close), QColor(0xff, 0x5f, 0x57));
    EXPECT_EQ(button(key, WindowButton::minimize), QColor(0xfe, 0xbc, 0x2e));
    // Grey even in the key window, because the style lacks styleResizable.
    EXPECT_EQ(button(key, WindowButton::zoom), grey);
    Window other(Rect(400, 40, 100, 100), styleTitled);
    // Takes the key status away from w, so the next render of w shows its buttons unlit.
    other.makeKeyAndOrderFront();
    const QImage inactive = toQImage(w.render(2));
    for (WindowButton b : {WindowButton::close, WindowButton::minimize, WindowButton::zoom})
        EXPECT_EQ(button(inactive, b), grey);

    // Points of the frame, top-left origin: the drawn circle and its slop close, nothing else does.
    const Rect close = WindowChrome::buttonRect(WindowButton::close);
    // One click: the point counted from the frame's top-left corner, the style flags added to
    // styleTitled, and whether the window should close.
    const struct {
        const char* name;
        Point point;
        std::uint32_t style;
        bool closes;
    } cases[] = {
        {"the centre", {close.midX(), close.midY()}, styleClosable, true},
        {"inside the slop", {close.minX() - 1, close.minY() - 1}, styleClosable, true},
        {"past the slop", {close.maxX() + WindowChrome::buttonHitSlop + 1, close.midY()}, styleClosable, false},
        {"the minimize button", {WindowChrome::buttonCenter(WindowButton::minimize)}, styleClosable, false},
        {"not closable", {close.midX(), close.midY()}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, as a successful click hides it.
        Window target(Rect(100, 200, 300, 100), styleTitled | c.style);
        target.orderFront();
        const Rect f = target.frame();
        // The case's y runs down from the top and the screen's runs up, so it is subtracted from
        // the frame's top edge.
        target.deliverPointer(Window::PointerAction::click, {f.minX() + c.point.x, f.maxY() - c.point.y});
        EXPECT_EQ(target.isVisible(), !c.closes);
    }
}

class ClickCounter : public QWidget {
public:
    // Keeps the position in the view's own coordinates, which shows whether the screen point was
    // converted rightly.
    void mousePressEvent(QMouseEvent* e) override { presses.push_back(e->position()); }
    void enterEvent(QEnterEvent*) override { ++enters; }
    void leaveEvent(QEvent*) override { ++leaves; }
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
    std::vector<QPointF> presses;
    int enters = 0, leaves = 0, moves = 0;
};

TEST_F(WindowTest, ThePointerAtScreenPointsReachesTheTopmostWindowThatTakesIt) {
    Panel below(Rect(100, 100, 200, 100), styleNonactivatingPanel);
    // Overlaps the first panel between x 150 and 300 and y 120 and 200, so (160, 150) is in both
    // and (110, 150) in the first one alone.
    Panel above(Rect(150, 120, 200, 100), styleNonactivatingPanel);
    auto* belowView = new ClickCounter;
    auto* aboveView = new ClickCounter;
    below.setContentView(belowView);
    above.setContentView(aboveView);
    // Switched on before the move below, which is expected to reach the view.
    below.setAcceptsMouseMovedEvents(true);
    below.orderFront();
    above.orderFront();
    EXPECT_EQ(Window::windowAt({160, 150}), &above);
    EXPECT_EQ(Window::windowAt({110, 150}), &below);
    above.setIgnoresMouseEvents(true);
    // A window that ignores the mouse is passed over, and the point goes to the next one beneath
    // it.
    EXPECT_EQ(Window::windowAt({160, 150}), &below);
    above.setLevel(windowLevel::popUpMenu);
    // The list runs from front to back, and the raised level puts this panel first.
    EXPECT_EQ(Window::windows().front(), &above);

    ASSERT_TRUE(below.deliverPointer(Window::PointerAction::move, {110, 150}));
    // The pointer was not over the view before, so the first move also brings an enter event.
    EXPECT_EQ(belowView->enters, 1);
    ASSERT_TRUE(below.deliverPointer(Window::PointerAction::click, {110, 150}));
    ASSERT_EQ(belowView->presses.size(), 1u);
    // x is 110 - 100 = 10, and y is the top edge at 200 minus 150 = 50.
    EXPECT_EQ(belowView->presses[0], QPointF(10, 50));  // top-left view coordinates
    // A point outside the frame is refused, and the result tells the caller that the click was not
    // taken.
    EXPECT_FALSE(below.deliverPointer(Window::PointerAction::click, {500, 500}));
    EXPECT_FALSE(above.deliverPointer(Window::PointerAction::click, {160, 150}));  // ignores the mouse
    // The point given lies outside the panel, yet the view gets its leave event.
    below.deliverPointer(Window::PointerAction::exit, {0, 0});
    EXPECT_EQ(belowView->leaves, 1);
    EXPECT_TRUE(aboveView->presses.empty());
}

}  // namespace

namespace {

class InputRecorder : public QWidget {
public:
    // Lets the view take the keyboard focus, which the key events of the test rely on.
    InputRecorder() { setFocusPolicy(Qt::StrongFocus); }
    void mousePressEvent(QMouseEvent* e) override { log.push_back("press " + where(e)); }
    void mouseReleaseEvent(QMouseEvent* e) override { log.push_back("release " + where(e)); }
    void mouseDoubleClickEvent(QMouseEvent*) override { log.push_back("double"); }
    void mouseMoveEvent(QMouseEvent* e) override { log.push_back("move " + where(e)); }
    void leaveEvent(QEvent*) override { log.push_back("leave"); }
    // Written with its sign, so the direction of the scroll is checked along with the amount.
    void wheelEvent(QWheelEvent* e) override { log.push_back("wheel " + std::to_string(e->pixelDelta().y())); }
    void keyPressEvent(QKeyEvent* e) override {
        // The machine's command key is expected to arrive as Qt's Control modifier, and is written
        // as " cmd".
        log.push_back("key " + std::to_string(e->key()) + " '" + e->text().toStdString() + "'" +
                      (e->modifiers() & Qt::ControlModifier ? " cmd" : ""));
    }
    static std::string where(QMouseEvent* e) {
        return std::to_string(int(e->position().x())) + "," + std::to_string(int(e->position().y()));
    }
    std::vector<std::string> log;
};

// Fills in the type and the place; the window number, clicks, keys and scroll amounts are added by
// the test where an event needs them.
Event machineEvent(EventType type, Point screen) {
    Event e;
    e.type = type;
    e.locationInScreen = screen;
    return e;
}

TEST_F(WindowTest, TheMachinesEventsReachTheOwnWindows) {
    Panel panel(Rect(100, 100, 200, 100), styleNonactivatingPanel);
    auto* view = new InputRecorder;
    panel.setContentView(view);
    panel.setAcceptsMouseMovedEvents(true);
    panel.orderFront();
    view->setFocus();

    // Screen point (120, 180) is 20 right of the panel's left edge and 20 below its top at 200, so
    // the view sees (20, 20). No window number is set, so the place alone finds the panel.
    EXPECT_TRUE(deliverOwnWindowEvent(machineEvent(EventType::mouseMoved, {120, 180})));
    Event down = machineEvent(EventType::leftMouseDown, {120, 180});
    down.windowNumber = panel.windowNumber();
    EXPECT_TRUE(deliverOwnWindowEvent(down));
    EXPECT_TRUE(deliverOwnWindowEvent(machineEvent(EventType::leftMouseUp, {120, 180})));
    // The second click of a pair reaches the view as a double click and not as another press.
    down.clickCount = 2;
    EXPECT_TRUE(deliverOwnWindowEvent(down));
    EXPECT_TRUE(deliverOwnWindowEvent(machineEvent(EventType::leftMouseUp, {120, 180})));
    Event scroll = machineEvent(EventType::scrollWheel, {120, 180});
    scroll.scrollingDeltaY = -4;
    EXPECT_TRUE(deliverOwnWindowEvent(scroll));
    // The result is false when no own window is at the point, so the caller knows the event is
    // still to be handled.
    EXPECT_FALSE(deliverOwnWindowEvent(machineEvent(EventType::leftMouseDown, {900, 900})));  // no own window there

    Event key = machineEvent(EventType::keyDown, {});
    // A key press has no useful place on the screen, so the window number says which window gets
    // it.
    key.windowNumber = panel.windowNumber();
    key.characters = "w";
    key.modifierFlags = ModifierFlag::command;
    EXPECT_TRUE(deliverOwnWindowEvent(key));
    // Escape is recognised by its key code. Its control character is not passed on as text, so the
    // log shows an empty string.
    key.keyCode = keycode::escape;
    key.characters = "\x1b";
    key.modifierFlags = 0;
    EXPECT_TRUE(deliverOwnWindowEvent(key));
    // The point is already one to the left of the panel, so the number is what ties the event to
    // the window.
    Event exited = machineEvent(EventType::mouseExited, {99, 180});
    exited.windowNumber = panel.windowNumber();
    EXPECT_TRUE(deliverOwnWindowEvent(exited));

    // The log holds the whole sequence in order. The press at (900, 900) left no trace, and 87 is
    // Qt's code for the W key, whatever the case of the character.
    EXPECT_EQ(view->log, (std::vector<std::string>{"move 20,20", "press 20,20", "release 20,20", "double", "release 20,20",
                                                   "wheel -4", "key 87 'w' cmd", "key " + std::to_string(Qt::Key_Escape) + " ''",
                                                   "leave"}));
}

}  // namespace
