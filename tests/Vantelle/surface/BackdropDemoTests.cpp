// The backdrop on the demo world, as the panel's parts will use it: capture the display under a
// panel over Finder's windows, blur the panel's region at the radii of three transparencies, lay
// the tint and smoke over it, and write the result for a person to look at
// (backdrop-snapshots/backdrop-T.png in the test's working folder). The blur, as the view shows it
// (a strong one scaled up from its reduced resolution), is checked against an exact Gaussian at a
// few pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "Vantelle/surface/PreviewBackgroundCapture.h"
#include "Vantelle/surface/PreviewBackgroundRenderer.h"
#include "Vantelle/surface/PreviewBackgroundStyle.h"
#include "Vantelle/surface/PreviewTextContrast.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/ImageIO.h"
#include "platform/sim/SimulatedMac.h"
#include "tests/support/Scenarios.h"
#include "tests/support/SimTest.h"

using namespace vantelle;
using namespace platform;

namespace {

// One channel of the exact Gaussian (edges repeated) at (x, y) of a BGRA frame.
double exactBlur(const Image& frame, int x, int y, int channel, double sigma) {
    const int reach = int(std::ceil(4 * sigma));
    double sum = 0, weights = 0;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const double w = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
            const int sx = std::clamp(x + dx, 0, frame.width() - 1), sy = std::clamp(y + dy, 0, frame.height() - 1);
            sum += w * frame.row(sy)[sx * 4 + channel];
            weights += w;
        }
    return sum / weights;
}

// A backdrop image on the frame's grid over `region`, scaled up bilinearly (pixel centres aligned)
// as the backdrop view's smooth scaling shows a reduced one.
Image onFrameGrid(const PreviewBackdropImage& b, const Rect& region) {
    const Image& image = b.image;
    const double k = b.pixelRegion.width() / image.width();
    const int w = int(region.width()), h = int(region.height());
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = (region.minX() + x + 0.5 - b.pixelRegion.minX()) / k - 0.5;
            const double v = (region.minY() + y + 0.5 - b.pixelRegion.minY()) / k - 0.5;
            const int i = int(std::floor(u)), j = int(std::floor(v));
            const double fu = u - i, fv = v - j;
            for (int c = 0; c < 4; ++c) {
                auto at = [&](int px, int py) {
                    return double(image.row(std::clamp(py, 0, image.height() - 1))[std::clamp(px, 0, image.width() - 1) * 4 + c]);
                };
                const double value = (1 - fv) * ((1 - fu) * at(i, j) + fu * at(i + 1, j)) + fv * ((1 - fu) * at(i, j + 1) + fu * at(i + 1, j + 1));
                out[(std::size_t(y) * w + x) * 4 + c] = std::uint8_t(std::lround(value));
            }
        }
    return Image::fromPixels(w, h, PixelFormat::bgra8Premultiplied, std::move(out), std::size_t(w) * 4);
}

// The panel's surface over a blurred region: tint in the window background colour, then smoke.
Image styled(const Image& blurred, double transparency, const Color& background) {
    const double tint = PreviewBackgroundStyle::tintOpacity(transparency), smoke = PreviewBackgroundStyle::smokeAlpha(transparency);
    std::vector<std::uint8_t> out = blurred.packedBytes();
    const double w[3] = {background.blue() * 255, background.green() * 255, background.red() * 255};  // BGRA
    for (std::size_t i = 0; i < out.size(); i += 4)
        for (int c = 0; c < 3; ++c) out[i + c] = std::uint8_t(std::lround((1 - smoke) * ((1 - tint) * out[i + c] + tint * w[c])));
    return Image::fromPixels(blurred.width(), blurred.height(), PixelFormat::bgra8Premultiplied, std::move(out),
                             std::size_t(blurred.width()) * 4);
}

using BackdropOnTheDemoWorld = vantelletest::SimTest;

TEST_F(BackdropOnTheDemoWorld, ThePanelsRegionBlurredAndStyledAtThreeTransparencies) {
    useWorld(vantelletest::scenarioWorld("demo.json"));
    {
        PreviewBackgroundCapture capture;
        PreviewBackgroundRenderer renderer;
        const Rect panel(60, 120, 700, 330);  // above the laptop's Dock, across the edges of Finder's windows

        auto first = capture.capture(panel);
        runtime.runUntilIdle();
        ASSERT_TRUE(first.isFinished());
        EXPECT_FALSE(first.result());
        runtime.advance(0.2);
        auto second = capture.capture(panel);
        runtime.runUntilIdle();
        ASSERT_TRUE(second.isFinished());
        const auto sample = second.result();
        ASSERT_TRUE(sample);
        EXPECT_EQ(sample->screenFrame, Rect(0, 0, 1512, 982));
        EXPECT_EQ(sample->scale, 1);
        const Image frame = sample->pixelBuffer->makeImage();

        const Color background = resolve(SystemColor::windowBackground, Appearance::light());
        const auto folder = std::filesystem::current_path() / "backdrop-snapshots";
        std::filesystem::create_directories(folder);
        for (double t : {0.3, 0.7, 1.0}) {
            const double radius = PreviewBackgroundStyle::blurRadius(t) * sample->scale;
            const Rect region = PreviewBackdropRefreshPolicy::pixelRegion(panel, sample->screenFrame, sample->scale,
                                                                          PreviewBackgroundStyle::blurRadius(t));
            auto task = renderer.renderInitialRegion(sample->pixelBuffer, radius, region);
            runtime.runUntilIdle();
            const auto reduced = task.result();
            ASSERT_TRUE(reduced) << t;
            EXPECT_TRUE(reduced->pixelRegion.contains(region));
            const std::optional<Image> blurred = onFrameGrid(*reduced, region);
            // Key pixels: corners, the middle and points on window edges, against the exact blur.
            const int w = blurred->width(), h = blurred->height();
            for (auto [x, y] : {std::pair{0, 0}, {w - 1, h - 1}, {w / 2, h / 2}, {w / 4, h / 3}, {3 * w / 4, 2 * h / 3}})
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(blurred->row(y)[x * 4 + c], exactBlur(frame, int(region.minX()) + x, int(region.minY()) + y, c, radius),
                                2.0)
                        << "t " << t << " at " << x << ", " << y << " channel " << c;
            auto png = encodePNG(styled(*blurred, t, background));
            ASSERT_TRUE(png);
            std::ofstream(folder / ("backdrop-" + std::to_string(int(t * 10)) + ".png"), std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        }
        auto whole = encodePNG(frame);
        std::ofstream(folder / "frame.png", std::ios::binary).write(reinterpret_cast<const char*>(whole->data()), std::streamsize(whole->size()));
    }
    runtime.runUntilIdle();
}

}  // namespace
