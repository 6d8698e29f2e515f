// The pixel cache, the renderer's change and region paths, and the refresh rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Vantelle/surface/PreviewBackgroundRenderer.h"
#include "platform/async/VirtualRuntime.h"
#include "platform/graphics/Blur.h"

using namespace vantelle;
using platform::Image;
using platform::PixelBuffer;
using platform::Rect;
using platform::Task;

namespace {

using Policy = PreviewBackdropRefreshPolicy;

// A BGRA buffer whose pixel (x, y) has blue x, green y and red `seed`, with `padding` spare bytes
// a row filled with `junk`.
std::shared_ptr<PixelBuffer> gradient(int width, int height, std::uint8_t seed = 7, std::size_t padding = 16,
                                      std::uint8_t junk = 0xAB) {
    auto buffer = PixelBuffer::create(width, height, std::size_t(width) * 4 + padding);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = buffer->mutableBytes() + std::size_t(y) * buffer->bytesPerRow();
        for (int x = 0; x < width; ++x) {
            // The cast keeps the low eight bits, so x and y read back as colours only below 256.
            // The frames built here are at most 120 by 80, which leaves every pixel's blue and
            // green pair unique.
            row[x * 4] = std::uint8_t(x);
            row[x * 4 + 1] = std::uint8_t(y);
            row[x * 4 + 2] = seed;
            row[x * 4 + 3] = 255;
        }
        // The spare bytes get a known value so that a comparison running past the visible pixels
        // into the padding would notice a different `junk`.
        std::memset(row + width * 4, junk, padding);
    }
    return buffer;
}

// One cache goes through the whole test, first empty and then step by step, so what it holds after
// one call decides the answer of the next.
TEST(PreviewBackdropPixelCache, ComparesOnlyTheRegionsPixels) {
    PreviewBackdropPixelCache cache;
    auto a = gradient(64, 48);
    const Rect region(8, 4, 20, 10);

    EXPECT_TRUE(cache.hasChanges(*a, region));  // empty cache
    EXPECT_EQ(cache.region, region);
    // The copy is packed: 20 pixels of 4 bytes a row and 10 rows, 800 bytes, with none of the
    // buffer's stride or padding. Its first bytes are therefore the blue and green of frame pixel
    // (8, 4).
    ASSERT_EQ(cache.pixels.size(), 20u * 10 * 4);
    EXPECT_EQ(cache.pixels[0], 8);  // blue = x of the region's first pixel
    EXPECT_EQ(cache.pixels[1], 4);
    EXPECT_FALSE(a->isLocked());

    // `region` is what is asked about and `storedRegion` what the cache holds afterwards. They
    // differ when the call fails before copying, or when the region is fractional or clipped to
    // the frame.
    struct Step {
        const char* what;
        std::shared_ptr<PixelBuffer> buffer;
        Rect region;
        bool changed;
        Rect storedRegion;
    };
    // Stride 304 with filler 0x11, against 272 with 0xAB in `a`: the two match only if rows are
    // compared one by one over their visible pixels.
    auto samePixelsOtherStride = gradient(64, 48, 7, 48, 0x11);
    auto otherPixels = gradient(64, 48, 8);
    auto onePixel = gradient(64, 48);
    // The region covers columns 8 to 27 and rows 4 to 13, so this is its bottom right pixel.
    // Flipping the lowest bit of its blue, 27 to 26, is the smallest difference there can be, and
    // a loop ending one row or column early would miss it.
    onePixel->mutableBytes()[onePixel->bytesPerRow() * 13 + 27 * 4] ^= 1;  // the region's last pixel
    auto lockFails = gradient(64, 48);
    lockFails->setLockFails(true);
    auto noBase = gradient(64, 48);
    noBase->setHasBaseAddress(false);
    // The order matters. The three failing steps come after the region has moved to x = 9, so
    // their stored region shows that the old copy survived. In the last two, both requests clip to
    // the same 14 by 8 pixels of the 64 by 48 frame, so the second finds nothing new.
    const std::vector<Step> steps{
        {"the same frame again", a, region, false, region},
        {"equal pixels in another buffer with another stride", samePixelsOtherStride, region, false, region},
        {"fractional region, same integral rectangle", a, Rect(8.4, 4.2, 19.2, 9.5), false, region},
        {"one pixel differs", onePixel, region, true, region},
        {"and again", onePixel, region, false, region},
        {"moved by one pixel", onePixel, region.offsetBy(1, 0), true, region.offsetBy(1, 0)},
        {"a lock failure counts as changed and keeps the copy", lockFails, region, true, region.offsetBy(1, 0)},
        {"no base address likewise", noBase, region, true, region.offsetBy(1, 0)},
        {"a region off the frame likewise", a, Rect(100, 100, 10, 10), true, region.offsetBy(1, 0)},
        {"other pixels", otherPixels, region, true, region},
        {"partly off the frame: clipped", otherPixels, Rect(50, 40, 30, 30), true, Rect(50, 40, 14, 8)},
        {"the clipped part again", otherPixels, Rect(50, 40, 20, 20), false, Rect(50, 40, 14, 8)},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(cache.hasChanges(*s.buffer, s.region), s.changed) << s.what;
        EXPECT_EQ(cache.region, s.storedRegion) << s.what;
        EXPECT_EQ(cache.pixels.size(), std::size_t(s.storedRegion.width() * s.storedRegion.height() * 4)) << s.what;
        // The lock must be given back on each path out, including the early ones for a missing
        // base address or a region off the frame.
        EXPECT_FALSE(s.buffer->isLocked()) << s.what;
    }
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty pixel cache.
// The renderer is declared after the runtime and so is destroyed before it.
class RendererTest : public ::testing::Test {
protected:
    platform::VirtualRuntime runtime;
    PreviewBackgroundRenderer renderer;

    template <class T>
    T finish(Task<T> task) {
        // The work advances only while the runtime is driven, so this must come before the result
        // is read. The check below is an EXPECT because a fatal ASSERT can't be used in a function
        // that returns a value.
        runtime.runUntilIdle();
        EXPECT_TRUE(task.isFinished());
        return task.result();
    }
};

TEST_F(RendererTest, AnUnchangedRegionCostsNoBlurUnlessForced) {
    auto frame = gradient(120, 80);
    const Rect region(10, 10, 50, 30);
    // This call fills the cache, which is what lets the same request return nothing at line two of
    // the sequence. The region only decides whether to blur: the image that comes back covers the
    // whole frame.
    auto first = finish(renderer.render(frame, 4, region, false));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->image.width(), 120);  // a faint blur: full resolution
    EXPECT_EQ(first->image.height(), 80);
    EXPECT_EQ(first->pixelRegion, Rect(0, 0, 120, 80));
    EXPECT_FALSE(finish(renderer.render(frame, 4, region, false)));
    EXPECT_TRUE(finish(renderer.render(frame, 4, region, true)));
    // A region wholly off the frame always counts as changed.
    EXPECT_TRUE(finish(renderer.render(frame, 4, Rect(500, 500, 10, 10), false)));
    // The off-frame request was rendered, yet it had no pixels to copy, so the cache still
    // describes the earlier region.
    EXPECT_EQ(renderer.pixels().region, region);
}

TEST_F(RendererTest, ACancelledCallerGetsNothingAndTheCacheIsUntouched) {
    auto frame = gradient(40, 40);
    // The lambda captures nothing and takes what it needs as parameters. The closure is a
    // temporary that is gone after this statement, while parameters live on in the coroutine's own
    // frame.
    auto caller = [](PreviewBackgroundRenderer& r, std::shared_ptr<PixelBuffer> f) -> Task<std::optional<PreviewBackdropImage>> {
        co_return co_await r.render(f, 3, Rect(0, 0, 10, 10), true);
    }(renderer, frame);
    // Cancelling before `finish` drives the runtime means the request is already cancelled when it
    // is carried out. Even with the force flag set it must then return nothing.
    caller.cancel();
    EXPECT_FALSE(finish(caller));
    EXPECT_TRUE(renderer.pixels().region.isNull());
}

TEST_F(RendererTest, TheInitialRegionIsBlurredWithItsRealNeighboursAndClipped) {
    // Top 10 rows white, the rest black: the blurred top-edge region (no flip) is bright at its
    // top and darker where the black begins below it.
    auto frame = PixelBuffer::create(60, 60, 256);
    // A row is 256 bytes, of which 60 * 4 = 240 are pixels. Filling them with 255 sets the colours
    // and alpha together.
    for (int y = 0; y < 10; ++y) std::memset(frame->mutableBytes() + y * 256, 255, 240);
    // Only alpha is written, so the black relies on the colour bytes of a new buffer being zero.
    for (int y = 10; y < 60; ++y)
        for (int x = 0; x < 60; ++x) frame->mutableBytes()[y * 256 + x * 4 + 3] = 255;

    auto top = finish(renderer.renderInitialRegion(frame, 3, Rect(0, 0, 60, 12)));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->pixelRegion, Rect(0, 0, 60, 12));
    EXPECT_EQ(top->image.width(), 60);
    EXPECT_EQ(top->image.height(), 12);
    // Row 0 stays fully white only if the rows above the frame count as copies of it. The black
    // starts more than three radii away and takes off less than half a level.
    EXPECT_EQ(top->image.pixel(30, 0).r, 255);
    EXPECT_LT(top->image.pixel(30, 11).r, 128);  // blurred with the black rows outside the region
    // For a Gaussian whose sigma is the radius 3, row 11 lies half a sigma beyond the white edge
    // and keeps about 31% of it, near 79. Row 9, just inside, keeps about 57%, near 144.
    EXPECT_GT(top->image.pixel(30, 9).r, top->image.pixel(30, 11).r);

    auto partly = finish(renderer.renderInitialRegion(frame, 3, Rect(50, -5, 20, 20)));
    ASSERT_TRUE(partly);
    EXPECT_EQ(partly->pixelRegion, Rect(50, 0, 10, 15));
    EXPECT_EQ(partly->image.width(), 10);
    EXPECT_EQ(partly->image.height(), 15);
    // The frame's columns end at 59, so a region starting at x = 60 only touches it and has no
    // pixels to blur.
    EXPECT_FALSE(finish(renderer.renderInitialRegion(frame, 3, Rect(60, 0, 5, 5))));
    EXPECT_TRUE(renderer.pixels().region.isNull());  // the region path leaves the cache alone
}

// Blurring one colour must give that colour back. If the area outside the frame counted as black
// or transparent, the borders would darken.
TEST_F(RendererTest, AFlatFrameStaysFlatToItsEdges) {
    auto frame = PixelBuffer::create(50, 30, 256);
    // The bytes are in BGRA order while `Pixel` is written as red, green, blue, alpha, which is
    // why the expected values below run the other way round.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) std::memcpy(frame->mutableBytes() + y * 256 + x * 4, "\x40\x80\xC0\xFF", 4);
    auto blurred = finish(renderer.render(frame, 8, Rect(0, 0, 50, 30), true));
    ASSERT_TRUE(blurred);
    const Image& image = blurred->image;
    // An empty image would skip the loops below and pass without a single pixel being checked.
    ASSERT_FALSE(image.isEmpty());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixel(x, y), (platform::Pixel{0xC0, 0x80, 0x40, 0xFF})) << x << ", " << y;
    auto plain = finish(renderer.render(frame->makeImage(), 8));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pixel(0, 0), (platform::Pixel{0xC0, 0x80, 0x40, 0xFF}));
}

// The reduced image scaled up bilinearly onto the frame's grid, pixel centres aligned, as the
// backdrop view's smooth scaling shows it: channel c of frame pixel (x, y).
double shown(const PreviewBackdropImage& b, double x, double y, int c) {
    // `k` is the number of frame pixels one image pixel covers. It is taken from the widths alone
    // and used for both axes, so blocks must be square.
    const double k = b.pixelRegion.width() / b.image.width();
    // The halves move between pixel edges and centres. With k = 3 and the region starting at -3,
    // frame pixel 0 gives (0.5 + 3) / 3 - 0.5 = 0.67, two thirds of the way from image pixel 0 to
    // pixel 1.
    const double u = (x + 0.5 - b.pixelRegion.minX()) / k - 0.5, v = (y + 0.5 - b.pixelRegion.minY()) / k - 0.5;
    // `floor` rather than a plain cast, because u can be slightly negative at the border: -0.2
    // must give pixel -1 with weight 0.8 towards pixel 0. `at` then clamps -1 to the edge pixel.
    const int i = int(std::floor(u)), j = int(std::floor(v));
    const double fu = u - i, fv = v - j;
    auto at = [&](int px, int py) {
        return double(b.image.row(std::clamp(py, 0, b.image.height() - 1))[std::clamp(px, 0, b.image.width() - 1) * 4 + c]);
    };
    return (1 - fv) * ((1 - fu) * at(i, j) + fu * at(i + 1, j)) + fv * ((1 - fu) * at(i, j + 1) + fu * at(i + 1, j + 1));
}

TEST(PreviewBackgroundRendererBlur, AStrongBlurIsKeptSmallAndShowsTheFullResolutionPicture) {
    // Hard-edged windows, fine stripes and noise, as a desktop has.
    auto frame = PixelBuffer::create(400, 300, 400 * 4 + 32);
    std::uint32_t noise = 1;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            int v = (x > 60 && x < 250 && y > 40 && y < 200) ? 240 : 30;
            if (x > 280 && y > 100 && (x / 2 + y) % 3 == 0) v = 220;
            // Unsigned arithmetic wraps, and the seed is fixed, so each run tests the same
            // picture.
            noise = noise * 1664525u + 1013904223u;
            std::uint8_t* p = frame->mutableBytes() + std::size_t(y) * frame->bytesPerRow() + std::size_t(x) * 4;
            // Each channel takes its own byte of the noise, giving -12 to 12, and a further 10
            // levels per channel so that swapped channels would show. The clamp is needed: 240 +
            // 12 + 20 is 272.
            for (int c = 0; c < 3; ++c) p[c] = std::uint8_t(std::clamp(v + int((noise >> (8 * c)) % 25) - 12 + 10 * c, 0, 255));
            p[3] = 255;
        }
    const Image whole = frame->makeImage();
    // The left edge, 37, is a multiple of none of the reduction factors, so the result has to
    // reach outwards to a block boundary.
    const Rect region(37, 21, 301, 263);
    struct Case {
        double radius;
        int factor;
    };
    // The radii of transparency 1, 0.7, 0.3 and 0 at one pixel a point, and 0.7 at two.
    for (const Case& c : {Case{2.94, 1}, Case{8.08, 3}, Case{14.1, 5}, Case{18, 7}, Case{16.16, 6}}) {
        SCOPED_TRACE(c.radius);
        const auto blurred = PreviewBackgroundRenderer::blurRegion(*frame, c.radius, region);
        ASSERT_TRUE(blurred);
        const Rect covered = blurred->pixelRegion;
        const auto reference = platform::gaussianBlur(whole, c.radius, region);
        ASSERT_TRUE(reference);
        if (c.factor == 1) {
            EXPECT_EQ(covered, region);
            // Without reduction the result must equal the plain Gaussian byte for byte, so the
            // tolerances further down apply to reduced images only.
            EXPECT_EQ(blurred->image.packedBytes(), reference->packedBytes());
            continue;
        }
        // Whole blocks on the frame's grid, one to spare beyond the region on every side.
        EXPECT_EQ(covered.width(), blurred->image.width() * c.factor);
        EXPECT_EQ(covered.height(), blurred->image.height() * c.factor);
        for (double edge : {covered.minX(), covered.minY(), covered.maxX(), covered.maxY()}) EXPECT_EQ(std::fmod(edge, c.factor), 0);
        // Scaling up mixes neighbouring image pixels. Without the spare block, frame pixels near
        // the region's border would be mixed with a repeated edge instead of their real neighbour.
        EXPECT_TRUE(covered.insetBy(c.factor, c.factor).contains(region));
        EXPECT_FALSE(covered.insetBy(2 * c.factor, 2 * c.factor).contains(region));
        double worst = 0, sum = 0;
        for (int y = 0; y < reference->height(); ++y)
            for (int x = 0; x < reference->width(); ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    // `shown` takes frame coordinates while the reference starts at the region's
                    // corner, hence the added offset.
                    const double d = std::abs(shown(*blurred, region.minX() + x, region.minY() + y, ch) - reference->row(y)[x * 4 + ch]);
                    worst = std::max(worst, d);
                    sum += d;
                }
        // Two limits in levels of 255: one for the worst single channel value, and one for the
        // average, which catches a small error spread over the whole picture.
        EXPECT_LE(worst, 2.5);
        EXPECT_LE(sum / (reference->width() * reference->height() * 3.0), 0.4);
    }
    // At the frame's corner the spare blocks overhang it (its edges repeat there).
    const auto corner = PreviewBackgroundRenderer::blurRegion(*frame, 8.08, Rect(0, 0, 50, 50));
    ASSERT_TRUE(corner);
    // Columns 0 to 50 need blocks up to 51, and a spare block on both sides gives -3 to 54, which
    // is 57.
    EXPECT_EQ(corner->pixelRegion, Rect(-3, -3, 57, 57));
}

TEST(PreviewBackdropRefreshPolicy, ShouldCapture) {
    struct Case {
        double now, last;
        std::uint64_t revision;
        std::optional<std::uint64_t> captured;
        double transparency;
        bool expected;
    };
    // Zero, negative or NaN transparency refuses a capture even when none was made before.
    // Otherwise a missing or different revision captures at once, and an equal one waits: 0.3 is
    // too soon, 0.35 is enough. That case counts from 0 because 10.35 - 10 comes out just under
    // 0.35 in doubles.
    for (const Case& c : {Case{10, 9.9, 1, std::nullopt, 0, false}, Case{10, 0, 1, 0, -1, false}, Case{10, 9.9, 1, std::nullopt, 1, true},
                          Case{10, 9.9, 2, 1, 0.5, true}, Case{10.3, 10, 1, 1, 1, false}, Case{0.35, 0, 1, 1, 1, true}, Case{10.375, 10, 1, 1, 1, true},
                          Case{10, 9.9, 1, 1, std::numeric_limits<double>::quiet_NaN(), false}})
        EXPECT_EQ(Policy::shouldCapture(c.now, c.last, c.revision, c.captured, c.transparency), c.expected) << c.now << " " << c.transparency;
    EXPECT_TRUE(Policy::shouldCapture(10, 9.9, 1, std::nullopt));  // transparency defaults to 1
}

TEST(PreviewBackdropRefreshPolicy, NeedsRenderUnlessFrameRevisionAndScreenAllMatch) {
    const Rect screen(0, 0, 1512, 982);
    EXPECT_FALSE(Policy::needsRender(5, 5, 2, 2, screen, screen));
    // A missing earlier value counts as a mismatch, so the first picture is rendered.
    EXPECT_TRUE(Policy::needsRender(5, std::nullopt, 2, 2, screen, screen));
    EXPECT_TRUE(Policy::needsRender(5, 5, 2, std::nullopt, screen, screen));
    EXPECT_TRUE(Policy::needsRender(5, 5, 2, 2, screen, std::nullopt));
    EXPECT_TRUE(Policy::needsRender(6, 5, 2, 2, screen, screen));
    EXPECT_TRUE(Policy::needsRender(5, 5, 3, 2, screen, screen));
    EXPECT_TRUE(Policy::needsRender(5, 5, 2, 2, screen, Rect(0, 0, 1512, 983)));
}

TEST(PreviewBackdropRefreshPolicy, PreparationFrameJoinsWhatLiesOnTheScreen) {
    const Rect screen(0, 0, 1440, 900), destination(100, 100, 400, 300);
    // With no screen to test against, the other frame is ignored and the destination comes back
    // alone.
    EXPECT_EQ(Policy::preparationFrame(destination, Rect(600, 100, 400, 300), std::nullopt, std::nullopt), destination);
    EXPECT_EQ(Policy::preparationFrame(destination, Rect(600, 100, 400, 300), std::nullopt, screen), Rect(100, 100, 900, 300));
    // This frame would end at 1600 on a screen 1440 wide. It is left out entirely, not clipped and
    // joined.
    EXPECT_EQ(Policy::preparationFrame(destination, Rect(1200, 100, 400, 300), std::nullopt, screen), destination);  // past the edge
    // The second frame ends exactly at the screen's height, 500 + 400 = 900, and still counts as
    // on it.
    EXPECT_EQ(Policy::preparationFrame(destination, std::nullopt, Rect(0, 500, 200, 400), screen), Rect(0, 100, 500, 800));
    EXPECT_EQ(Policy::preparationFrame(destination, Rect(600, 100, 400, 300), Rect(0, 500, 200, 400), screen), Rect(0, 100, 1000, 800));
}

// Pixel regions count y down from the frame's top and screen frames count it up, so both methods
// flip y. In the last check, at scale 2, the bottom edge 10 pixels down is 5 points below 900,
// giving 895.
TEST(PreviewBackdropRefreshPolicy, PixelRegionAndItsScreenFrame) {
    const Rect screen(0, 0, 1440, 900), panel(100, 100, 400, 300);
    const Rect region = Policy::pixelRegion(panel, screen, 1, 8);
    // The panel's top is 900 - 400 = 500 pixels down. A margin of 26, three radii of 8 plus 2,
    // then gives 74 and 474 for the origin and 400 + 52 by 300 + 52 for the size.
    EXPECT_EQ(region, Rect(74, 474, 452, 352));
    EXPECT_EQ(Policy::imageScreenFrame(region, screen, 1), Rect(74, 74, 452, 352));
    // Going back divides by the scale, so a zero or negative one gives the null rectangle, as does
    // a region without width.
    EXPECT_TRUE(Policy::imageScreenFrame(region, screen, 0).isNull());
    EXPECT_TRUE(Policy::imageScreenFrame(region, screen, -1).isNull());
    EXPECT_TRUE(Policy::imageScreenFrame(Rect(20, 0, 0, 10), screen, 1).isNull());
    // Another screen origin and a fractional scale: the region is made integral outwards.
    EXPECT_EQ(Policy::pixelRegion(Rect(1200.3, 1100, 700, 330), Rect(1000, 982, 1920, 1080), 0.9375, 2.76),
              Rect(178, 582, 676, 330));
    // A region over the frame's edge (a reduced blur's blocks may overhang it) keeps its overhang.
    EXPECT_EQ(Policy::imageScreenFrame(Rect(-10, -10, 20, 20), screen, 2), Rect(-5, 895, 10, 10));
}

}  // namespace
