#include "platform/graphics/Blur.h"

// Two ways to one Gaussian, chosen by sigma:
// - small sigma: an exact separable kernel (sampled, normalised, radius 3.5 sigma) in float. Each
//   output row is made in one go: the vertical pass reads the source rows straight into one
//   line held in registers chunk by chunk, and the horizontal pass runs over that line while it
//   is still in cache, so no intermediate image is written and bands need no overlap;
// - larger sigma: average k × k blocks (the extended image, so edges repeat exactly), blur the
//   small image with the sigma that is left, and interpolate back bilinearly. The box and the
//   interpolation add known variances, which the small blur leaves out, so the whole is a
//   Gaussian of the asked sigma to within 1/255. With k ≈ sigma / 3 the small blur stays near
//   sigma 3 to 4.5 whatever the radius, so the cost is a few passes over the pixels.
// Rows are split into bands run on a small pool of threads. Working buffers belong to the thread
// that uses them and are kept between calls, so a blur allocates (and faults in) nothing new.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform {
namespace {

constexpr double maxSigma = 1e6;
// Block size k = floor(sigma / blockDivisor); below 2 the exact kernel is used.
constexpr double blockDivisor = 3.0;

// A buffer that only grows, so that repeated blurs of one size reuse its pages.
template <class T>
T* grown(std::vector<T>& v, std::size_t n) {
    if (v.size() < n) v.resize(n);
    return v.data();
}

// Per-thread working memory: the band buffers of whichever thread runs a band, and the small
// images of the thread that asked for the blur.
struct Scratch {
    std::vector<float> line, out, wideA, wideB;
    std::vector<std::uint16_t> sums16;
    std::vector<std::uint32_t> sums32;
    std::vector<float> low, blurred;
    std::vector<std::int16_t> line16, blurred16;
};
Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

// ---- Thread pool --------------------------------------------------------------------------

class Pool {
public:
    static Pool& shared() {
        static Pool pool;
        return pool;
    }

    int threadCount() const { return int(threads_.size()) + 1; }

    // Runs fn(0) … fn(count − 1), the caller taking part; rethrows the first exception.
    void parallelFor(int count, const std::function<void(int)>& fn) {
        if (count <= 0) return;
        if (count == 1 || threads_.empty()) {
            for (int i = 0; i < count; ++i) fn(i);
            return;
        }
        auto job = std::make_shared<Job>();
        job->fn = &fn;
        job->count = count;
        job->remaining = count;
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(job);
        }
        cv_.notify_all();
        work(*job);
        retire(job);
        std::unique_lock lock(job->mutex);
        job->done.wait(lock, [&] { return job->remaining.load() == 0; });
        if (job->error) std::rethrow_exception(job->error);
    }

    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }

private:
    struct Job {
        const std::function<void(int)>* fn = nullptr;
        int count = 0;
        std::atomic<int> next{0};
        std::atomic<int> remaining{0};
        std::mutex mutex;
        std::condition_variable done;
        std::exception_ptr error;  // guarded by mutex
    };

    Pool() {
        const unsigned hw = std::thread::hardware_concurrency();
        const int workers = int(std::clamp(hw, 1u, 8u)) - 1;
        for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { loop(); });
    }

    static void work(Job& job) {
        int i;
        while ((i = job.next.fetch_add(1)) < job.count) {
            try {
                (*job.fn)(i);
            } catch (...) {
                std::lock_guard lock(job.mutex);
                if (!job.error) job.error = std::current_exception();
            }
            if (job.remaining.fetch_sub(1) == 1) {
                std::lock_guard lock(job.mutex);
                job.done.notify_all();
            }
        }
    }

    void retire(const std::shared_ptr<Job>& job) {
        std::lock_guard lock(mutex_);
        auto it = std::find(jobs_.begin(), jobs_.end(), job);
        if (it != jobs_.end()) jobs_.erase(it);
    }

    void loop() {
        while (true) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
                if (stop_) return;
                job = jobs_.front();
            }
            work(*job);
            retire(job);
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<Job>> jobs_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

// At most this many bands for the calling thread's blur (0: no limit beyond the pool's).
thread_local int bandLimit = 0;

// Splits [begin, end) into about `parts` bands of at least minRows and runs them in parallel.
void forBands(int begin, int end, int minRows, const std::function<void(int, int)>& fn) {
    const int rows = end - begin;
    if (rows <= 0) return;
    Pool& pool = Pool::shared();
    int target = std::max(1, std::min(pool.threadCount() * 2, rows / std::max(1, minRows)));
    if (bandLimit > 0) target = std::min(target, bandLimit);
    const int band = (rows + target - 1) / target;
    const int count = (rows + band - 1) / band;
    pool.parallelFor(count, [&](int i) {
        const int a = begin + i * band;
        fn(a, std::min(end, a + band));
    });
}

// ---- Kernels ------------------------------------------------------------------------------
// Flat loops over interleaved channels, so the compiler vectorises them at whatever width the
// machine has; AVX2 is picked at run time where present.

// ThreadSanitizer instruments the run-time resolvers, which run before it is ready.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VANTELLE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VANTELLE_CLONES
#endif

// Rounds to nearest; blurred values stay within [0, 255] up to float error, clamped anyway.
VANTELLE_CLONES void floatsToBytes(const float* __restrict s, std::uint8_t* __restrict d, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        float v = s[i] + 0.5f;
        v = v < 0.f ? 0.f : (v > 255.f ? 255.f : v);
        d[i] = std::uint8_t(int(v));
    }
}

// The two passes work on chunks of 64 channel values summed in eight vector registers. Where
// the processor has AVX2 and FMA the kernels below use them (chosen once, at run time); the
// portable forms are plain loops.
constexpr std::size_t chunk = 64;

inline float scalar(float v) { return v; }
inline float scalar(std::uint8_t v) { return float(v); }

template <class T>
void verticalPortable(const T* const* rows, int r, const float* w, std::size_t n, float* __restrict out) {
    std::size_t j = 0;
    for (; j + chunk <= n; j += chunk) {
        float acc[chunk];
        for (std::size_t i = 0; i < chunk; ++i) acc[i] = w[0] * scalar(rows[0][j + i]);
        for (int t = 1; t <= r; ++t) {
            const T* a = rows[t] + j;
            const T* b = rows[r + t] + j;
            for (std::size_t i = 0; i < chunk; ++i) acc[i] += w[t] * (scalar(a[i]) + scalar(b[i]));
        }
        std::memcpy(out + j, acc, sizeof acc);
    }
    for (; j < n; ++j) {
        float acc = w[0] * scalar(rows[0][j]);
        for (int t = 1; t <= r; ++t) acc += w[t] * (scalar(rows[t][j]) + scalar(rows[r + t][j]));
        out[j] = acc;
    }
}

void horizontalPortable(const float* __restrict p, float* __restrict out, std::size_t n, const float* w, int r) {
    for (std::size_t j = 0; j < n; ++j) {
        float acc = w[0] * p[j];
        for (int t = 1; t <= r; ++t) acc += w[t] * (p[j - 4 * std::ptrdiff_t(t)] + p[j + 4 * std::size_t(t)]);
        out[j] = acc;
    }
}

#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
#define VANTELLE_AVX2_KERNELS 1

__attribute__((target("avx2,fma"))) inline __m256 load8(const float* p) { return _mm256_loadu_ps(p); }
__attribute__((target("avx2,fma"))) inline __m256 pair8(const float* a, const float* b) {
    return _mm256_add_ps(_mm256_loadu_ps(a), _mm256_loadu_ps(b));
}
__attribute__((target("avx2,fma"))) inline __m256 load8(const std::uint8_t* p) {
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
__attribute__((target("avx2,fma"))) inline __m256 pair8(const std::uint8_t* a, const std::uint8_t* b) {
    const __m256i x = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)));
    const __m256i y = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
    return _mm256_cvtepi32_ps(_mm256_add_epi32(x, y));
}

template <class T>
__attribute__((target("avx2,fma"))) void verticalAVX2(const T* const* rows, int r, const float* w, std::size_t n,
                                                      float* __restrict out) {
    std::size_t j = 0;
    for (; j + chunk <= n; j += chunk) {
        const __m256 w0 = _mm256_set1_ps(w[0]);
        __m256 acc[8];
        for (int v = 0; v < 8; ++v) acc[v] = _mm256_mul_ps(w0, load8(rows[0] + j + 8 * v));
        for (int t = 1; t <= r; ++t) {
            const T* a = rows[t] + j;
            const T* b = rows[r + t] + j;
            const __m256 wt = _mm256_set1_ps(w[t]);
            for (int v = 0; v < 8; ++v) acc[v] = _mm256_fmadd_ps(wt, pair8(a + 8 * v, b + 8 * v), acc[v]);
        }
        for (int v = 0; v < 8; ++v) _mm256_storeu_ps(out + j + 8 * v, acc[v]);
    }
    if (j < n) {
        const T* rest[129];
        for (int i = 0; i <= 2 * r && i < 129; ++i) rest[i] = rows[i] + j;
        if (2 * r < 129) {
            verticalPortable(rest, r, w, n - j, out + j);
        } else {
            std::vector<const T*> more(std::size_t(2 * r + 1));
            for (int i = 0; i <= 2 * r; ++i) more[std::size_t(i)] = rows[i] + j;
            verticalPortable(more.data(), r, w, n - j, out + j);
        }
    }
}

__attribute__((target("avx2,fma"))) void horizontalAVX2(const float* __restrict p, float* __restrict out, std::size_t n,
                                                        const float* w, int r) {
    std::size_t j = 0;
    for (; j + chunk <= n; j += chunk) {
        const __m256 w0 = _mm256_set1_ps(w[0]);
        __m256 acc[8];
        for (int v = 0; v < 8; ++v) acc[v] = _mm256_mul_ps(w0, load8(p + j + 8 * v));
        for (int t = 1; t <= r; ++t) {
            const float* a = p + j - 4 * std::ptrdiff_t(t);
            const float* b = p + j + 4 * std::size_t(t);
            const __m256 wt = _mm256_set1_ps(w[t]);
            for (int v = 0; v < 8; ++v) acc[v] = _mm256_fmadd_ps(wt, pair8(a + 8 * v, b + 8 * v), acc[v]);
        }
        for (int v = 0; v < 8; ++v) _mm256_storeu_ps(out + j + 8 * v, acc[v]);
    }
    if (j < n) horizontalPortable(p + j, out + j, n - j, w, r);
}

bool hasAVX2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return has;
}
#endif

// out[j] = w[0] c[j] + Σ_t w[t] (up[t][j] + down[t][j]) for j in [0, n): the vertical pass, with
// rows[t] = the row t above and rows[r + t] the row t below (rows[0] the centre).
template <class T>
void verticalPass(const T* const* rows, int r, const float* w, std::size_t n, float* __restrict out) {
#ifdef VANTELLE_AVX2_KERNELS
    if (hasAVX2()) return verticalAVX2(rows, r, w, n, out);
#endif
    verticalPortable(rows, r, w, n, out);
}

// out[j] = Σ w[|t|] p[j + 4t] for a line padded by r pixels (4r floats) on both sides.
void horizontalPass(const float* __restrict p, float* __restrict out, std::size_t n, const float* w, int r) {
#ifdef VANTELLE_AVX2_KERNELS
    if (hasAVX2()) return horizontalAVX2(p, out, n, w, r);
#endif
    horizontalPortable(p, out, n, w, r);
}

// d = a + f (b − a).
VANTELLE_CLONES void lerp(const float* __restrict a, const float* __restrict b, float f, float* __restrict d, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) d[i] = a[i] + f * (b[i] - a[i]);
}

template <class T>
VANTELLE_CLONES void assign(T* __restrict acc, const std::uint8_t* __restrict row, T times, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) acc[i] = T(times * row[i]);
}

template <class T>
VANTELLE_CLONES void accumulate(T* __restrict acc, const std::uint8_t* __restrict row, T times, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) acc[i] = T(acc[i] + times * row[i]);
}

inline long clampIndex(long v, long lo, long hi) { return v < lo ? lo : (v > hi ? hi : v); }

struct Kernel {
    int radius = 0;
    std::vector<float> weights;  // weights[0 … radius], symmetric
};

// Sampled and normalised; radius 3.5 sigma leaves tails of 1/2000 a side, a fraction of a level.
Kernel gaussianKernel(double sigma, double reach = 3.5) {
    Kernel k;
    k.radius = std::max(1, int(std::ceil(reach * sigma)));
    std::vector<double> w(std::size_t(k.radius) + 1);
    double sum = 0;
    for (int t = 0; t <= k.radius; ++t) {
        w[std::size_t(t)] = std::exp(-double(t) * t / (2 * sigma * sigma));
        sum += t == 0 ? w[0] : 2 * w[std::size_t(t)];
    }
    for (double v : w) k.weights.push_back(float(v / sum));
    return k;
}

// Separable blur of an edge-extended image of T (4 values a pixel; stride in values) for output
// columns [ox0, ox0 + ow) and rows [oy0, oy1); store(y, row) receives each output row (4 × ow
// floats). Column ox0 − r … may lie outside the image: those repeat the edge columns.
template <class T, class Store>
void separableBlur(const T* data, std::size_t stride, int width, int height, const Kernel& kernel, long ox0, int ow, int oy0,
                   int oy1, const Store& store) {
    const int r = kernel.radius;
    const float* w = kernel.weights.data();
    const long lx0 = ox0 - r, lx1 = ox0 + ow + r;  // the line's columns
    const long cx0 = clampIndex(lx0, 0, width), cx1 = clampIndex(lx1, 0, width);
    forBands(oy0, oy1, 8, [&](int ya, int yb) {
        Scratch& s = scratch();
        float* line = grown(s.line, std::size_t(lx1 - lx0) * 4);
        float* out = grown(s.out, std::size_t(ow) * 4);
        std::vector<const T*> rows(std::size_t(2 * r + 1));
        for (int y = ya; y < yb; ++y) {
            rows[0] = data + std::size_t(clampIndex(y, 0, height - 1)) * stride + std::size_t(cx0) * 4;
            for (int t = 1; t <= r; ++t) {
                rows[std::size_t(t)] = data + std::size_t(clampIndex(y - t, 0, height - 1)) * stride + std::size_t(cx0) * 4;
                rows[std::size_t(r + t)] = data + std::size_t(clampIndex(y + t, 0, height - 1)) * stride + std::size_t(cx0) * 4;
            }
            float* inside = line + std::size_t(cx0 - lx0) * 4;
            if (cx1 > cx0) verticalPass(rows.data(), r, w, std::size_t(cx1 - cx0) * 4, inside);
            // Columns beyond the image repeat its edge columns.
            for (long x = lx0; x < cx0; ++x) std::memcpy(line + std::size_t(x - lx0) * 4, inside, 16);
            for (long x = cx1; x < lx1; ++x) std::memcpy(line + std::size_t(x - lx0) * 4, inside + std::size_t(cx1 - cx0 - 1) * 4, 16);
            horizontalPass(line + 4 * std::size_t(r), out, std::size_t(ow) * 4, w, r);
            store(y, out);
        }
    });
}

struct Region {
    int x0, y0, x1, y1;  // output pixels [x0, x1) × [y0, y1)
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

void copyRegion(const std::uint8_t* src, std::size_t srcStride, const Region& region, std::uint8_t* dst,
                std::size_t dstStride) {
    for (int y = region.y0; y < region.y1; ++y)
        std::memcpy(dst + std::size_t(y - region.y0) * dstStride, src + std::size_t(y) * srcStride + std::size_t(region.x0) * 4,
                    std::size_t(region.width()) * 4);
}

#ifdef VANTELLE_AVX2_KERNELS
// The exact kernel in fixed point, as 8-bit blurs are usually made fast: weights in 1/32768ths
// (summing to exactly 32768, so flat stays flat) and values in 1/64ths of a level in 16-bit
// lanes, twice the lanes of the float kernels. Each band widens every source row once into a
// ring of 2r + 1 rows; the vertical pass sums the ring into one line, the horizontal pass runs
// over that line into bytes. A tap costs one rounding multiply of 16-bit lanes (the rounding
// stays far below a level over a kernel's taps).
constexpr int weightBits = 15;
constexpr int valueBits = 6;

struct FixedKernel {
    int radius = 0;
    std::vector<std::int16_t> weights;  // weights[0 … radius]
};

FixedKernel fixedKernel(const Kernel& k) {
    FixedKernel f;
    f.radius = k.radius;
    int sum = 0;
    for (int t = 0; t <= k.radius; ++t) {
        const int w = int(std::lround(double(k.weights[std::size_t(t)]) * (1 << weightBits)));
        f.weights.push_back(std::int16_t(w));
        sum += t == 0 ? w : 2 * w;
    }
    f.weights[0] = std::int16_t(f.weights[0] + ((1 << weightBits) - sum));
    return f;
}

__attribute__((target("avx2"))) inline __m256i load16(const std::int16_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline int roundingMultiply(int x, int w) { return (x * w + (1 << (weightBits - 1))) >> weightBits; }

// out[j] = Σ_t w[t] (up[t][j] + down[t][j]) + w[0] c[j], all in 1/64ths of a level.
__attribute__((target("avx2"))) void verticalFixed(const std::int16_t* const* rows, int r, const std::int16_t* w, std::size_t n,
                                                   std::int16_t* out) {
    std::size_t j = 0;
    for (; j + 64 <= n; j += 64) {
        const __m256i w0 = _mm256_set1_epi16(w[0]);
        __m256i acc[4];
        for (int g = 0; g < 4; ++g) acc[g] = _mm256_mulhrs_epi16(load16(rows[0] + j + 16 * g), w0);
        for (int t = 1; t <= r; ++t) {
            const __m256i wt = _mm256_set1_epi16(w[t]);
            const std::int16_t* a = rows[t] + j;
            const std::int16_t* b = rows[r + t] + j;
            for (int g = 0; g < 4; ++g)
                acc[g] = _mm256_add_epi16(acc[g], _mm256_mulhrs_epi16(_mm256_add_epi16(load16(a + 16 * g), load16(b + 16 * g)), wt));
        }
        for (int g = 0; g < 4; ++g) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j + 16 * g), acc[g]);
    }
    for (; j < n; ++j) {
        int acc = roundingMultiply(rows[0][j], w[0]);
        for (int t = 1; t <= r; ++t) acc += roundingMultiply(rows[t][j] + rows[r + t][j], w[t]);
        out[j] = std::int16_t(acc);
    }
}

__attribute__((target("avx2"))) void horizontalFixed(const std::int16_t* p, int r, const std::int16_t* w, std::size_t n,
                                                     std::uint8_t* out) {
    const __m256i half = _mm256_set1_epi16(1 << (valueBits - 1));
    std::size_t j = 0;
    for (; j + 32 <= n; j += 32) {
        const __m256i w0 = _mm256_set1_epi16(w[0]);
        __m256i acc[2];
        for (int g = 0; g < 2; ++g) acc[g] = _mm256_mulhrs_epi16(load16(p + j + 16 * g), w0);
        for (int t = 1; t <= r; ++t) {
            const __m256i wt = _mm256_set1_epi16(w[t]);
            const std::int16_t* a = p + j - 4 * std::ptrdiff_t(t);
            const std::int16_t* b = p + j + 4 * std::size_t(t);
            for (int g = 0; g < 2; ++g)
                acc[g] = _mm256_add_epi16(acc[g], _mm256_mulhrs_epi16(_mm256_add_epi16(load16(a + 16 * g), load16(b + 16 * g)), wt));
        }
        const __m256i lo = _mm256_srai_epi16(_mm256_add_epi16(acc[0], half), valueBits);
        const __m256i hi = _mm256_srai_epi16(_mm256_add_epi16(acc[1], half), valueBits);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), bytes);
    }
    for (; j < n; ++j) {
        int acc = roundingMultiply(p[j], w[0]);
        for (int t = 1; t <= r; ++t) acc += roundingMultiply(p[j - 4 * std::ptrdiff_t(t)] + p[j + 4 * std::size_t(t)], w[t]);
        const int v = (acc + (1 << (valueBits - 1))) >> valueBits;
        out[j] = std::uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

// n bytes to 16-bit values in 1/64ths.
__attribute__((target("avx2"))) void widenRow(const std::uint8_t* s, std::size_t n, std::int16_t* d) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_slli_epi16(v, valueBits));
    }
    for (; i < n; ++i) d[i] = std::int16_t(s[i] << valueBits);
}

// n floats (levels) to 16-bit values in 1/64ths, rounded.
__attribute__((target("avx2"))) void widenRow(const float* s, std::size_t n, std::int16_t* d) {
    const __m256 scale = _mm256_set1_ps(float(1 << valueBits));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i a = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_loadu_ps(s + i), scale));
        const __m256i b = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_loadu_ps(s + i + 8), scale));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8));
    }
    for (; i < n; ++i) d[i] = std::int16_t(std::lround(s[i] * float(1 << valueBits)));
}

// The horizontal pass kept in 1/64ths (for further work rather than bytes).
__attribute__((target("avx2"))) void horizontalFixed(const std::int16_t* p, int r, const std::int16_t* w, std::size_t n,
                                                     std::int16_t* out) {
    std::size_t j = 0;
    for (; j + 32 <= n; j += 32) {
        const __m256i w0 = _mm256_set1_epi16(w[0]);
        __m256i acc[2];
        for (int g = 0; g < 2; ++g) acc[g] = _mm256_mulhrs_epi16(load16(p + j + 16 * g), w0);
        for (int t = 1; t <= r; ++t) {
            const __m256i wt = _mm256_set1_epi16(w[t]);
            const std::int16_t* a = p + j - 4 * std::ptrdiff_t(t);
            const std::int16_t* b = p + j + 4 * std::size_t(t);
            for (int g = 0; g < 2; ++g)
                acc[g] = _mm256_add_epi16(acc[g], _mm256_mulhrs_epi16(_mm256_add_epi16(load16(a + 16 * g), load16(b + 16 * g)), wt));
        }
        for (int g = 0; g < 2; ++g) _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j + 16 * g), acc[g]);
    }
    for (; j < n; ++j) {
        int acc = roundingMultiply(p[j], w[0]);
        for (int t = 1; t <= r; ++t) acc += roundingMultiply(p[j - 4 * std::ptrdiff_t(t)] + p[j + 4 * std::size_t(t)], w[t]);
        out[j] = std::int16_t(acc);
    }
}

// The fixed-point blur of bytes or of levels in floats (stride in values) for output pixels
// [region.x0, region.x1) × [region.y0, region.y1); each output row goes to dst (bytes, or
// 16-bit values in 1/64ths), dstStride values apart.
template <class T, class D>
void blurFixed(const T* src, std::size_t srcStride, int width, int height, const FixedKernel& kernel, const Region& region,
               D* dst, std::size_t dstStride) {
    const int r = kernel.radius;
    const int ringRows = 2 * r + 1;
    const std::int16_t* w = kernel.weights.data();
    const long lx0 = long(region.x0) - r, lx1 = long(region.x1) + r;
    const long cx0 = clampIndex(lx0, 0, width), cx1 = clampIndex(lx1, 0, width);
    const std::size_t cw = std::size_t(cx1 - cx0) * 4;  // values of a widened row
    const std::size_t n = std::size_t(region.width()) * 4;
    forBands(region.y0, region.y1, 8, [&](int ya, int yb) {
        Scratch& s = scratch();
        std::int16_t* line = grown(s.line16, std::size_t(lx1 - lx0) * 4 + std::size_t(ringRows) * cw);
        std::int16_t* ring = line + std::size_t(lx1 - lx0) * 4;
        auto slot = [&](long sy) { return ring + std::size_t(((sy - (ya - r)) % ringRows + ringRows) % ringRows) * cw; };
        auto widen = [&](long sy) {
            widenRow(src + std::size_t(clampIndex(sy, 0, height - 1)) * srcStride + std::size_t(cx0) * 4, cw, slot(sy));
        };
        for (long sy = ya - r; sy < ya + r; ++sy) widen(sy);
        std::vector<const std::int16_t*> rows(static_cast<std::size_t>(ringRows));
        for (int y = ya; y < yb; ++y) {
            widen(y + r);  // the row entering the window takes the slot of the one leaving it
            rows[0] = slot(y);
            for (int t = 1; t <= r; ++t) {
                rows[std::size_t(t)] = slot(y - t);
                rows[std::size_t(r + t)] = slot(y + t);
            }
            std::int16_t* inside = line + std::size_t(cx0 - lx0) * 4;
            if (cw > 0) verticalFixed(rows.data(), r, w, cw, inside);
            for (long x = lx0; x < cx0; ++x) std::memcpy(line + std::size_t(x - lx0) * 4, inside, 8);
            for (long x = cx1; x < lx1; ++x) std::memcpy(line + std::size_t(x - lx0) * 4, inside + std::size_t(cx1 - cx0 - 1) * 4, 8);
            horizontalFixed(line + 4 * std::size_t(r), r, w, n, dst + std::size_t(y - region.y0) * dstStride);
        }
    });
}

// d = (a + f (b − a)) / 64: between two rows of 16-bit values, as levels.
void lerpWords(const std::int16_t* __restrict a, const std::int16_t* __restrict b, float f, float* __restrict d, std::size_t n) {
    const float unit = 1.0f / float(1 << valueBits);
    for (std::size_t i = 0; i < n; ++i) d[i] = (float(a[i]) + f * float(b[i] - a[i])) * unit;
}
#endif

void blurExact(const std::uint8_t* src, std::size_t srcStride, int width, int height, double sigma,
               const Region& region, std::uint8_t* dst, std::size_t dstStride) {
#ifdef VANTELLE_AVX2_KERNELS
    // Radius 3 sigma: tails of 1/700 a side, which the fixed-point rounding leaves well inside a level.
    if (hasAVX2())
        return blurFixed(src, srcStride, width, height, fixedKernel(gaussianKernel(sigma, 3.0)), region, dst, dstStride);
#endif
    const Kernel kernel = gaussianKernel(sigma);
    const std::size_t n = std::size_t(region.width()) * 4;
    separableBlur(src, srcStride, width, height, kernel, region.x0, region.width(), region.y0, region.y1,
                  [&](int y, const float* row) { floatsToBytes(row, dst + std::size_t(y - region.y0) * dstStride, n); });
}

// Mean of p(1 − p) over the k interpolation phases: the variance, in low-resolution units, that
// linear interpolation adds on average.
double interpolationVariance(int k) {
    double sum = 0;
    for (int m = 0; m < k; ++m) {
        const double u = (m + 0.5) / k - 0.5;
        const double p = u - std::floor(u);
        sum += p * (1 - p);
    }
    return sum / k;
}

long floorDiv(double v) { return long(std::floor(v)); }

// d[x] = bytes of the pixel interpolated between l = line[xi[x]] and the one after it by xf[x].
void widenToBytes(const float* line, const int* xi, const float* xf, int count, std::uint8_t* d) {
#if defined(__SSE2__)
    const __m128 half = _mm_set1_ps(0.5f), top = _mm_set1_ps(255.f), zero = _mm_setzero_ps();
    for (int x = 0; x < count; ++x) {
        const float* l = line + std::size_t(xi[x]) * 4;
        const __m128 a = _mm_loadu_ps(l), b = _mm_loadu_ps(l + 4);
        __m128 v = _mm_add_ps(_mm_add_ps(a, _mm_mul_ps(_mm_set1_ps(xf[x]), _mm_sub_ps(b, a))), half);
        v = _mm_min_ps(_mm_max_ps(v, zero), top);
        const __m128i i = _mm_cvttps_epi32(v);
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(i, i), _mm_setzero_si128());
        const int bytes = _mm_cvtsi128_si32(packed);
        std::memcpy(d + std::size_t(x) * 4, &bytes, 4);
    }
#else
    for (int x = 0; x < count; ++x) {
        const float* l = line + std::size_t(xi[x]) * 4;
        for (int c = 0; c < 4; ++c) {
            float value = l[c] + xf[x] * (l[c + 4] - l[c]) + 0.5f;
            value = value < 0.f ? 0.f : (value > 255.f ? 255.f : value);
            d[std::size_t(x) * 4 + c] = std::uint8_t(int(value));
        }
    }
#endif
}

// Block sums of the edge-extended image: rows first in integers, then blocks of columns.
// The averages go out as floats (levels) or, for the fixed-point kernels, 16-bit 1/64ths.
inline void storeAverage(float* o, float v) { *o = v; }
inline void storeAverage(std::int16_t* o, float v) { *o = std::int16_t(std::lround(v * float(1 << 6))); }

template <class T, class O = float>
void blockAverages(const std::uint8_t* src, std::size_t srcStride, int width, int height, int k, long lx0, long ly0,
                   int lw, int lh, O* low) {
    const long cx0 = std::max(0L, lx0 * k), cx1 = std::min(long(width), (lx0 + lw) * k);  // real columns used
    const float norm = float(1.0 / (double(k) * k));
    forBands(0, lh, 4, [&](int ja, int jb) {
        const std::size_t count = std::size_t(std::max(0L, cx1 - cx0)) * 4;
        T* acc;
        if constexpr (std::is_same_v<T, std::uint16_t>) {
            acc = grown(scratch().sums16, count);
        } else {
            acc = grown(scratch().sums32, count);
        }
        for (int j = ja; j < jb; ++j) {
            const long by0 = (ly0 + j) * k, by1 = by0 + k;
            const long ry0 = std::max(by0, 0L), ry1 = std::min(by1, long(height));
            // Rows above or below the image repeat the edge row.
            const long before = std::clamp(std::min(by1, 0L) - by0, 0L, long(k));
            const long after = std::clamp(by1 - std::max(by0, long(height)), 0L, long(k));
            bool first = true;
            auto addRow = [&](long y, long times) {
                const std::uint8_t* row = src + std::size_t(y) * srcStride + std::size_t(cx0) * 4;
                if (first) {
                    assign(acc, row, T(times), count);
                } else {
                    accumulate(acc, row, T(times), count);
                }
                first = false;
            };
            if (before > 0) addRow(0, before);
            if (after > 0) addRow(height - 1, after);
            for (long y = ry0; y < ry1; ++y) addRow(y, 1);
            O* out = low + std::size_t(j) * std::size_t(lw) * 4;
            using Sum = std::conditional_t<std::is_same_v<T, std::uint16_t>, std::uint32_t, std::uint64_t>;
            for (int i = 0; i < lw; ++i) {
                const long bx0 = (lx0 + i) * k, bx1 = bx0 + k;
                if (bx0 >= 0 && bx1 <= width) {  // the common case: a block inside the image
                    const T* a = acc + std::size_t(bx0 - cx0) * 4;
#if defined(__SSE2__)
                    if constexpr (std::is_same_v<T, std::uint16_t>) {  // a pixel's four sums at once
                        const __m128i zero = _mm_setzero_si128();
                        __m128i sum = zero;
                        for (int m = 0; m < k; ++m, a += 4)
                            sum = _mm_add_epi32(sum, _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)), zero));
                        if constexpr (std::is_same_v<O, float>) {
                            _mm_storeu_ps(out + std::size_t(i) * 4, _mm_mul_ps(_mm_cvtepi32_ps(sum), _mm_set1_ps(norm)));
                        } else {
                            const __m128i fixed = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sum), _mm_set1_ps(norm * float(1 << 6))));
                            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + std::size_t(i) * 4), _mm_packs_epi32(fixed, fixed));
                        }
                        continue;
                    }
#endif
                    Sum s0 = 0, s1 = 0, s2 = 0, s3 = 0;
                    for (int m = 0; m < k; ++m, a += 4) {
                        s0 += a[0];
                        s1 += a[1];
                        s2 += a[2];
                        s3 += a[3];
                    }
                    O* o = out + std::size_t(i) * 4;
                    storeAverage(o, float(s0) * norm);
                    storeAverage(o + 1, float(s1) * norm);
                    storeAverage(o + 2, float(s2) * norm);
                    storeAverage(o + 3, float(s3) * norm);
                    continue;
                }
                const long rx0 = std::max(bx0, 0L), rx1 = std::min(bx1, long(width));
                const long left = std::clamp(std::min(bx1, 0L) - bx0, 0L, long(k));
                const long right = std::clamp(bx1 - std::max(bx0, long(width)), 0L, long(k));
                std::uint64_t sum[4] = {0, 0, 0, 0};
                for (int c = 0; c < 4; ++c) {
                    if (left > 0) sum[c] += std::uint64_t(left) * acc[std::size_t(0 - cx0) * 4 + c];
                    if (right > 0) sum[c] += std::uint64_t(right) * acc[std::size_t(width - 1 - cx0) * 4 + c];
                }
                for (long x = rx0; x < rx1; ++x)
                    for (int c = 0; c < 4; ++c) sum[c] += acc[std::size_t(x - cx0) * 4 + c];
                for (int c = 0; c < 4; ++c) storeAverage(out + std::size_t(i) * 4 + c, float(sum[c]) * norm);
            }
        }
    });
}

// The last step of the block path: each output row between its two small rows at small width
// (between(j, f, mid) with j counted from the first small row the interpolation reads), then out
// to full width while writing bytes.
template <class Between>
void interpolate(const Region& region, int k, long ix0, long iy0, int bw, const Between& between, std::uint8_t* dst,
                 std::size_t dstStride) {
    const int ow = region.width();
    std::vector<int> xi(static_cast<std::size_t>(ow));
    std::vector<float> xf(static_cast<std::size_t>(ow));
    for (int x = 0; x < ow; ++x) {
        const double u = (region.x0 + x + 0.5) / k - 0.5;
        const long i = floorDiv(u);
        xi[std::size_t(x)] = int(i - ix0);
        xf[std::size_t(x)] = float(u - double(i));
    }
    const std::size_t smallRow = std::size_t(bw) * 4;
    forBands(region.y0, region.y1, 16, [&](int ya, int yb) {
        float* mid = grown(scratch().wideA, smallRow);
        for (int y = ya; y < yb; ++y) {
            const double v = (y + 0.5) / k - 0.5;
            const long j = floorDiv(v);
            between(j - iy0, float(v - double(j)), mid);
            widenToBytes(mid, xi.data(), xf.data(), ow, dst + std::size_t(y - region.y0) * dstStride);
        }
    });
}

void blurDownsampled(const std::uint8_t* src, std::size_t srcStride, int width, int height, double sigma, int k,
                     const Region& region, std::uint8_t* dst, std::size_t dstStride) {
    const double kk = double(k) * k;
    const double lowVariance = (sigma * sigma - (kk - 1) / 12.0 - kk * interpolationVariance(k)) / kk;
    const Kernel kernel = gaussianKernel(std::sqrt(std::max(lowVariance, 0.25)), 3.0);
    const int rl = kernel.radius;

    // Low-resolution samples the interpolation reads, then those the small blur reads.
    const long ix0 = floorDiv((region.x0 + 0.5) / k - 0.5), ix1 = floorDiv((region.x1 - 0.5) / k - 0.5) + 1;
    const long iy0 = floorDiv((region.y0 + 0.5) / k - 0.5), iy1 = floorDiv((region.y1 - 0.5) / k - 0.5) + 1;
    const long lx0 = ix0 - rl, ly0 = iy0 - rl;
    const int lw = int(ix1 - ix0 + 1 + 2 * rl), lh = int(iy1 - iy0 + 1 + 2 * rl);

    Scratch& mine = scratch();
    float* low = grown(mine.low, std::size_t(lw) * std::size_t(lh) * 4);
    if (k <= 257)  // k × 255 fits 16 bits
        blockAverages<std::uint16_t>(src, srcStride, width, height, k, lx0, ly0, lw, lh, low);
    else
        blockAverages<std::uint32_t>(src, srcStride, width, height, k, lx0, ly0, lw, lh, low);

    // Blur the small image; keep the samples the interpolation reads.
    const int bw = int(ix1 - ix0 + 1), bh = int(iy1 - iy0 + 1);
    const std::size_t smallRow = std::size_t(bw) * 4;
#ifdef VANTELLE_AVX2_KERNELS
    if (hasAVX2()) {
        std::int16_t* blurred16 = grown(mine.blurred16, smallRow * std::size_t(bh));
        blurFixed(low, std::size_t(lw) * 4, lw, lh, fixedKernel(kernel), Region{rl, rl, rl + bw, rl + bh}, blurred16, smallRow);
        interpolate(region, k, ix0, iy0, bw, [&](long j, float f, float* mid) {
            const std::int16_t* a = blurred16 + std::size_t(j) * smallRow;
            lerpWords(a, a + smallRow, f, mid, smallRow);
        }, dst, dstStride);
        return;
    }
#endif
    float* blurred = grown(mine.blurred, std::size_t(bw) * std::size_t(bh) * 4);
    separableBlur(low, std::size_t(lw) * 4, lw, lh, kernel, rl, bw, rl, rl + bh, [&](int y, const float* row) {
        std::memcpy(blurred + std::size_t(y - rl) * std::size_t(bw) * 4, row, std::size_t(bw) * 16);
    });

    interpolate(region, k, ix0, iy0, bw, [&](long j, float f, float* mid) {
        const float* a = blurred + std::size_t(j) * smallRow;
        lerp(a, a + smallRow, f, mid, smallRow);
    }, dst, dstStride);
}

void blurRegion(const std::uint8_t* src, std::size_t srcStride, int width, int height, double sigma,
                const Region& region, std::uint8_t* dst, std::size_t dstStride) {
    if (region.width() <= 0 || region.height() <= 0) return;
    if (!(sigma > 0)) {
        copyRegion(src, srcStride, region, dst, dstStride);
        return;
    }
    sigma = std::min(sigma, maxSigma);
    const double blocks = std::floor(sigma / blockDivisor);
    if (blocks < 2) {
        blurExact(src, srcStride, width, height, sigma, region, dst, dstStride);
    } else {
        blurDownsampled(src, srcStride, width, height, sigma, int(blocks), region, dst, dstStride);
    }
}

// The block path stopped at its small image, which the caller's drawing scales up: blocks of the
// source grid, one more a side than the region needs, blurred by what is left of sigma once the
// blocks and the scaling up (1/6 of a block² on average, over a fine target grid) are counted.
ReducedBlur blurReducedBlocks(const std::uint8_t* src, std::size_t srcStride, int width, int height, PixelFormat format,
                              double sigma, int k, const Region& region) {
    auto floorBlocks = [k](long v) { return v >= 0 ? v / k : -((-v + k - 1) / k); };
    const long bx0 = floorBlocks(region.x0) - 1, bx1 = floorBlocks(region.x1 - 1) + 2;
    const long by0 = floorBlocks(region.y0) - 1, by1 = floorBlocks(region.y1 - 1) + 2;
    const int bw = int(bx1 - bx0), bh = int(by1 - by0);
    const double kk = double(k) * k;
    const double lowVariance = (sigma * sigma - (kk - 1) / 12.0 - kk / 6.0) / kk;
    const Kernel kernel = gaussianKernel(std::sqrt(std::max(lowVariance, 0.25)), 3.0);
    const int rl = kernel.radius;
    const int lw = bw + 2 * rl, lh = bh + 2 * rl;

    // Work of a fraction of a millisecond: threads would cost more than they save.
    const int previousLimit = bandLimit;
    bandLimit = std::max(1, int(double(region.width()) * region.height() / 2e6));
    struct Restore {
        int value;
        ~Restore() { bandLimit = value; }
    } restore{previousLimit};

    const std::size_t stride = std::size_t(bw) * 4;
    std::vector<std::uint8_t> out(stride * std::size_t(bh));
    const std::size_t lowStride = std::size_t(lw) * 4;
#ifdef VANTELLE_AVX2_KERNELS
    if (hasAVX2()) {
        // The averages in 1/64ths, padded by the kernel's radius: the passes read them in place.
        std::int16_t* low = grown(scratch().blurred16, lowStride * std::size_t(lh));
        if (k <= 257)
            blockAverages<std::uint16_t>(src, srcStride, width, height, k, bx0 - rl, by0 - rl, lw, lh, low);
        else
            blockAverages<std::uint32_t>(src, srcStride, width, height, k, bx0 - rl, by0 - rl, lw, lh, low);
        const FixedKernel fixed = fixedKernel(kernel);
        forBands(0, bh, 8, [&](int ya, int yb) {
            std::int16_t* line = grown(scratch().line16, lowStride);
            std::vector<const std::int16_t*> rows(std::size_t(2 * rl + 1));
            for (int y = ya; y < yb; ++y) {
                const std::int16_t* centre = low + std::size_t(y + rl) * lowStride;
                rows[0] = centre;
                for (int t = 1; t <= rl; ++t) {
                    rows[std::size_t(t)] = centre - std::size_t(t) * lowStride;
                    rows[std::size_t(rl + t)] = centre + std::size_t(t) * lowStride;
                }
                verticalFixed(rows.data(), rl, fixed.weights.data(), lowStride, line);
                horizontalFixed(line + 4 * std::size_t(rl), rl, fixed.weights.data(), stride, out.data() + std::size_t(y) * stride);
            }
        });
    } else
#endif
    {
        float* low = grown(scratch().low, lowStride * std::size_t(lh));
        if (k <= 257)
            blockAverages<std::uint16_t>(src, srcStride, width, height, k, bx0 - rl, by0 - rl, lw, lh, low);
        else
            blockAverages<std::uint32_t>(src, srcStride, width, height, k, bx0 - rl, by0 - rl, lw, lh, low);
        separableBlur(low, lowStride, lw, lh, kernel, rl, bw, rl, rl + bh, [&](int y, const float* row) {
            floatsToBytes(row, out.data() + std::size_t(y - rl) * stride, stride);
        });
    }
    return ReducedBlur{Image::fromPixels(bw, bh, format, std::move(out), stride),
                       Rect{double(bx0 * k), double(by0 * k), double(bw) * k, double(bh) * k}, k};
}

}  // namespace

int reducedBlurFactor(double sigma) {
    if (!(sigma > 0)) return 1;
    const double blocks = std::floor(std::min(sigma, maxSigma) / reducedBlurDivisor);
    return blocks < 2 ? 1 : int(blocks);
}

std::optional<ReducedBlur> gaussianBlurReduced(const std::uint8_t* src, std::size_t srcBytesPerRow, int width, int height,
                                               PixelFormat format, double sigma, const Rect& region) {
    const int k = reducedBlurFactor(sigma);
    if (k < 2) {
        auto full = gaussianBlur(src, srcBytesPerRow, width, height, format, sigma, region);
        if (!full) return std::nullopt;
        const Rect covered = region.integral().intersection(Rect{0, 0, double(width), double(height)});
        return ReducedBlur{std::move(*full), covered, 1};
    }
    const Rect area = region.integral().intersection(Rect{0, 0, double(width), double(height)});
    if (area.isEmpty() || width <= 0 || height <= 0) return std::nullopt;
    const Region r{int(area.minX()), int(area.minY()), int(area.maxX()), int(area.maxY())};
    return blurReducedBlocks(src, srcBytesPerRow, width, height, format, std::min(sigma, maxSigma), k, r);
}

int gaussianBlurThreadCount() { return Pool::shared().threadCount(); }

void gaussianBlur(const std::uint8_t* src, std::size_t srcBytesPerRow, std::uint8_t* dst, std::size_t dstBytesPerRow,
                  int width, int height, double sigma) {
    if (width <= 0 || height <= 0) return;
    blurRegion(src, srcBytesPerRow, width, height, sigma, Region{0, 0, width, height}, dst, dstBytesPerRow);
}

Image gaussianBlur(const Image& image, double sigma) {
    if (image.isEmpty()) return image;
    const std::size_t stride = std::size_t(image.width()) * 4;
    std::vector<std::uint8_t> out(stride * std::size_t(image.height()));
    gaussianBlur(image.data(), image.bytesPerRow(), out.data(), stride, image.width(), image.height(), sigma);
    return Image::fromPixels(image.width(), image.height(), image.pixelFormat(), std::move(out), stride, image.scale());
}

std::optional<Image> gaussianBlur(const std::uint8_t* src, std::size_t srcBytesPerRow, int width, int height,
                                  PixelFormat format, double sigma, const Rect& region) {
    const Rect area = region.integral().intersection(Rect{0, 0, double(width), double(height)});
    if (area.isEmpty() || width <= 0 || height <= 0) return std::nullopt;
    const Region r{int(area.minX()), int(area.minY()), int(area.maxX()), int(area.maxY())};
    const std::size_t stride = std::size_t(r.width()) * 4;
    std::vector<std::uint8_t> out(stride * std::size_t(r.height()));
    blurRegion(src, srcBytesPerRow, width, height, sigma, r, out.data(), stride);
    return Image::fromPixels(r.width(), r.height(), format, std::move(out), stride);
}

std::optional<Image> gaussianBlur(const Image& image, double sigma, const Rect& region) {
    auto out = gaussianBlur(image.data(), image.bytesPerRow(), image.width(), image.height(), image.pixelFormat(), sigma,
                            region);
    if (out) return out->withScale(image.scale());
    return out;
}

}  // namespace platform
