#pragma once
// Image decoding, thumbnails and PNG encoding. Input is untrusted, so only raster formats are
// read, recognised from their leading bytes by this file rather than by the image plugins: PNG,
// JPEG, GIF, WebP, BMP and TIFF, and HEIC when a reader for it is installed. Vector formats
// (SVG, also compressed) and gzip data are never handed to a plugin. The declared pixel count is
// checked against a per-call limit before any pixel is decoded, truncated data is an error, a
// JPEG with an unreasonable number of scans is refused, and the bytes read from a file are capped.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/Error.h"
#include "platform/graphics/Image.h"

namespace platform {

class ImageDecodeError : public Error {
public:
    enum class Reason {
        unrecognized,  // no decoder reads this data
        tooLarge,      // the declared pixel count exceeds the limit
        truncated,     // the data ends before the image does
        corrupt,       // the decoder failed
        unreadableFile,
    };
    ImageDecodeError(Reason reason, std::string detail);
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// Full-size decodes: the largest picture the callers keep is 4096 pixels on each side.
inline constexpr std::uint64_t defaultMaxPixelCount = 4096ull * 4096;
// Thumbnails: the source may declare this many pixels when its codec decodes straight to a
// smaller size (JPEG)…
inline constexpr std::uint64_t defaultMaxThumbnailSourcePixelCount = 100'000'000;
// …and this many when the whole picture has to be decoded before it is scaled (PNG, WebP, …).
inline constexpr std::uint64_t maxUnscaledThumbnailSourcePixelCount = 50'000'000;
inline constexpr std::uint64_t defaultMaxFileBytes = 256ull * 1024 * 1024;
// Progressive JPEGs have about ten scans; each one costs a pass over the whole picture.
inline constexpr int maxJPEGScans = 100;

struct DecodeOptions {
    // Images declaring more pixels (width × height) are refused before decoding. None: the
    // call's default (defaultMaxPixelCount for images, defaultMaxThumbnailSourcePixelCount for
    // thumbnails); thumbnails decoded whole are held to maxUnscaledThumbnailSourcePixelCount too.
    std::optional<std::uint64_t> maxPixelCount;
    PixelFormat format = PixelFormat::rgba8Premultiplied;
    // Apply the stored orientation (EXIF); thumbnails always do.
    bool applyOrientation = false;
};

// Encoded image data whose format a decoder recognised. Cheap to copy (the bytes are shared).
class ImageSource {
public:
    // Absent when no decoder recognises the data.
    static std::optional<ImageSource> create(std::vector<std::uint8_t> data);
    // Absent when the file cannot be read, is larger than maxFileBytes, or is not an image.
    static std::optional<ImageSource> createFromFile(const std::filesystem::path& path,
                                                     std::uint64_t maxFileBytes = defaultMaxFileBytes);

    // Lower-case format name: "png", "jpeg", "gif", "bmp", "tiff", "webp" or "heic"/"heif".
    const std::string& format() const { return format_; }
    // The size the header declares (before orientation); absent when the header does not say.
    std::optional<Size> declaredPixelSize() const;

    // The first image, decoded now. Throws ImageDecodeError.
    Image decodeImage(const DecodeOptions& options = {}) const;
    // The first image scaled so that neither side exceeds maxPixelSize (aspect kept, never
    // enlarged), orientation applied, decoded now. Throws ImageDecodeError.
    Image decodeThumbnail(int maxPixelSize, const DecodeOptions& options = {}) const;

    // The same, absent on any failure.
    std::optional<Image> image(const DecodeOptions& options = {}) const;
    std::optional<Image> thumbnail(int maxPixelSize, const DecodeOptions& options = {}) const;

    const std::vector<std::uint8_t>& data() const { return *data_; }

private:
    ImageSource(std::shared_ptr<const std::vector<std::uint8_t>> data, std::string format)
        : data_(std::move(data)), format_(std::move(format)) {}

    std::shared_ptr<const std::vector<std::uint8_t>> data_;
    std::string format_;
};

// Any readable format to its first image (the application image-from-data path); absent on failure.
std::optional<Image> imageFromData(std::vector<std::uint8_t> data, const DecodeOptions& options = {});

// PNG bytes of the image (straight alpha in the file); absent when encoding fails.
std::optional<std::vector<std::uint8_t>> encodePNG(const Image& image);

// Lower-case names of every format read (the raster formats above that a plugin reads here).
std::vector<std::string> readableImageFormats();
bool canReadHEIC();

}  // namespace platform
