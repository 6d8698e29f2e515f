// The panel's interaction paths on the simulated Mac and virtual time:
//  - the hit test of a pointer over a grid of 200 cards (the last card: every card is looked at);
//  - the type-search filter of 200 titles, as each keystroke runs it;
//  - one title-contrast measurement of 20 cards and the heading on a blurred backdrop;
//  - one idle pass of the backdrop loop (nothing to capture yet: the policy check and its sleep).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <limits>
#include <memory>
#include <string>

#include "Vantelle/core/AppSettings.h"
#include "Vantelle/panel/PreviewPanelController.h"
#include "Vantelle/panel/PreviewPanelViews.h"
#include "Vantelle/panel/TypeSearch.h"
#include "Vantelle/surface/PreviewBackgroundCapture.h"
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

// A capture that always has the same frame of a light display: after the first render nothing
// changes, so the loop's passes are idle.
class StillCapture final : public vantelle::PreviewBackgroundCapture {
public:
    Sample sample;
    explicit StillCapture(Rect screen) {
        auto buffer = PixelBuffer::create(int(screen.width()), int(screen.height()));
        std::fill(buffer->mutableBytes(), buffer->mutableBytes() + buffer->bytesPerRow() * std::size_t(buffer->height()),
                  std::uint8_t(230));
        sample = Sample{buffer, 1, 1, screen};
    }
    Task<std::optional<Sample>> capture(Rect) override { co_return sample; }
    void stop() override {}
    void prepareForVisiblePanel() override {}
};

struct Stage {
    VirtualRuntime runtime;
    std::unique_ptr<SimulatedMac> mac;
    vantelle::PreviewPanelViews views;
    std::shared_ptr<vantelle::AppSettings> settings;
    std::shared_ptr<vantelle::PreviewPanelController> controller;
    vantelle::WindowRecords windows;

    explicit Stage(int count) {
        World w;
        w.screens = {makeScreen(1, "Built-in Display", {0, 0, 1512, 982})};
        w.apps.push_back(makeInstalledApp(301, "com.example.Editor", "Editor"));
        mac = std::make_unique<SimulatedMac>(std::move(w));
        mac->install();
        TextMeasurer::install(&cachedSystemTextMeasurer());
        vantelle::PreviewPanelViewFactory::install(&views);
        settings = std::make_shared<vantelle::AppSettings>(std::make_shared<UserDefaults>());
        settings->panelTransparency = 0.7;
        controller = std::make_shared<vantelle::PreviewPanelController>();
        controller->configure(*settings);
        controller->backdropCapture = std::make_shared<StillCapture>(Rect{0, 0, 1512, 982});
        for (int i = 0; i < count; ++i)
            windows.push_back(vantelle::WindowRecord::make({.id = 500 + std::uint32_t(i), .ownerPID = 301,
                                                            .title = "Document " + std::to_string(i) + " — Report",
                                                            .frame = {100, 100, 800, 600}}));
        vantelle::DockTarget target;
        target.identity = "com.example.Editor";
        target.title = "Editor";
        target.processIdentifier = 301;
        target.anchorFrame = {700, 982 - 52, 48, 48};
        target.kind = vantelle::DockTarget::Kind::application;
        controller->show(target, windows, *settings);
        runtime.advance(0.5);
    }
    ~Stage() {
        controller->hide(true);
        controller.reset();
        vantelle::PreviewPanelViewFactory::install(nullptr);
        mac->uninstall();
    }
};

void windowCardHitTest(benchmark::State& state) {
    Stage stage(200);
    auto& c = *stage.controller;
    // The centre of the last card that lies inside the panel (a grid of 200 is cut off by the
    // screen), computed as the hit test lays the grid out: nearly every card is looked at.
    const Rect f = c.panel->frame();
    const std::size_t columns = std::size_t(std::max(c.layoutColumns.get(), 1));
    const auto& heights = c.windowRowHeights.get();
    Point point;
    std::uint32_t expected = 0;
    for (std::size_t i = c.windows->size(); i-- > 0;) {
        const std::size_t row = i / columns, column = i % columns;
        double above = 0;
        for (std::size_t r = 0; r < row && r < heights.size(); ++r) above += heights[r];
        const double height = row < heights.size() ? heights[row] : c.windowThumbnailHeight.get() + 30;
        point = {f.minX() + 10 + double(column) * (c.thumbnailWidth.get() + 8) + c.thumbnailWidth.get() / 2,
                 f.maxY() - 40 - above - 8.0 * double(row) - height / 2};
        auto hit = c.windowCard(point);
        if (hit && hit->id() == c.windows->at(i)->id()) {
            expected = hit->id();
            break;
        }
    }
    if (!expected) state.SkipWithError("no card lies inside the panel");
    state.counters["card"] = double(expected - 500);
    for (auto _ : state) benchmark::DoNotOptimize(c.windowCard(point));
}
BENCHMARK(windowCardHitTest)->Unit(benchmark::kMicrosecond);

void typeSearchFilter(benchmark::State& state) {
    vantelle::WindowRecords windows;
    for (int i = 0; i < 200; ++i)
        windows.push_back(vantelle::WindowRecord::make({.id = std::uint32_t(i), .ownerPID = 301,
                                                        .title = (i % 3 ? "Résumé " : "Ｆｕｌｌ ") + std::to_string(i) +
                                                                 " — Quarterly Report.pages"}));
    const std::string queries[] = {"r", "re", "rep", "repo", "report"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(vantelle::TypeSearch::filter(windows, queries[i++ % 5]));
}
BENCHMARK(typeSearchFilter)->Unit(benchmark::kMicrosecond);

void titleContrast(benchmark::State& state) {
    Stage stage(20);
    auto& c = *stage.controller;
    if (!c.titleContrastImage) state.SkipWithError("no backdrop image");
    for (auto _ : state) c.refreshTitleContrast(true);
    state.counters["keys"] = double(c.titleUsesLightText->size());
}
BENCHMARK(titleContrast)->Unit(benchmark::kMicrosecond);

// Virtual time moves one loop tick; the loop's pass finds nothing to capture and sleeps again.
void idleBackdropPass(benchmark::State& state) {
    Stage stage(4);
    for (auto _ : state) {
        stage.controller->backdropRevision += 0;  // nothing changed
        stage.runtime.advance(0.08);
    }
}
BENCHMARK(idleBackdropPass)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    useOffscreenPlatform();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
