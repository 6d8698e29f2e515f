#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/graphics/ImageIO.h"
#include "platform/graphics/QtImage.h"

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Reason = ImageDecodeError::Reason;

std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

void chunk(Bytes& out, const char* type, const Bytes& data) {
    put32(out, std::uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

// A well-formed PNG that declares width × height but carries almost no pixel data.
Bytes pngDeclaring(std::uint32_t width, std::uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    put32(ihdr, width);
    put32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});  // an empty zlib stream
    chunk(png, "IEND", {});
    return png;
}

Bytes encode(const QImage& image, const char* format, int quality = -1, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << format << ": " << writer.errorString().toStdString();
    return Bytes(bytes.begin(), bytes.end());
}

// Noise does not compress, so the pixel data is most of the file and a cut lands inside it.
QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 rng(3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, rng() | 0xFF000000u);
    return image;
}

// Left half red, right half blue.
QImage halves(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, x < width / 2 ? 0xFFFF0000u : 0xFF0000FFu);
    return image;
}

// Inserts an Exif segment with the given orientation right after the JPEG's start marker.
Bytes withOrientation(Bytes jpeg, std::uint16_t orientation) {
    const Bytes app1 = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,
                        'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,                       // TIFF header
                        0x01, 0x00,                                                         // one entry
                        0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00,                     // Orientation, SHORT, 1
                        std::uint8_t(orientation), std::uint8_t(orientation >> 8), 0, 0,  // value
                        0, 0, 0, 0};                                                        // no next IFD
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

ImageDecodeError::Reason decodeFailure(const Bytes& data, const DecodeOptions& options = {}) {
    const auto source = ImageSource::create(data);
    if (!source) {
        ADD_FAILURE() << "not recognised";
        return Reason::unrecognized;
    }
    try {
        source->decodeImage(options);
    } catch (const ImageDecodeError& error) {
        EXPECT_FALSE(error.description().empty());
        return error.reason();
    }
    ADD_FAILURE() << "decoded";
    return Reason::unrecognized;
}

TEST(ImageIO, RefusesADeclaredPixelCountAboveTheLimitBeforeDecoding) {
    // 100,000 × 100,000 × 4 bytes would be 40 GB; the header alone decides.
    const Bytes huge = pngDeclaring(100000, 100000);
    const auto source = ImageSource::create(huge);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->format(), "png");
    EXPECT_EQ(source->declaredPixelSize(), (Size{100000, 100000}));
    EXPECT_EQ(decodeFailure(huge), Reason::tooLarge);
    EXPECT_FALSE(source->thumbnail(1024));
    EXPECT_FALSE(source->image());

    // The limit is per call.
    const Bytes small = encode(noise(100, 100), "png");
    EXPECT_EQ(decodeFailure(small, DecodeOptions{.maxPixelCount = 9999}), Reason::tooLarge);
    EXPECT_TRUE(ImageSource::create(small)->image(DecodeOptions{.maxPixelCount = 10000}));
}

TEST(ImageIO, TruncatedFilesAreErrors) {
    const QImage picture = noise(64, 48);
    struct Kind {
        const char* format;
        bool progressive;
    };
    for (const Kind kind : {Kind{"png", false}, Kind{"jpeg", false}, Kind{"jpeg", true}, Kind{"bmp", false}}) {
        SCOPED_TRACE(std::string(kind.format) + (kind.progressive ? " progressive" : ""));
        Bytes data = encode(picture, kind.format, 90, kind.progressive);
        ASSERT_TRUE(ImageSource::create(data)->image());
        for (double keep : {0.5, 0.9}) {
            Bytes cut(data.begin(), data.begin() + std::ptrdiff_t(double(data.size()) * keep));
            EXPECT_EQ(decodeFailure(cut), Reason::truncated);
        }
        Bytes lastByteMissing(data.begin(), data.end() - 1);
        EXPECT_EQ(decodeFailure(lastByteMissing), Reason::truncated);
    }
    // These decoders notice a short file themselves.
    for (const char* format : {"webp", "tiff"}) {
        SCOPED_TRACE(format);
        Bytes data = encode(picture, format, 90);
        Bytes cut(data.begin(), data.begin() + std::ptrdiff_t(data.size() * 3 / 4));
        const Reason reason = decodeFailure(cut);
        EXPECT_TRUE(reason == Reason::truncated || reason == Reason::corrupt);
    }
}

TEST(ImageIO, ReadsAHandMadeGifAndRejectsItsTruncation) {
    // 1 × 1, global colour table of two entries (red, black), one image.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 0,
                       0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    const auto source = ImageSource::create(gif);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->format(), "gif");
    const Image image = source->decodeImage();
    ASSERT_EQ(image.width(), 1);
    EXPECT_EQ(image.pixel(0, 0), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(decodeFailure(Bytes(gif.begin(), gif.end() - 4)), Reason::truncated);
}

TEST(ImageIO, AGifDeclaresItsWholeScreenNotItsFirstFrame) {
    // A 1 × 1 frame on a 9985 × 1 screen decodes to the screen: the size checked before decoding
    // must be the screen's, or a small frame would carry any picture past the pixel guard.
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x01, 0x27, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 0,
                 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    const auto source = ImageSource::create(gif);
    ASSERT_TRUE(source);
    ASSERT_TRUE(source->declaredPixelSize());
    EXPECT_EQ(source->declaredPixelSize()->width, 9985);
    DecodeOptions small;
    small.maxPixelCount = 5000;
    EXPECT_EQ(decodeFailure(gif, small), Reason::tooLarge);
    // A screen of 65535 × 65535 behind the same frame is refused before anything is decoded.
    gif[6] = gif[7] = gif[8] = gif[9] = 0xFF;
    EXPECT_EQ(decodeFailure(gif), Reason::tooLarge);
}

TEST(ImageIO, NonImagesAreNotRecognised) {
    EXPECT_FALSE(ImageSource::create({}));
    EXPECT_FALSE(ImageSource::create(Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}));
    EXPECT_FALSE(imageFromData(Bytes(1000, 0)));
    if (!canReadHEIC()) {
        // An HEIC file's leading box: without a decoder the data is simply not an image.
        const Bytes heic = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0,
                            'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
        EXPECT_FALSE(ImageSource::create(heic));
    }
}

TEST(ImageIO, ReadsTheFormatsOfTheImagePlugins) {
    const auto formats = readableImageFormats();
    for (const char* format : {"png", "jpeg", "gif", "bmp", "tiff", "webp"}) {
        SCOPED_TRACE(format);
        EXPECT_NE(std::find(formats.begin(), formats.end(), format), formats.end());
    }
    const QImage picture = halves(16, 8);
    for (const char* format : {"png", "jpeg", "bmp", "tiff", "webp"}) {
        SCOPED_TRACE(format);
        const auto image = imageFromData(encode(picture, format, 100), DecodeOptions{.format = PixelFormat::bgra8Premultiplied});
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 16);
        EXPECT_EQ(image->pixelFormat(), PixelFormat::bgra8Premultiplied);
        EXPECT_GT(image->pixel(1, 4).r, 200);
        EXPECT_GT(image->pixel(14, 4).b, 200);
    }
}

TEST(ImageIO, ThumbnailKeepsTheAspectAndNeverEnlarges) {
    for (const char* format : {"png", "jpeg", "webp"}) {
        SCOPED_TRACE(format);
        const auto source = ImageSource::create(encode(halves(3000, 1500), format, 80));
        ASSERT_TRUE(source);
        const Image thumb = source->decodeThumbnail(1024);
        EXPECT_EQ(thumb.width(), 1024);
        EXPECT_EQ(thumb.height(), 512);
        EXPECT_GT(thumb.pixel(10, 256).r, 200);
        EXPECT_GT(thumb.pixel(1000, 256).b, 200);
    }
    const auto small = ImageSource::create(encode(halves(200, 100), "png"));
    EXPECT_EQ(small->decodeThumbnail(1024).width(), 200);
    const auto tall = ImageSource::create(encode(halves(100, 10000), "png"));
    const Image thin = tall->decodeThumbnail(4096);
    EXPECT_EQ(thin.width(), 41);
    EXPECT_EQ(thin.height(), 4096);
}

TEST(ImageIO, ThumbnailAppliesTheExifOrientation) {
    // Orientation 6: the stored image is shown turned 90° clockwise, so its left half ends on top.
    const Bytes jpeg = withOrientation(encode(halves(40, 20), "jpeg", 95), 6);
    const auto source = ImageSource::create(jpeg);
    ASSERT_TRUE(source);

    const Image upright = source->decodeThumbnail(1024);
    ASSERT_EQ(upright.width(), 20);
    ASSERT_EQ(upright.height(), 40);
    EXPECT_GT(upright.pixel(10, 5).r, 200);
    EXPECT_GT(upright.pixel(10, 34).b, 200);

    const Image small = source->decodeThumbnail(10);
    EXPECT_EQ(small.width(), 5);
    EXPECT_EQ(small.height(), 10);

    // The plain image keeps the stored orientation unless asked.
    EXPECT_EQ(source->decodeImage().width(), 40);
    EXPECT_EQ(source->decodeImage(DecodeOptions{.applyOrientation = true}).width(), 20);
}

TEST(ImageIO, PngRoundTripKeepsPixels) {
    std::vector<std::uint8_t> bytes;
    std::mt19937 rng(11);
    const int w = 23, h = 17;
    for (int i = 0; i < w * h; ++i) {
        const std::uint8_t a = i % 3 == 0 ? 255 : std::uint8_t(rng() % 256);
        for (int c = 0; c < 3; ++c) bytes.push_back(std::uint8_t(rng() % (a + 1)));  // premultiplied: c ≤ a
        bytes.push_back(a);
    }
    const Image original = Image::fromPixels(w, h, PixelFormat::rgba8Premultiplied, bytes, std::size_t(w) * 4);
    const auto png = encodePNG(original);
    ASSERT_TRUE(png);
    const auto source = ImageSource::create(*png);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->format(), "png");
    const Image decoded = source->decodeImage();
    ASSERT_EQ(decoded.width(), w);
    ASSERT_EQ(decoded.height(), h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Pixel a = original.pixel(x, y), b = decoded.pixel(x, y);
            ASSERT_EQ(a.a, b.a);
            if (a.a == 255) {
                ASSERT_EQ(a, b) << x << "," << y;
            } else {
                // Straight alpha in the file: at most one step off after premultiplying again.
                ASSERT_LE(std::abs(a.r - b.r), 1);
                ASSERT_LE(std::abs(a.g - b.g), 1);
                ASSERT_LE(std::abs(a.b - b.b), 1);
            }
        }
    EXPECT_FALSE(encodePNG(Image()));
}

TEST(ImageIO, FilesAreReadWithACap) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "imageio_files";
    std::filesystem::create_directories(dir);
    const auto path = dir / "picture.png";
    const Bytes png = encode(halves(8, 8), "png");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    ASSERT_TRUE(ImageSource::createFromFile(path));
    EXPECT_EQ(ImageSource::createFromFile(path)->decodeImage().width(), 8);
    EXPECT_FALSE(ImageSource::createFromFile(path, png.size() - 1));
    EXPECT_FALSE(ImageSource::createFromFile(dir / "missing.png"));
    EXPECT_FALSE(ImageSource::createFromFile(dir));
}

// ---- Hostile input.

void putLE32(Bytes& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(std::uint8_t(v >> shift));
}

// A gzip member holding the text uncompressed (one stored deflate block).
Bytes gzipStored(const std::string& text) {
    Bytes out = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0x03};
    const auto n = std::uint16_t(text.size());
    out.insert(out.end(), {0x01, std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(~n), std::uint8_t(~n >> 8)});
    out.insert(out.end(), text.begin(), text.end());
    putLE32(out, crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    putLE32(out, std::uint32_t(text.size()));
    return out;
}

QByteArray sniffedByThePlugins(const Bytes& data) {
    QByteArray bytes(reinterpret_cast<const char*>(data.data()), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&buffer);
}

TEST(ImageIO, OnlyRasterFormatsAreRead) {
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                            "<rect width=\"64\" height=\"64\" fill=\"red\"/></svg>";
    const Bytes plain(svg.begin(), svg.end());
    const Bytes compressed = gzipStored(svg);
    const std::string xml = "<?xml version=\"1.0\"?>" + svg;
    for (const Bytes& data : {plain, compressed, Bytes(xml.begin(), xml.end()), gzipStored("not even a picture")}) {
        EXPECT_FALSE(ImageSource::create(data));
        EXPECT_FALSE(imageFromData(data));
    }
    // The vector plugin would have taken these bytes: the refusal is ours.
    if (!sniffedByThePlugins(compressed).isEmpty()) {
        EXPECT_EQ(sniffedByThePlugins(compressed), "svgz");
    }
    for (const auto& format : readableImageFormats()) EXPECT_EQ(format.find("svg"), std::string::npos) << format;
    // Raster data with the magic of another format is not read as that format either.
    Bytes png = encode(halves(8, 8), "png");
    png[1] = 'X';
    EXPECT_FALSE(ImageSource::create(png));
}

// Every scan of a progressive JPEG repeated `times` times before the end marker.
Bytes repeatScans(const Bytes& jpeg, int times) {
    std::size_t firstScan = 0;
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            firstScan = i;
            break;
        }
    EXPECT_GT(firstScan, 0u);
    const std::size_t end = jpeg.size() - 2;  // the EOI marker
    Bytes out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(firstScan));
    for (int k = 0; k < times; ++k) out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(firstScan), jpeg.begin() + std::ptrdiff_t(end));
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

int scanCount(const Bytes& jpeg) {
    int n = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) n += jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA;
    return n;
}

TEST(ImageIO, AProgressiveJpegWithTooManyScansIsRefused) {
    const Bytes progressive = encode(noise(64, 64), "jpeg", 90, true);
    const int scans = scanCount(progressive);
    ASSERT_GT(scans, 1);
    ASSERT_LE(scans, maxJPEGScans);
    ASSERT_TRUE(ImageSource::create(progressive)->image());

    const Bytes withinLimit = repeatScans(progressive, maxJPEGScans / scans);
    EXPECT_TRUE(ImageSource::create(withinLimit)->thumbnail(32));

    const Bytes repeated = repeatScans(progressive, maxJPEGScans / scans + 1);
    ASSERT_GT(scanCount(repeated), maxJPEGScans);
    EXPECT_EQ(decodeFailure(repeated), Reason::corrupt);
    const auto source = ImageSource::create(repeated);
    ASSERT_TRUE(source);
    EXPECT_FALSE(source->thumbnail(32));
}

// A small baseline JPEG whose frame header claims another size; libjpeg fills what is missing.
Bytes jpegDeclaring(std::uint16_t width, std::uint16_t height) {
    Bytes jpeg = encode(halves(16, 16), "jpeg", 90);
    for (std::size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = std::uint8_t(height >> 8), jpeg[i + 6] = std::uint8_t(height);
            jpeg[i + 7] = std::uint8_t(width >> 8), jpeg[i + 8] = std::uint8_t(width);
            return jpeg;
        }
    ADD_FAILURE() << "no baseline frame header";
    return jpeg;
}

TEST(ImageIO, LimitsFollowWhatEachDecodeHolds) {
    // A full-size decode holds the whole picture: 4096 × 4096 at most by default.
    EXPECT_EQ(decodeFailure(pngDeclaring(10000, 10000)), Reason::tooLarge);
    EXPECT_EQ(decodeFailure(pngDeclaring(4097, 4096)), Reason::tooLarge);
    EXPECT_NE(decodeFailure(pngDeclaring(4096, 4096)), Reason::tooLarge);  // too big only by the limit it was given
    // A PNG thumbnail decodes the whole picture before scaling it, so it has a limit of its own…
    try {
        ImageSource::create(pngDeclaring(10000, 10000))->decodeThumbnail(1024);
        ADD_FAILURE() << "decoded";
    } catch (const ImageDecodeError& e) {
        EXPECT_EQ(e.reason(), Reason::tooLarge);
    }
    // …while a JPEG thumbnail is decoded at a fraction of the size, so the same picture is fine
    // as a thumbnail (and only as one).
    const auto jpeg = ImageSource::create(jpegDeclaring(10000, 10000));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->declaredPixelSize(), (Size{10000, 10000}));
    const Image thumb = jpeg->decodeThumbnail(1024);
    EXPECT_EQ(thumb.width(), 1024);
    EXPECT_EQ(thumb.height(), 1024);
    EXPECT_EQ(decodeFailure(jpegDeclaring(10000, 10000)), Reason::tooLarge);
}

}  // namespace
}  // namespace platform
