// The simulated Mac's drawing: one snapshot of the demo world's arrangement (both displays, the
// pointer) at 1 and 2 pixels a point, and one capture-stream frame of the built-in display (its
// backing scale, BGRA) with 20 and with 200 windows, as the hover benchmark's worlds have them.
// Time is the process's CPU time (what Qt's raster engine fans out to its pool included); wall
// time is reported beside.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/HoverWorld.h"
#include "platform/sim/Renderer.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/ui/testing/ViewHarness.h"

namespace {

using namespace platform;
using namespace platform::sim;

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

void BM_CaptureFrame20Windows(benchmark::State& state) { captureFrame(state, hoverbench::hoverWorld(1, 20, 0)); }
void BM_CaptureFrame200Windows(benchmark::State& state) { captureFrame(state, hoverbench::hoverWorld(20, 50, 150)); }

}  // namespace

BENCHMARK(BM_DemoArrangement)->Arg(1)->Arg(2)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureFrame20Windows)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureFrame200Windows)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
