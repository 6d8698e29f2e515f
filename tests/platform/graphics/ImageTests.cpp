/*
 * Checks the in-memory pixel types: images over raw rows, buffers whose address appears under a
 * lock, and drawing contexts. Pixels go in as bytes or drawing calls and come out through pixel(),
 * which reports red, green, blue and alpha whatever the byte order underneath. Images count rows
 * from the top while context rectangles count from the bottom, so expected rows are flipped
 * between the two. Contexts and buffers are turned into images with makeImage() before their
 * colours are compared.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PixelBuffer.h"

namespace platform {
namespace {

// A 4 × 3 RGBA image with padded rows whose pixel (x, y) is (x, y, x + y, 255).
Image gradient(PixelFormat format = PixelFormat::rgba8Premultiplied) {
    // 16 bytes of pixels and 8 of padding make 24. Code that took rows as packed would read the
    // 0xEE padding from the second row on.
    const std::size_t stride = 4 * 4 + 8;
    std::vector<std::uint8_t> bytes(stride * 3, 0xEE);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Pixel (3, 2) starts at 2 × 24 + 3 × 4 = 60, inside the 72 bytes.
            std::uint8_t* p = &bytes[std::size_t(y) * stride + std::size_t(x) * 4];
            const std::uint8_t r = std::uint8_t(x), g = std::uint8_t(y), b = std::uint8_t(x + y);
            p[0] = format == PixelFormat::rgba8Premultiplied ? r : b;
            p[1] = g;
            p[2] = format == PixelFormat::rgba8Premultiplied ? b : r;
            p[3] = 255;
        }
    return Image::fromPixels(4, 3, format, std::move(bytes), stride);
}

TEST(Image, KeepsLayoutAndReadsPixelsInEitherByteOrder) {
    for (PixelFormat format : {PixelFormat::rgba8Premultiplied, PixelFormat::bgra8Premultiplied}) {
        const Image image = gradient(format);
        EXPECT_EQ(image.width(), 4);
        EXPECT_EQ(image.height(), 3);
        EXPECT_EQ(image.bytesPerRow(), 24u);
        EXPECT_EQ(image.byteCount(), 72u);
        EXPECT_EQ(image.pixel(3, 2), (Pixel{3, 2, 5, 255}));
        const Image other = image.converted(format == PixelFormat::rgba8Premultiplied ? PixelFormat::bgra8Premultiplied
                                                                                      : PixelFormat::rgba8Premultiplied);
        // Conversion must keep the colour and may drop the padding: 4 pixels × 4 bytes gives rows
        // of 16.
        EXPECT_EQ(other.pixel(3, 2), (Pixel{3, 2, 5, 255}));
        EXPECT_EQ(other.bytesPerRow(), 16u);
        // Pixel (1, 1) has red 1 and blue 2, so its first byte tells the orders apart. Row 0 could
        // not show this, since red equals blue there.
        EXPECT_NE(other.row(1)[4], image.row(1)[4]);  // bytes swapped, pixel the same
    }
}

TEST(Image, RejectsBuffersThatDoNotHoldThePixels) {
    // Four rows of 16 bytes need 64, so 63 is one short.
    EXPECT_THROW(Image::fromPixels(4, 4, PixelFormat::rgba8Premultiplied, std::vector<std::uint8_t>(63), 16),
                 std::invalid_argument);
    // Here the buffer is large enough, but a row of 4 pixels needs 16 bytes and the stride gives
    // 15.
    EXPECT_THROW(Image::fromPixels(4, 4, PixelFormat::rgba8Premultiplied, std::vector<std::uint8_t>(64), 15),
                 std::invalid_argument);
    EXPECT_THROW(Image::fromPixels(-1, 4, PixelFormat::rgba8Premultiplied, {}, 0), std::invalid_argument);
    EXPECT_THROW(Image::filled(2, 2, {}, PixelFormat::rgba8Premultiplied, 0.0), std::invalid_argument);
    // Height 0 is a valid, empty image.
    const Image empty = Image::fromPixels(5, 0, PixelFormat::rgba8Premultiplied, {}, 20);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.byteCount(), 0u);
}

TEST(Image, CroppingIsIntegralClippedAndShared) {
    const Image image = gradient();
    // The rectangle spans x 1.5 to 2.7 and y 0.5 to 1.5. Rounding outwards gives x 1 to 3 and y 0
    // to 2, so crop pixel (1, 1) is source pixel (2, 1).
    const auto crop = image.cropping(Rect{1.5, 0.5, 1.2, 1});  // integral: (1, 0, 2, 2)
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width(), 2);
    EXPECT_EQ(crop->height(), 2);
    EXPECT_EQ(crop->pixel(0, 0), (Pixel{1, 0, 1, 255}));
    EXPECT_EQ(crop->pixel(1, 1), (Pixel{2, 1, 3, 255}));
    EXPECT_TRUE(crop->sharesPixelsWith(image));

    const auto clipped = image.cropping(Rect{2, 1, 100, 100});
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->width(), 2);
    EXPECT_EQ(clipped->height(), 2);
    EXPECT_EQ(clipped->pixel(1, 1), (Pixel{3, 2, 5, 255}));
    // Packed bytes leave out the source's row padding: 2 × 2 × 4 = 16.
    EXPECT_EQ(clipped->packedBytes().size(), 16u);

    // The image ends at x = 4, so the overlap has no width, and an empty overlap gives no image
    // rather than an empty one.
    EXPECT_FALSE(image.cropping(Rect{4, 0, 3, 3}));     // touches the edge only
    EXPECT_FALSE(image.cropping(Rect{-5, -5, 2, 2}));   // outside
    EXPECT_FALSE(image.cropping(Rect::null()));
    EXPECT_FALSE(Image().cropping(Rect{0, 0, 1, 1}));
}

TEST(PixelBuffer, BaseAddressOnlyWhileLockedAndFailuresCanBeInjected) {
    auto buffer = PixelBuffer::create(3, 2, 16);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->bytesPerRow(), 16u);
    // Row 1 starts at 16, pixel 1 four bytes later, and red is byte 2 in BGRA order.
    // mutableBytes() works without a lock, unlike baseAddress().
    buffer->mutableBytes()[16 + 4 + 2] = 200;  // pixel (1, 1), red
    EXPECT_EQ(buffer->baseAddress(), nullptr);
    ASSERT_TRUE(buffer->lockBaseAddress(PixelBuffer::LockFlags::readOnly));
    ASSERT_NE(buffer->baseAddress(), nullptr);
    EXPECT_EQ(buffer->baseAddress()[16 + 4 + 2], 200);
    buffer->unlockBaseAddress(PixelBuffer::LockFlags::readOnly);
    EXPECT_EQ(buffer->baseAddress(), nullptr);

    const Image image = buffer->makeImage();
    EXPECT_EQ(image.pixelFormat(), PixelFormat::bgra8Premultiplied);
    EXPECT_EQ(image.pixel(1, 1).r, 200);

    buffer->setLockFails(true);
    EXPECT_FALSE(buffer->lockBaseAddress(PixelBuffer::LockFlags::readOnly));
    buffer->setLockFails(false);
    // A successful lock does not promise an address: callers have to check both results, and still
    // unlock when the address is null.
    buffer->setHasBaseAddress(false);
    ASSERT_TRUE(buffer->lockBaseAddress(PixelBuffer::LockFlags::readOnly));
    EXPECT_EQ(buffer->baseAddress(), nullptr);
    buffer->unlockBaseAddress(PixelBuffer::LockFlags::readOnly);

    // One byte less than the 16 that a row of 4 pixels needs.
    EXPECT_FALSE(PixelBuffer::create(4, 4, 15));
    EXPECT_FALSE(PixelBuffer::create(100000, 100000));
}

TEST(BitmapContext, CreationChecksTheLayout) {
    EXPECT_FALSE(BitmapContext::create(0, 8));
    EXPECT_FALSE(BitmapContext::create(8, 8, 31));
    EXPECT_FALSE(BitmapContext::create(100000, 100000));
    auto context = BitmapContext::create(8, 8, 32);
    ASSERT_TRUE(context);
    const auto image = context->makeImage();
    ASSERT_TRUE(image);
    // The drawing tests below depend on this: they recognise untouched pixels by comparing them
    // with Pixel{}.
    for (std::uint8_t byte : image->packedBytes()) ASSERT_EQ(byte, 0);  // zero-filled
}

TEST(BitmapContext, DrawsImagesUprightWithABottomLeftOrigin) {
    // 2 × 2 source: top row red, bottom row blue.
    std::vector<std::uint8_t> bytes = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    const Image source = Image::fromPixels(2, 2, PixelFormat::rgba8Premultiplied, bytes, 8);
    auto context = BitmapContext::create(8, 8);
    ASSERT_TRUE(context);
    context->setInterpolationQuality(InterpolationQuality::low);
    // Counted from the bottom, y 0 to 4 covers image rows 4 to 7. Each source pixel becomes a 2 ×
    // 2 block, and the corners are compared because they lie farthest from the border where red
    // and blue could mix.
    context->draw(source, Rect{0, 0, 4, 4});  // the bottom-left quarter
    const Image out = *context->makeImage();
    EXPECT_EQ(out.pixel(0, 4), (Pixel{255, 0, 0, 255}));  // image top → upper half of the quarter
    EXPECT_EQ(out.pixel(3, 7), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(out.pixel(0, 3), (Pixel{}));                // above the quarter: untouched
    EXPECT_EQ(out.pixel(4, 7), (Pixel{}));
}

TEST(BitmapContext, ClipIsSavedAndRestored) {
    auto context = BitmapContext::create(8, 8);
    ASSERT_TRUE(context);
    // The clip has to be set after the save, or restoring would not lift it and the second fill
    // would miss the right half.
    context->saveGState();
    context->clip(Rect{0, 0, 4, 8});
    context->fill(Rect{0, 0, 8, 8}, Color::whiteColor());
    context->restoreGState();
    Image out = *context->makeImage();
    EXPECT_EQ(out.pixel(3, 0), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(out.pixel(4, 0), (Pixel{}));
    context->fill(Rect{0, 0, 8, 8}, Color::sRGB(0, 0, 1, 0.5));
    out = *context->makeImage();
    // This pixel lay outside the clip, so the blue lands on transparent black: 0.5 × 255 rounds to
    // 128 for alpha and for the blue scaled by it.
    EXPECT_EQ(out.pixel(7, 7), (Pixel{0, 0, 128, 128}));  // premultiplied
}

TEST(BitmapContext, HighQualityShrinkAveragesEveryPixel) {
    // A fine checkerboard of black and white: averaging gives grey, sampling gives black or white.
    std::vector<std::uint8_t> bytes(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t v = (x + y) % 2 ? 255 : 0;
            std::uint8_t* p = &bytes[(std::size_t(y) * 64 + std::size_t(x)) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    const Image source = Image::fromPixels(64, 64, PixelFormat::rgba8Premultiplied, bytes, 256);
    auto context = BitmapContext::create(4, 4);
    ASSERT_TRUE(context);
    context->setInterpolationQuality(InterpolationQuality::high);
    context->draw(source, Rect{0, 0, 4, 4});
    // Each output pixel covers 16 × 16 source pixels, half of them white, so the mean is 127.5.
    // The tolerance of 3 allows for rounding but is far from the 0 or 255 of a single sample.
    const Pixel p = context->makeImage()->pixel(1, 1);
    EXPECT_NEAR(p.r, 128, 3);
    EXPECT_EQ(p.a, 255);
}

}  // namespace
}  // namespace platform
