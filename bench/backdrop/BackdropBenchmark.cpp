// One frame of the backdrop as the panel makes it, on a real stream frame: the demo world's
// external display (1920 × 1080 points) captured at 1800 × 1012 pixels through the capture
// object, rows padded as the stream pads them. Per frame: a forced render of the whole frame
// (compare, blur, image) or the initial region (crop, blur, image), each followed by sampling
// the text contrast under a title and the style values, at the radii of transparency 1, 0.7 and
// 0.3 (a strong blur comes at the blur's reduced resolution, `factor` frame pixels an image pixel,
// as the panel's view takes it); and the unchanged path (the comparison alone) for a 700 × 330
// point panel. Time is wall time per frame (the blur is multi-threaded).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "Vantelle/surface/PreviewBackgroundCapture.h"
#include "Vantelle/surface/PreviewBackgroundRenderer.h"
#include "Vantelle/surface/PreviewBackgroundStyle.h"
#include "Vantelle/surface/PreviewTextContrast.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/Blur.h"
#include "platform/sim/SimulatedMac.h"

using namespace vantelle;
using namespace platform;

namespace {

const Rect panel(1600, 1100, 700, 330);  // on the external display, AppKit points

struct Bench {
    VirtualRuntime runtime;
    LogCapture quiet;
    std::unique_ptr<sim::SimulatedMac> mac;
    std::unique_ptr<PreviewBackgroundRenderer> renderer;
    PreviewBackgroundCapture::Sample sample;

    Bench() {
        mac = sim::SimulatedMac::fromScenarioFile(std::filesystem::path(VANTELLE_BENCH_SOURCE_DIR) / "scenarios" / "demo.json");
        mac->install();
        renderer = std::make_unique<PreviewBackgroundRenderer>();
        PreviewBackgroundCapture capture;
        capture.capture(panel);
        runtime.runUntilIdle();
        runtime.advance(0.2);
        auto second = capture.capture(panel);
        runtime.runUntilIdle();
        auto s = second.result();
        if (!s) throw std::runtime_error("the stream delivered no frame");
        sample = *s;
    }
    ~Bench() {
        renderer.reset();
        runtime.runUntilIdle();
        mac->uninstall();
    }
    template <class T>
    T finish(Task<T> task) {
        runtime.runUntilIdle();
        return task.result();
    }
    // What the panel does with a backdrop image: the contrast under a title (300 × 18 frame pixels
    // in the middle of the region, in the image's pixels) and the style.
    bool styleAndContrast(const PreviewBackdropImage& blurred, double transparency) {
        const Image& image = blurred.image;
        const Rect& covered = blurred.pixelRegion;
        const double k = covered.width() / image.width();
        const Rect title(covered.width() / 2 - 150, covered.height() / 2 - 20, 300, 18);
        auto rgb = PreviewTextContrast::sample(image, Rect(title.minX() / k, title.minY() / k, title.width() / k, title.height() / k));
        benchmark::DoNotOptimize(PreviewBackgroundStyle::smokeAlpha(transparency));
        return rgb && PreviewTextContrast::usesLightText(*rgb, Color::white(0.93), transparency, std::nullopt);
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

double radiusFor(double transparency) { return PreviewBackgroundStyle::blurRadius(transparency) * bench().sample.scale; }

void forcedRender(benchmark::State& state, double transparency) {
    Bench& b = bench();
    const double radius = radiusFor(transparency);
    const Rect whole(0, 0, b.sample.pixelBuffer->width(), b.sample.pixelBuffer->height());
    for (auto _ : state) {
        auto image = b.finish(b.renderer->render(b.sample.pixelBuffer, radius, whole, true));
        if (!image) state.SkipWithError("no image");
        benchmark::DoNotOptimize(b.styleAndContrast(*image, transparency));
    }
    state.counters["radius_px"] = radius;
    state.counters["factor"] = platform::reducedBlurFactor(radius);
}

void initialRegion(benchmark::State& state, double transparency) {
    Bench& b = bench();
    const double radius = radiusFor(transparency);
    const Rect whole(0, 0, b.sample.pixelBuffer->width(), b.sample.pixelBuffer->height());
    for (auto _ : state) {
        auto image = b.finish(b.renderer->renderInitialRegion(b.sample.pixelBuffer, radius, whole));
        if (!image) state.SkipWithError("no image");
        benchmark::DoNotOptimize(b.styleAndContrast(*image, transparency));
    }
    state.counters["radius_px"] = radius;
    state.counters["factor"] = platform::reducedBlurFactor(radius);
}

void unchanged(benchmark::State& state) {
    Bench& b = bench();
    const double points = PreviewBackgroundStyle::blurRadius(0.7);
    const Rect region = PreviewBackdropRefreshPolicy::pixelRegion(panel, b.sample.screenFrame, b.sample.scale, points);
    b.finish(b.renderer->render(b.sample.pixelBuffer, points * b.sample.scale, region, true));
    for (auto _ : state) {
        auto image = b.finish(b.renderer->render(b.sample.pixelBuffer, points * b.sample.scale, region, false));
        if (image) state.SkipWithError("rendered an unchanged frame");
    }
    state.counters["region_px"] = region.width() * region.height();
}

const bool registered = [] {
    for (double t : {1.0, 0.7, 0.3}) {
        const std::string name = "transparency:" + std::to_string(t).substr(0, 3);
        benchmark::RegisterBenchmark(("ForcedRender/" + name).c_str(), forcedRender, t)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("InitialRegion/" + name).c_str(), initialRegion, t)->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::RegisterBenchmark("Unchanged/panel:700x330", unchanged)->Unit(benchmark::kMillisecond)->UseRealTime();
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
