// What an interactive run costs at rest: the agent on the demo world with the simulated screens in
// a real window (run it under a display, e.g. xvfb-run), pointer still, no panel, real runtime;
// its process CPU time over a while (30 s, or VANTELLE_IDLE_SECONDS) beside that of a bare Qt loop
// with one 30 Hz timer measured in the same run, and the resident memory at rest. Targets: the
// ratio (interactive / bare) at most 1.5, resident memory at most 60 MB. The window's pictures are
// counted too: at rest only the clock's minute may ask for one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "Vantelle/core/AppDelegate.h"
#include "Vantelle/core/WindowingAppShell.h"
#include "Vantelle/panel/PreviewPanelViews.h"
#include "platform/async/RealRuntime.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/TextMeasurer.h"
#include "platform/sim/CpuMeter.h"
#include "platform/sim/InteractiveWindow.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/ui/Text.h"

namespace {

using platform::sim::CpuMeter;

double idleSeconds() {
    if (const char* s = std::getenv("VANTELLE_IDLE_SECONDS")) {
        const double v = std::atof(s);
        if (v > 0 && v < 3600) return v;
    }
    return 30;
}

void runLoop(double seconds) {
    QTimer::singleShot(int(seconds * 1000), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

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
    platform::RealRuntime runtime;
    auto mac = platform::sim::SimulatedMac::fromScenarioFile(platform::sim::defaultScenarioPath());
    {
        auto lock = mac->lock();
        mac->world().system.arguments = {"Vantelle", "--login-item"};
        mac->world().pointer.location = {700, 500};
    }
    mac->install();
    auto defaults = std::make_shared<platform::UserDefaults>();
    defaults->set(vantelle::WelcomePolicy::completedKey, true);
    platform::UserDefaults::setStandard(defaults);
    vantelle::PreviewPanelViews views;
    vantelle::PreviewPanelViewFactory::install(&views);
    Idle idle;
    {
        platform::sim::InteractiveWindow window(*mac);
        // VANTELLE_IDLE_NO_WINDOW=1: the same agent under the same display without the window, to
        // tell the window's share apart.
        if (!std::getenv("VANTELLE_IDLE_NO_WINDOW")) window.show();
        vantelle::WindowingAppShell shell;
        vantelle::AppDelegate delegate(shell, defaults);
        delegate.applicationDidFinishLaunching();
        runLoop(3);  // the start-up warm-up comes 2 s after the start
        const double start = CpuMeter::processSeconds();
        const auto renders = window.renderCount();
        runLoop(seconds);
        idle.cpu = CpuMeter::processSeconds() - start;
        idle.renders = window.renderCount() - renders;
        idle.rss = residentMegabytes();
        delegate.applicationWillTerminate();
    }
    vantelle::PreviewPanelViewFactory::install(nullptr);
    platform::UserDefaults::setStandard(nullptr);
    mac->uninstall();
    return idle;
}

double measureBareLoop(double seconds) {
    QTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(1000 / 30);
    const double start = CpuMeter::processSeconds();
    runLoop(seconds);
    benchmark::DoNotOptimize(ticks);
    return CpuMeter::processSeconds() - start;
}

void BM_InteractiveIdle(benchmark::State& state) {
    if (!platform::sim::InteractiveWindow::displayAvailable()) {
        state.SkipWithError("no display: run under xvfb-run");
        return;
    }
    const double seconds = idleSeconds();
    Idle idle;
    double bare = 0;
    for (auto _ : state) {
        idle = measureInteractive(seconds);
        bare = measureBareLoop(seconds);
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
