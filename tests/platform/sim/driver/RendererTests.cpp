/*
 * Renders single windows, whole displays, Dock icons and the full arrangement of the simulated
 * Mac, then checks chosen pixels. Tests alter the machine, render again and compare the same spot,
 * so a colour tells which window, if any, is on top there. Flat fills are compared exactly, while
 * shaded or drawn parts such as buttons, icons and shadows get a tolerance. Sample points are
 * given in top-left points and multiplied by the backing scale, so one position serves for images
 * at scale 1 and 2.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "platform/graphics/QtImage.h"
#include "platform/graphics/WindowChrome.h"
#include "platform/sim/Renderer.h"
#include "platform/sim/SimulatedMac.h"
#include "tests/platform/sim/driver/TestWorld.h"
#include "tests/support/SimTest.h"

namespace platform::sim {
namespace {

using namespace testing;

// Compares each colour channel separately, limits included, and ignores alpha. With a tolerance of
// 12, a red of 0xff matches anything from 243 up.
bool near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

class RendererTest : public vantelletest::SimTest {
protected:
    RendererTest() {
        useWorld(smallWorld());
    }
    // Renders afresh on each call, so a test has to call it again after changing the world; an
    // image taken earlier keeps its old content.
    QImage desktop(std::uint32_t display = 1, double scale = 1) {
        return toQImage(mac->renderDesktop(mac->desktopRequest(display, scale)));
    }
    // A point of the primary display in top-left coordinates.
    static QRgb at(const QImage& image, double x, double y, double scale = 1) {
        // Scales first and then cuts to a whole pixel: 300.5 at scale 2 is pixel 601. The result
        // must lie inside the image.
        return image.pixel(int(x * scale), int(y * scale));
    }
};

TEST_F(RendererTest, AWindowAloneHasItsTitleBarButtonsAndContent) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // mail refers into the world, so the lock is kept for as long as the reference is in use.
        auto lock = mac->lock();
        const SimWindow& mail = *mac->world().window(mailWindow);
        // The size asked for is in pixels, so at scale 2 the same window is drawn at 1200 × 800.
        const QImage img = toQImage(mac->renderWindow(mailWindow, {600 * scale, 400 * scale}));
        ASSERT_EQ(img.width(), int(600 * scale));
        ASSERT_EQ(img.height(), int(400 * scale));
        EXPECT_EQ(at(img, 300, 250, scale), rgbOf(mail.contentColor));
        const QRgb bar = at(img, 300, 6, scale);
        EXPECT_GT(qRed(bar), 200);
        // Comparing the bar with a grey made from its own red channel tests neutrality without
        // fixing the shade; the line above already demands a light one.
        EXPECT_TRUE(near(bar, qRgb(qRed(bar), qRed(bar), qRed(bar)), 6)) << "a grey title bar";
        // The front application's window shows coloured buttons: close is red.
        const QRgb close = at(img, WindowChrome::firstButtonCenterX, WindowChrome::titleBarHeight / 2, scale);
        EXPECT_TRUE(near(close, qRgb(0xff, 0x5f, 0x57), 12));
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0) << "rounded corners are transparent";
    }
    // A background application's window has grey buttons.
    const QImage notes = toQImage(mac->renderWindow(notesWindow, {600, 400}));
    const QRgb close = at(notes, WindowChrome::firstButtonCenterX, WindowChrome::titleBarHeight / 2);
    EXPECT_TRUE(near(close, qRgb(0xcf, 0xcf, 0xd2), 12));
}

TEST_F(RendererTest, AWindowsContentCanBeAnImageFile) {
    // Only when the world carries an image file for a window's content.
    auto check = [this](auto& window) {
        // The lambda is generic, so the member test depends on its parameter and the branch that
        // doesn't apply is discarded. The test therefore compiles whether or not the window type
        // has this field.
        if constexpr (requires { window.contentImage; }) {
            const auto dir = scratchDirectory("content-image");
            // PNG is lossless and this format opaque, so the colour can be compared exactly after
            // the file has been read back.
            QImage source(40, 30, QImage::Format_RGB32);
            source.fill(qRgb(10, 200, 120));
            ASSERT_TRUE(source.save(QString::fromStdString((dir / "content.png").string())));
            window.contentImage = (dir / "content.png").string();
            // Without a label, no text can be drawn over the sampled pixel.
            window.contentLabel.clear();
            // Calls the renderer directly, because the window passed in is an altered copy that
            // the machine doesn't hold.
            const QImage img = toQImage(Renderer::renderWindow(mac->world(), window, {600, 400}, mac.get()));
            EXPECT_EQ(at(img, 300, 250), qRgb(10, 200, 120));
        } else {
            GTEST_SKIP() << "the world names no content image";
        }
    };
    // Works on a copy, so pointing it at an image file leaves the world's own window as it was.
    SimWindow window = *mac->world().window(notesWindow);
    check(window);
}

TEST_F(RendererTest, TheDesktopShowsTheCurrentSpacesWindowsInZOrder) {
    QImage img = desktop();
    ASSERT_EQ(img.width(), 1440);
    ASSERT_EQ(img.height(), 900);
    EXPECT_EQ(at(img, 200, 300), rgbOf(notesColor));
    EXPECT_EQ(at(img, 550, 400), rgbOf(mailColor)) << "the front window covers the one behind";
    // This spot belongs to the window on Space 2, so on Space 1 it must differ clearly from that
    // window's colour. After the switch below it must match exactly.
    const QRgb empty = at(img, 1250, 200);
    EXPECT_FALSE(near(empty, rgbOf(otherSpaceColor), 30)) << "a window on another Space is not drawn";

    mac->bringToFront(notesWindow);
    img = desktop();
    EXPECT_EQ(at(img, 550, 400), rgbOf(notesColor));

    mac->switchSpace(1, 2);
    img = desktop();
    EXPECT_EQ(at(img, 1250, 200), rgbOf(otherSpaceColor));
    EXPECT_FALSE(near(at(img, 200, 300), rgbOf(notesColor), 30)) << "the first Space's windows are gone";

    // Goes back to the first Space before hiding Notes, otherwise its windows would be missing for
    // the wrong reason. Notes was in front by then, so the overlap showing Mail again proves that
    // hiding uncovers what lies behind.
    mac->switchSpace(1, 1);
    mac->setHidden(notesPID, true);
    img = desktop();
    EXPECT_FALSE(near(at(img, 200, 300), rgbOf(notesColor), 30)) << "a hidden application's windows are not drawn";
    EXPECT_EQ(at(img, 550, 400), rgbOf(mailColor));
}

TEST_F(RendererTest, BackingScaleGivesMorePixels) {
    const QImage img = desktop(1, 2);
    ASSERT_EQ(img.width(), 2880);
    ASSERT_EQ(img.height(), 1800);
    EXPECT_EQ(at(img, 200, 300, 2), rgbOf(notesColor));
}

TEST_F(RendererTest, OwnWindowsAreDrawnFromTheirPicturesAboveTheDockAtTheirFrames) {
    // Starts from the null rectangle, which adds nothing to a union. It stays null if the Dock has
    // no items, and the assertion below catches that.
    Rect dockBounds = Rect::null();
    {
        auto lock = mac->lock();
        for (const auto& item : mac->world().dock.items) dockBounds = dockBounds.united(item.frame);
    }
    ASSERT_FALSE(dockBounds.isNull());
    OwnWindowState state;
    state.title = "Preview";
    // AppKit frame: bottom-left origin; it covers the middle of the Dock.
    state.frame = {dockBounds.midX() - 100, 0, 200, 120};
    state.level = WindowLevel::popUpMenu;
    state.visible = true;
    // Written by the picture callback, which holds it by reference and runs during the rendering
    // below. It shows that the window is asked for a picture at the display's scale rather than
    // for one to be enlarged.
    double askedScale = 0;
    const std::uint32_t number = mac->addOwnWindow(state, [&](double scale) {
        askedScale = scale;
        return Image::filled(int(200 * scale), int(120 * scale), Pixel{200, 0, 200, 255});
    });
    QImage img = desktop(1, 2);
    EXPECT_EQ(askedScale, 2);
    // World y of the AppKit point (x, 60) is 900 − 60.
    EXPECT_EQ(at(img, dockBounds.midX(), 900 - 60, 2), qRgb(200, 0, 200));
    // This second sample is inside the Dock's own area, so it shows the window is drawn over the
    // Dock and not just beside it.
    EXPECT_EQ(at(img, dockBounds.midX(), dockBounds.midY(), 2), qRgb(200, 0, 200));

    state.visible = false;
    mac->updateOwnWindow(number, state);
    img = desktop(1, 2);
    EXPECT_NE(at(img, dockBounds.midX(), 900 - 60, 2), qRgb(200, 0, 200));
}

// A titled own window (settings, welcome) has the outline and shadow of the machine's windows;
// an untitled one (a panel, a borderless window) is its picture alone.
TEST_F(RendererTest, TitledOwnWindowsHaveRoundedCornersAndAShadow) {
    // Both passes use the same frame and picture and differ in the titled flag alone, so the
    // difference in the outline comes from that flag.
    for (const bool titled : {true, false}) {
        SCOPED_TRACE(titled);
        OwnWindowState state;
        state.title = "Settings";
        state.frame = {300, 300, 200, 120};  // AppKit: world top 900 − 300 − 120 = 480
        state.level = WindowLevel::floating;
        state.visible = true;
        state.titled = titled;
        const std::uint32_t number = mac->addOwnWindow(
            state, [](double scale) { return Image::filled(int(200 * scale), int(120 * scale), Pixel{200, 0, 200, 255}); });
        const QImage shown = desktop(1, 2);
        state.visible = false;
        mac->updateOwnWindow(number, state);
        const QImage hidden = desktop(1, 2);
        // Removed so that the next pass starts without this window on the machine.
        mac->removeOwnWindow(number);

        EXPECT_EQ(at(shown, 400, 540, 2), qRgb(200, 0, 200));
        // The window spans world y 480 to 600. The corner sample is half a point inside its
        // top-left corner, and the one below is 6 points under its bottom edge, where a shadow
        // would fall. The third is that same spot with the window hidden, which gives the bare
        // background to compare with.
        const QRgb corner = at(shown, 300.5, 480.5, 2), below = at(shown, 400, 606, 2), bare = at(hidden, 400, 606, 2);
        if (titled) {
            EXPECT_NE(corner, qRgb(200, 0, 200)) << "the corner is rounded away";
            EXPECT_LT(qGreen(below), qGreen(bare) - 4) << "a shadow under the window";
        } else {
            EXPECT_EQ(corner, qRgb(200, 0, 200));
            EXPECT_EQ(below, bare);
        }
    }
}

TEST_F(RendererTest, DockIconsAreDeterministicPerBundleAndRunningAppsHaveADot) {
    const QImage a = toQImage(Renderer::appIcon("com.example.Notes", "Notes", 64));
    const QImage b = toQImage(Renderer::appIcon("com.example.Notes", "Notes", 64));
    const QImage c = toQImage(Renderer::appIcon("com.example.Mail", "Mail", 64));
    EXPECT_EQ(a, b);
    EXPECT_NE(Renderer::iconColor("com.example.Notes"), Renderer::iconColor("com.example.Mail"));
    // Pixel (12, 32) of the 64-pixel icon is halfway down and near the left edge, clear of the
    // letter in the middle. The wide tolerance leaves room for shading of the base colour.
    EXPECT_TRUE(near(a.pixel(12, 32), rgbOf(Renderer::iconColor("com.example.Notes")), 40));
    EXPECT_FALSE(near(a.pixel(12, 32), c.pixel(12, 32), 8));

    // A kept application that is not running has no dot.
    {
        auto lock = mac->lock();
        SimDockItem maps;
        maps.kind = DockItemKind::application;
        maps.bundleIdentifier = "com.example.Maps";
        maps.title = "Maps";
        maps.keptInDock = true;
        // Put first in the list, the new item has no place on screen yet, and the tiles after it
        // still have their old frames.
        mac->world().dock.items.insert(mac->world().dock.items.begin(), maps);
    }
    // Lays the Dock out again so that the new item gets a frame and the others move over. The tile
    // frames have to be read after this.
    mac->relayout();
    Rect notesTile, mapsTile;
    {
        auto lock = mac->lock();
        for (const auto& item : mac->world().dock.items) {
            if (item.bundleIdentifier == "com.example.Notes") notesTile = item.frame;
            if (item.bundleIdentifier == "com.example.Maps") mapsTile = item.frame;
        }
    }
    // A tile that wasn't found keeps its empty rectangle, which would otherwise send the samples
    // below to a meaningless spot.
    ASSERT_FALSE(notesTile.isEmpty());
    ASSERT_FALSE(mapsTile.isEmpty());
    const QImage img = desktop(1, 2);
    // Samples 2 points under the tile's bottom edge, where a running application's dot is drawn.
    // The same offset under Maps shows the plain Dock, which must be clearly lighter.
    const QRgb dot = at(img, notesTile.midX(), notesTile.maxY() + 2, 2);
    const QRgb noDot = at(img, mapsTile.midX(), mapsTile.maxY() + 2, 2);
    EXPECT_LT(qGray(dot), 90);
    EXPECT_GT(qGray(noDot), qGray(dot) + 40);
    // The icon itself is in the bundle's colour (left of the initial letter).
    EXPECT_TRUE(near(at(img, notesTile.minX() + notesTile.width() * 0.2, notesTile.midY(), 2),
                     rgbOf(Renderer::iconColor("com.example.Notes")), 45));
}

TEST_F(RendererTest, TheArrangementPlacesEveryDisplayWhereItIs) {
    // Sample positions count from the primary display's top-left corner, so the display above it
    // has negative y. The image is 1620 rows high with the primary's 900 at the bottom, which puts
    // y = −300 at row 720 − 300 = 420.
    const QImage img = toQImage(Renderer::renderArrangement(*mac, 1, false));
    ASSERT_EQ(img.width(), 1440);
    ASSERT_EQ(img.height(), 1620);
    EXPECT_EQ(arrangementPixel(img, 200, 300), rgbOf(notesColor));
    // Right of the upper display there is no screen.
    EXPECT_EQ(arrangementPixel(img, 1400, -300), qRgb(18, 18, 22));
    // The upper display has its own menu bar and wallpaper.
    EXPECT_NE(arrangementPixel(img, 600, -300), qRgb(18, 18, 22));
}

}  // namespace
}  // namespace platform::sim
