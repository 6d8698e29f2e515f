// The panel's hot paths on the simulated Mac and virtual time:
//  - the grid metrics for 1 to 200 windows on a 1428 × 888 room;
//  - one slide tick of a visible 20-window panel: the eased frame, the panel's frame change with
//    its callback (content layout, backdrop position, title contrast), as the slide timer does
//    120 times a second;
//  - one poll of the deferred hide: the pointer read and the region test.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "Vantelle/core/AppSettings.h"
#include "Vantelle/dock/ScreenCoordinates.h"
#include "Vantelle/panel/PreviewPanelAnimations.h"
#include "Vantelle/panel/PreviewPanelController.h"
#include "Vantelle/panel/PreviewPanelViews.h"
#include "Vantelle/panel/WindowPreviewLayout.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/TextMeasurer.h"
#include "platform/sim/ScriptDriver.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/system/System.h"
#include "platform/ui/Text.h"

namespace {

using namespace platform;
using namespace platform::sim;

// The item count comes from the registered argument, and the other inputs stay fixed, so runs
// differ only in how many windows have to be laid out.
void metrics(benchmark::State& state) {
    const int items = int(state.range(0));
    for (auto _ : state) {
        auto m = vantelle::WindowPreviewLayout::metrics(items, 4, 320, true, {1428, 888});
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(metrics)->Arg(1)->Arg(4)->Arg(9)->Arg(20)->Arg(50)->Arg(200);

// A visible panel of 20 windows above a bottom Dock icon.
struct Stage {
    // Declared first, so it is built before the machine, views and controller and destroyed after
    // them.
    VirtualRuntime runtime;
    std::unique_ptr<SimulatedMac> mac;
    // The factory is given this object's address, so it has to outlive that registration; the
    // destructor clears the pointer before members are destroyed.
    vantelle::PreviewPanelViews views;
    std::shared_ptr<vantelle::AppSettings> settings;
    std::shared_ptr<vantelle::PreviewPanelController> controller;

    // The machine, text measurer and view factory are installed before the controller is created
    // and shown. The world must be complete before it is moved into the machine.
    Stage() {
        World w;
        w.screens = {makeScreen(1, "Built-in Display", {0, 0, 1512, 982})};
        w.apps.push_back(makeInstalledApp(301, "com.example.Editor", "Editor"));
        mac = std::make_unique<SimulatedMac>(std::move(w));
        mac->install();
        TextMeasurer::install(&cachedSystemTextMeasurer());
        vantelle::PreviewPanelViewFactory::install(&views);
        settings = std::make_shared<vantelle::AppSettings>(std::make_shared<UserDefaults>());
        controller = std::make_shared<vantelle::PreviewPanelController>();
        controller->configure(*settings);
        vantelle::WindowRecords windows;
        for (std::uint32_t i = 0; i < 20; ++i)
            windows.push_back(vantelle::WindowRecord::make(
                {.id = 500 + i, .ownerPID = 301, .title = "Document " + std::to_string(i), .frame = {100, 100, 800, 600}}));
        vantelle::DockTarget target;
        target.identity = "com.example.Editor";
        target.title = "Editor";
        target.processIdentifier = 301;
        // y counts down from the top here: 982 - 52 = 930, and 930 + 48 = 978 leaves the icon 4
        // points above the screen's bottom edge.
        target.anchorFrame = {700, 982 - 52, 48, 48};
        target.kind = vantelle::DockTarget::Kind::application;
        controller->show(target, windows, *settings);
        // Runs 0.3 s of virtual time, so work scheduled by the show happens here and not inside a
        // timed loop.
        runtime.advance(0.3);
    }
    // The controller is released while the view factory and the machine are still installed; the
    // globals are withdrawn after it.
    ~Stage() {
        controller.reset();
        vantelle::PreviewPanelViewFactory::install(nullptr);
        mac->uninstall();
    }
};

void slideTick(benchmark::State& state) {
    Stage stage;
    auto& panel = *stage.controller->panel;
    const Rect start = panel.frame();
    const Rect destination = start.offsetBy(200, 0);
    double progress = 0;
    for (auto _ : state) {
        // Steps of 1/24 make a sweep of about 24 ticks, 0.2 s at 120 Hz. Past 1 the progress
        // returns to 0, so the panel jumps back to its start and every iteration still sets a
        // different frame.
        progress += 1.0 / 24;
        if (progress > 1) progress = 0;
        panel.setFrame(vantelle::PreviewSlideAnimation::frame(start, destination, progress), true);
    }
}
BENCHMARK(slideTick)->Unit(benchmark::kMicrosecond);

void hidePoll(benchmark::State& state) {
    Stage stage;
    stage.mac->setPointer({300, 600});
    const Rect frame = stage.controller->panel->frame();
    const Rect anchor = stage.controller->activeAnchorFrame;
    // Left empty, so the region test runs without a slide destination. Both frames are read once
    // outside the loop, which leaves only the pointer read and the test timed.
    const std::optional<Rect> destination;
    for (auto _ : state) {
        const Point pointer = system().workspace().mouseLocation();
        benchmark::DoNotOptimize(vantelle::PreviewInteractionGeometry::keepsPanel(pointer, frame, destination, anchor));
    }
}
BENCHMARK(hidePoll);

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, because Qt chooses its platform plugin when the application
    // object is constructed.
    useOffscreenPlatform();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
