// Reading the players' replies: a Music status reply into a now-playing state, a reply carrying
// 2 MB of artwork (against one plain copy of the bytes), and one round trip through the script
// thread under the real runtime with a host that answers at once.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <cstring>
#include <vector>

#include "Vantelle/media/AppleScriptExecutor.h"
#include "Vantelle/media/AppleScriptRunner.h"
#include "Vantelle/media/MusicPreviewProvider.h"
#include "platform/async/RealRuntime.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/sim/SimulatedMac.h"

using namespace vantelle;
using platform::AppleEventDescriptor;
using D = AppleEventDescriptor;

namespace {

AppleEventDescriptor musicStatusReply() {
    // Nine items in a fixed order, because a list descriptor is read by position.
    return D::list({D::text("5F1A2B3C4D5E6F70"), D::text("5F1A2B3C4D5E6F70"), D::text("Clair de Lune"), D::text("Claude Debussy"),
                    D::text("Suite bergamasque"), D::real(300.2), D::real(42.5), D::int32(60), D::text("playing")});
}

// A streamed track: after the first read the provider reads only the status.
AppleEventDescriptor musicArtworkReply() {
    // Thirteen items, and BM_ArtworkReplyRead overwrites the third, fourth and last by index, so
    // adding or moving an item here means changing those indexes too. As built, the reply has no
    // artwork bytes: 0, a missing value and false stand in those places.
    return D::list({D::text("5F1A2B3C4D5E6F70"), D::text("5F1A2B3C4D5E6F70"), D::int32(0), D::missingValue(), D::text("Clair de Lune"),
                    D::text("Claude Debussy"), D::text("Suite bergamasque"), D::real(300.2), D::text("Clair de Lune"),
                    D::text("Claude Debussy"), D::text("Suite bergamasque"), D::real(300.2), D::boolean(false)});
}

void BM_MusicStatusReplyToState(benchmark::State& state) {
    platform::VirtualRuntime runtime;
    const AppleEventDescriptor status = musicStatusReply();
    const AppleEventDescriptor artwork = musicArtworkReply();
    // The script stub captures both replies by reference, so they are declared before the provider
    // and outlive it. Any source other than statusScript gets the artwork reply, and the clock
    // stands at 0.
    MusicPreviewProvider music(
        [&](std::string source) -> platform::Task<AppleEventDescriptor> {
            co_return source == MusicPreviewProvider::statusScript ? status : artwork;
        },
        [] { return 0.0; }, [](MusicArtworkCache::Metadata) -> platform::Task<std::optional<platform::URL>> { co_return std::nullopt; });
    music.setOnlineArtworkLookupEnabled(false);
    for (int i = 0; i < 3; ++i) {  // settle the track and its artwork source
        auto t = music.currentState();
        runtime.runUntilIdle();
    }
    double sum = 0;
    for (auto _ : state) {
        // The task's result is read only after runUntilIdle has driven the virtual runtime until
        // nothing is left to run.
        auto t = music.currentState();
        runtime.runUntilIdle();
        sum += t.result().position;
    }
    // Using the sum keeps the compiler from dropping the position reads as dead code.
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_MusicStatusReplyToState);

constexpr std::size_t artworkBytes = 2 * 1024 * 1024;

// The baseline for BM_ArtworkReplyRead: each pass pays for allocating, filling and freeing
// 2,097,152 bytes, as the copy there does.
void BM_Copy2MB(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes(artworkBytes, 0x5A);
    for (auto _ : state) {
        std::vector<std::uint8_t> copy(bytes);
        benchmark::DoNotOptimize(copy.data());
    }
    // Iterations times buffer size gives a bytes-per-second figure; 1,000 passes count as
    // 2,097,152,000 bytes. The 64-bit casts keep the product from overflowing.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(artworkBytes));
}
BENCHMARK(BM_Copy2MB);

// What the provider does with the direct artwork reply before decoding: the items it checks and
// the bytes handed to the decoder (its one copy).
void BM_ArtworkReplyRead(benchmark::State& state) {
    std::vector<D> items = listItems(musicArtworkReply());
    // The vector counts from 0 and the reply readers from 1: items[2] is what integerAt(reply, 3)
    // reads, items[3] is descriptorAtIndex(4) and items[12] is booleanAt(reply, 13).
    items[2] = D::int32(1);
    items[3] = D::data(std::vector<std::uint8_t>(artworkBytes, 0x5A));
    items[12] = D::boolean(true);
    const D reply = D::list(std::move(items));
    for (auto _ : state) {
        const std::string first = stringAt(reply, 1, "");
        const std::string verified = stringAt(reply, 2, "");
        const auto item = reply.descriptorAtIndex(4);
        // A borrowed pointer, null when there is no item; item stays in scope until the copy below
        // is made.
        const platform::Data* bytes = item ? item->rawData() : nullptr;
        const bool usable = MusicPreviewProvider::canUseDirectArtwork(first, verified, integerAt(reply, 3), bytes && !bytes->empty(),
                                                                      booleanAt(reply, 13));
        std::vector<std::uint8_t> handed(*bytes);
        benchmark::DoNotOptimize(handed.data());
        benchmark::DoNotOptimize(usable);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(artworkBytes));
}
BENCHMARK(BM_ArtworkReplyRead);

void BM_ExecutorRoundTrip(benchmark::State& state) {
    // QCoreApplication keeps references to argc and argv, so these locals are declared before it
    // and outlive it.
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    platform::RealRuntime runtime;
    platform::sim::World world;
    world.screens = {platform::sim::makeScreen(1, "Display", {0, 0, 1440, 900})};
    platform::sim::SimulatedMac mac(world);
    mac.install();
    // Every script gets the same integer at once, so the time measured is the trip itself and no
    // script work.
    mac.appleScriptHandler = [](const std::string&) {
        platform::AppleScriptResult r;
        r.reply = D::int32(1);
        return r;
    };
    for (auto _ : state) {
        // The task writes this flag through a reference, so the pass may not end before it is set.
        // The loop below sleeps in WaitForMoreEvents between events instead of spinning.
        std::atomic<bool> done{false};
        auto task = platform::spawn([&]() -> platform::Task<void> {
            auto run = AppleScriptExecutor::shared().execute("return 1");
            co_await run;
            done = true;
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    mac.uninstall();
}
// Wall time, since CPU time would miss the waits while the main thread sleeps for the reply.
BENCHMARK(BM_ExecutorRoundTrip)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
