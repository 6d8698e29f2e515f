// The artwork hot paths, network excluded: a 25-entry catalogue answer decoded, normalised and
// matched (the match is the last entry, so every entry is read), and a 3000 × 3000 JPEG to its
// 1024-pixel thumbnail. Peak memory of the thumbnail against a full decode is measured in fresh
// processes, each reading the file and then decoding it once.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Vantelle/media/MediaArtworkImageCache.h"
#include "Vantelle/media/MusicCatalogArtworkLoader.h"
#include "platform/foundation/Locale.h"
#include "platform/graphics/ImageIO.h"

namespace {

using vantelle::MediaArtworkImageCache;
using vantelle::MusicCatalogArtworkLoader;

// Builds one JSON result object by plain concatenation. Nothing is escaped, so titles and artists
// must contain no double quotes or backslashes. The matching artist is in capitals, unlike the
// track looked up in BM_CatalogAnswer.
std::string entry(int i, bool match) {
    const std::string title = match ? "Clair de Lune (Remastered)" : "Prélude à l'après-midi d'un faune " + std::to_string(i);
    const std::string artist = match ? "CLAUDE DEBUSSY" : "Orchestre Symphonique, Conducteur " + std::to_string(i) + " & Soliste";
    return R"({"wrapperType":"track","kind":"song","artistId":)" + std::to_string(1000 + i) +
           R"(,"collectionId":)" + std::to_string(2000 + i) + R"(,"trackId":)" + std::to_string(3000 + i) +
           R"(,"artistName":")" + artist + R"(","collectionName":"Suite bergamasque","trackName":")" + title +
           R"(","collectionCensoredName":"Suite bergamasque","trackCensoredName":")" + title +
           R"(","artistViewUrl":"https://music.example/artist/)" + std::to_string(i) +
           R"(","collectionViewUrl":"https://music.example/album/)" + std::to_string(i) +
           R"(","previewUrl":"https://audio.example/preview/)" + std::to_string(i) +
           R"(.m4a","artworkUrl30":"https://is1-ssl.mzstatic.com/image/thumb/Music/)" + std::to_string(i) +
           R"(/30x30bb.jpg","artworkUrl60":"https://is1-ssl.mzstatic.com/image/thumb/Music/)" + std::to_string(i) +
           R"(/60x60bb.jpg","artworkUrl100":"https://is1-ssl.mzstatic.com/image/thumb/Music/)" + std::to_string(i) +
           R"(/100x100bb.jpg","collectionPrice":9.99,"trackPrice":1.29,"releaseDate":"1905-01-01T08:00:00Z",)"
           R"("collectionExplicitness":"notExplicit","trackExplicitness":"notExplicit","discCount":1,"discNumber":1,)"
           R"("trackCount":4,"trackNumber":3,"trackTimeMillis":300000,"country":"GBR","currency":"GBP",)"
           R"("primaryGenreName":"Classical","isStreamable":true})";
}

std::string answer() {
    std::string body = R"({"resultCount":25,"results":[)";
    // The bound must agree with the resultCount written above. A comma precedes each entry but the
    // first, and index 24, the last, is the match.
    for (int i = 0; i < 25; ++i) body += (i ? "," : "") + entry(i, i == 24);
    return body + "]}";
}

void BM_CatalogAnswer(benchmark::State& state) {
    // Set explicitly so that the run does not use whatever locale the machine has.
    platform::Locale::setCurrent(platform::Locale("en_GB"));
    const std::string body = answer();
    // The artist differs from the entry's in case and carries a featured guest, so a plain string
    // comparison would find no match.
    const MusicCatalogArtworkLoader::Metadata track("Clair de Lune (Remastered)", "Claude Debussy feat. Someone", "");
    for (auto _ : state) {
        auto url = MusicCatalogArtworkLoader::artworkURL(body, track, "mzstatic.com");
        if (!url) state.SkipWithError("no match");
        benchmark::DoNotOptimize(url);
    }
    state.counters["bodyBytes"] = double(body.size());
}
BENCHMARK(BM_CatalogAnswer)->Unit(benchmark::kMicrosecond);

// A photograph-like picture: gradients with some noise, so the JPEG is of a usual size.
std::vector<std::uint8_t> photoJPEG(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    // The constant seed gives the same noise, and so the same picture, in each run.
    std::mt19937 rng(5);
    for (int y = 0; y < side; ++y) {
        // Format_RGB32 keeps each pixel as one 32-bit QRgb, which allows writing whole rows
        // through this pointer.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int n = int(rng() % 24);
            // Red and green rise from 0 to 254 with up to 23 of noise added. Past 255 they wrap:
            // 254 + 23 = 277 becomes 21, which leaves dark speckles near the right and bottom
            // edges. Blue stays between 28 and 228 and never wraps.
            row[x] = qRgb((x * 255 / side + n) & 255, (y * 255 / side + n) & 255, int(128 + 100 * std::sin(x / 90.0)) & 255);
        }
    }
    QByteArray bytes;
    // The buffer writes into the byte array, which is declared first so that it outlives the
    // buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(image);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

const std::vector<std::uint8_t>& bigJPEG() {
    // Encoded once, on the first call, and then shared. Callers fetch it before their timed loop,
    // so the encoding is not measured.
    static const auto bytes = photoJPEG(3000);
    return bytes;
}

void BM_ThumbnailOf3000JPEG(benchmark::State& state) {
    const auto& bytes = bigJPEG();
    for (auto _ : state) {
        auto image = MediaArtworkImageCache::decode(bytes);
        // The source is square, so checking the width alone shows that the expected thumbnail size
        // was produced.
        if (!image || image->image.width() != 1024) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(image);
    }
    state.counters["jpegBytes"] = double(bytes.size());
}
BENCHMARK(BM_ThumbnailOf3000JPEG)->Unit(benchmark::kMillisecond);

void BM_FullDecodeOf3000JPEG(benchmark::State& state) {
    const auto& bytes = bigJPEG();
    for (auto _ : state) {
        // A new image source in each pass, so no decoded picture carries over from the pass
        // before.
        auto image = platform::ImageSource::create(bytes)->image();
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_FullDecodeOf3000JPEG)->Unit(benchmark::kMillisecond);

// Peak memory of one decode in a fresh process (a forked one would inherit Qt's scaling threads
// as dead locks): how far the decode raises the peak resident size above what reading the file
// left, in KiB.
long decodePeakKiB(const std::vector<std::uint8_t>& bytes, bool thumbnail) {
    // On Linux ru_maxrss is the process's highest resident size so far, in KiB, and never falls. A
    // second decode in the same process would therefore show little or no rise, and a decode that
    // stays below the earlier peak gives 0.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    if (thumbnail) {
        benchmark::DoNotOptimize(MediaArtworkImageCache::decode(bytes));
    } else {
        benchmark::DoNotOptimize(platform::ImageSource::create(bytes)->image());
    }
    getrusage(RUSAGE_SELF, &after);
    return after.ru_maxrss - before.ru_maxrss;
}

long childPeakKiB(const std::string& file, const char* mode) {
    // Runs this same executable again. The path names this process's id because popen goes through
    // a shell, where /proc/self would mean the shell. Nothing is quoted, so the file and mode must
    // contain no spaces or shell characters.
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --peak=" + mode + " " + file;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    long kib = -1;
    // A child that fails prints no number, and the caller then sees -1.
    if (std::fscanf(pipe, "%ld", &kib) != 1) kib = -1;
    // Waits for the child to end, so the two measurements never run side by side.
    pclose(pipe);
    return kib;
}

void BM_PeakMemoryOf3000JPEG(benchmark::State& state) {
    // The process id keeps benchmark runs at the same time from sharing a file.
    const std::string file = "/tmp/vantelle-bench-artwork-" + std::to_string(getpid()) + ".jpg";
    {
        const auto& bytes = bigJPEG();
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    long thumbnail = 0, full = 0;
    for (auto _ : state) {
        thumbnail = childPeakKiB(file, "thumbnail");
        full = childPeakKiB(file, "full");
    }
    std::remove(file.c_str());
    // A thumbnail rise of 0 is valid, as its decode may fit under the existing peak. A full decode
    // must raise it, so 0 counts as a failure there.
    if (thumbnail < 0 || full <= 0) state.SkipWithError("the measuring process failed");
    state.counters["thumbnailPeakKiB"] = double(thumbnail);
    state.counters["fullDecodePeakKiB"] = double(full);
    // SkipWithError does not leave the function, so full may still be 0 or -1 here. The lower
    // bound of 1 avoids dividing by zero. With 6,000 against 36,000 KiB the ratio is about 0.17.
    state.counters["ratio"] = double(thumbnail) / double(std::max(1L, full));
}
// One iteration is enough, as each starts two processes.
BENCHMARK(BM_PeakMemoryOf3000JPEG)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The measuring child started by childPeakKiB() is caught before the benchmark library sees
    // the arguments, so its standard output holds only the number the parent scans.
    if (argc == 3 && std::string(argv[1]).rfind("--peak=", 0) == 0) {
        FILE* f = std::fopen(argv[2], "rb");
        if (!f) return 1;
        std::vector<std::uint8_t> bytes;
        std::uint8_t buffer[65536];
        // Growing this vector raises the peak as well, but decodePeakKiB() takes its baseline only
        // after the file has been read.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
        // Any mode other than thumbnail measures the full decode.
        std::printf("%ld\n", decodePeakKiB(bytes, std::string(argv[1]) == "--peak=thumbnail"));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
