// The panel background image: one render at 1210 pixels (the three-column width at card width
// 240) from a 4096 × 2731 source with softening 0.2, for both blend modes, encoding excluded; a
// warm prepare (three cache files loaded); a cold one (source decoded, three renders, each encoded
// and written); and how soon a render on another thread ends after its task is cancelled.
// The source is the scenario's drawing on white, scaled up to 4096 × 2731.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "Vantelle/surface/PanelArtworkProcessor.h"
#include "platform/async/SerialExecutor.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Files.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ImageIO.h"

using namespace vantelle;
using namespace platform;
namespace fs = std::filesystem;

namespace {

const Image& source() {
    static const Image image = [] {
        auto file = ImageSource::createFromFile(fs::path(VANTELLE_BENCH_SOURCE_DIR) / "scenarios/artwork/source.png");
        if (!file) throw std::runtime_error("no scenarios/artwork/source.png");
        const Image drawing = file->decodeImage();
        auto context = BitmapContext::create(4096, 2731);
        context->setInterpolationQuality(InterpolationQuality::high);
        context->draw(drawing, {0, 0, 4096, 2731});
        return *context->makeImage();
    }();
    return image;
}

void BM_Render(benchmark::State& state) {
    const auto blend = state.range(0) ? PanelImageBlendMode::ignoreLightBackground : PanelImageBlendMode::normal;
    const Image& src = source();
    for (auto _ : state) {
        Image out = PanelArtworkProcessor::render(src, 1210, 0.2, blend);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(blend == PanelImageBlendMode::normal ? "normal" : "ignoreLightBackground");
}
BENCHMARK(BM_Render)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Folder {
    fs::path path = fs::temp_directory_path() / ("vantelle-bench-artwork-" + std::to_string(::getpid()));
    Folder() {
        fs::remove_all(path);
        fs::create_directories(path);
        auto png = encodePNG(source());
        files::writeAtomically(path / "source.png", std::string_view(reinterpret_cast<const char*>(png->data()), png->size()));
    }
    ~Folder() { fs::remove_all(path); }
};

PanelArtworkProcessor::Result prepareOnce(VirtualRuntime& runtime, PanelArtworkProcessor& processor) {
    auto task = processor.prepare(240, 0.2, PanelImageBlendMode::ignoreLightBackground, PanelImageSizingMode::shrinkOnly);
    runtime.runUntilIdle();
    return task.result();
}

void BM_PrepareWarm(benchmark::State& state) {
    VirtualRuntime runtime;
    Folder folder;
    PanelArtworkProcessor processor(folder.path);
    prepareOnce(runtime, processor);
    for (auto _ : state) {
        auto result = prepareOnce(runtime, processor);
        benchmark::DoNotOptimize(result.images.size());
    }
}
BENCHMARK(BM_PrepareWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrepareCold(benchmark::State& state) {
    VirtualRuntime runtime;
    Folder folder;
    PanelArtworkProcessor processor(folder.path);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder.path / "Cache");
        state.ResumeTiming();
        auto result = prepareOnce(runtime, processor);
        benchmark::DoNotOptimize(result.images.size());
    }
}
BENCHMARK(BM_PrepareCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A render on a thread of its own is cancelled `delay` ms after it began; the time from the
// cancellation to the task's end is reported as "end after cancel".
void BM_CancelDuringRender(benchmark::State& state) {
    VirtualRuntime runtime;
    const Image& src = source();
    const auto delay = std::chrono::milliseconds(state.range(0));
    SerialExecutor executor("bench.render", TaskPriority::utility, SerialThread::dedicated);
    double worst = 0, total = 0;
    int runs = 0;
    for (auto _ : state) {
        std::atomic<bool> started{false}, cancelled{false};
        auto task = spawnOn(executor, [&]() -> Task<void> {
            co_await yield();  // linked to the handle's cancellation from here on
            started = true;
            try {
                PanelArtworkProcessor::render(src, 1210, 0.2, PanelImageBlendMode::ignoreLightBackground);
            } catch (const CancellationError&) {
                cancelled = true;
            }
            co_return;
        });
        while (!started) std::this_thread::yield();
        std::this_thread::sleep_for(delay);
        const auto at = std::chrono::steady_clock::now();
        task.cancel();
        while (!task.isFinished()) std::this_thread::yield();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - at).count();
        if (!cancelled) state.SkipWithError("the render ended before it was cancelled");
        worst = std::max(worst, ms);
        total += ms;
        ++runs;
        runtime.runUntilIdle();
    }
    state.counters["end_after_cancel_ms"] = total / std::max(runs, 1);
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_CancelDuringRender)->Arg(2)->Arg(6)->Arg(10)->Arg(14)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
