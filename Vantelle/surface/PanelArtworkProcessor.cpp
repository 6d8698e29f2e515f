#include "Vantelle/surface/PanelArtworkProcessor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "Vantelle/core/RawEnum.h"
#include "platform/async/Patterns.h"
#include "platform/async/SerialExecutor.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Blur.h"
#include "platform/graphics/ImageIO.h"

namespace vantelle {

namespace fs = std::filesystem;
namespace files = platform::files;
using platform::Image;

namespace {

constexpr const char* sourceFile = "source.png";
constexpr const char* nameFile = "name.txt";
constexpr const char* cacheFolder = "Cache";

std::vector<std::uint8_t> png(const Image& image) {
    auto bytes = platform::encodePNG(image);
    if (!bytes) throw PanelArtworkProcessor::ArtworkError::unreadable();
    return std::move(*bytes);
}

std::string_view asText(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A file of ours decoded now; none when it is missing, a link, not an image, or larger than a
// render may be.
std::optional<Image> loadImage(const fs::path& path) {
    if (files::isSymbolicLink(path)) return std::nullopt;
    auto source = platform::ImageSource::createFromFile(path);
    if (!source) return std::nullopt;
    if (auto declared = source->declaredPixelSize();
        declared && (declared->width > PanelArtworkProcessor::maxPixelSize || declared->height > PanelArtworkProcessor::maxPixelSize))
        return std::nullopt;
    auto image = source->image();
    if (!image || image->isEmpty() || image->width() > PanelArtworkProcessor::maxPixelSize ||
        image->height() > PanelArtworkProcessor::maxPixelSize)
        return std::nullopt;
    return image;
}

PanelArtworkProcessor::Result resultOf(std::map<int, Image> images) {
    // One native-width render serves every column count.
    if (auto it = images.find(0); it != images.end()) {
        Image image = it->second;
        return {{{1, image}, {2, image}, {3, image}}};
    }
    return {std::move(images)};
}

// The body of an operation begins a turn later, once its task is linked to the caller's
// cancellation; before that, a cancellation would not reach the work's checks.
platform::YieldAwaiter startWork() { return platform::yield(); }

// The calling task's cancellation, readable from the band threads.
class Cancellation {
public:
    Cancellation() : task_(platform::detail::currentTask()) {}
    // True (and remembered) once the task is cancelled.
    bool check() {
        if (!seen_.load(std::memory_order_relaxed) && task_ && task_->isCancelled()) seen_ = true;
        return seen_.load(std::memory_order_relaxed);
    }
    void throwIfSeen() const {
        if (seen_) throw platform::CancellationError();
    }

private:
    platform::detail::TaskStateBase* task_;
    std::atomic<bool> seen_{false};
};

// Runs fn(begin, end) over bands of rows on the blur's threads, the caller's one of them; a band
// ends early when fn returns false. Small images stay on the calling thread.
void forEachBand(int rows, const std::function<bool(int, int)>& fn) {
    const int threads = std::clamp(std::min(platform::gaussianBlurThreadCount(), rows / 64), 1, 16);
    if (threads == 1) {
        fn(0, rows);
        return;
    }
    std::vector<std::thread> workers;
    const int per = (rows + threads - 1) / threads;
    for (int i = 1; i < threads; ++i) {
        const int begin = i * per, end = std::min(rows, begin + per);
        if (begin < end) workers.emplace_back([&fn, begin, end] { fn(begin, end); });
    }
    fn(0, std::min(rows, per));
    for (auto& w : workers) w.join();
}

// Half the size, each pixel the average of a 2 × 2 block (premultiplied, so averaging is exact).
// Checks for cancellation every 64 rows.
Image halved(const Image& source) {
    const int w = source.width() / 2, h = source.height() / 2;
    std::vector<std::uint8_t> bytes(std::size_t(w) * h * 4);
    Cancellation cancellation;
    forEachBand(h, [&](int begin, int end) {
        std::vector<std::uint16_t> sums(std::size_t(w) * 8);
        for (int y = begin; y < end; ++y) {
            if ((y - begin) % 64 == 0 && cancellation.check()) return false;
            const std::uint8_t* a = source.row(2 * y);
            const std::uint8_t* b = source.row(2 * y + 1);
            // The two rows added channel by channel, then neighbouring pixels' sums.
            for (std::size_t k = 0; k < sums.size(); ++k) sums[k] = std::uint16_t(a[k] + b[k]);
            // A pixel's four sums are four 16-bit lanes of a word: at most 1020 + 2 each, so
            // adding two words never carries from one lane into the next.
            std::uint8_t* out = bytes.data() + std::size_t(y) * w * 4;
            for (int x = 0; x < w; ++x) {
                std::uint64_t left, right;
                std::memcpy(&left, &sums[std::size_t(x) * 8], 8);
                std::memcpy(&right, &sums[std::size_t(x) * 8 + 4], 8);
                const std::uint64_t v = (left + right + 0x0002000200020002ull) >> 2;
                out[x * 4] = std::uint8_t(v), out[x * 4 + 1] = std::uint8_t(v >> 16), out[x * 4 + 2] = std::uint8_t(v >> 32),
                        out[x * 4 + 3] = std::uint8_t(v >> 48);
            }
        }
        return true;
    });
    cancellation.throwIfSeen();
    return Image::fromPixels(w, h, source.pixelFormat(), std::move(bytes), std::size_t(w) * 4);
}

}  // namespace

PanelArtworkProcessor::PanelArtworkProcessor(fs::path directory)
    : directory_(std::move(directory)),
      executor_(std::make_unique<platform::SerialExecutor>("Vantelle.PanelArtwork", platform::TaskPriority::utility)) {}

PanelArtworkProcessor::~PanelArtworkProcessor() = default;

platform::Task<std::string> PanelArtworkProcessor::importImage(fs::path file) {
    return platform::cancelledWithCaller(
        platform::spawnOn(*executor_, [this, file]() -> platform::Task<std::string> {
            co_await startWork();
            co_return importNow(file);
        }));
}

platform::Task<void> PanelArtworkProcessor::remove() {
    return platform::cancelledWithCaller(platform::spawnOn(*executor_, [this]() -> platform::Task<void> {
        co_await startWork();
        removeNow();
        co_return;
    }));
}

platform::Task<PanelArtworkProcessor::Result> PanelArtworkProcessor::prepare(double width, double softening,
                                                                             PanelImageBlendMode blendMode,
                                                                             PanelImageSizingMode sizingMode) {
    return platform::cancelledWithCaller(
        platform::spawnOn(*executor_, [this, width, softening, blendMode, sizingMode]() -> platform::Task<Result> {
            co_await startWork();
            co_return prepareNow(width, softening, blendMode, sizingMode);
        }));
}

std::string PanelArtworkProcessor::importNow(const fs::path& file) {
    // Security-scoped access has no counterpart here: the chosen path is read as it is.
    auto source = platform::ImageSource::createFromFile(file);
    if (!source) throw ArtworkError::unreadable();
    // Upright, longest side within the limit, decoded now.
    auto image = source->thumbnail(maxPixelSize);
    if (!image || image->isEmpty()) throw ArtworkError::unreadable();
    const auto bytes = png(*image);
    // The name is text for the settings pane, never a path: the last component, made valid UTF-8.
    const std::string name = files::repairingUTF8(file.filename().string());

    willPerform(FileStep::createFolder, directory_);
    files::createDirectory(directory_, true);
    const fs::path staging =
        directory_.parent_path() / ("." + directory_.filename().string() + "-import-" + platform::UUID::random().uuidString());
    try {
        files::createDirectory(staging, false);
        willPerform(FileStep::writeSource, staging / sourceFile);
        files::writeAtomically(staging / sourceFile, asText(bytes));
        willPerform(FileStep::writeName, staging / nameFile);
        files::writeAtomically(staging / nameFile, name);
        willPerform(FileStep::swapIn, directory_);
        files::exchangeItems(staging, directory_);
    } catch (...) {
        try {
            if (files::fileExists(staging)) files::removeItem(staging);
        } catch (...) {
        }
        throw;
    }
    // The staging folder now holds the previous image and its renders.
    try {
        files::removeItem(staging);
    } catch (...) {
    }
    return name;
}

void PanelArtworkProcessor::removeNow() {
    if (!files::fileExists(directory_)) return;
    willPerform(FileStep::removeFolder, directory_);
    files::removeItem(directory_);
}

PanelArtworkProcessor::Result PanelArtworkProcessor::prepareNow(double width, double softening, PanelImageBlendMode blendMode,
                                                                PanelImageSizingMode sizingMode) {
    platform::checkCancellation();
    const double s = validSoftening(softening);
    const std::string key = cacheKey(width, s, blendMode, sizingMode);
    const std::vector<int> columns = usesNativeRaster(sizingMode) ? std::vector<int>{0} : std::vector<int>{1, 2, 3};
    const fs::path cache = directory_ / cacheFolder;
    const bool cacheIsLink = files::isSymbolicLink(cache);

    std::map<int, Image> images;
    if (!cacheIsLink)
        for (int n : columns)
            if (auto image = loadImage(cache / cacheFileName(key, n))) images[n] = *image;
    if (images.size() == columns.size()) return resultOf(std::move(images));

    auto source = loadImage(directory_ / sourceFile);
    if (!source) throw ArtworkError::unreadable();
    // The cache is ours: a link in its place is removed, never written through.
    if (cacheIsLink) {
        willPerform(FileStep::removeFolder, cache);
        files::removeItem(cache);
    }
    willPerform(FileStep::createCache, cache);
    files::createDirectory(cache, true);

    for (int n : columns) {
        platform::checkCancellation();
        const double pixelWidth = n == 0 ? double(source->width()) : renderPixelWidth(width, n);
        Image rendered = render(*source, pixelWidth, s, blendMode);
        const auto bytes = png(rendered);
        const fs::path file = cache / cacheFileName(key, n);
        willPerform(FileStep::writeRender, file);
        files::writeAtomically(file, asText(bytes));
        images[n] = std::move(rendered);
    }

    willPerform(FileStep::listCache, cache);
    const std::string prefix = key + "-";
    for (const fs::path& entry : files::contentsOfDirectory(cache)) {
        if (entry.filename().string().starts_with(prefix)) continue;
        try {
            files::removeItem(entry);
        } catch (...) {
        }
    }
    return resultOf(std::move(images));
}

Image PanelArtworkProcessor::render(const Image& source, double pixelWidth, double softening, PanelImageBlendMode blendMode) {
    if (source.isEmpty()) throw ArtworkError::unreadable();
    const double sourceWidth = source.width(), sourceHeight = source.height();
    double w = std::clamp(std::min(sourceWidth, pixelWidth), 1.0, double(maxPixelSize));
    if (const double h = sourceHeight * w / sourceWidth; h > maxPixelSize) w *= maxPixelSize / h;
    const int W = std::max(1, static_cast<int>(w));
    const int H = std::max(1, static_cast<int>(std::int64_t(W) * source.height() / source.width()));

    auto context = platform::BitmapContext::create(W, H);
    if (!context) throw ArtworkError::unreadable();
    context->setInterpolationQuality(platform::InterpolationQuality::high);
    // Averaging whole 2 × 2 blocks first is what the high-quality scaling would do over them,
    // at a fraction of its cost on large sources.
    Image scaled = source;
    while (scaled.width() >= 2 * W && scaled.height() >= 2 * H) scaled = halved(scaled);
    context->draw(scaled, {0, 0, double(W), double(H)});

    std::uint8_t* pixels = context->data();
    const std::size_t stride = context->bytesPerRow();
    Cancellation cancellation;
    if (blendMode == PanelImageBlendMode::ignoreLightBackground) {
        forEachBand(H, [&](int begin, int end) {
            std::size_t sinceCheck = 0;
            for (int y = begin; y < end; ++y) {
                std::uint8_t* p = pixels + std::size_t(y) * stride;
                for (int x = 0; x < W; ++x, p += 4) {
                    if (sinceCheck++ % 16384 == 0 && cancellation.check()) return false;
                    const std::uint8_t m = std::min(std::min(p[0], p[1]), std::min(p[2], p[3]));
                    p[0] -= m, p[1] -= m, p[2] -= m, p[3] -= m;
                }
            }
            return true;
        });
        cancellation.throwIfSeen();
    }

    const double s = validSoftening(softening);
    if (s == 0) {
        auto sharp = context->makeImage();
        if (!sharp) throw ArtworkError::unreadable();
        return *sharp;
    }

    // Blurred straight from the sharp pixels.
    const double radius = std::max(std::min(W, H) * 0.035 * s / 0.2, 2.0);
    std::vector<std::uint8_t> blurredPixels(std::size_t(W) * H * 4);
    platform::gaussianBlur(pixels, stride, blurredPixels.data(), std::size_t(W) * 4, W, H, radius);

    // The distance to the nearest edge in fractions of the side, over s: t ≥ 1 keeps the pixel.
    std::vector<double> columnT(W), rowT(H);
    for (int x = 0; x < W; ++x) columnT[x] = std::min(x, W - 1 - x) / double(std::max(W - 1, 1)) / s;
    for (int y = 0; y < H; ++y) rowT[y] = std::min(y, H - 1 - y) / double(std::max(H - 1, 1)) / s;
    forEachBand(H, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            if ((y - begin) % 32 == 0 && cancellation.check()) return false;
            std::uint8_t* p = pixels + std::size_t(y) * stride;
            const std::uint8_t* b = blurredPixels.data() + std::size_t(y) * W * 4;
            for (int x = 0; x < W; ++x, p += 4, b += 4) {
                const double t = std::clamp(std::min(columnT[x], rowT[y]), 0.0, 1.0);
                if (t >= 1) continue;
                const double z = t * t * (3 - 2 * t);
                const double sharpWeight = z * z, blurredWeight = z * (1 - z);
                // Non-negative and at most 255: adding a half and truncating rounds halves up.
                for (int c = 0; c < 4; ++c)
                    p[c] = std::uint8_t(std::min(sharpWeight * p[c] + blurredWeight * b[c] + 0.5, 255.0));
            }
        }
        return true;
    });
    cancellation.throwIfSeen();
    auto result = context->makeImage();
    if (!result) throw ArtworkError::unreadable();
    return *result;
}

double PanelArtworkProcessor::feather(int x, int y, int width, int height, double fraction) {
    const double f = validSoftening(fraction);
    if (f == 0) return 1;
    const double dx = std::min(x, width - 1 - x) / double(std::max(width - 1, 1));
    const double dy = std::min(y, height - 1 - y) / double(std::max(height - 1, 1));
    const double t = std::clamp(std::min(dx, dy) / f, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

std::string PanelArtworkProcessor::cacheKey(double width, double softening, PanelImageBlendMode blendMode,
                                            PanelImageSizingMode sizingMode) {
    // llround rounds halves away from zero.
    return "v4-w" + std::to_string(std::llround(width)) + "-soft" + std::to_string(std::llround(validSoftening(softening) * 100)) +
           "-blend" + std::string(rawValue(blendMode)) + "-size" + std::string(rawValue(sizingMode));
}

std::string PanelArtworkProcessor::cacheFileName(const std::string& key, int columns) {
    return key + "-" + std::to_string(columns) + ".png";
}

double PanelArtworkProcessor::renderPixelWidth(double width, int columns) {
    return std::round((width * columns + 8.0 * (columns - 1) + 20) * 0.8 * 2);
}

}  // namespace vantelle
