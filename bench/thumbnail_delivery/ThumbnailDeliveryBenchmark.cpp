// Delivering 20 pictures to the records of one listing, on the simulated Mac and virtual time,
// with the pictures ready at once (no capture latency, the window list already loaded, each
// screenshot a shared pre-rendered image), so that what is measured is the system's work: the
// listing's thumbnail steps, pairing, the bounded capture group, 20 stores in the cache and 20
// hand-overs to records that a card observes.
//  - deliver 20: the whole of it, per listing;
//  - platform share: the 20 screenshot requests and their completions alone, as the simulated
//    machine serves them; "deliver 20" less this figure is the system's own work;
//  - hand over 20: only the stores and the record updates, the innermost part.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "Vantelle/dock/WindowThumbnailLoader.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/sim/SimulatedMac.h"

namespace {

using namespace platform;
using namespace platform::sim;
using vantelle::WindowRecord;
using vantelle::WindowRecords;
using vantelle::WindowThumbnailLoader;

constexpr std::int32_t pid = 700;
constexpr int windowCount = 20;

World twentyWindows() {
    World w;
    SimScreen screen;
    screen.frame = {0, 0, 1920, 1080};
    w.screens = {screen};
    SimApp app;
    app.pid = pid;
    app.bundleIdentifier = "com.example.Editor";
    app.name = "Editor";
    w.apps = {app};
    for (int i = 0; i < windowCount; ++i) {
        SimWindow win;
        win.number = 1000 + i;
        win.ownerPID = pid;
        win.title = "Document " + std::to_string(i);
        win.frame = {20.0 + 30 * i, 40.0 + 20 * i, 720, 480};
        w.windows.push_back(win);
    }
    return w;
}

struct Bench {
    VirtualRuntime runtime;
    SimulatedMac mac{twentyWindows()};
    Image picture = Image::filled(960, 640, {30, 60, 90, 255});
    std::unique_ptr<WindowThumbnailLoader> loader;
    std::set<std::uint32_t> ids;

    Bench() {
        mac.install();
        mac.windowRenderer = [this](const SimWindow&, Size) { return picture; };
        loader = std::make_unique<WindowThumbnailLoader>();
        for (int i = 0; i < windowCount; ++i) ids.insert(1000 + i);
        // Load the window list once; it stays fresh while virtual time stands still.
        deliver(makeRecords());
    }
    ~Bench() {
        loader.reset();
        runtime.runUntilIdle();
        mac.uninstall();
    }
    WindowRecords makeRecords() {
        WindowRecords records;
        for (int i = 0; i < windowCount; ++i)
            records.push_back(WindowRecord::make({.id = std::uint32_t(1000 + i), .ownerPID = pid, .title = "Document " + std::to_string(i),
                                                  .frame = {20.0 + 30 * i, 40.0 + 20 * i, 720, 480}}));
        return records;
    }
    void deliver(const WindowRecords& records) {
        vantelle::WindowQueryOptions options;
        loader->beginListing();
        loader->prepareThumbnails(records, pid, ids, options);
        runtime.runUntilIdle();
    }
};

void BM_Deliver20ReadyPictures(benchmark::State& state) {
    Bench b;
    std::vector<Subscription> cards;
    for (auto _ : state) {
        state.PauseTiming();
        b.loader->purgeThumbnails();
        WindowRecords records = b.makeRecords();
        cards.clear();
        for (auto& r : records) cards.push_back(r->thumbnail.publisher().sink([](const std::optional<Image>&) {}));
        state.ResumeTiming();
        b.deliver(records);
        state.PauseTiming();
        for (auto& r : records)
            if (r->thumbnailPhase.get() != WindowRecord::ThumbnailPhase::ready) state.SkipWithError("a picture is missing");
        state.ResumeTiming();
    }
    state.counters["pictures"] = benchmark::Counter(windowCount * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Deliver20ReadyPictures)->Unit(benchmark::kMicrosecond);

void BM_PlatformShareOf20Screenshots(benchmark::State& state) {
    Bench b;
    std::vector<SCWindow> windows;
    for (int i = 0; i < windowCount; ++i) {
        SCWindow w;
        w.windowID = 1000 + i;
        w.frame = {20.0 + 30 * i, 40.0 + 20 * i, 720, 480};
        windows.push_back(w);
    }
    SCStreamConfiguration configuration;
    configuration.width = 1040;
    configuration.height = 693;
    configuration.showsCursor = false;
    for (auto _ : state) {
        int done = 0;
        for (auto& w : windows)
            b.mac.screenCapture().captureImage(SCContentFilter::desktopIndependentWindow(w), configuration,
                                               [&done](std::optional<Image>, std::exception_ptr) { ++done; });
        b.runtime.runUntilIdle();
        if (done != windowCount) state.SkipWithError("a screenshot is missing");
    }
}
BENCHMARK(BM_PlatformShareOf20Screenshots)->Unit(benchmark::kMicrosecond);

void BM_HandOver20(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        state.PauseTiming();
        WindowRecords records = b.makeRecords();
        std::vector<Subscription> cards;
        for (auto& r : records) {
            r->thumbnailPhase = WindowRecord::ThumbnailPhase::pending;
            cards.push_back(r->thumbnail.publisher().sink([](const std::optional<Image>&) {}));
        }
        state.ResumeTiming();
        for (auto& r : records) {
            b.loader->thumbnailCache().store(b.picture, *r, false);
            r->refreshThumbnail(b.picture);
        }
    }
}
BENCHMARK(BM_HandOver20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
