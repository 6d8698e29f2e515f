// One Dock observer tick on a Dock of 40 items, on the simulated Mac and virtual time:
//  - still: the pointer has not moved and the last hit test is recent, so the tick only reads
//    the trust flag, the pointer and the uptime;
//  - hit test: the pointer moves between two spots of the same icon, so every tick crosses into
//    the Dock's accessibility tree, walks up to the item and reads it (no publication: the
//    target is equal);
//  - hit test, new target: the pointer alternates between two icons, so every tick publishes.
// "platform calls of a still tick" measures the three machine reads alone: the still tick less
// that figure is the observer's own work.
#include <benchmark/benchmark.h>

#include <string>

#include "Vantelle/dock/DockObserver.h"
#include "platform/async/Clocks.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/sim/SimulatedMac.h"

namespace {

using namespace platform;
using namespace platform::sim;

World fortyItemDock() {
    World w;
    SimScreen primary;
    primary.displayID = 1;
    primary.frame = {0, 0, 1512, 982};
    SimScreen upper;
    upper.displayID = 2;
    upper.frame = {1512, 982, 1920, 1080};
    w.screens = {primary, upper};
    w.dock.tileSize = 32;
    for (int i = 0; i < 34; ++i) {
        const std::string n = std::to_string(i);
        if (i % 5 == 4) {  // kept in the Dock, not running
            SimDockItem item;
            item.kind = DockItemKind::application;
            item.bundleIdentifier = "com.example.app" + n;
            item.title = "App " + n;
            item.url = "file:///Applications/App" + n + ".app/";
            w.dock.items.push_back(item);
            continue;
        }
        SimApp a;
        a.pid = 600 + i;
        a.bundleIdentifier = "com.example.app" + n;
        a.name = "App " + n;
        a.bundleURL = "file:///Applications/App" + n + ".app/";
        w.apps.push_back(a);
    }
    for (int i = 0; i < 5; ++i) {
        SimDockItem folder;
        folder.kind = DockItemKind::folder;
        folder.title = "Folder " + std::to_string(i);
        folder.url = "file:///Users/me/Folder" + std::to_string(i) + "/";
        w.dock.items.push_back(folder);
    }
    SimDockItem trash;
    trash.kind = DockItemKind::trash;
    trash.title = "Trash";
    w.dock.items.push_back(trash);
    return w;
}

struct Bench {
    VirtualRuntime runtime;
    SimulatedMac mac{fortyItemDock()};
    int published = 0;
    vantelle::DockObserver observer{[this](const std::optional<vantelle::DockTarget>&) { ++published; }};

    Bench() { mac.install(); }
    ~Bench() {
        observer.stop();
        mac.uninstall();
    }
    Point at(std::size_t item, double fx) {
        const Rect f = mac.world().dock.items.at(item).frame;
        return mac.world().worldToAppKit(Point{f.minX() + f.width() * fx, f.midY()});
    }
    // The simulated machine records every accessibility call; keep that from growing without end.
    void trimRecorder(benchmark::State& state, std::int64_t i) {
        if ((i & 4095) != 4095) return;
        state.PauseTiming();
        mac.recorder().ax.clear();
        state.ResumeTiming();
    }
};

void BM_StillTick(benchmark::State& state) {
    Bench b;
    if (b.mac.world().dock.items.size() != 40) state.SkipWithError("the Dock should hold 40 items");
    b.mac.setPointer(b.at(20, 0.5));
    b.observer.start();
    for (auto _ : state) b.observer.poll();
    if (b.published != 1) state.SkipWithError("a still tick published");
    state.counters["dock_items"] = double(b.mac.world().dock.items.size());
}
BENCHMARK(BM_StillTick);

void BM_PlatformCallsOfAStillTick(benchmark::State& state) {
    Bench b;
    auto& machine = platform::system();
    for (auto _ : state) {
        benchmark::DoNotOptimize(machine.accessibility().isProcessTrusted());
        benchmark::DoNotOptimize(machine.workspace().mouseLocation());
        benchmark::DoNotOptimize(platform::systemUptime());
    }
}
BENCHMARK(BM_PlatformCallsOfAStillTick);

void BM_HitTestTick(benchmark::State& state) {
    Bench b;
    const Point spots[2] = {b.at(20, 0.4), b.at(20, 0.6)};
    b.mac.setPointer(spots[0]);
    b.observer.start();
    std::int64_t i = 0;
    for (auto _ : state) {
        b.mac.setPointer(spots[i & 1]);
        b.observer.poll();
        b.trimRecorder(state, i++);
    }
    if (b.published != 1) state.SkipWithError("the same icon was published again");
    state.counters["dock_items"] = double(b.mac.world().dock.items.size());
}
BENCHMARK(BM_HitTestTick);

void BM_HitTestTickNewTarget(benchmark::State& state) {
    Bench b;
    const Point spots[2] = {b.at(19, 0.5), b.at(20, 0.5)};
    b.observer.start();
    std::int64_t i = 0;
    for (auto _ : state) {
        b.mac.setPointer(spots[i & 1]);
        b.observer.poll();
        b.trimRecorder(state, i++);
    }
    state.counters["published"] = benchmark::Counter(double(b.published), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_HitTestTickNewTarget);

// The pointer's move alone, to set against the hit-test ticks (they move it every iteration).
void BM_PointerMoveOnly(benchmark::State& state) {
    Bench b;
    const Point spots[2] = {b.at(20, 0.4), b.at(20, 0.6)};
    std::int64_t i = 0;
    for (auto _ : state) b.mac.setPointer(spots[i++ & 1]);
}
BENCHMARK(BM_PointerMoveOnly);

}  // namespace

BENCHMARK_MAIN();
