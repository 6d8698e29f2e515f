#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/graphics/Blur.h"

namespace platform {
namespace {

// Exact separable Gaussian with repeated edges, in double precision (radius 5 sigma).
std::vector<double> exactBlur(const Image& image, double sigma) {
    const int w = image.width(), h = image.height();
    const int r = std::max(1, int(std::ceil(5 * sigma)));
    std::vector<double> k(std::size_t(2 * r + 1));
    double sum = 0;
    for (int t = -r; t <= r; ++t) sum += k[std::size_t(t + r)] = std::exp(-double(t) * t / (2 * sigma * sigma));
    for (double& v : k) v /= sum;
    std::vector<double> tmp(std::size_t(w) * h * 4), out(tmp.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double acc = 0;
                for (int t = -r; t <= r; ++t) acc += k[std::size_t(t + r)] * image.row(y)[std::clamp(x + t, 0, w - 1) * 4 + c];
                tmp[(std::size_t(y) * w + x) * 4 + c] = acc;
            }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double acc = 0;
                for (int t = -r; t <= r; ++t)
                    acc += k[std::size_t(t + r)] * tmp[(std::size_t(std::clamp(y + t, 0, h - 1)) * w + x) * 4 + c];
                out[(std::size_t(y) * w + x) * 4 + c] = acc;
            }
    return out;
}

// Hard edges, a bright corner, a thin line at the border and noise: what a blur gets wrong first.
Image testImage(int w, int h, PixelFormat format = PixelFormat::bgra8Premultiplied) {
    std::mt19937 rng(5);
    std::vector<std::uint8_t> bytes(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &bytes[(std::size_t(y) * w + x) * 4];
            int v = (x > w / 3 && x < 2 * w / 3 && y > h / 4) ? 240 : 20;
            if (x < 4 && y < 4) v = 255;
            if (y == h - 1) v = 255;
            const int a = x % 7 == 0 ? 128 : 255;
            for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(std::clamp(v + int(rng() % 31) - 15, 0, 255) * a / 255);
            p[3] = std::uint8_t(a);
        }
    return Image::fromPixels(w, h, format, std::move(bytes), std::size_t(w) * 4);
}

double maxError(const Image& blurred, const std::vector<double>& reference) {
    double worst = 0;
    for (int y = 0; y < blurred.height(); ++y)
        for (int i = 0; i < blurred.width() * 4; ++i)
            worst = std::max(worst, std::abs(blurred.row(y)[i] - reference[std::size_t(y) * blurred.width() * 4 + i]));
    return worst;
}

TEST(Blur, StaysWithinTwoLevelsOfAnExactGaussian) {
    const Image image = testImage(97, 61);
    for (double sigma : {0.6, 1.5, 2.76, 4.0, 7.57, 7.9, 8.0, 10.8, 11.3, 13.2, 16.0, 27.0, 48.0}) {
        SCOPED_TRACE(sigma);
        const Image blurred = gaussianBlur(image, sigma);
        EXPECT_LE(maxError(blurred, exactBlur(image, sigma)), 2.0);
    }
}

TEST(Blur, ImagesSmallerThanTheKernelStillMatch) {
    const Image tiny = testImage(9, 5);
    for (double sigma : {3.0, 20.0, 150.0}) {
        SCOPED_TRACE(sigma);
        EXPECT_LE(maxError(gaussianBlur(tiny, sigma), exactBlur(tiny, sigma)), 2.0);
    }
}

TEST(Blur, ConstantImageStaysConstantUpToTheEdges) {
    const Image flat = Image::filled(37, 23, Pixel{10, 20, 30, 200}, PixelFormat::rgba8Premultiplied, 2.0);
    for (double sigma : {0.5, 2.0, 7.9, 8.0, 20.0, 100.0}) {
        SCOPED_TRACE(sigma);
        const Image blurred = gaussianBlur(flat, sigma);
        EXPECT_EQ(blurred.width(), 37);
        EXPECT_EQ(blurred.height(), 23);
        EXPECT_EQ(blurred.pixelFormat(), PixelFormat::rgba8Premultiplied);
        EXPECT_EQ(blurred.scale(), 2.0);
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) ASSERT_EQ(blurred.pixel(x, y), (Pixel{10, 20, 30, 200})) << x << "," << y;
    }
}

TEST(Blur, RegionIsTheCropOfTheWholeBlur) {
    const Image image = testImage(120, 80);
    const Rect region{13.5, 7.2, 50, 41};  // integral: (13, 7, 51, 42)
    for (double sigma : {3.0, 12.0}) {
        SCOPED_TRACE(sigma);
        const Image whole = gaussianBlur(image, sigma);
        const auto part = gaussianBlur(image, sigma, region);
        ASSERT_TRUE(part);
        ASSERT_EQ(part->width(), 51);
        ASSERT_EQ(part->height(), 42);
        for (int y = 0; y < 42; ++y)
            for (int x = 0; x < 51; ++x) ASSERT_EQ(part->pixel(x, y), whole.pixel(x + 13, y + 7)) << x << "," << y;
    }
    const auto clipped = gaussianBlur(image, 5, Rect{100, 70, 50, 50});
    ASSERT_TRUE(clipped);
    EXPECT_EQ(clipped->width(), 20);
    EXPECT_EQ(clipped->height(), 10);
    EXPECT_FALSE(gaussianBlur(image, 5, Rect{200, 0, 10, 10}));
    EXPECT_FALSE(gaussianBlur(image, 5, Rect::null()));
}

TEST(Blur, NoBlurForZeroOrInvalidSigma) {
    const Image image = testImage(10, 6);
    for (double sigma : {0.0, -3.0, double(NAN)}) {
        const Image out = gaussianBlur(image, sigma);
        EXPECT_EQ(out.packedBytes(), image.packedBytes());
    }
    EXPECT_TRUE(gaussianBlur(Image(), 4).isEmpty());
}

}  // namespace
}  // namespace platform
