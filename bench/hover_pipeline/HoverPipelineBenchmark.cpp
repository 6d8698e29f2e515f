// One Dock hover through the runtime's pipeline on the simulated Mac and virtual time, default
// settings, from the hover (the delay is 0, so its deadline) until the panel is ordered in; the
// panel is hidden before each:
//  (a) one application with 20 windows;
//  (b) 20 applications with 200 windows, hovering the one with 50.
// Reported time is the program's own work: the process's CPU time for the hover less the CPU
// time the simulated Mac metered inside its own calls (its capture and drawing included), which
// is reported beside as machine_ms. The same hovers without the sampled backdrop (transparency 0)
// show the pipeline's own work apart from the backdrop's capture and blur, and the blur of a
// panel-sized backdrop is reported beside.
#include <benchmark/benchmark.h>

#include <string>

#include <QCoreApplication>
#include <QEvent>

#include "Vantelle/core/AppRuntime.h"
#include "bench/support/HoverWorld.h"
#include "Vantelle/core/AppSettings.h"
#include "Vantelle/panel/PreviewPanelViews.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Blur.h"
#include "platform/graphics/TextMeasurer.h"
#include "platform/sim/CpuMeter.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/ui/Text.h"
#include "platform/ui/testing/ViewHarness.h"

namespace {

using namespace platform;
using namespace platform::sim;

using hoverbench::firstPID;

struct Bench {
    VirtualRuntime runtime;
    SimulatedMac mac;
    vantelle::PreviewPanelViews views;
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>();
    vantelle::AppSettings settings{defaults};
    std::unique_ptr<vantelle::AppRuntime> app;
    vantelle::DockTarget target;

    explicit Bench(World w, bool backdrop) : mac(std::move(w)) {
        if (!backdrop) settings.panelTransparency = 0;
        ViewHarness::ensureApplication();
        TextMeasurer::install(&cachedSystemTextMeasurer());
        mac.install();
        vantelle::PreviewPanelViewFactory::install(&views);
        app = std::make_unique<vantelle::AppRuntime>(settings);
        app->previewPanel().configure(settings);
        const SimApp& a = *mac.world().app(firstPID);
        target.identity = *a.bundleIdentifier;
        target.title = *a.name;
        target.bundleIdentifier = a.bundleIdentifier;
        target.processIdentifier = a.pid;
        target.kind = vantelle::DockTarget::Kind::application;
        for (auto& item : mac.world().dock.items)
            if (item.bundleIdentifier == a.bundleIdentifier) target.anchorFrame = item.frame;
        CpuMeter::setEnabled(true);
    }
    ~Bench() {
        CpuMeter::setEnabled(false);
        app.reset();
        runtime.runUntilIdle();
        vantelle::PreviewPanelViewFactory::install(nullptr);
        mac.uninstall();
    }

    // One hover until the panel is in; the program's own CPU seconds and the machine's.
    std::pair<double, double> hover() {
        const double cpu = CpuMeter::processSeconds(), machine = CpuMeter::seconds();
        app->handleDockTarget(target);
        for (int step = 0; step < 200 && !app->previewPanel().isPresenting(); ++step) {
            runtime.runUntilIdle();
            if (!app->previewPanel().isPresenting()) runtime.advance(0.004);
        }
        const double total = CpuMeter::processSeconds() - cpu, inMachine = CpuMeter::seconds() - machine;
        return {total - inMachine, inMachine};
    }
    void hide() {
        app->handleDockTarget(std::nullopt);
        app->previewPanel().hide(true);
        runtime.runUntilIdle();
        // What Qt's event loop would do between two hovers (deferred deletes, updates).
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        mac.recorder().ax.clear();
        mac.recorder().privateCalls.clear();
    }
};

void runHover(benchmark::State& state, World w, bool backdrop = true) {
    Bench b(std::move(w), backdrop);
    b.hover();
    b.hide();
    double machine = 0, own = 0;
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto [self, inMachine] = b.hover();
        state.SetIterationTime(self);
        own += self;
        machine += inMachine;
        shown = b.app->previewPanel().windows.get().size();
        state.PauseTiming();
        b.hide();
        state.ResumeTiming();
    }
    state.counters["machine_ms"] = benchmark::Counter(machine * 1e3 / double(state.iterations()));
    state.counters["own_ms"] = benchmark::Counter(own * 1e3 / double(state.iterations()));
    state.counters["shown"] = double(shown);
}

void BM_Hover20Windows(benchmark::State& state) { runHover(state, hoverbench::hoverWorld(1, 20, 0)); }
void BM_Hover50Of200Windows(benchmark::State& state) { runHover(state, hoverbench::hoverWorld(20, 50, 150)); }
void BM_Hover20WindowsWithoutBackdrop(benchmark::State& state) { runHover(state, hoverbench::hoverWorld(1, 20, 0), false); }
void BM_Hover50Of200WindowsWithoutBackdrop(benchmark::State& state) { runHover(state, hoverbench::hoverWorld(20, 50, 150), false); }

// The blur behind a grid of three cards (756 × 224 points at scale 2), for comparison.
void BM_BackdropBlurOfAPanel(benchmark::State& state) {
    std::vector<std::uint8_t> bytes(std::size_t(1512) * 448 * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = i % 4 == 3 ? 255 : std::uint8_t(i * 7 % 251);
    const Image frame = Image::fromPixels(1512, 448, PixelFormat::rgba8Premultiplied, std::move(bytes), 1512 * 4);
    for (auto _ : state) benchmark::DoNotOptimize(gaussianBlur(frame, 16));
}

BENCHMARK(BM_Hover20Windows)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hover50Of200Windows)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hover20WindowsWithoutBackdrop)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hover50Of200WindowsWithoutBackdrop)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackdropBlurOfAPanel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
