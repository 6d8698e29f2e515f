/*
 * Builds a small simulated Mac with two screens and one app, and a fixture that publishes made-up
 * window lists on a real panel controller. A test first fills the controller, usually through
 * grid(), then calls showContent() to build the content view at the published tray size. After
 * that it changes controller properties or moves the pointer and calls settle() before it reads
 * the cards. The controller is the state shared by test and view, and card positions are always
 * asked of the view.
 */
#pragma once
// The panel views on their own: a controller whose published state a test sets directly, the
// content view in a view harness, a small machine for the clocks and the appearance.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>

#include "Vantelle/dock/WindowRecord.h"
#include "Vantelle/panel/PreviewPanelController.h"
#include "Vantelle/surface/PreviewContentView.h"
#include "Vantelle/surface/WindowCard.h"
#include "platform/graphics/TextMeasurer.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Text.h"
#include "platform/ui/testing/ViewHarness.h"
#include "tests/support/SimTest.h"

namespace viewstest {

using namespace platform;
using vantelle::PreviewPanelController;
using vantelle::WindowCard;
using vantelle::WindowRecord;
using vantelle::WindowRecords;

inline sim::World viewsWorld() {
    sim::World w;
    w.screens = {sim::makeScreen(1, "Built-in Display", {0, 0, 1440, 900}), sim::makeScreen(2, "Studio", {1440, 0, 1920, 1080})};
    w.apps.push_back(sim::makeInstalledApp(302, "com.apple.Safari", "Safari"));
    w.frontmostPID = 302;
    return w;
}

// A window that may show a picture, with an accessibility element unless told otherwise.
inline std::shared_ptr<WindowRecord> window(std::uint32_t id, std::string title, bool frontmost = false,
                                            vantelle::WindowPrivacyMode mode = vantelle::WindowPrivacyMode::preview,
                                            bool withElement = true) {
    WindowRecord::Parameters p;
    p.id = id;
    p.ownerPID = 302;
    p.ownerName = "Safari";
    p.title = std::move(title);
    p.frame = {100, 100, 800, 500};
    p.isOnScreen = true;
    p.isFrontmost = frontmost;
    p.presentationMode = mode;
    // Capture follows the mode here, so a preview window that may not be captured has to be built
    // from its own Parameters.
    p.allowsThumbnailCapture = mode == vantelle::WindowPrivacyMode::preview;
    if (withElement) p.axElement = platform::AXElement(platform::AXElement::Kind::object, 302, id, id);
    return WindowRecord::make(p);
}

// A picture of the given pixel size: a blue field with a white band across its top.
inline Image picture(int w, int h) {
    std::vector<std::uint8_t> bytes(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer division: a height of 1000 gives 200 white rows, and a height below 5 gives
            // none.
            const bool band = y < h / 5;
            std::uint8_t* px = &bytes[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            px[0] = band ? 255 : 40;
            px[1] = band ? 255 : 90;
            px[2] = band ? 255 : 200;
            px[3] = 255;
        }
    return Image::fromPixels(w, h, PixelFormat::rgba8Premultiplied, std::move(bytes), std::size_t(w) * 4);
}

class ViewsTest : public vantelletest::SimTest {
protected:
    std::shared_ptr<PreviewPanelController> controller;
    std::unique_ptr<ViewHarness> harness;
    vantelle::PreviewContentView* content = nullptr;

    void SetUp() override {
        ViewHarness::ensureApplication();
        TextMeasurer::install(&cachedSystemTextMeasurer());
        useWorld(viewsWorld());
        SystemAppearance::setOverride(AppearanceSettings{});
        controller = std::make_shared<PreviewPanelController>();
    }

    void TearDown() override {
        // The view goes before the controller it was built on; content dangles from here on.
        harness.reset();
        controller.reset();
        // The override is static state and would otherwise reach the next test.
        SystemAppearance::setOverride(std::nullopt);
        SimTest::TearDown();
    }

    // A grid as the controller lays it out: `columns` columns of 320 × 192 pictures.
    void grid(WindowRecords windows, int columns = 2, std::vector<double> rowHeights = {}) {
        const int rows = int((windows.size() + std::size_t(columns) - 1) / std::size_t(std::max(columns, 1)));
        controller->title = "Safari";
        controller->contentKind = PreviewPanelController::ContentKind::windows;
        // Copied before the list is moved away below. The source is the unfiltered list, which a
        // test can leave full while it empties windows.
        controller->typeSearchSource = windows;
        controller->windows = std::move(windows);
        controller->layoutColumns = columns;
        controller->thumbnailWidth = 320;
        controller->windowThumbnailHeight = 192;
        if (rowHeights.empty()) rowHeights.assign(std::size_t(std::max(rows, 1)), 222);
        controller->windowRowHeights = rowHeights;
        double height = 0;
        for (double h : rowHeights) height += h;
        // Gaps lie between rows only: heights of 200 and 180 give 380 + 8 = 388.
        height += 8 * double(std::max(int(rowHeights.size()) - 1, 0));
        controller->windowGridHeight = height;
        // Two columns give 320 × 2 + 8 + 20 = 668; zero columns count as one and give 340.
        const double width = 320 * std::max(columns, 1) + 8 * (std::max(columns, 1) - 1) + 20;
        // Read last, because the header depends on the source list set above and on
        // showsApplicationName, which a test must set before calling grid().
        controller->windowTraySize = Size{width, height + 20 + (controller->showsTrayHeader() ? 30 : 0)};
    }

    void showContent() {
        auto* view = new vantelle::PreviewContentView(controller);
        // The size is taken once, so the tray size must be published before this call.
        const Size size = controller->windowTraySize.get();
        harness = std::make_unique<ViewHarness>(view, QSizeF(size.width, size.height));
        content = view;
        settle();
    }

    // Lets the posted redraws run.
    void settle() {
        // The second runtime pass picks up work that the harness pass posted.
        runtime.runUntilIdle();
        harness->runUntilIdle();
        runtime.runUntilIdle();
    }

    WindowCard* card(std::size_t index) const { return content->cards().at(index); }
    // The default point is the middle of a 320-point card and lies inside its 192-point picture.
    QPointF cardPoint(std::size_t index, QPointF inCard = {160, 100}) const {
        return content->cardRect(index).topLeft() + inCard;
    }
};

}  // namespace viewstest
