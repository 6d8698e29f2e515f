/*
 * Turns untrusted encoded bytes into Image values through Qt's readers, and writes images back as
 * PNG. The leading bytes pick one raster plugin, and a source is created only if that plugin
 * accepts the data; the format found then stays with the shared bytes for later calls. Decoding
 * first walks the container's structure where a walker exists, then compares the declared size
 * with pixel limits, and only then lets Qt produce pixels, scaled down for thumbnails. The
 * throwing decode calls report a reason, while their optional-returning counterparts reduce it to
 * an absent result.
 */
#include "platform/graphics/ImageIO.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <string_view>

#include "platform/graphics/QtImage.h"

namespace platform {
namespace {

using Reason = ImageDecodeError::Reason;

// What a structure walk found. unchecked means that no walker judged the data; decode treats it
// like complete and leaves the verdict to the plugin.
enum class Structure { complete, truncated, malformed, tooManyScans, unchecked };

// Reads a big-endian number: 00 00 00 0D gives 13. The bytes are widened before shifting so that a
// high first byte does not land in the sign bit of an int.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Chunk by chunk up to IEND.
Structure checkPNG(const std::uint8_t* d, std::size_t n) {
    // Starts behind the 8-byte signature. checkStructure guarantees n >= 8, and each step below
    // keeps i <= n, so the unsigned n - i cannot wrap.
    std::size_t i = 8;
    bool first = true;
    while (true) {
        if (n - i < 8) return Structure::truncated;
        const std::uint32_t length = be32(d + i);
        if (length > 0x7FFFFFFFu) return Structure::malformed;
        const bool ihdr = d[i + 4] == 'I' && d[i + 5] == 'H' && d[i + 6] == 'D' && d[i + 7] == 'R';
        const bool iend = d[i + 4] == 'I' && d[i + 5] == 'E' && d[i + 6] == 'N' && d[i + 7] == 'D';
        if (first && !ihdr) return Structure::malformed;
        first = false;
        // The payload is followed by a 4-byte CRC, which must be present but is not verified here.
        if (n - i - 8 < std::size_t(length) + 4) return Structure::truncated;
        if (iend) return Structure::complete;
        // Length and type, payload, CRC: a 13-byte IHDR moves i from 8 to 8 + 8 + 13 + 4 = 33.
        i += 8 + std::size_t(length) + 4;
    }
}

// Marker segments, and the entropy-coded data after each scan, up to EOI. The decoder itself
// pads a short file with a fake end and reports success, hence this walk.
Structure checkJPEG(const std::uint8_t* d, std::size_t n) {
    // Skips the start-of-image marker; the caller has made sure that both bytes exist.
    std::size_t i = 2;
    int scans = 0;
    while (true) {
        while (i < n && d[i] != 0xFF) ++i;  // stray bytes the decoder skips too
        while (i < n && d[i] == 0xFF) ++i;
        if (i >= n) return Structure::truncated;
        const std::uint8_t marker = d[i++];
        if (marker == 0xD9) return Structure::complete;
        // Start-of-image, TEM and restart markers stand alone, so no length field may be read
        // after them.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (n - i < 2) return Structure::truncated;
        // The length counts its own two bytes: 00 10 means 16, and adding 16 to i lands just past
        // the segment. Below 2 it would contradict itself.
        const std::size_t length = std::size_t(d[i]) << 8 | d[i + 1];
        if (length < 2) return Structure::malformed;
        if (n - i < length) return Structure::truncated;
        i += length;
        if (marker == 0xDA) {
            // A progressive file can repeat its scans, each a pass over the whole picture.
            if (++scans > maxJPEGScans) return Structure::tooManyScans;
            // Scan data has no length, so it is searched byte by byte for a real marker. Running
            // out of data here is what exposes a file cut off in mid-picture.
            while (true) {
                if (n - i < 2) return Structure::truncated;
                if (d[i] == 0xFF) {
                    const std::uint8_t next = d[i + 1];
                    // FF 00 is an escaped data byte and FF D0 to FF D7 are restart markers; both
                    // belong to the scan.
                    if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                        i += 2;
                        continue;
                    }
                    if (next == 0xFF) {
                        // Only one byte is skipped, because the second FF may itself begin the
                        // marker.
                        ++i;
                        continue;
                    }
                    // i still points at the FF, so the outer loop reads the marker, which may open
                    // another scan.
                    break;  // the next marker
                }
                ++i;
            }
        }
    }
}

// Up to the end of the first image's data.
Structure checkGIF(const std::uint8_t* d, std::size_t n) {
    if (n < 13) return Structure::truncated;
    std::size_t i = 13;
    // The top bit announces a global colour table and the low three bits its size: 7 means 2^8 =
    // 256 entries of 3 bytes, 768 in all. i may now lie past n, so the loop tests i >= n before
    // any subtraction.
    if (d[10] & 0x80) i += 3 * (std::size_t(1) << ((d[10] & 7) + 1));
    // Steps over a chain of size-prefixed blocks and leaves i behind the zero byte that ends it.
    // False means that the data ran out first.
    auto skipSubBlocks = [&]() -> bool {
        while (true) {
            if (i >= n) return false;
            const std::size_t size = d[i++];
            if (size == 0) return true;
            if (n - i < size) return false;
            i += size;
        }
    };
    while (true) {
        if (i >= n) return Structure::truncated;
        const std::uint8_t block = d[i++];
        if (block == 0x21) {
            if (i >= n) return Structure::truncated;
            ++i;  // label
            if (!skipSubBlocks()) return Structure::truncated;
        } else if (block == 0x2C) {
            if (n - i < 9) return Structure::truncated;
            // The flags are the last of the descriptor's nine bytes and announce a local colour
            // table in the same way as the global one.
            const std::uint8_t flags = d[i + 8];
            i += 9;
            if (flags & 0x80) i += 3 * (std::size_t(1) << ((flags & 7) + 1));
            if (i >= n) return Structure::truncated;
            ++i;  // LZW minimum code size
            // One whole image is enough: later frames and the trailer are not examined, so an
            // animation cut off after its first frame still passes.
            return skipSubBlocks() ? Structure::complete : Structure::truncated;
        } else if (block == 0x3B) {
            return Structure::malformed;  // no image at all
        } else {
            return Structure::malformed;
        }
    }
}

// Uncompressed bitmaps must hold all their rows.
Structure checkBMP(const std::uint8_t* d, std::size_t n) {
    if (n < 26) return Structure::truncated;
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16 |
               std::uint32_t(d[at + 3]) << 24;
    };
    const std::uint32_t offset = le32(10);
    const std::uint32_t headerSize = le32(14);
    // The 54-byte minimum also covers the reads at offsets 28 and 30 below; the first test only
    // made offsets up to 25 readable.
    if (headerSize < 40 || n < 14 + 40) return Structure::unchecked;  // OS/2 headers: leave to the decoder
    const std::int64_t width = std::int32_t(le32(18));
    // A negative height marks rows stored top to bottom, so the sign is kept here and dropped only
    // for the size. Widening to 64 bits first lets the lowest 32-bit value be negated.
    const std::int64_t height = std::int32_t(le32(22));
    const unsigned bits = unsigned(d[28]) | unsigned(d[29]) << 8;
    const std::uint32_t compression = le32(30);
    if (compression != 0 && compression != 3) return Structure::unchecked;  // run-length coded
    if (width <= 0 || height == 0 || bits == 0 || bits > 32) return Structure::malformed;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
    // bytes.
    const std::uint64_t rowBytes = ((std::uint64_t(width) * bits + 31) / 32) * 4;
    // Cannot overflow: with at most 32 bits per pixel a row is below 2^33 bytes, and even 2^31
    // such rows plus a 32-bit offset fit in 64 bits. Raising the bit limit above would break this.
    const std::uint64_t need = std::uint64_t(offset) + rowBytes * std::uint64_t(std::llabs(height));
    return need <= n ? Structure::complete : Structure::truncated;
}

// The minimum lengths tested here are preconditions of the walkers, which subtract their starting
// offset from n. Formats without a walker, such as webp, tiff and heic, come out as unchecked.
Structure checkStructure(const std::string& format, const std::vector<std::uint8_t>& data) {
    const std::uint8_t* d = data.data();
    const std::size_t n = data.size();
    if (format == "png" && n >= 8) return checkPNG(d, n);
    if ((format == "jpeg" || format == "jpg") && n >= 2) return checkJPEG(d, n);
    if (format == "gif") return checkGIF(d, n);
    if (format == "bmp" && n >= 2 && d[0] == 'B' && d[1] == 'M') return checkBMP(d, n);
    return Structure::unchecked;
}

// The size the reader reports, widened for a GIF to its logical screen: the reader gives the
// first frame's size but decodes onto the whole screen.
QSize declaredSize(QImageReader& reader, const std::string& format, const std::vector<std::uint8_t>& d) {
    QSize size = reader.size();
    if (format == "gif" && size.isValid() && d.size() >= 10) {
        // The screen size is little-endian: 2C 01 gives 44 + 256 = 300. expandedTo takes the
        // larger value on each axis, so a 10 × 10 frame on a 300 × 200 screen counts as 300 × 200
        // against the pixel limit.
        const int width = int(d[6]) | int(d[7]) << 8, height = int(d[8]) | int(d[9]) << 8;
        size = size.expandedTo(QSize(width, height));
    }
    return size;
}

// Compares as unsigned bytes, since a signed char \x89 would be negative and never equal 0x89. A
// signature containing a NUL needs a string_view with an explicit length, because a plain literal
// would end at the NUL.
bool startsWith(const std::vector<std::uint8_t>& d, std::string_view magic, std::size_t at = 0) {
    return d.size() >= at + magic.size() && std::equal(magic.begin(), magic.end(), d.begin() + std::ptrdiff_t(at),
                                                       [](char a, std::uint8_t b) { return std::uint8_t(a) == b; });
}

bool readable(const char* format) {
    // Asked once and kept for the life of the process, so plugins that appear later are not
    // noticed.
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains(QByteArray(format));
}

// The raster format the leading bytes announce, as the image plugin that reads it is named;
// empty for anything else. Deciding here, not through the plugins' own sniffing, keeps the
// vector plugin (which inflates svgz without bound) away from untrusted bytes.
std::string rasterFormat(const std::vector<std::uint8_t>& d) {
    if (startsWith(d, "\x1F\x8B")) return {};  // gzip: never an image, whatever it holds
    const char* format = nullptr;
    if (startsWith(d, "\x89PNG\r\n\x1A\n")) format = "png";
    else if (startsWith(d, "\xFF\xD8\xFF")) format = "jpeg";
    else if (startsWith(d, "GIF87a") || startsWith(d, "GIF89a")) format = "gif";
    else if (startsWith(d, "RIFF") && startsWith(d, "WEBP", 8)) format = "webp";
    else if (startsWith(d, "BM")) format = "bmp";
    else if (startsWith(d, std::string_view("II*\0", 4)) || startsWith(d, std::string_view("MM\0*", 4))) format = "tiff";
    else if (startsWith(d, "ftyp", 4) && d.size() >= 12) {
        // Only the major brand, bytes 8 to 11, is compared; the compatible brands after it are not
        // consulted.
        const std::string brand(d.begin() + 8, d.begin() + 12);
        for (const char* b : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"})
            if (brand == b) format = readable("heic") ? "heic" : "heif";
    }
    // A known signature whose plugin is not installed is treated like an unknown one.
    if (!format || !readable(format)) return {};
    return format;
}

// A reader of exactly that plugin: it never falls back to guessing from the content.
void useOnly(QImageReader& reader, const std::string& format) {
    // Must run before the first query to the reader, as that is when it settles on a plugin.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setFormat(QByteArray::fromStdString(format));
}

// Fits the longer side to the maximum and never enlarges: 4000 × 3000 at 200 gives 200 × 150. The
// floor of 1 matters for strips: 4000 × 3 at 100 scales the height to 0.075, which would round to
// zero.
QSize thumbnailSize(QSize size, int maxPixelSize) {
    const int longest = std::max(size.width(), size.height());
    if (longest <= maxPixelSize) return size;
    const double k = double(maxPixelSize) / longest;
    return QSize(std::max(1, int(std::lround(size.width() * k))), std::max(1, int(std::lround(size.height() * k))));
}

Image decode(const std::vector<std::uint8_t>& data, const std::string& format, const DecodeOptions& options,
             std::optional<int> maxPixelSize) {
    // Runs before Qt sees the data, because a decoder may fill in missing parts and still report
    // success.
    switch (checkStructure(format, data)) {
    case Structure::truncated:
        throw ImageDecodeError(Reason::truncated, "The image data ends early.");
    case Structure::malformed:
        throw ImageDecodeError(Reason::corrupt, "The image data is damaged.");
    case Structure::tooManyScans:
        throw ImageDecodeError(Reason::corrupt, "The image has too many scans.");
    case Structure::complete:
    case Structure::unchecked:
        break;
    }

    // Wraps the caller's bytes without copying, so data must outlive the buffer and the reader.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    useOnly(reader, format);
    // Thumbnails are turned upright whatever the options say. A quarter turn swaps the sides but
    // not the longest one, so the size limit still holds.
    reader.setAutoTransform(options.applyOrientation || maxPixelSize.has_value());
    // JPEG decodes straight to a smaller size (scaling its blocks) and never holds the whole
    // picture; the other plugins that take a scaled size decode it whole and scale afterwards.
    const bool decodesScaled = maxPixelSize && format == "jpeg";
    std::uint64_t limit = options.maxPixelCount.value_or(maxPixelSize ? defaultMaxThumbnailSourcePixelCount : defaultMaxPixelCount);
    // This cap also lowers a limit the caller asked for, since the whole picture has to be held
    // before it is scaled.
    if (maxPixelSize && !decodesScaled) limit = std::min(limit, maxUnscaledThumbnailSourcePixelCount);

    const QSize declared = declaredSize(reader, format, data);
    // Second barrier, for formats whose header gives no size: the decoder refuses to allocate
    // more than the picture it may hold. Decoding scaled, that is at most twice the thumbnail
    // on each side (the codec scales by powers of two), or an eighth of the source.
    std::uint64_t held = limit;
    if (decodesScaled) {
        // For a thumbnail of 200, side is 408 and its square 166,464. An 8000 × 6000 source adds
        // 48,000,000 / 64 = 750,000, so 916,464 pixels may be held, or less if limit is lower.
        const std::uint64_t side = 2 * std::uint64_t(*maxPixelSize) + 8;
        held = std::max(side * side, declared.isValid() ? std::uint64_t(declared.width()) * std::uint64_t(declared.height()) / 64 + side * side : 0);
        held = std::min(held, limit);
    }
    // The limit is given in megabytes at 4 bytes per pixel: 916,464 pixels make 3 after division,
    // plus 1. Qt takes 0 as no limit, which the + 1 rules out for small pictures.
    reader.setAllocationLimit(int(std::min<std::uint64_t>(held * 4 / (1024 * 1024) + 1, INT_MAX)));

    if (declared.isValid()) {
        if (declared.width() <= 0 || declared.height() <= 0)
            throw ImageDecodeError(Reason::corrupt, "The image declares no pixels.");
        // The declared size is checked before any pixel is decoded; widening each side first keeps
        // the product from overflowing an int.
        if (std::uint64_t(declared.width()) * std::uint64_t(declared.height()) > limit)
            throw ImageDecodeError(Reason::tooLarge, "The image has too many pixels.");
        if (maxPixelSize) {
            const QSize target = thumbnailSize(declared, *maxPixelSize);
            if (target != declared) reader.setScaledSize(target);
        }
    }

    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        // Every other reader error, including a refused allocation, is reported as corrupt.
        if (reader.error() == QImageReader::UnsupportedFormatError)
            throw ImageDecodeError(Reason::unrecognized, "The image format is not supported.");
        throw ImageDecodeError(Reason::corrupt, "The image could not be decoded.");
    }
    if (maxPixelSize) {
        // Measured again on the result, because the header may have given no size, the plugin may
        // have delivered another one, or a rotation may have swapped the sides.
        const QSize target = thumbnailSize(image.size(), *maxPixelSize);
        // The target already carries the proportions, so the aspect ratio is ignored to get
        // exactly its rounded sides.
        if (target != image.size()) image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return fromQImage(image, options.format);
}

}  // namespace

ImageDecodeError::ImageDecodeError(Reason reason, std::string detail) : Error(std::move(detail)), reason_(reason) {}

// Accepts data on its signature and the plugin's first look, without decoding. A truncated file
// can therefore still yield a source and fail only when it is decoded.
std::optional<ImageSource> ImageSource::create(std::vector<std::uint8_t> data) {
    std::string format = rasterFormat(data);
    if (format.empty()) return std::nullopt;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    useOnly(reader, format);
    if (!reader.canRead()) return std::nullopt;  // the plugin does not take it after all
    // The bytes are moved last, because the reader above works directly on them.
    return ImageSource(std::make_shared<const std::vector<std::uint8_t>>(std::move(data)), std::move(format));
}

std::optional<ImageSource> ImageSource::createFromFile(const std::filesystem::path& path, std::uint64_t maxFileBytes) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Checked before anything is allocated; a file of exactly maxFileBytes is accepted.
    if (ec || size > maxFileBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> data;
    data.resize(std::size_t(size));
    in.read(reinterpret_cast<char*>(data.data()), std::streamsize(size));
    // A file that shrank since its size was taken leaves fewer bytes, and the unread zero-filled
    // tail is dropped.
    data.resize(std::size_t(in.gcount()));
    if (in.peek() != std::ifstream::traits_type::eof()) return std::nullopt;  // grew while reading
    return create(std::move(data));
}

// Reads the size without decoding pixels. Orientation is not applied, so a photo stored sideways
// can report its sides swapped compared with the decoded image.
std::optional<Size> ImageSource::declaredPixelSize() const {
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data_->data()), qsizetype(data_->size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    useOnly(reader, format_);
    const QSize size = declaredSize(reader, format_, *data_);
    if (!size.isValid()) return std::nullopt;
    return Size{double(size.width()), double(size.height())};
}

Image ImageSource::decodeImage(const DecodeOptions& options) const { return decode(*data_, format_, options, std::nullopt); }

Image ImageSource::decodeThumbnail(int maxPixelSize, const DecodeOptions& options) const {
    // A zero or negative maximum would make the scale factor meaningless, so it is refused before
    // decode; thumbnail() turns this into an absent result.
    if (maxPixelSize <= 0) throw ImageDecodeError(Reason::corrupt, "The thumbnail size must be positive.");
    return decode(*data_, format_, options, maxPixelSize);
}

// Only the project's Error is caught; others, such as std::bad_alloc, reach the caller.
std::optional<Image> ImageSource::image(const DecodeOptions& options) const {
    try {
        return decodeImage(options);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<Image> ImageSource::thumbnail(int maxPixelSize, const DecodeOptions& options) const {
    try {
        return decodeThumbnail(maxPixelSize, options);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// An unrecognized format and a failed decode look the same to the caller. Use ImageSource and
// decodeImage where the reason matters.
std::optional<Image> imageFromData(std::vector<std::uint8_t> data, const DecodeOptions& options) {
    const auto source = ImageSource::create(std::move(data));
    if (!source) return std::nullopt;
    return source->image(options);
}

// Absent for an empty image, which has no pixels to write, and when Qt cannot encode; a partly
// written buffer is never returned.
std::optional<std::vector<std::uint8_t>> encodePNG(const Image& image) {
    if (image.isEmpty()) return std::nullopt;
    const QImage q = toQImage(image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
    QImageWriter writer(&buffer, "png");
    if (!writer.write(q)) return std::nullopt;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Lists names in this fixed order, limited to those that rasterFormat can choose, so other plugins
// Qt may have are left out.
std::vector<std::string> readableImageFormats() {
    std::vector<std::string> formats;
    for (const char* f : {"png", "jpeg", "gif", "webp", "bmp", "tiff", "heic", "heif"})
        if (readable(f)) formats.push_back(f);
    return formats;
}

// Either name will do, as rasterFormat falls back to heif when no plugin is registered as heic.
bool canReadHEIC() {
    const auto formats = readableImageFormats();
    return std::find(formats.begin(), formats.end(), "heic") != formats.end() ||
           std::find(formats.begin(), formats.end(), "heif") != formats.end();
}

}  // namespace platform
