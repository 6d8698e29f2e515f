/*
 * Feeds Qt mouse and key events to the window that displays the simulated Mac, and checks what
 * they do to the simulated pointer, windows and event monitors. Points go from AppKit coordinates
 * to window coordinates and back, since the window shows the whole arrangement scaled to fit. The
 * last test follows the picture cache: a change is noticed by a check, the next request for the
 * picture renders it, and further requests reuse it until something else changes.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QImage>
#include <QWindow>
#include <functional>
#include <optional>

#include "platform/sim/InteractiveWindow.h"
#include "platform/sim/SimulatedMac.h"
#include "tests/platform/sim/driver/TestWorld.h"
#include "tests/support/SimTest.h"

namespace platform::sim {
namespace {

using namespace testing;

// Holds the window in an optional so that it can be built after useWorld has provided the machine
// and destroyed at a chosen moment.
class InteractiveTest : public vantelletest::SimTest {
protected:
    InteractiveTest() {
        useWorld(smallWorld());
        window.emplace(*mac);
        window->show();
    }
    // The window goes before the machine it shows.
    void TearDown() override {
        // GoogleTest calls TearDown before it destroys the fixture, so leaving this to the
        // member's destructor would come after the base class has torn down.
        window.reset();
        SimTest::TearDown();
    }
    Point appKit(double x, double y) {
        auto lock = mac->lock();
        return mac->world().worldToAppKit(Point{x, y});
    }
    void mouse(QEvent::Type type, Point appKitPoint, Qt::MouseButton button) {
        // Goes through the window's own mapping, so callers give the same AppKit points as they
        // would to the simulated machine, whatever the scale.
        const Point w = window->windowPoint(appKitPoint);
        const QPointF local(w.x, w.y);
        // The second button argument is the set still held once the event has happened: none after
        // a release, the pressed button during a press.
        QMouseEvent e(type, local, window->window()->mapToGlobal(local), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        // sendEvent delivers synchronously, so the effect can be checked as soon as this returns,
        // and the event may live on the stack.
        QCoreApplication::sendEvent(window->window(), &e);
    }

    std::optional<InteractiveWindow> window;
};

TEST_F(InteractiveTest, TheWindowFitsTheArrangementAndMapsPointsBothWays) {
    // The expected ratio is about 0.889; the tolerance allows for a window size in whole pixels.
    const QSize size = window->window()->size();
    // 1440 × 1620 points, scaled down with the aspect kept.
    EXPECT_NEAR(double(size.width()) / size.height(), 1440.0 / 1620.0, 0.01);
    // The points include the primary display's bottom-left corner and one on the display above,
    // where AppKit y = 1500 is beyond the primary's 900 points.
    for (Point p : {Point{200, 600}, Point{1000, 1500}, Point{0, 0}}) {
        const Point w = window->windowPoint(p);
        const Point back = window->appKitPoint(w.x, w.y);
        EXPECT_NEAR(back.x, p.x, 1e-6);
        EXPECT_NEAR(back.y, p.y, 1e-6);
    }
}

TEST_F(InteractiveTest, TheRealMouseAndKeyboardDriveTheSimulatedOnes) {
    std::vector<Event> global;
    mac->workspace().addGlobalMonitor(~EventMask(0), [&](const Event& e) { global.push_back(e); });

    // A click on the window behind brings it forward.
    const Point shopping = appKit(200, 300);
    mouse(QEvent::MouseMove, shopping, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, shopping, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, shopping, Qt::LeftButton);
    {
        auto lock = mac->lock();
        // The window is scaled down, so the pointer is allowed to land up to two points from the
        // one asked for.
        EXPECT_NEAR(mac->world().pointer.location.x, shopping.x, 2);
        EXPECT_NEAR(mac->world().pointer.location.y, shopping.y, 2);
        EXPECT_EQ(mac->world().frontmostPID, notesPID);
        EXPECT_EQ(mac->world().windowsFrontToBack().front()->number, notesWindow);
    }
    std::vector<EventType> types;
    for (const auto& e : global) types.push_back(e.type);
    // Looks for the press and the release anywhere in the list, as the pointer's move may have
    // been reported too.
    EXPECT_NE(std::find(types.begin(), types.end(), EventType::leftMouseDown), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), EventType::leftMouseUp), types.end());

    // Control stands for Command.
    global.clear();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Comma, Qt::ControlModifier, QStringLiteral(","));
    QCoreApplication::sendEvent(window->window(), &key);
    ASSERT_FALSE(global.empty());
    EXPECT_EQ(global.front().type, EventType::keyDown);
    // 43 is the macOS virtual key code for the comma key.
    EXPECT_EQ(global.front().keyCode, 43);
    EXPECT_EQ(global.front().modifierFlags, std::uint64_t(command));
    EXPECT_EQ(global.front().charactersIgnoringModifiers, ",");
}

TEST_F(InteractiveTest, ItRendersOnChangeOnlyAndShowsTheLastPictureInBetween) {
    const QImage first = window->picture();
    // The count is taken after the first picture, so the initial render isn't charged to what
    // follows.
    const auto renders = window->renderCount();
    ASSERT_FALSE(first.isNull());
    // Paints with nothing changed reuse the picture, and the change timer finds nothing to do.
    window->picture();
    EXPECT_EQ(window->renderCount(), renders);
    EXPECT_FALSE(window->checkForChanges());

    // Pairs a change with the label shown if its pass fails. The passes run in order on the same
    // window, each starting from the settled picture left by the one before.
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"the pointer moves", [&] { mac->setPointer(appKit(700, 700)); }},
        {"a window comes forward", [&] { mac->bringToFront(notesWindow); }},
        {"the window is resized", [&] { window->window()->resize(window->window()->size() + QSize(40, 30)); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const auto before = window->renderCount();
        step.change();
        // The check notices the change and the first picture() call renders it. The second call
        // must find that picture still valid, so the count rises by exactly one.
        EXPECT_TRUE(window->checkForChanges());
        window->picture();
        window->picture();
        EXPECT_EQ(window->renderCount(), before + 1) << "one new picture per change";
        EXPECT_FALSE(window->checkForChanges());
    }
    // The picture follows the world: the front window changed what the overlap shows.
    EXPECT_NE(window->picture(), first);

    // A new minute alone draws the menu bars again over the kept picture.
    const QImage beforeMinute = window->picture();
    const auto wholeRenders = window->renderCount();
    // Sixty simulated seconds cross exactly one minute boundary, wherever in the minute the clock
    // stood.
    runtime.advance(60);
    EXPECT_TRUE(window->checkForChanges());
    const QImage afterMinute = window->picture();
    EXPECT_EQ(window->renderCount(), wholeRenders);
    // This counter covers the window's whole life, so a value of 1 also shows that none of the
    // earlier steps was handled as a menu bar redraw.
    EXPECT_EQ(window->menuBarRenderCount(), 1u);
    EXPECT_NE(afterMinute, beforeMinute) << "the clock shows the new minute";
    // Below the menu bars nothing moved.
    const int y = afterMinute.height() / 2;
    for (int x = 0; x < afterMinute.width(); x += 7) ASSERT_EQ(afterMinute.pixel(x, y), beforeMinute.pixel(x, y)) << x;
    EXPECT_FALSE(window->checkForChanges());
}

}  // namespace
}  // namespace platform::sim
