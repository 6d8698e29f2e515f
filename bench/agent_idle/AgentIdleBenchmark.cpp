// What the program costs at rest: the agent on the demo world with the real runtime (Qt's event
// loop, real time), pointer still off the Dock, no panel, after the start-up warm-up; its process
// CPU time over a while (30 s, or VANTELLE_IDLE_SECONDS) beside that of a bare Qt loop with one
// 30 Hz timer measured in the same run. The Dock observer's 1/30 s poll is the floor: the ratio
// (agent / bare) should stay at most 1.5.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "Vantelle/core/AppDelegate.h"
#include "Vantelle/core/WindowingAppShell.h"
#include "Vantelle/panel/PreviewPanelViews.h"
#include "platform/async/RealRuntime.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/TextMeasurer.h"
#include "platform/sim/CpuMeter.h"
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

// Runs Qt's event loop for `seconds` of real time.
void runLoop(double seconds) {
    QTimer::singleShot(int(seconds * 1000), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

double measureAgent(double seconds) {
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
    double cpu = 0;
    {
        vantelle::WindowingAppShell shell;
        vantelle::AppDelegate delegate(shell, defaults);
        delegate.applicationDidFinishLaunching();
        runLoop(3);  // the start-up warm-up comes 2 s after the start
        const double start = CpuMeter::processSeconds();
        runLoop(seconds);
        cpu = CpuMeter::processSeconds() - start;
        delegate.applicationWillTerminate();
    }
    vantelle::PreviewPanelViewFactory::install(nullptr);
    platform::UserDefaults::setStandard(nullptr);
    mac->uninstall();
    return cpu;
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

void BM_AgentIdle(benchmark::State& state) {
    const double seconds = idleSeconds();
    double agent = 0, bare = 0;
    for (auto _ : state) {
        agent = measureAgent(seconds);
        bare = measureBareLoop(seconds);
        state.SetIterationTime(agent);
    }
    state.counters["agent_cpu_percent"] = agent / seconds * 100;
    state.counters["bare_cpu_percent"] = bare / seconds * 100;
    state.counters["ratio"] = bare > 0 ? agent / bare : 0;
}
BENCHMARK(BM_AgentIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    platform::TextMeasurer::install(&platform::cachedSystemTextMeasurer());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
