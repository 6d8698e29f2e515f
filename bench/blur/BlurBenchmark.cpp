// The backdrop blur on a display-sized frame, against an exact separable Gaussian (double
// precision, kernel radius 4 sigma, edges repeated) kept here as the error reference, and
// against OpenCV's GaussianBlur when OpenCV is installed. Time is wall time per frame (the
// blur is multi-threaded); max_error_255 is the largest difference from the reference in
// 1/255 steps. BlurReduced is the blur the panel's backdrop uses for the stronger radii: kept at
// a fraction of the resolution and scaled up when drawn; its errors are those of the picture
// scaled back up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "platform/graphics/Blur.h"

#ifdef VANTELLE_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 1800;
constexpr int kHeight = 1012;

// Something like a desktop: gradients, hard-edged windows, fine stripes and noise.
const std::vector<std::uint8_t>& frame() {
    static const std::vector<std::uint8_t> pixels = [] {
        std::vector<std::uint8_t> p(std::size_t(kWidth) * kHeight * 4);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> noise(-24, 24);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* px = &p[(std::size_t(y) * kWidth + x) * 4];
                int b = 40 + 150 * x / kWidth, g = 60 + 120 * y / kHeight, r = 90;
                if (x > 200 && x < 900 && y > 150 && y < 700) r = g = b = 245;            // a window
                if (x > 1000 && x < 1700 && y > 300 && y < 900) { r = 20; g = 20; b = 30; }  // a dark window
                if (x > 1100 && x < 1600 && y > 400 && y < 800 && (x / 3 + y / 2) % 4 == 0) r = g = b = 230;  // text
                if (y < 24) r = g = b = 250;  // menu bar
                b += noise(rng); g += noise(rng); r += noise(rng);
                px[0] = std::uint8_t(std::clamp(b, 0, 255));
                px[1] = std::uint8_t(std::clamp(g, 0, 255));
                px[2] = std::uint8_t(std::clamp(r, 0, 255));
                px[3] = 255;
            }
        return p;
    }();
    return pixels;
}

template <class Fn>
void parallelRows(int rows, Fn fn) {
    const int n = int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t)
        threads.emplace_back([&, t] {
            for (int y = t; y < rows; y += n) fn(y);
        });
    for (auto& th : threads) th.join();
}

// The exact separable Gaussian, unrounded (values 0 … 255).
std::vector<float> reference(double sigma) {
    const int r = int(std::ceil(4 * sigma));
    std::vector<double> w(std::size_t(2 * r + 1));
    double sum = 0;
    for (int t = -r; t <= r; ++t) sum += w[std::size_t(t + r)] = std::exp(-double(t) * t / (2 * sigma * sigma));
    for (double& v : w) v /= sum;
    const auto& src = frame();
    std::vector<double> horizontal(src.size());
    parallelRows(kHeight, [&](int y) {
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                double acc = 0;
                for (int t = -r; t <= r; ++t)
                    acc += w[std::size_t(t + r)] * src[(std::size_t(y) * kWidth + std::clamp(x + t, 0, kWidth - 1)) * 4 + c];
                horizontal[(std::size_t(y) * kWidth + x) * 4 + c] = acc;
            }
    });
    std::vector<float> out(src.size());
    parallelRows(kHeight, [&](int y) {
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                double acc = 0;
                for (int t = -r; t <= r; ++t)
                    acc += w[std::size_t(t + r)] *
                           horizontal[(std::size_t(std::clamp(y + t, 0, kHeight - 1)) * kWidth + x) * 4 + c];
                out[(std::size_t(y) * kWidth + x) * 4 + c] = float(acc);
            }
    });
    return out;
}

// CPU time of the whole process (every thread), milliseconds: a fair measure of work when the
// machine is busy with other things and wall time is not.
double processCPUms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

const std::vector<float>& cachedReference(double sigma) {
    static std::map<double, std::vector<float>> cache;
    auto it = cache.find(sigma);
    if (it == cache.end()) it = cache.emplace(sigma, reference(sigma)).first;
    return it->second;
}

// Largest difference from the reference, in 1/255 units.
double maxError(const std::vector<std::uint8_t>& out, double sigma) {
    const auto& ref = cachedReference(sigma);
    double worst = 0;
    for (std::size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::abs(double(out[i]) - ref[i]));
    return worst;
}

// The radii of the backdrop (transparency 1, 0.7 and 0.3 on a display at 0.9375 pixels per
// point: 2.76, 7.57 and 13.2), the edges between the blur's paths, and large radii.
const std::vector<double> kSigmas{2.76, 4, 7.57, 8, 10.8, 13.2, 16, 48};

void blurOurs(benchmark::State& state, double sigma) {
    const auto& src = frame();
    std::vector<std::uint8_t> out(src.size());
    const double cpu0 = processCPUms();
    for (auto _ : state) {
        platform::gaussianBlur(src.data(), kWidth * 4, out.data(), kWidth * 4, kWidth, kHeight, sigma);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["all_threads_cpu_ms"] = (processCPUms() - cpu0) / double(state.iterations());
    state.counters["max_error_255"] = maxError(out, sigma);
    state.counters["threads"] = platform::gaussianBlurThreadCount();
}

// The reduced blur of the whole frame as the panel's backdrop view shows it: scaled back up to
// the frame's grid bilinearly (pixel centres aligned, as smooth scaling does), which the error
// against the reference and mean_error_255 are measured on.
std::vector<std::uint8_t> scaledUp(const platform::ReducedBlur& reduced) {
    std::vector<std::uint8_t> out(std::size_t(kWidth) * kHeight * 4);
    const platform::Image& image = reduced.image;
    const double k = reduced.factor;
    auto axis = [&](int x, double origin, int size, int& i0, int& i1, double& f) {
        const double u = (x + 0.5 - origin) / k - 0.5;
        const double i = std::floor(u);
        f = u - i;
        i0 = std::clamp(int(i), 0, size - 1);
        i1 = std::clamp(int(i) + 1, 0, size - 1);
    };
    for (int y = 0; y < kHeight; ++y) {
        int y0, y1;
        double fy;
        axis(y, reduced.region.minY(), image.height(), y0, y1, fy);
        for (int x = 0; x < kWidth; ++x) {
            int x0, x1;
            double fx;
            axis(x, reduced.region.minX(), image.width(), x0, x1, fx);
            for (int c = 0; c < 4; ++c) {
                const double top = image.row(y0)[x0 * 4 + c] * (1 - fx) + image.row(y0)[x1 * 4 + c] * fx;
                const double bottom = image.row(y1)[x0 * 4 + c] * (1 - fx) + image.row(y1)[x1 * 4 + c] * fx;
                out[(std::size_t(y) * kWidth + x) * 4 + c] = std::uint8_t(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    }
    return out;
}

void blurReduced(benchmark::State& state, double sigma) {
    const auto& src = frame();
    const platform::Rect whole{0, 0, double(kWidth), double(kHeight)};
    std::optional<platform::ReducedBlur> reduced;
    const double cpu0 = processCPUms();
    for (auto _ : state) {
        reduced = platform::gaussianBlurReduced(src.data(), kWidth * 4, kWidth, kHeight, platform::PixelFormat::bgra8Premultiplied,
                                                sigma, whole);
        benchmark::DoNotOptimize(reduced->image.data());
    }
    state.counters["all_threads_cpu_ms"] = (processCPUms() - cpu0) / double(state.iterations());
    const std::vector<std::uint8_t> shown = scaledUp(*reduced);
    state.counters["max_error_255"] = maxError(shown, sigma);
    const auto& ref = cachedReference(sigma);
    double sum = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) sum += std::abs(double(shown[i]) - ref[i]);
    state.counters["mean_error_255"] = sum / double(shown.size());
    state.counters["factor"] = reduced->factor;
    state.counters["threads"] = platform::gaussianBlurThreadCount();
}

#ifdef VANTELLE_HAVE_OPENCV
// OpenCV with `threads` threads (0: its default).
void blurOpenCV(benchmark::State& state, double sigma, int threads) {
    const int before = cv::getNumThreads();
    if (threads > 0) cv::setNumThreads(threads);
    auto& src = const_cast<std::vector<std::uint8_t>&>(frame());
    const cv::Mat in(kHeight, kWidth, CV_8UC4, src.data());
    std::vector<std::uint8_t> out(src.size());
    cv::Mat result(kHeight, kWidth, CV_8UC4, out.data());
    const double cpu0 = processCPUms();
    for (auto _ : state) {
        cv::GaussianBlur(in, result, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["all_threads_cpu_ms"] = (processCPUms() - cpu0) / double(state.iterations());
    state.counters["max_error_255"] = maxError(out, sigma);
    state.counters["threads"] = cv::getNumThreads();
    cv::setNumThreads(before);
}
#endif

const bool registered = [] {
    for (double sigma : kSigmas) {
        const std::string name = "sigma:" + std::to_string(sigma).substr(0, std::to_string(sigma).find('.') + 3);
        benchmark::RegisterBenchmark(("Blur/" + name).c_str(), blurOurs, sigma)->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("BlurReduced/" + name).c_str(), blurReduced, sigma)->Unit(benchmark::kMillisecond)->UseRealTime();
#ifdef VANTELLE_HAVE_OPENCV
        benchmark::RegisterBenchmark(("OpenCV_sameThreads/" + name).c_str(), blurOpenCV, sigma, platform::gaussianBlurThreadCount())
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("OpenCV_defaultThreads/" + name).c_str(), blurOpenCV, sigma, 0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
#endif
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
