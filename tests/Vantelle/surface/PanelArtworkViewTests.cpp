// The artwork view over a store prepared from real files: frame, opacity, scale, pass-through
// hits, layout on every revision, and its place in the decoration view.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include "PanelArtworkFixtures.h"
#include "Vantelle/core/AppSettings.h"
#include "Vantelle/surface/PanelArtworkStore.h"
#include "Vantelle/surface/PanelArtworkView.h"
#include "Vantelle/surface/PreviewBackdropView.h"
#include "Vantelle/surface/PreviewPanelDecorationView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/HostingView.h"
#include "platform/ui/ScreenMapping.h"
#include "platform/ui/testing/ViewHarness.h"

using namespace vantelle;
using namespace artworktest;
using platform::ViewHarness;

namespace {

// Lies under the artwork in ClicksPassThrough. The override does not call the base class, whose
// default ignores the event and lets it travel on to the parent, so a press that reaches this
// widget ends here and counts once.
class PressRecorder : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Runs the view over a real folder: source.png holds the picture and name.txt a file name. Editing
// `settings` has no effect on the store until configure() hands them over.
class ArtworkViewTest : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last, after the store whose queued work it runs.
    platform::VirtualRuntime runtime;
    TempFolder temp;
    // Initialised from `temp`, so it must stay declared below it.
    fs::path folder = temp / "Panel Background";
    AppSettings settings{std::make_shared<platform::UserDefaults>()};
    std::shared_ptr<PanelArtworkStore> store;

    void SetUp() override {
        ViewHarness::ensureApplication();
        setScale(2);
        fs::create_directories(folder);
        // At 1300 pixels the source is wider than the largest column render checked here, 1210, so
        // none of them has to enlarge it.
        writeImage(folder / "source.png", drawing(1300, 650));
        writeBytes(folder / "name.txt", "drawing.png");
        store = std::make_shared<PanelArtworkStore>(folder);
        settings.thumbnailWidth = 240.0;
        settings.backgroundImageEnabled = true;
        settings.backgroundImageAlignment = PanelImageAlignment::bottomRight;
        settings.backgroundImageOpacity = 0.6;
        settings.backgroundImageEdgeSoftening = 0.2;
        settings.backgroundImageBlendMode = PanelImageBlendMode::ignoreLightBackground;
        settings.backgroundImageSizingMode = PanelImageSizingMode::shrinkOnly;
    }
    // The override is static state, so without this reset the last scale set would carry over into
    // the next test in the process.
    void TearDown() override { platform::ScreenMapping::setScreensOverride(std::nullopt); }
    void setScale(double scale) { platform::ScreenMapping::setScreensOverride(std::vector<platform::ScreenInfo>{{{0, 0, 1440, 900}, {0, 0, 1440, 875}, scale}}); }
    // Drains the queued work before returning, so the renders and the new layout are in place and
    // a test can check them straight away.
    void configure() {
        store->configure(settings);
        runtime.runUntilIdle();
    }
};

// Covers two separate reasons for an empty view: a store that was never configured, and one
// configured with the image switched off although the picture is on disk.
TEST_F(ArtworkViewTest, NothingWithoutAConfigurationOrImage) {
    auto* view = new PanelArtworkView(store);
    ViewHarness h(view, {400, 300});
    EXPECT_FALSE(view->contents());
    settings.backgroundImageEnabled = false;
    configure();
    EXPECT_FALSE(view->contents());
    EXPECT_TRUE(view->imageFrame().isEmpty());
}

TEST_F(ArtworkViewTest, FramePerAlignment) {
    configure();
    auto* view = new PanelArtworkView(store);
    ViewHarness h(view, {400, 300});
    ASSERT_TRUE(view->contents());
    // 400 points: the two-column render, 813 pixels at scale 2, shrunk to 80 % of the panel.
    EXPECT_EQ(view->contents()->width(), 813);
    // 320 is 80 % of 400. The height comes from the render rather than from the source's 2:1
    // shape: half of 813 is 406.5, which no whole number of pixels can match, and the checks below
    // allow only 1e-9.
    const double w = 320, ht = view->contents()->height() * 320.0 / 813;
    // y counts from the top, so the bottom alignments start at 300 - ht. The spare width is 400 -
    // 320 = 80: all of it lies left of a right-aligned image, and half of it, 40, left of a
    // centred one.
    const struct {
        PanelImageAlignment alignment;
        QRectF frame;
    } cases[] = {
        {PanelImageAlignment::bottomRight, {80, 300 - ht, w, ht}},
        {PanelImageAlignment::bottomLeft, {0, 300 - ht, w, ht}},
        {PanelImageAlignment::topLeft, {0, 0, w, ht}},
        {PanelImageAlignment::topRight, {80, 0, w, ht}},
        {PanelImageAlignment::center, {40, (300 - ht) / 2, w, ht}},
    };
    for (const auto& c : cases) {
        settings.backgroundImageAlignment = c.alignment;
        configure();  // a new revision lays the view out again
        const QRectF f = view->imageFrame();
        EXPECT_NEAR(f.x(), c.frame.x(), 1e-9) << int(c.alignment);
        EXPECT_NEAR(f.y(), c.frame.y(), 1e-9) << int(c.alignment);
        EXPECT_NEAR(f.width(), c.frame.width(), 1e-9) << int(c.alignment);
        EXPECT_NEAR(f.height(), c.frame.height(), 1e-9) << int(c.alignment);
    }
    EXPECT_DOUBLE_EQ(view->imageOpacity(), 0.6);
    EXPECT_EQ(view->contentsScale(), 2);

    // Wider: the three-column render; narrow: the one-column one.
    h.resize({760, 300});
    EXPECT_EQ(view->contents()->width(), 1210);
    h.resize({260, 200});
    EXPECT_EQ(view->contents()->width(), 416);
    // 416 pixels at scale 2 are 208 points, exactly 80 % of 260, so this render fills its share
    // without being shrunk.
    EXPECT_NEAR(view->imageFrame().width(), 208, 1e-9);
}

TEST_F(ArtworkViewTest, EachRevisionLaysOutAgain) {
    configure();
    auto* view = new PanelArtworkView(store);
    ViewHarness h(view, {400, 300});
    settings.backgroundImageOpacity = 0.25;
    configure();
    EXPECT_DOUBLE_EQ(view->imageOpacity(), 0.25);
    settings.backgroundImageEnabled = false;
    configure();
    EXPECT_FALSE(view->contents());  // the renders stay in the store
    settings.backgroundImageEnabled = true;
    configure();
    EXPECT_TRUE(view->contents());
    settings.backgroundImageSizingMode = PanelImageSizingMode::original;
    configure();  // prepared anew at the source's own width
    EXPECT_EQ(view->contents()->width(), 1300);
    // 1300 pixels at scale 2 are 650 points. That is wider than the 400-point view, which shows
    // that this mode does not shrink the image to fit.
    EXPECT_NEAR(view->imageFrame().width(), 650, 1e-9);
}

TEST_F(ArtworkViewTest, ScaleFallbacks) {
    settings.backgroundImageSizingMode = PanelImageSizingMode::original;
    configure();
    // Pairs of the screen's scale and the scale the view should use. Zero and negative values fall
    // back to 2, so the image is 1300 / 2 = 650 points wide there, against 1300 at scale 1.
    for (auto [screen, used] : std::vector<std::pair<double, double>>{{3, 3}, {1, 1}, {0, 2}, {-1, 2}}) {
        setScale(screen);
        auto* view = new PanelArtworkView(store);
        ViewHarness h(view, {400, 300});
        EXPECT_EQ(view->contentsScale(), used) << screen;
        EXPECT_NEAR(view->imageFrame().width(), 1300 / used, 1e-9) << screen;
        // The fallback has to hold when the scale is read again later, not just on first layout.
        view->backingPropertiesChanged();
        EXPECT_EQ(view->contentsScale(), used) << screen;
    }
}

TEST_F(ArtworkViewTest, ClicksPassThrough) {
    configure();
    auto* root = new QWidget;
    // Created before the artwork view, so as the earlier sibling it is stacked beneath it.
    auto* below = new PressRecorder(root);
    below->setGeometry(0, 0, 400, 300);
    auto* view = new PanelArtworkView(store, root);
    view->setGeometry(0, 0, 400, 300);
    ViewHarness h(root, {400, 300});
    EXPECT_TRUE(platform::isHitTestTransparent(view));
    // The view sits at the root's origin, so its image frame can be used as root coordinates. With
    // bottomRight the centre is x = 80 + 160 = 240, well inside the picture, where a view that
    // took hits would swallow the click.
    const QRectF f = view->imageFrame();
    h.click(f.center());
    EXPECT_EQ(below->presses, 1);
}

TEST_F(ArtworkViewTest, InTheDecorationView) {
    configure();
    // The decoration picks up the installed artwork while it is being constructed, so install()
    // has to come first. Uninstalling right afterwards leaves the existing view in place and keeps
    // the hook from reaching later decorations, as `plain` shows below.
    PanelArtworkView::install();
    auto* decoration = new PreviewPanelDecorationView(new PreviewBackdropView, store);
    PanelArtworkView::uninstall();
    ViewHarness h(decoration, {440, 300});
    auto* view = dynamic_cast<PanelArtworkView*>(decoration->artwork());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 440, 300));
    ASSERT_TRUE(view->contents());
    const QImage picture = h.render(2);
    h.writeSnapshot("panel-artwork-in-decoration");
    // The drawing's red disc shows inside the image frame; its white is gone.
    const QRectF f = view->imageFrame();
    const QColor disc = ViewHarness::pixel(picture, f.center());
    // Compares channels instead of testing an exact colour, because the artwork is drawn at 0.6
    // opacity and mixes with the surface behind it.
    EXPECT_GT(disc.red(), disc.blue());
    auto* plain = new PreviewPanelDecorationView(new PreviewBackdropView, store, h.view());
    EXPECT_EQ(plain->artwork(), nullptr);  // none installed
}

}  // namespace
