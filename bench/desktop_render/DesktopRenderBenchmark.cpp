// The simulated Mac's drawing: one snapshot of the demo world's arrangement (both displays, the
// pointer) at 1 and 2 pixels a point, and one capture-stream frame of the built-in display (its
// backing scale, BGRA) with 20 and with 200 windows, as the hover benchmark's worlds have them.
// Time is the process's CPU time (what Qt's raster engine fans out to its pool included); wall
// time is reported beside.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/sim/Renderer.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/ui/testing/ViewHarness.h"

namespace {

using namespace platform;
using namespace platform::sim;

World hoverWorld(int applications, int listedWindows, int otherWindows) {
    World w;
    w.screens = {makeScreen(1, "Built-in Display", {0, 0, 1512, 982}, 2, {1, 2}),
                 makeScreen(2, "External Display", {1000, 982, 1920, 1080}, 1, {3})};
    for (int a = 0; a < applications; ++a)
        w.apps.push_back(makeInstalledApp(700 + a, "com.example.app" + std::to_string(a), "App " + std::to_string(a)));
    auto add = [&w](std::int32_t pid, int count) {
        for (int i = 0; i < count; ++i) {
            SimWindow win;
            win.ownerPID = pid;
            win.title = "Document " + std::to_string(i + 1) + " \u2014 Project";
            win.frame = {40.0 + 23 * (i % 20), 60.0 + 17 * (i % 20), 700.0 + 7 * (i % 5), 480.0 + 5 * (i % 3)};
            win.minimized = i % 10 == 2;
            if (i % 10 == 7) win.spaces = {2};
            w.windows.push_back(win);
        }
    };
    add(700, listedWindows);
    for (int i = 0; i < otherWindows; ++i) add(700 + 1 + i % (applications - 1), 1);
    w.frontmostPID = 700;
    return w;
}

// The pictures carry text only with a GUI application.
void ensureText() { ViewHarness::ensureApplication(); }

void BM_DemoArrangement(benchmark::State& state) {
    ensureText();
    const auto mac = SimulatedMac::fromScenarioFile(std::filesystem::path(VANTELLE_BENCH_SOURCE_DIR) / "scenarios" / "demo.json");
    const double scale = double(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(Renderer::renderArrangement(*mac, scale, true));
}

void captureFrame(benchmark::State& state, World world) {
    ensureText();
    SimulatedMac mac(std::move(world));
    DesktopRenderRequest request = mac.desktopRequest(1, 2);
    request.format = PixelFormat::bgra8Premultiplied;
    for (auto _ : state) benchmark::DoNotOptimize(mac.renderDesktop(request));
}

void BM_CaptureFrame20Windows(benchmark::State& state) { captureFrame(state, hoverWorld(1, 20, 0)); }
void BM_CaptureFrame200Windows(benchmark::State& state) { captureFrame(state, hoverWorld(20, 50, 150)); }

}  // namespace

BENCHMARK(BM_DemoArrangement)->Arg(1)->Arg(2)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureFrame20Windows)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureFrame200Windows)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
