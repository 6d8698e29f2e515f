// What an interactive run costs at rest: the agent on the demo world with the simulated screens in
// a real window (run it under a display, e.g. xvfb-run), pointer still, no panel, real runtime;
// its process CPU time over a while (30 s, or VANTELLE_IDLE_SECONDS) beside that of a bare Qt loop
// with one 30 Hz timer measured in the same run, and the resident memory at rest. Targets: the
// ratio (interactive / bare) at most 1.5, resident memory at most 60 MB. The window's pictures are
// counted too: at rest only the clock's minute may ask for one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/support/RestingAgent.h"
#include "platform/graphics/TextMeasurer.h"
#include "platform/sim/InteractiveWindow.h"
#include "platform/ui/Text.h"

namespace {

// VmRSS of this process, in MB.
double residentMegabytes() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

struct Idle {
    double cpu = 0;
    double rss = 0;
    std::uint64_t renders = 0;
};

Idle measureInteractive(double seconds) {
    idlebench::RestingAgent agent;
    platform::sim::InteractiveWindow window(agent.mac());
    // VANTELLE_IDLE_NO_WINDOW=1: the same agent under the same display without the window, to
    // tell the window's share apart.
    if (!std::getenv("VANTELLE_IDLE_NO_WINDOW")) window.show();
    Idle idle;
    std::uint64_t renders = 0;
    idle.cpu = agent.rest(
        seconds, [&] { renders = window.renderCount(); },
        [&] {
            idle.renders = window.renderCount() - renders;
            idle.rss = residentMegabytes();
        });
    return idle;
}

void BM_InteractiveIdle(benchmark::State& state) {
    if (!platform::sim::InteractiveWindow::displayAvailable()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const double seconds = idlebench::idleSeconds();
    Idle idle;
    double bare = 0;
    for (auto _ : state) {
        idle = measureInteractive(seconds);
        bare = idlebench::measureBareLoop(seconds);
        state.SetIterationTime(idle.cpu);
    }
    state.counters["interactive_cpu_percent"] = idle.cpu / seconds * 100;
    state.counters["bare_cpu_percent"] = bare / seconds * 100;
    state.counters["ratio"] = bare > 0 ? idle.cpu / bare : 0;
    state.counters["resident_MB"] = idle.rss;
    state.counters["renders_at_rest"] = double(idle.renders);
}
BENCHMARK(BM_InteractiveIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::TextMeasurer::install(&platform::cachedSystemTextMeasurer());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
