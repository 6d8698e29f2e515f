// One window listing (`WindowCatalog::windows`) on the simulated Mac and virtual time:
//  - one application with 20 windows (15 on screen, 3 minimized, 2 on another Space), as an
//    editor and as a browser whose private windows are shown by title only (the description of
//    every window is read and look-alikes are checked);
//  - a world of 20 applications with 200 windows, listing the one that has 50.
// A listing's reported time is the catalog's own work: the process's CPU time for the listing
// less the CPU time the simulated Mac metered inside its own calls (machine_us beside it; the
// screenshots the listing starts included). Each listing case keeps a twin that makes the same
// machine calls without the catalog (window list, application element, attribute reads, Space
// functions, screens), for comparison.
#include <benchmark/benchmark.h>

#include <string>

#include "Vantelle/dock/AXUtilities.h"
#include "Vantelle/dock/WindowCatalog.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/sim/CpuMeter.h"
#include "platform/sim/SimulatedMac.h"

namespace {

using namespace platform;
using namespace platform::sim;
using vantelle::DockTarget;
using vantelle::WindowCatalog;
using vantelle::WindowPrivacyMode;
using vantelle::WindowQueryOptions;
using vantelle::WindowSortOrder;

constexpr std::int32_t firstPID = 700;

// `count` windows of one application: every tenth minimized (with three in 20), every tenth
// shifted by five on another Space, the rest on screen, cascading over the primary display.
void addWindows(World& w, std::int32_t pid, int count, bool privateWindows) {
    for (int i = 0; i < count; ++i) {
        SimWindow win;
        win.ownerPID = pid;
        win.title = "Document " + std::to_string(i + 1) + " \u2014 Project";
        if (privateWindows && i % 4 == 3) win.title = "Page " + std::to_string(i) + " \u2014 Private Browsing";
        win.frame = {40.0 + 23 * (i % 20), 40.0 + 17 * (i % 20), 700.0 + 7 * (i % 5), 480.0 + 5 * (i % 3)};
        win.minimized = i % 10 == 2 || i == count - 1;
        if (i % 10 == 7) win.spaces = {2};
        w.windows.push_back(win);
    }
}

World world(int applications, int listedWindows, int otherWindows, bool browser) {
    World w;
    SimScreen primary;
    primary.displayID = 1;
    primary.frame = {0, 0, 1512, 982};
    primary.spaces = {1, 2};
    primary.currentSpace = 1;
    SimScreen upper;
    upper.displayID = 2;
    upper.frame = {1000, 982, 1920, 1080};
    w.screens = {primary, upper};
    for (int a = 0; a < applications; ++a) {
        SimApp app;
        app.pid = firstPID + a;
        app.bundleIdentifier = a == 0 && browser ? "com.apple.Safari" : "com.example.app" + std::to_string(a);
        app.name = "App " + std::to_string(a);
        app.bundleURL = "file:///Applications/App" + std::to_string(a) + ".app/";
        w.apps.push_back(app);
    }
    addWindows(w, firstPID, listedWindows, browser);
    for (int i = 0; i < otherWindows; ++i) addWindows(w, firstPID + 1 + i % (applications - 1), 1, false);
    return w;
}

WindowQueryOptions options(bool browser) {
    WindowQueryOptions o;
    o.includeMinimized = true;
    o.sortOrder = WindowSortOrder::title;
    o.minimizedMode = WindowPrivacyMode::preview;
    o.privateBrowserMode = browser ? WindowPrivacyMode::titleOnly : WindowPrivacyMode::preview;
    o.includeOtherDisplays = false;
    o.includeOtherSpaces = true;
    return o;
}

struct Bench {
    VirtualRuntime runtime;
    SimulatedMac mac;
    WindowCatalog catalog;
    DockTarget target;
    WindowQueryOptions options;

    Bench(World w, bool browser) : mac(std::move(w)), options(::options(browser)) {
        mac.install();
        const SimApp& app = *mac.world().app(firstPID);
        target.identity = *app.bundleIdentifier;
        target.title = *app.name;
        target.bundleIdentifier = app.bundleIdentifier;
        target.processIdentifier = app.pid;
        target.kind = DockTarget::Kind::application;
        for (auto& item : mac.world().dock.items)
            if (item.bundleIdentifier == app.bundleIdentifier) target.anchorFrame = item.frame;
    }
    ~Bench() { mac.uninstall(); }

    std::size_t listOnce() {
        auto task = catalog.windows(target, options);
        runtime.runUntilIdle();
        return task.result().size();
    }
    // The simulated machine records every call; keep that from growing without end.
    void trimRecorder(benchmark::State& state, std::int64_t i) {
        if ((i & 255) != 255) return;
        state.PauseTiming();
        mac.recorder().ax.clear();
        mac.recorder().privateCalls.clear();
        state.ResumeTiming();
    }
};

void runListing(benchmark::State& state, World w, bool browser) {
    Bench b(std::move(w), browser);
    const std::size_t listed = b.listOnce();
    CpuMeter::setEnabled(true);
    double machine = 0;
    std::int64_t i = 0;
    for (auto _ : state) {
        const double cpu = CpuMeter::processSeconds(), metered = CpuMeter::seconds();
        benchmark::DoNotOptimize(b.listOnce());
        const double inMachine = CpuMeter::seconds() - metered;
        state.SetIterationTime(CpuMeter::processSeconds() - cpu - inMachine);
        machine += inMachine;
        b.trimRecorder(state, i++);
    }
    CpuMeter::setEnabled(false);
    state.counters["listed"] = double(listed);
    state.counters["machine_us"] = machine * 1e6 / double(state.iterations());
}

// What the listing asks of the machine, without the catalog's work on the answers.
void runMachineCalls(benchmark::State& state, World w, bool browser) {
    Bench b(std::move(w), browser);
    auto& machine = platform::system();
    const std::int32_t pid = firstPID;
    std::int64_t i = 0;
    for (auto _ : state) {
        auto list = machine.windowServer().copyWindowInfo(kCGWindowListExcludeDesktopElements, kCGNullWindowID);
        benchmark::DoNotOptimize(list);
        AXElement app = machine.accessibility().createApplication(pid);
        machine.accessibility().setMessagingTimeout(app, 0.25f);
        for (const AXElement& e : vantelle::AXUtilities::elements(app, ax::windows)) {
            benchmark::DoNotOptimize(vantelle::AXUtilities::frame(e));
            benchmark::DoNotOptimize(vantelle::AXUtilities::boolean(e, ax::minimized));
            benchmark::DoNotOptimize(vantelle::AXUtilities::string(e, ax::role));
            benchmark::DoNotOptimize(vantelle::AXUtilities::string(e, ax::subrole));
            benchmark::DoNotOptimize(vantelle::AXUtilities::string(e, ax::title));
            if (browser) benchmark::DoNotOptimize(vantelle::AXUtilities::string(e, ax::description));
            benchmark::DoNotOptimize(vantelle::AXUtilities::boolean(e, ax::main));
        }
        auto& spaces = machine.spaceFunctions();
        for (int k = 0; k < 3; ++k) benchmark::DoNotOptimize(static_cast<bool>(spaces.lookupCGSMainConnectionID()));
        auto connection = spaces.lookupCGSMainConnectionID();
        benchmark::DoNotOptimize(spaces.lookupCGSCopyManagedDisplaySpaces()(connection()));
        // One Space query per off-screen window of the process.
        if (list)
            for (const Value& entry : *list) {
                const Value* owner = entry.find(kCGWindowOwnerPID);
                if (!owner || owner->int32() != pid || entry.find(kCGWindowIsOnscreen)) continue;
                auto copy = spaces.lookupCGSCopySpacesForWindows();
                auto c = spaces.lookupCGSMainConnectionID();
                benchmark::DoNotOptimize(copy(c(), 7, Array{*entry.find(kCGWindowNumber)}));
            }
        benchmark::DoNotOptimize(machine.workspace().screens());
        b.trimRecorder(state, i++);
    }
}

void BM_Listing20(benchmark::State& state) { runListing(state, world(1, 20, 0, false), false); }
void BM_MachineCalls20(benchmark::State& state) { runMachineCalls(state, world(1, 20, 0, false), false); }
void BM_Listing20Browser(benchmark::State& state) { runListing(state, world(1, 20, 0, true), true); }
void BM_MachineCalls20Browser(benchmark::State& state) { runMachineCalls(state, world(1, 20, 0, true), true); }
void BM_Listing50Of200(benchmark::State& state) { runListing(state, world(20, 50, 150, false), false); }
void BM_MachineCalls50Of200(benchmark::State& state) { runMachineCalls(state, world(20, 50, 150, false), false); }

BENCHMARK(BM_Listing20)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MachineCalls20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Listing20Browser)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MachineCalls20Browser)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Listing50Of200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MachineCalls50Of200)->Unit(benchmark::kMicrosecond);

// The catalog's own work alone: the rules the pairing applies per candidate pair.
void BM_PairingRules(benchmark::State& state) {
    const platform::Rect a{100, 100, 800, 600}, b{104, 98, 800, 600};
    for (auto _ : state) {
        benchmark::DoNotOptimize(WindowCatalog::isCredibleFrameMatch(a, b));
        benchmark::DoNotOptimize(WindowCatalog::titleMatchPenalty("Document 12 \u2014 Project", "Document 12 \u2014 Project - App"));
    }
}
BENCHMARK(BM_PairingRules);

}  // namespace

BENCHMARK_MAIN();
