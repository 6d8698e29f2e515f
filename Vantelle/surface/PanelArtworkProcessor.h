#pragma once
// The file and pixel work of the panel background image, off the main thread: the import of the
// chosen file into the artwork folder, the renders per column count of the panel, and their cache
// files. One operation at a time on an executor of its own.
//
// The folder: "source.png" (the imported image, upright, longest side at most 4096 pixels),
// "name.txt" (the chosen file's name) and "Cache" with one PNG per render, named
// <key>-<columns>.png, the key being v4-w<width>-soft<hundredths>-blend<mode>-size<mode>.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Vantelle/surface/PanelArtworkEnumerations.h"
#include "platform/async/Error.h"
#include "platform/async/Task.h"
#include "platform/graphics/Image.h"

namespace platform {
class SerialExecutor;
}

namespace vantelle {

class PanelArtworkProcessor {
public:
    struct Result {
        std::map<int, platform::Image> images;  // column count → render
    };

    class ArtworkError final : public platform::Error {
    public:
        enum class Code { unreadable };
        explicit ArtworkError(Code code = Code::unreadable)
            : Error("This image could not be prepared. Choose a supported image such as PNG, JPEG or HEIC."), code_(code) {}
        static ArtworkError unreadable() { return ArtworkError(Code::unreadable); }
        Code code() const { return code_; }
        friend bool operator==(const ArtworkError& a, const ArtworkError& b) { return a.code_ == b.code_; }

    private:
        Code code_;
    };

    // Sources and renders keep within this many pixels on each side.
    static constexpr int maxPixelSize = 4096;

    explicit PanelArtworkProcessor(std::filesystem::path directory);
    virtual ~PanelArtworkProcessor();
    PanelArtworkProcessor(const PanelArtworkProcessor&) = delete;
    PanelArtworkProcessor& operator=(const PanelArtworkProcessor&) = delete;

    const std::filesystem::path& directory() const { return directory_; }

    // Each operation runs on the processor's executor and is cancelled with the calling task. The
    // processor must outlive the tasks it returns.

    // Copies the chosen image into the folder and returns its file name. The new "source.png" and
    // "name.txt" are written into a folder beside the artwork folder and swapped in whole, so a
    // failure leaves the previous image, name and renders as they were.
    virtual platform::Task<std::string> importImage(std::filesystem::path file);
    // Deletes the whole artwork folder when it exists.
    virtual platform::Task<void> remove();
    // The renders for 1, 2 and 3 columns of cards `width` points wide, from the cache files when
    // they are all there, otherwise rendered from "source.png" and written to the cache.
    virtual platform::Task<Result> prepare(double width, double softening, PanelImageBlendMode blendMode,
                                           PanelImageSizingMode sizingMode);

    // The source at (at most) pixelWidth, light background removed and edges feathered as asked.
    // Checks the current task's cancellation while it works. Throws ArtworkError.
    static platform::Image render(const platform::Image& source, double pixelWidth, double softening,
                                  PanelImageBlendMode blendMode);
    // The weight with which a pixel keeps its colour: 0 at an edge, rising smoothly to 1 at the
    // fraction of the way to the centre.
    static double feather(int x, int y, int width, int height, double fraction = 0.2);

    // Not finite gives 0.2; at or below 0 gives 0; otherwise min(value, 0.9) rounded to hundredths
    // (halves away from zero).
    // Inline: the settings model (a lower layer) uses it without linking the processor.
    static double validSoftening(double value) {
        if (!std::isfinite(value)) return 0.2;
        if (value <= 0) return 0;
        return std::round(std::min(value, 0.9) * 100) / 100;
    }

    static std::string cacheKey(double width, double softening, PanelImageBlendMode blendMode, PanelImageSizingMode sizingMode);
    static std::string cacheFileName(const std::string& key, int columns);
    // 80 % of the width of a grid of n columns of such cards, at a backing scale of 2.
    static double renderPixelWidth(double width, int columns);

protected:
    // The file-system steps, announced before each is taken; a test throws here to show what a
    // failing disk leaves behind.
    enum class FileStep { createFolder, writeSource, writeName, swapIn, removeFolder, createCache, writeRender, listCache };
    virtual void willPerform(FileStep, const std::filesystem::path&) {}

private:
    std::string importNow(const std::filesystem::path& file);
    void removeNow();
    Result prepareNow(double width, double softening, PanelImageBlendMode blendMode, PanelImageSizingMode sizingMode);

    std::filesystem::path directory_;
    std::unique_ptr<platform::SerialExecutor> executor_;
};

}  // namespace vantelle
