// The panel views' hot paths, drawn at scale 2 as on a Retina display:
//  - tray paint: a 12-card tray (cards 240 wide, four columns, every card with a picture, one
//    hovered with its glow) drawn whole;
//  - hover move: the hover moving to the next card: the state change, the tray's update of its
//    cards, and the redraw of the two cards with their glows;
//  - backdrop slide tick: the panel (700 × 330 points) moved by a point over a 1800 × 1012
//    capture, the capture-or-blur decision, and the backdrop redrawn (/0 without the window's own
//    move, which the simulated machine follows with a picture of the window; /1 with it);
//  - seek drag step: one pointer move of a seek-bar drag and the bar redrawn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <memory>

#include "Vantelle/dock/WindowRecord.h"
#include "Vantelle/panel/PreviewPanelController.h"
#include "Vantelle/surface/MediaCardViews.h"
#include "Vantelle/surface/PreviewBackdropView.h"
#include "Vantelle/surface/PreviewContentView.h"
#include "Vantelle/surface/PreviewPanelDecorationView.h"
#include "Vantelle/surface/WindowCard.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/graphics/TextMeasurer.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Text.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/ViewHarness.h"

namespace {

using namespace platform;
using vantelle::PreviewPanelController;
using vantelle::WindowRecord;

Image picture(int w, int h, std::uint8_t shade) {
    return Image::filled(w, h, {std::uint8_t(shade / 2), shade, std::uint8_t(255 - shade), 255});
}

struct Machine {
    VirtualRuntime runtime;
    sim::SimulatedMac mac{[] {
        sim::World w;
        w.screens = {sim::makeScreen(1, "Built-in Display", {0, 0, 2560, 1440})};
        return w;
    }()};
    Machine() {
        ViewHarness::ensureApplication();
        TextMeasurer::install(&cachedSystemTextMeasurer());
        mac.install();
        SystemAppearance::setOverride(AppearanceSettings{});
    }
    ~Machine() {
        SystemAppearance::setOverride(std::nullopt);
        mac.uninstall();
    }
};

QImage target(QSizeF points) {
    QImage image(int(points.width() * 2), int(points.height() * 2), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    return image;
}

struct Tray {
    Machine machine;
    std::shared_ptr<PreviewPanelController> controller = std::make_shared<PreviewPanelController>();
    std::unique_ptr<vantelle::PreviewContentView> view;
    QImage image;

    Tray() {
        vantelle::WindowRecords windows;
        for (int i = 0; i < 12; ++i) {
            auto w = WindowRecord::make({.id = std::uint32_t(100 + i), .ownerPID = 302, .title = "Document " + std::to_string(i),
                                         .isOnScreen = true, .isFrontmost = i == 0,
                                         .axElement = AXElement(AXElement::Kind::object, 302, std::uint64_t(i), std::uint64_t(i))});
            w->finishThumbnailCapture(picture(480, 290, std::uint8_t(40 + 15 * i)));
            windows.push_back(w);
        }
        auto& c = *controller;
        c.title = "Preview";
        c.typeSearchSource = windows;
        c.windows = windows;
        c.layoutColumns = 4;
        c.thumbnailWidth = 240;
        c.windowThumbnailHeight = 144;
        c.windowRowHeights = std::vector<double>{174, 174, 174};
        c.windowGridHeight = 174 * 3 + 16;
        c.windowTraySize = Size{4 * 240 + 3 * 8 + 20, 174 * 3 + 16 + 20 + 30};
        c.hoveredWindowID = 101;
        view = std::make_unique<vantelle::PreviewContentView>(controller);
        view->resize(int(c.windowTraySize->width), int(c.windowTraySize->height));
        view->show();
        machine.runtime.runUntilIdle();
        QApplication::processEvents();
        image = target(QSizeF(view->size()));
    }
    void paint(const QRegion& region = {}) {
        image.fill(Qt::transparent);
        QPainter p(&image);
        view->render(&p, QPoint(), region.isEmpty() ? QRegion(view->rect()) : region);
    }
};

void BM_TrayPaint(benchmark::State& state) {
    Tray tray;
    for (auto _ : state) {
        tray.paint();
        benchmark::DoNotOptimize(tray.image.constBits());
    }
}
BENCHMARK(BM_TrayPaint)->Unit(benchmark::kMillisecond);

void BM_HoverMove(benchmark::State& state) {
    Tray tray;
    std::size_t index = 1;
    for (auto _ : state) {
        const std::size_t next = (index + 1) % 12;
        auto* from = tray.view->cards()[index];
        auto* to = tray.view->cards()[next];
        tray.controller->hoveredWindowID = tray.controller->windows.get()[next]->id();
        tray.view->sync();
        // What changes on screen: the two cards and their glows.
        QRegion changed = QRegion(from->geometry().adjusted(-13, -13, 13, 15)) + QRegion(to->geometry().adjusted(-13, -13, 13, 15));
        tray.paint(changed);
        benchmark::DoNotOptimize(tray.image.constBits());
        index = next;
    }
}
BENCHMARK(BM_HoverMove)->Unit(benchmark::kMillisecond);

void BM_BackdropSlideTick(benchmark::State& state) {
    Machine machine;
    Panel panel({400, 300, 700, 330}, styleNonactivatingPanel);
    auto* backdrop = new vantelle::PreviewBackdropView;
    auto* decoration = new vantelle::PreviewPanelDecorationView(backdrop, nullptr);
    panel.setContentView(decoration);
    panel.orderFrontRegardless();
    machine.runtime.runUntilIdle();
    // A capture of the screen around the panel: 1800 × 1012 pixels over 900 × 506 points.
    backdrop->setCapturedImage(picture(1800, 1012, 120), Rect(300, 200, 900, 506));
    QImage image = target(QSizeF(decoration->size()));
    double x = 400;
    const bool withMove = state.range(0) != 0;
    for (auto _ : state) {
        x = x >= 480 ? 400 : x + 1;
        // The window's move itself also tells the simulated machine, which redraws its picture.
        if (!withMove) state.PauseTiming();
        panel.setFrameOrigin({x, 300});
        if (!withMove) state.ResumeTiming();
        backdrop->updateScreenPosition();
        image.fill(Qt::transparent);
        QPainter p(&image);
        backdrop->render(&p, backdrop->pos());
        benchmark::DoNotOptimize(image.constBits());
    }
    if (backdrop->imageView()->isHidden()) state.SkipWithError("the capture was not shown");
}
// 0: the backdrop's own work; 1: with the window's move.
BENCHMARK(BM_BackdropSlideTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SeekDragStep(benchmark::State& state) {
    Machine machine;
    auto* bar = new vantelle::MediaSeekBar;
    bar->set(0.3, 240, [](double) {});
    ViewHarness harness(bar, {192, 14});
    harness.press({20, 7});
    QImage image = target(QSizeF(192, 14));
    double x = 20;
    for (auto _ : state) {
        x = x >= 180 ? 20 : x + 1;
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 7), bar->mapToGlobal(QPointF(x, 7)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        image.fill(Qt::transparent);
        QPainter p(&image);
        bar->render(&p);
        benchmark::DoNotOptimize(image.constBits());
    }
    harness.release({x, 7});
}
BENCHMARK(BM_SeekDragStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
