// What the program costs at rest: the agent on the demo world with the real runtime (Qt's event
// loop, real time), pointer still off the Dock, no panel, after the start-up warm-up; its process
// CPU time over a while (30 s, or VANTELLE_IDLE_SECONDS) beside that of a bare Qt loop with one
// 30 Hz timer measured in the same run. The Dock observer's 1/30 s poll is the floor: the ratio
// (agent / bare) should stay at most 1.5.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "bench/support/RestingAgent.h"
#include "platform/graphics/TextMeasurer.h"
#include "platform/ui/Text.h"

namespace {

void BM_AgentIdle(benchmark::State& state) {
    const double seconds = idlebench::idleSeconds();
    double agent = 0, bare = 0;
    for (auto _ : state) {
        agent = idlebench::RestingAgent().rest(seconds);
        bare = idlebench::measureBareLoop(seconds);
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
