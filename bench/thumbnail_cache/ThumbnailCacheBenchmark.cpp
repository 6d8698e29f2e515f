// The thumbnail cache's hot operations with its real key scheme:
//  - lookup: the picture of a record (image(for:)) and the refresh test, in caches of 50, 500 and
//    5000 entries, to show that neither depends on the number of entries. "Lookup" cycles through
//    every cached window, so its larger sizes also pay for memory that no longer fits the CPU's
//    caches; "lookup of a listing" asks for the 20 windows of one listing, as a hover does;
//  - store, evicting: a cache of 500 entries exactly at its byte budget takes a new window's
//    picture, which evicts the oldest entry (the steady state while the budget is full);
//  - store, replacing: a window already cached gets a newer picture (no eviction);
//  - end of session: the sweep for synthetic ids over 500 entries.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Vantelle/dock/WindowRecord.h"
#include "Vantelle/dock/WindowThumbnailCache.h"

namespace {

using vantelle::WindowRecord;
using vantelle::WindowThumbnailCache;

// A 480 × 105 picture: about 200 KB, so 500 of them fill the 96 MiB budget.
const platform::Image& picture() {
    static const platform::Image image = platform::Image::filled(480, 105, {40, 80, 120, 255});
    return image;
}

std::vector<std::shared_ptr<WindowRecord>> records(int count, std::uint32_t firstID = 1000) {
    std::vector<std::shared_ptr<WindowRecord>> out;
    for (int i = 0; i < count; ++i)
        out.push_back(WindowRecord::make({.id = firstID + std::uint32_t(i), .ownerPID = 400 + i % 25}));
    return out;
}

struct Filled {
    double clock = 0;
    std::vector<std::shared_ptr<WindowRecord>> windows;
    WindowThumbnailCache cache;
    explicit Filled(int count)
        : windows(records(count)),
          cache(std::int64_t(count) * std::int64_t(picture().byteCount()), [this] { return clock; }) {
        for (auto& r : windows) {
            clock += 0.01;
            cache.store(picture(), *r, false);
        }
    }
};

void BM_Lookup(benchmark::State& state) {
    Filled f(int(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        auto image = f.cache.image(*f.windows[i]);
        benchmark::DoNotOptimize(image);
        i = (i + 7) % f.windows.size();
    }
    state.counters["entries"] = double(f.cache.count());
}
BENCHMARK(BM_Lookup)->Arg(50)->Arg(500)->Arg(5000);

void BM_LookupOfAListing(benchmark::State& state) {
    Filled f(int(state.range(0)));
    std::vector<std::shared_ptr<WindowRecord>> listing(f.windows.begin() + 10, f.windows.begin() + 30);
    std::size_t i = 0;
    for (auto _ : state) {
        auto image = f.cache.image(*listing[i]);
        benchmark::DoNotOptimize(image);
        i = (i + 1) % listing.size();
    }
}
BENCHMARK(BM_LookupOfAListing)->Arg(50)->Arg(500)->Arg(5000);

void BM_NeedsRefresh(benchmark::State& state) {
    Filled f(int(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.cache.needsRefresh(*f.windows[i]));
        i = (i + 7) % f.windows.size();
    }
}
BENCHMARK(BM_NeedsRefresh)->Arg(50)->Arg(500)->Arg(5000);

void BM_StoreEvictingTheOldest(benchmark::State& state) {
    Filled f(500);
    auto newcomers = records(4096, 100000);
    std::size_t i = 0;
    for (auto _ : state) {
        f.clock += 0.01;
        f.cache.store(picture(), *newcomers[i], false);
        i = (i + 1) % newcomers.size();
    }
    if (f.cache.count() != 500 || f.cache.totalBytes() != f.cache.byteBudget()) state.SkipWithError("not at the budget");
}
BENCHMARK(BM_StoreEvictingTheOldest);

void BM_StoreReplacing(benchmark::State& state) {
    Filled f(500);
    std::size_t i = 0;
    for (auto _ : state) {
        f.clock += 0.01;
        f.cache.store(picture(), *f.windows[i], false);
        i = (i + 13) % f.windows.size();
    }
}
BENCHMARK(BM_StoreReplacing);

void BM_EndSession(benchmark::State& state) {
    Filled f(500);
    for (auto _ : state) f.cache.endSession();
}
BENCHMARK(BM_EndSession);

}  // namespace

BENCHMARK_MAIN();
