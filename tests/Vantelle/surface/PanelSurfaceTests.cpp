// The panel's surface views: capture or blur for the place on screen, the sample region, the
// light-text decision and its callbacks, the decoration's geometry and transparency sequence,
// the hosting view's pointer callbacks, light and dark.
#include <gtest/gtest.h>

#include <QImage>

#include "Vantelle/surface/PreviewBackdropView.h"
#include "Vantelle/surface/PreviewBackgroundStyle.h"
#include "Vantelle/surface/PreviewHostingView.h"
#include "Vantelle/surface/PreviewPanelDecorationView.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/Window.h"
#include "tests/Vantelle/surface/ViewsWorld.h"

namespace viewstest {
namespace {

using vantelle::PreviewBackdropView;
using vantelle::PreviewPanelDecorationView;

// A capture of `size` pixels: dark in the given pixel rectangle, light elsewhere.
Image capture(int w, int h, QRect dark = {}) {
    // Four bytes per pixel, rows packed without padding, which is why the stride passed below is w
    // * 4.
    std::vector<std::uint8_t> bytes(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The default QRect is empty and contains no point, so capture(w, h) is light all
            // over.
            const std::uint8_t v = dark.contains(x, y) ? 12 : 235;
            std::uint8_t* px = &bytes[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            // Light pixels come out as (235, 211, 245) and dark ones as (12, 10, 22). Dark red is
            // thus 12 / 255, about 0.05, which is under the 0.1 limit the sampling test uses.
            px[0] = v;
            px[1] = std::uint8_t(v * 0.9);
            px[2] = std::uint8_t(std::min(255, v + 10));
            // With full alpha, premultiplied and plain colour values are the same, so the channels
            // above need no scaling.
            px[3] = 255;
        }
    return Image::fromPixels(w, h, PixelFormat::rgba8Premultiplied, std::move(bytes), std::size_t(w) * 4);
}

// Tests call makePanel() first: it fills the raw view pointers, which the helpers below use
// without checking for null.
class SurfaceTest : public ViewsTest {
protected:
    // A panel at `frame` (screen coordinates) whose content is a decoration over a backdrop.
    std::unique_ptr<Panel> panel;
    PreviewBackdropView* backdrop = nullptr;
    PreviewPanelDecorationView* decoration = nullptr;
    int textCallbacks = 0;
    // Empty both before the first callback and after one that reports no preference, so tests read
    // it together with textCallbacks to tell the two apart.
    std::optional<bool> lastText;

    void makePanel(Rect frame) {
        panel = std::make_unique<Panel>(frame, styleNonactivatingPanel);
        panel->setOpaque(false);
        panel->setBackgroundColor(Color());
        backdrop = new PreviewBackdropView;
        decoration = new PreviewPanelDecorationView(backdrop, nullptr);
        panel->setContentView(decoration);
        // Connected before the panel is ordered front, so that a decision made while it first
        // appears would be counted too.
        backdrop->onTextAppearanceChanged = [this](std::optional<bool> light) {
            ++textCallbacks;
            lastText = light;
        };
        panel->orderFrontRegardless();
        runtime.runUntilIdle();
    }
    void TearDown() override {
        // The panel and its views go first, while what the base class set up is still there.
        panel.reset();
        ViewsTest::TearDown();
    }
    // Not simply the opposite of captureShown(): at transparency 0 both are hidden.
    bool blurShown() const { return !backdrop->blur()->isHidden(); }
    bool captureShown() const { return !backdrop->imageView()->isHidden(); }
    QImage shot(const std::string& name) {
        // Pending layout and appearance changes have to be finished before the picture is taken,
        // or it would show the state before the last call.
        runtime.runUntilIdle();
        QImage picture = panel->renderLayer(2);
        ViewHarness::writeSnapshot(picture, name);
        return picture;
    }
};

TEST_F(SurfaceTest, TheSampleRegionIsThePanelsPartOfTheCapture) {
    // Screen rectangles count y from the bottom, capture pixels from the top. At 2 pixels per
    // point x is 100 * 2 = 200, and the panel's top edge at 700 lies 800 - 700 = 100 points below
    // the capture's, which gives y = 200.
    EXPECT_EQ(PreviewBackdropView::sampleRegion({100, 600, 300, 100}, {0, 0, 1000, 800}, {2000, 1600}),
              Rect(200, 200, 600, 200));
    // The panel's backdrop at (101.5, 601.5, 297, 97): a capture dark exactly there reads as dark.
    makePanel({100, 600, 300, 100});
    const Rect r = backdrop->screenRect();
    // The decoration insets its backdrop by 1.5 points on each side, hence 300 - 3 = 297 and 100 -
    // 3 = 97.
    EXPECT_EQ(r, Rect(101.5, 601.5, 297, 97));
    // Gives (203, 203, 594, 194): whole pixels, so toRect() below rounds nothing. Everything
    // outside is light, so sampling without the vertical flip would start at row 1203 and read a
    // light colour.
    const Rect region = PreviewBackdropView::sampleRegion(r, {0, 0, 1000, 800}, {2000, 1600});
    backdrop->setCapturedImage(capture(2000, 1600, QRectF(region.minX(), region.minY(), region.width(), region.height()).toRect()),
                               Rect(0, 0, 1000, 800));
    ASSERT_TRUE(backdrop->backgroundRGB());
    EXPECT_LT(backdrop->backgroundRGB()->red, 0.1);
    EXPECT_EQ(backdrop->usesLightText(), true);
    EXPECT_EQ(textCallbacks, 1);
    EXPECT_TRUE(captureShown());
    EXPECT_FALSE(blurShown());
    shot("views-surface-captured");
}

// One row of the table: the inputs first, then what must follow from them. `blur` and `captured`
// say which view is visible, `hasCapture` whether the capture is kept and `sampled` whether a
// background colour was found. A capture can be kept and sampled without being shown.
struct StateCase {
    const char* name;
    double transparency;
    std::optional<Rect> captureFrame;  // none: no capture
    bool nullImage;
    bool blur, captured, hasCapture, sampled;
};

class StateTest : public SurfaceTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(StateTest, CaptureOrBlur) {
    const auto& c = GetParam();
    makePanel({100, 100, 400, 300});
    // Set before the capture arrives, so the opaque case checks that a capture delivered to an
    // opaque surface is not kept. TheTransparencySequence covers the other order.
    backdrop->setTransparency(c.transparency);
    if (c.captureFrame) backdrop->setCapturedImage(c.nullImage ? Image() : capture(800, 600), *c.captureFrame);
    runtime.runUntilIdle();
    EXPECT_EQ(blurShown(), c.blur);
    EXPECT_EQ(captureShown(), c.captured);
    EXPECT_EQ(backdrop->hasCapturedImage(), c.hasCapture);
    EXPECT_EQ(backdrop->backgroundRGB().has_value(), c.sampled);
    EXPECT_EQ(backdrop->isOpaqueSurface(), c.transparency == 0);
}

// The visible view depends on whether the capture's frame covers the backdrop, the colour on
// whether there are pixels to sample. A frame slightly too narrow therefore still gives a colour
// under the blur, an empty or null frame gives the blur and no colour, and an empty image with a
// covering frame counts as shown but has no colour.
INSTANTIATE_TEST_SUITE_P(
    States, StateTest,
    ::testing::Values(StateCase{"covering", 0.7, Rect(100, 100, 400, 300), false, false, true, true, true},
                      StateCase{"noCapture", 0.7, std::nullopt, false, true, false, false, false},
                      // 2 points short on the right: the blur, not the capture.
                      StateCase{"shortOnOneSide", 0.7, Rect(100, 100, 395.5, 300), false, true, false, true, true},
                      StateCase{"opaqueDropsIt", 0, Rect(100, 100, 400, 300), false, false, false, false, false},
                      StateCase{"emptyFrame", 0.7, Rect(0, 0, 0, 0), false, true, false, true, false},
                      StateCase{"nullFrame", 0.7, Rect::null(), false, true, false, true, false},
                      StateCase{"emptyImage", 0.7, Rect(100, 100, 400, 300), true, false, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SurfaceTest, AMoveIntoTheCapturedFrameShowsItWithoutANewCapture) {
    makePanel({100, 100, 400, 300});
    // The capture spans x 200 to 700 and y 100 to 600. The panel starts at x = 100 and sticks out
    // on the left, so the blur is shown. After the move to x 250 to 650 and y 150 to 450 it lies
    // wholly inside.
    backdrop->setCapturedImage(capture(1000, 1000), Rect(200, 100, 500, 500));
    EXPECT_FALSE(captureShown());
    EXPECT_TRUE(blurShown());
    panel->setFrame({250, 150, 400, 300});
    // The capture is judged against the new place on this call; no second setCapturedImage() is
    // needed, because the one not shown was kept.
    backdrop->updateScreenPosition();
    EXPECT_TRUE(captureShown());
    EXPECT_FALSE(blurShown());
    // The capture's top lies at R.maxY − F.maxY in the view's top-left coordinates.
    EXPECT_EQ(vantelle::PreviewBackdropImageView::drawRect({200, 100, 500, 500}, {251.5, 151.5, 397, 297}),
              QRectF(-51.5, 448.5 - 600, 500, 500));
}

TEST_F(SurfaceTest, TheTransparencySequence) {
    makePanel({100, 100, 400, 300});
    // The dark rectangle covers the whole capture, so the decision is light text and the first
    // callback has already come before the sequence starts.
    backdrop->setCapturedImage(capture(800, 600, QRect(0, 0, 800, 600)), Rect(100, 100, 400, 300));
    ASSERT_EQ(lastText, true);
    shot("views-surface-captured-dark");

    // Going opaque discards the capture rather than hiding it, which is why raising the
    // transparency again further down brings the blur and not the old picture.
    backdrop->setTransparency(0);
    runtime.runUntilIdle();
    EXPECT_FALSE(backdrop->hasCapturedImage());
    EXPECT_FALSE(blurShown());
    EXPECT_FALSE(captureShown());
    // The tint alone makes the surface solid, with the smoke layer fully clear. The decoration
    // swaps its rim for a 0.5-point separator border.
    EXPECT_DOUBLE_EQ(backdrop->tint()->backgroundColor().alpha(), 1);
    EXPECT_DOUBLE_EQ(backdrop->smoke()->backgroundColor().alpha(), 0);
    EXPECT_TRUE(decoration->rimHidden());
    EXPECT_DOUBLE_EQ(decoration->backgroundColor().alpha(), 1);
    EXPECT_EQ(decoration->borderColor(), systemColor(SystemColor::separator));
    EXPECT_DOUBLE_EQ(decoration->borderWidth(), 0.5);
    EXPECT_TRUE(backdrop->isOpaqueSurface());
    EXPECT_FALSE(backdrop->usesLightText());
    EXPECT_EQ(textCallbacks, 2);  // light, then nothing
    // On an optional this tests for emptiness: a stored `false` would fail here. Opaque means no
    // decision, not dark text.
    EXPECT_FALSE(lastText);
    const QImage opaque = shot("views-surface-opaque");
    const QColor middle = ViewHarness::pixel(opaque, {200, 150});
    EXPECT_GT(middle.red(), 220);  // the light window background

    backdrop->setTransparency(0.7);
    runtime.runUntilIdle();
    EXPECT_TRUE(blurShown());
    EXPECT_FALSE(captureShown());  // until a new capture
    EXPECT_FALSE(decoration->rimHidden());
    EXPECT_DOUBLE_EQ(decoration->backgroundColor().alpha(), 0);
    EXPECT_DOUBLE_EQ(decoration->borderWidth(), 0);
    // Without a capture there is no colour to decide from, so the decision stays empty, and no
    // change means no callback.
    EXPECT_EQ(textCallbacks, 2);
    EXPECT_NEAR(backdrop->tint()->backgroundColor().alpha(), vantelle::PreviewBackgroundStyle::tintOpacity(0.7), 1e-9);
    const QImage blurred = shot("views-surface-blurred");
    // The rim's top-left corner is bright; the blur under the tint is darker than the opaque surface.
    EXPECT_LT(ViewHarness::pixel(blurred, {200, 150}).red(), middle.red());
}

// Uses the base fixture, since the geometry needs no panel. The 2 by 2 case is smaller than the
// two 1.5-point insets together: 2 - 3 would be -1, and the size has to stop at 0.
TEST_F(ViewsTest, DecorationGeometry) {
    for (auto [size, frame] : std::vector<std::pair<QSizeF, QRectF>>{
             {{400, 300}, {1.5, 1.5, 397, 297}}, {{2, 2}, {1.5, 1.5, 0, 0}}, {{440, 220}, {1.5, 1.5, 437, 217}}}) {
        auto* backdrop = new PreviewBackdropView;
        auto* decoration = new PreviewPanelDecorationView(backdrop, nullptr);
        ViewHarness h(decoration, size);
        EXPECT_EQ(decoration->backdropFrame(), frame);
        EXPECT_EQ(backdrop->frame(), frame);
        // 0.75 is half of the 1.5-point inset, so the path runs along the middle of the band
        // between the outer edge and the backdrop.
        EXPECT_EQ(decoration->rimMaskPath().boundingRect(), QRectF(0.75, 0.75, size.width() - 1.5, size.height() - 1.5));
        // Outside a window the backdrop's screen rectangle is its bounds.
        EXPECT_EQ(backdrop->screenRect(), Rect(0, 0, frame.width(), frame.height()));
    }
    EXPECT_EQ(PreviewPanelDecorationView::rimStartPoint, QPointF(0, 0));
    EXPECT_EQ(PreviewPanelDecorationView::rimEndPoint, QPointF(1, 1));
}

TEST_F(SurfaceTest, LightDarkAndIncreasedContrast) {
    makePanel({100, 100, 400, 300});
    // Kept before the override, because the same tint view is recoloured in place.
    const Color light = backdrop->tint()->backgroundColor();
    shot("views-surface-light");
    SystemAppearance::setOverride(AppearanceSettings{.dark = true});
    runtime.runUntilIdle();
    const Color dark = backdrop->tint()->backgroundColor();
    EXPECT_LT(dark.red(), light.red());
    // Alpha is evened out on both sides, as the tint's own opacity follows the transparency and
    // would otherwise make equal colours differ.
    EXPECT_EQ(dark.withAlpha(1), systemColor(SystemColor::windowBackground, Appearance::darkAqua()).withAlpha(1));
    shot("views-surface-dark");
    SystemAppearance::setOverride(AppearanceSettings{.dark = true, .increasedContrast = true});
    runtime.runUntilIdle();
    shot("views-surface-dark-contrast");
    // Only the second flag differs, so the material itself has to respond to it. Comparing colours
    // directly avoids relying on pixels of the snapshot.
    EXPECT_NE(platform::VisualEffectView::materialColor(platform::VisualEffectView::Material::hudWindow, {true, true}),
              platform::VisualEffectView::materialColor(platform::VisualEffectView::Material::hudWindow, {true, false}));
}

TEST_F(ViewsTest, TheHostingViewTracksThePointerWhileAnotherApplicationIsActive) {
    // A child of the content that draws and takes no moves of its own, added after the hosting view.
    auto* root = new QWidget;
    auto* hosting = new vantelle::PreviewHostingView(root);
    auto* child = new QWidget(root);
    // The panel spans x 300 to 700 and y 300 to 500, so the first move to (350, 400) falls at (50,
    // 100) from its top left, inside this child. The hosting view must report moves even there.
    child->setGeometry(0, 0, 200, 200);
    // The test expects the panel to become key on the first move, so it must be allowed to.
    struct KeyPanel : Panel {
        using Panel::Panel;
        bool canBecomeKey() const override { return true; }
    };
    KeyPanel panel({300, 300, 400, 200}, styleNonactivatingPanel);
    panel.setAcceptsMouseMovedEvents(true);
    panel.setContentView(hosting);
    panel.orderFrontRegardless();
    int moved = 0, exited = 0;
    hosting->onPointerMoved = [&] { ++moved; };
    hosting->onPointerExited = [&] { ++exited; };
    runtime.runUntilIdle();
    // These preconditions give the test its meaning: another application is in front and the panel
    // is not key, so moves that arrive cannot be owed to either.
    ASSERT_NE(system().workspace().frontmostApplication()->processIdentifier, system().systemInfo().processIdentifier());
    ASSERT_FALSE(panel.isKeyWindow());
    ASSERT_TRUE(hosting->pointerTrackingArea());
    EXPECT_TRUE(hosting->pointerTrackingArea()->has(TrackingArea::activeAlways));
    // The view stays out of keyboard focus, yet accepts the click that reaches a window which is
    // not key.
    EXPECT_FALSE(hosting->acceptsFirstResponder());
    EXPECT_TRUE(hosting->acceptsFirstMouse());
    // Starts from a different cursor, so the arrow found after the move proves that the move set
    // it.
    mac->world().pointer.cursor = CursorKind::iBeam;

    panel.deliverPointer(Window::PointerAction::move, {350, 400});
    runtime.runUntilIdle();
    EXPECT_TRUE(panel.isKeyWindow());
    EXPECT_EQ(mac->world().pointer.cursor, CursorKind::arrow);
    EXPECT_EQ(moved, 1);
    // No runUntilIdle() follows these two moves, so the count of 3 also shows that the callback
    // runs during delivery.
    panel.deliverPointer(Window::PointerAction::move, {360, 410});
    panel.deliverPointer(Window::PointerAction::move, {370, 420});
    EXPECT_EQ(moved, 3);
    EXPECT_EQ(exited, 0);
    panel.deliverPointer(Window::PointerAction::exit, {900, 900});
    runtime.runUntilIdle();
    EXPECT_EQ(exited, 1);
    // Leaving the panel is reported through the exit callback alone and does not count as another
    // move.
    EXPECT_EQ(moved, 3);
}

}  // namespace
}  // namespace viewstest
