// The panel's backdrop orchestration and title contrast against a capture and a renderer that
// hand out held frames and fail on command.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/ProcessInfo.h"
#include "tests/Vantelle/panel/PanelFakes.h"
#include "tests/Vantelle/panel/PanelWorld.h"

namespace paneltest {
namespace {

class BackdropTest : public PanelTest {
protected:
    std::shared_ptr<FakeCapture> capture = std::make_shared<FakeCapture>();
    std::shared_ptr<FakeRenderer> renderer = std::make_shared<FakeRenderer>();
    DockTarget finder = target("Finder", finderPID, bottomIcon(600));
    DockTarget notes = target("Notes", notesPID, bottomIcon(700));
    const Rect primary{0, 0, 1440, 900};

    void SetUp() override {
        PanelTest::SetUp();
        settings->panelTransparency = 0.7;
        controller->configure(*settings);
        controller->backdropCapture = capture;
        controller->backdropRenderer = renderer;
    }
    void showFinder(int count = 2) {
        WindowRecords list = records(finderPID, {"Documents", "Downloads", "Pictures"});
        list.resize(std::size_t(count));
        controller->show(finder, list, *settings);
    }
    void wait(const DockTarget& t, int items = 2) {
        auto task = controller->waitForInitialBackground(t, items, std::nullopt);
        runtime.runUntilIdle();
        ASSERT_TRUE(task.isFinished());
    }
};

TEST_F(BackdropTest, TransparencyIsClampedAndCountsOnce) {
    struct Step {
        double value;
        double stored;
        int revisions;
    };
    const Step steps[] = {
        {0.5, 0.5, 1},
        {0.5, 0.5, 0},
        {std::numeric_limits<double>::infinity(), 0.7, 1},
        {std::nan(""), 0.7, 0},
        {1.4, 1.0, 1},
        {-3, 0.0, 1},
    };
    for (const auto& s : steps) {
        const auto before = controller->backdropRevision;
        controller->setPanelTransparency(s.value);
        EXPECT_DOUBLE_EQ(controller->panelTransparency.get(), s.stored) << s.value;
        EXPECT_EQ(controller->backdropRevision - before, std::uint64_t(s.revisions)) << s.value;
    }
}

TEST_F(BackdropTest, WithoutScreenRecordingNothingIsCaptured) {
    mac->setScreenRecordingGranted(false);
    capture->standing = FakeCapture::display(primary, 200);
    controller->prewarmBackground(finder);
    wait(finder);
    showFinder();
    advance(1);
    EXPECT_TRUE(capture->frames.empty());
    EXPECT_FALSE(controller->backdrop->hasCapturedImage());
    // Reduce Transparency does the same.
    mac->setScreenRecordingGranted(true);
    controller->hide(true);
    mac->setAppearance({.reduceTransparency = true});
    showFinder();
    advance(1);
    EXPECT_TRUE(capture->frames.empty());
}

TEST_F(BackdropTest, TheLoopFollowsTheTransparency) {
    capture->standing = FakeCapture::display(primary, 200);
    showFinder();
    advance(0.1);
    ASSERT_FALSE(capture->frames.empty());
    EXPECT_EQ(capture->frames.back(), controller->backdrop->screenRect());
    EXPECT_EQ(renderer->forces, std::vector<bool>{true});
    EXPECT_TRUE(controller->backdrop->hasCapturedImage());
    EXPECT_EQ(capture->visiblePreparations, 1);

    // Unchanged frames are not rendered again; a new frame id is, unforced, within 0.35 s.
    advance(1);
    EXPECT_EQ(renderer->renders, 1);
    capture->standing->frameID = 2;
    advance(0.4);
    EXPECT_EQ(renderer->forces, (std::vector<bool>{true, false}));

    // To 0: loop and stream stop, the image goes.
    const int stops = capture->stops;
    controller->setPanelTransparency(0);
    EXPECT_GT(capture->stops, stops);
    EXPECT_FALSE(controller->backdrop->hasCapturedImage());
    const auto captured = capture->frames.size();
    advance(1);
    EXPECT_EQ(capture->frames.size(), captured);

    // Back to 0.3: the loop runs again; 0.3 to 0.6 keeps it but forces a new blur.
    controller->setPanelTransparency(0.3);
    advance(0.1);
    EXPECT_GT(capture->frames.size(), captured);
    const auto renders = renderer->renders;
    controller->setPanelTransparency(0.6);
    advance(0.1);
    ASSERT_EQ(renderer->renders, renders + 1);
    EXPECT_TRUE(renderer->forces.back());
    EXPECT_NEAR(renderer->radii.back(), 2.94 + 17.12 * 0.4, 1e-9);
}

TEST_F(BackdropTest, FailuresNoSampleAndSamplesThatDoNotCover) {
    showFinder();
    // A failed capture costs 1.08 s before the next.
    capture->queued.push_back({std::nullopt, std::make_exception_ptr(TestError("stream failed"))});
    capture->standing = FakeCapture::display(primary, 200);
    advance(0.01);
    ASSERT_EQ(capture->frames.size(), 1u);
    advance(1.0);
    EXPECT_EQ(capture->frames.size(), 1u);
    advance(0.1);
    EXPECT_EQ(capture->frames.size(), 2u);
    EXPECT_TRUE(controller->backdrop->hasCapturedImage());

    // A sample of another region (not covering the view) is never shown.
    controller->hide(true);
    capture->standing = FakeCapture::display({0, 0, 100, 100}, 40);
    const auto renders = renderer->renders;
    showFinder();
    advance(0.5);
    EXPECT_FALSE(controller->backdrop->hasCapturedImage());
    EXPECT_GT(renderer->renders, renders);  // rendered, but never handed to the view
    EXPECT_TRUE(controller->titleUsesLightText->empty());
}

TEST_F(BackdropTest, WarmUpPreparationAndItsReuse) {
    // The warm-up's sample belongs to Finder: Notes does not fall back on it.
    capture->queued.push_back({FakeCapture::display(primary, 200), nullptr});
    controller->prewarmBackground(finder);
    runtime.runUntilIdle();
    wait(notes);
    EXPECT_FALSE(controller->preparedBackdrop);
    wait(finder);
    ASSERT_TRUE(controller->preparedBackdrop);
    EXPECT_EQ(controller->preparedBackdrop->targetIdentity, finder.identity);
    EXPECT_EQ(renderer->initialRenders, 1);

    // Within 0.4 s it is reused; at 0.5 s it is made again.
    capture->standing = FakeCapture::display(primary, 200);
    const auto asked = capture->frames.size();
    advance(0.3);
    wait(finder);
    EXPECT_EQ(capture->frames.size(), asked);
    advance(0.2);
    wait(finder);
    EXPECT_EQ(capture->frames.size(), asked + 1);
    EXPECT_EQ(renderer->initialRenders, 2);

    // A revision since (a peek, a setting) is never shown; a matching one is, at once.
    showFinder();
    EXPECT_TRUE(controller->backdrop->hasCapturedImage());
    EXPECT_FALSE(controller->preparedBackdrop);
    EXPECT_FALSE(controller->preparedCapture);
    // The loop takes the frame it shows as rendered; the next frame is blurred, unforced.
    const int renders = renderer->renders;
    advance(0.5);
    EXPECT_EQ(renderer->renders, renders);
    capture->standing = FakeCapture::display(primary, 90, 2);
    advance(0.4);
    EXPECT_EQ(renderer->renders, renders + 1);
    EXPECT_EQ(renderer->forces.back(), false);
    controller->hide(true);
    wait(finder);
    ASSERT_TRUE(controller->preparedBackdrop);
    ++controller->backdropRevision;
    showFinder();
    EXPECT_FALSE(controller->backdrop->hasCapturedImage());

    // The warm-up tries ten times 0.02 s apart, then gives up.
    controller->hide(true);
    capture->standing.reset();
    capture->frames.clear();
    controller->prewarmBackground(notes);
    advance(1);
    EXPECT_EQ(capture->frames.size(), 10u);
    EXPECT_FALSE(controller->preparedCapture);
}

TEST_F(BackdropTest, TheMediaCardSamplesNothing) {
    capture->standing = FakeCapture::display(primary, 200);
    auto provider = std::make_shared<FakeProvider>("com.spotify.client");
    provider->state = playerState("com.spotify.client", 10, 200);
    const int stops = capture->stops;
    controller->showMedia(target("Spotify", 310, bottomIcon(800)), *provider->state, provider, {});
    advance(0.5);
    EXPECT_TRUE(capture->frames.empty());
    EXPECT_GT(capture->stops, stops);
    controller->hide(true);
}

TEST_F(BackdropTest, TheGlassSurfaceSamplesNothing) {
    auto& info = platform::ProcessInfo::processInfo();
    const auto version = info.operatingSystemVersion();
    capture->standing = FakeCapture::display(primary, 250);

    // Before macOS 26 nothing changes.
    info.setOperatingSystemVersion({15, 0, 0});
    showFinder();
    advance(0.2);
    const auto revision = controller->backdropRevision;
    controller->setLiquidGlass(true);
    EXPECT_FALSE(controller->usesLiquidGlass.get());
    EXPECT_EQ(controller->backdropRevision, revision);
    controller->hide(true);

    info.setOperatingSystemVersion({26, 0, 0});
    settings->liquidGlassEnabled = false;
    makeController();
    controller->backdropCapture = capture;
    controller->backdropRenderer = renderer;
    showFinder();
    advance(0.2);
    ASSERT_TRUE(controller->backdrop->hasCapturedImage());
    ASSERT_FALSE(controller->titleUsesLightText->empty());
    controller->usesLightWindowText = false;
    const int stops = capture->stops;
    controller->setLiquidGlass(true);
    EXPECT_TRUE(controller->decorationView->isHidden());
    ASSERT_TRUE(controller->glassView);
    EXPECT_FALSE(controller->glassView->isHidden());
    EXPECT_GT(capture->stops, stops);
    EXPECT_FALSE(controller->backdrop->hasCapturedImage());
    EXPECT_FALSE(controller->usesLightWindowText.get());
    EXPECT_TRUE(controller->titleUsesLightText->empty());
    const auto captured = capture->frames.size();
    advance(1);
    EXPECT_EQ(capture->frames.size(), captured);

    // Off again while visible: a new revision and the loop back.
    const auto before = controller->backdropRevision;
    controller->setLiquidGlass(false);
    EXPECT_EQ(controller->backdropRevision, before + 1);
    advance(0.1);
    EXPECT_GT(capture->frames.size(), captured);
    controller->hide(true);
    info.setOperatingSystemVersion(version);
}

TEST_F(BackdropTest, NoCaptureDuringASlide) {
    capture->standing = FakeCapture::display(primary, 250);
    showFinder();
    advance(0.5);
    const auto before = capture->frames.size();
    // Another icon: the panel slides for 0.2 s; the peek-like revision asks for a capture at once
    // after it.
    controller->show(notes, records(notesPID, {"Shopping", "Recipes"}), *settings);
    ASSERT_TRUE(controller->slideDestination);
    ++controller->backdropRevision;
    advance(0.15);
    EXPECT_EQ(capture->frames.size(), before);
    advance(0.15);
    EXPECT_FALSE(controller->slideDestination);
    EXPECT_GT(capture->frames.size(), before);
}

TEST_F(BackdropTest, EmptyImagesAndFramesAreNeverMeasured) {
    showFinder();
    advance(0.2);
    controller->backdrop->setCapturedImage(platform::Image(), Rect{0, 0, 0, 0});
    controller->panel->setFrameOrigin(frame().origin);
    EXPECT_TRUE(controller->titleUsesLightText->empty());
    controller->backdrop->setCapturedImage(platform::Image::filled(4, 4, {250, 250, 250, 255}), Rect{0, 0, 0, 900});
    EXPECT_TRUE(controller->titleUsesLightText->empty());
}

// ---- Title contrast.

TEST_F(BackdropTest, TitlesAreMeasuredUnderTheirText) {
    EXPECT_FALSE(controller->windowTextColor());  // nothing measured: the primary foreground
    struct Case {
        std::uint8_t grey;
        bool light;
    };
    for (const Case& c : {Case{250, false}, Case{5, true}}) {
        capture->standing = FakeCapture::display(primary, c.grey);
        showFinder();
        advance(0.2);
        const auto& decisions = controller->titleUsesLightText.get();
        ASSERT_EQ(decisions.count("heading"), 1u) << int(c.grey);
        EXPECT_EQ(decisions.at("heading"), c.light);
        for (const auto& w : controller->windows.get()) {
            const std::string key = std::to_string(w->ownerPID()) + ":" + std::to_string(w->id());
            ASSERT_EQ(decisions.count(key), 1u) << key;
            EXPECT_EQ(decisions.at(key), c.light);
            EXPECT_EQ(controller->titleColor(*w), c.light ? platform::Color::white(1) : platform::Color::white(0.1));
        }
        EXPECT_EQ(controller->windowTextColor(), c.light ? platform::Color::white(1) : platform::Color::white(0.1));
        controller->hide(true);
        advance(0.5);
    }

    // With the name hidden there is no heading; the surface colour follows the backdrop view.
    settings->showApplicationName = false;
    controller->configure(*settings);
    capture->standing = FakeCapture::display(primary, 250);
    showFinder(1);
    advance(0.2);
    EXPECT_EQ(controller->titleUsesLightText->count("heading"), 0u);
    EXPECT_EQ(controller->titleUsesLightText->size(), 1u);
    controller->usesLightWindowText = true;
    EXPECT_EQ(controller->windowTextColor(), platform::Color::white(1));
}

TEST_F(BackdropTest, TitleBoxesFollowTheCardsAndTheirText) {
    // Light everywhere but a dark strip 12 points wide where the first column's title boxes
    // begin: the front-most card's box starts 12 points further right and misses it, the short
    // title of the other card lies wholly on it, and the dark strip under the rest of a box is
    // never measured.
    renderer->copies = true;
    WindowRecords list = {
        WindowRecord::make({.id = 1, .ownerPID = finderPID, .title = "A", .frame = {200, 200, 640, 400},
                            .isOnScreen = true, .isFrontmost = true}),
        WindowRecord::make({.id = 2, .ownerPID = finderPID, .title = "B", .frame = {200, 200, 640, 400},
                            .isOnScreen = true}),
    };
    settings->previewsPerRow = 1;
    controller->configure(*settings);
    controller->show(finder, list, *settings);
    const Rect f = frame();
    const double stripLeft = f.minX() + 14;
    const double textEnd = stripLeft + 12 + 12;  // past the inset text of the front-most card
    capture->standing = FakeCapture::painted(primary, [&](double x, double) -> std::uint8_t {
        if (x >= stripLeft && x < stripLeft + 12) return 5;
        if (x >= textEnd && x < f.minX() + 14 + controller->thumbnailWidth.get()) return 5;  // under the box, not the text
        return 250;
    });
    advance(0.2);
    const auto& decisions = controller->titleUsesLightText.get();
    const std::string front = std::to_string(finderPID) + ":1", other = std::to_string(finderPID) + ":2";
    ASSERT_EQ(decisions.count(front), 1u);
    ASSERT_EQ(decisions.count(other), 1u);
    EXPECT_FALSE(decisions.at(front));  // measured right of the strip: light surface, dark text
    EXPECT_TRUE(decisions.at(other));   // on the strip: light text

    // A peek moves the inset to the peeked card.
    controller->peekedWindowID = 2u;
    controller->panel->setFrameOrigin({f.minX(), f.minY()});
    advance(0.2);
    controller->panel->setFrameOrigin({f.minX(), f.minY()});
    EXPECT_TRUE(controller->titleUsesLightText->at(front));
    EXPECT_FALSE(controller->titleUsesLightText->at(other));
}

TEST_F(BackdropTest, MovesAreThrottledAndOtherContentEmptiesTheDecisions) {
    capture->standing = FakeCapture::display(primary, 250);
    showFinder();
    advance(0.2);
    const Point o = frame().origin;
    controller->panel->setFrameOrigin({o.x + 1, o.y});
    const double first = controller->lastTitleContrastUpdate;
    ASSERT_TRUE(std::isfinite(first));
    advance(0.05);
    controller->panel->setFrameOrigin({o.x + 2, o.y});
    EXPECT_EQ(controller->lastTitleContrastUpdate, first);
    advance(0.06);
    controller->panel->setFrameOrigin({o.x + 3, o.y});
    EXPECT_GT(controller->lastTitleContrastUpdate, first);
    ASSERT_FALSE(controller->titleUsesLightText->empty());

    auto provider = std::make_shared<FakeProvider>("com.spotify.client");
    provider->state = playerState("com.spotify.client", 10, 200);
    controller->showMedia(target("Spotify", 310, bottomIcon(800)), *provider->state, provider, {});
    EXPECT_TRUE(controller->titleUsesLightText->empty());
    controller->hide(true);
}

}  // namespace
}  // namespace paneltest
