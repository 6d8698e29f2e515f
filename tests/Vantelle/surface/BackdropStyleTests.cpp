// The style curves and the light-text rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Vantelle/surface/PreviewBackgroundStyle.h"
#include "Vantelle/surface/PreviewTextContrast.h"

using namespace vantelle;
using platform::Color;
using platform::Image;
using platform::Pixel;
using platform::Rect;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(PreviewBackgroundStyle, CurvesAtTheirCornersAndForBadValues) {
    struct Case {
        double t, radius, tint, smoke;
    };
    // The finite rows fit two straight pieces that join at 0.5. The radius falls by 13 per unit
    // and then by 17.12, so 0.7 gives 11.5 − 0.2 × 17.12 = 8.076. Finite inputs outside 0 to 1
    // take the value of the nearer end, while NaN and both infinities take the values of 0.7, so
    // −inf does not behave like −1.
    for (const Case& c : {Case{0, 18, 1, 0}, Case{-1, 18, 1, 0}, Case{0.25, 14.75, 0.605, 0.015}, Case{0.5, 11.5, 0.21, 0.03},
                          Case{0.7, 8.076, 0.126, 0.0292}, Case{1, 2.94, 0, 0.028}, Case{2, 2.94, 0, 0.028},
                          Case{inf, 8.076, 0.126, 0.0292}, Case{-inf, 8.076, 0.126, 0.0292}, Case{nan, 8.076, 0.126, 0.0292}}) {
        EXPECT_NEAR(PreviewBackgroundStyle::blurRadius(c.t), c.radius, 1e-9) << c.t;
        EXPECT_NEAR(PreviewBackgroundStyle::tintOpacity(c.t), c.tint, 1e-9) << c.t;
        EXPECT_NEAR(PreviewBackgroundStyle::smokeAlpha(c.t), c.smoke, 1e-9) << c.t;
    }
    // The two pieces meet at 0.5: no jump just below it.
    EXPECT_NEAR(PreviewBackgroundStyle::blurRadius(0.5 - 1e-12), 11.5, 1e-9);
    EXPECT_NEAR(PreviewBackgroundStyle::tintOpacity(0.5 - 1e-12), 0.21, 1e-9);
    // The smoke peaks at 0.03 where the pieces meet and falls to 0.028 at 1. The slack of 1e-12
    // absorbs rounding, both in the curve and in the repeatedly added step.
    for (double t = 0; t <= 1.0; t += 0.01) EXPECT_LE(PreviewBackgroundStyle::smokeAlpha(t), 0.03 + 1e-12) << t;
    EXPECT_EQ(PreviewBackgroundStyle::edgeWidth, 1.5);
}

TEST(PreviewTextContrast, Luminance) {
    EXPECT_DOUBLE_EQ(PreviewTextContrast::luminance(1, 1, 1), 1);
    EXPECT_DOUBLE_EQ(PreviewTextContrast::luminance(0, 0, 0), 0);
    // The three channel weights sum to 1, so a grey's luminance is its linear value: ((0.5 +
    // 0.055) / 1.055)^2.4 is about 0.214.
    EXPECT_NEAR(PreviewTextContrast::luminance(0.5, 0.5, 0.5), 0.214, 0.001);
    EXPECT_NEAR(PreviewTextContrast::luminance(0.04, 0, 0), 0.2126 * 0.04 / 12.92, 1e-12);  // the linear toe
    EXPECT_NEAR(PreviewTextContrast::luminance(0, 0, 1), 0.0722, 1e-12);
}

TEST(PreviewTextContrast, SampleAveragesTheRegionInAnEightByEightGrid) {
    const Image white = Image::filled(40, 30, {255, 255, 255, 255});
    const Image clear = Image::filled(40, 30, {0, 0, 0, 0});
    // Top half red, bottom half blue, in the other byte order with padded rows.
    std::vector<std::uint8_t> bytes(64 * 20, 0);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 10; ++x) {
            // A row holds 10 × 4 = 40 bytes of pixels and 24 of zero padding. A reader that took
            // the rows as tightly packed would drift into the padding from the second row on.
            std::uint8_t* p = bytes.data() + y * 64 + x * 4;  // B, G, R, A
            p[0] = y < 10 ? 0 : 255;
            p[2] = y < 10 ? 255 : 0;
            p[3] = 255;
        }
    const Image halves = Image::fromPixels(10, 20, platform::PixelFormat::bgra8Premultiplied, bytes, 64);

    struct Case {
        const Image* image;
        Rect region;
        std::optional<PreviewTextContrast::RGB> expected;
    };
    // A transparent image still gives a sample, black, whereas a region that covers no pixel gives
    // none. In the partly outside row only the 5 × 5 overlap may count: points outside taken as
    // black would pull the average below 1.
    for (const Case& c : {Case{&white, {0, 0, 40, 30}, PreviewTextContrast::RGB{1, 1, 1}},
                          Case{&white, {-10, -10, 15, 15}, PreviewTextContrast::RGB{1, 1, 1}},  // partly outside
                          Case{&clear, {0, 0, 40, 30}, PreviewTextContrast::RGB{0, 0, 0}},
                          Case{&white, {40, 0, 10, 10}, std::nullopt},                         // wholly outside
                          Case{&white, {5, 5, 0, 10}, std::nullopt},                            // empty
                          Case{&halves, {0, 0, 10, 10}, PreviewTextContrast::RGB{1, 0, 0}},     // top rows: the top
                          Case{&halves, {0, 10, 10, 10}, PreviewTextContrast::RGB{0, 0, 1}},
                          Case{&halves, {0, 0, 10, 20}, PreviewTextContrast::RGB{0.5, 0, 0.5}}}) {
        const auto got = PreviewTextContrast::sample(*c.image, c.region);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.region;
        // Both sides are absent here, so there is nothing to dereference below.
        if (!got) continue;
        EXPECT_NEAR(got->red, c.expected->red, 1e-9) << c.region;
        EXPECT_NEAR(got->green, c.expected->green, 1e-9) << c.region;
        EXPECT_NEAR(got->blue, c.expected->blue, 1e-9) << c.region;
    }
}

TEST(PreviewTextContrast, LightTextHasHysteresisBetweenTheThresholds) {
    struct Case {
        double luminance;
        std::optional<bool> previous;
        bool light;
    };
    // Dark text turns light only below 0.16 and light text turns dark only from 0.22 up. In
    // between the previous choice stands, which keeps the text from flickering over a changing
    // backdrop. At 0.19 with no previous choice the answer is dark text.
    for (const Case& c : {Case{0.19, std::nullopt, false}, Case{0.19, false, false}, Case{0.19, true, true}, Case{0.1599, std::nullopt, true},
                          Case{0.16, false, false}, Case{0.2199, true, true}, Case{0.22, true, false}, Case{0.5, true, false},
                          Case{0, false, true}})
        EXPECT_EQ(PreviewTextContrast::usesLightText(c.luminance, c.previous), c.light) << c.luminance;
}

TEST(PreviewTextContrast, TheRuleCompositesTintAndSmokeOverTheSample) {
    // Fully transparent: no tint, smoke 0.028; black stays black, white becomes 0.972.
    auto white = PreviewTextContrast::composite({1, 1, 1}, Color::black(), 1);
    EXPECT_NEAR(white.red, 0.972, 1e-12);
    // Opaque: the window background alone, under no smoke.
    auto opaque = PreviewTextContrast::composite({0, 0, 0}, Color::sRGB(0.2, 0.4, 0.6), 0);
    EXPECT_NEAR(opaque.red, 0.2, 1e-12);
    EXPECT_NEAR(opaque.blue, 0.6, 1e-12);
    // A background that does not convert counts as white.
    auto pattern = PreviewTextContrast::composite({0, 0, 0}, Color::pattern(), 0.5);
    // White at tint 0.21 over black gives 0.21, and the smoke of 0.03 on top scales that to
    // 0.2037. Smoke laid under the tint would leave 0.21, so this also fixes the order of the
    // layers.
    EXPECT_NEAR(pattern.green, 0.97 * 0.21, 1e-12);

    // At 0.7 a dark grey under a dark background: light; a light surface: dark.
    const Color darkBackground = Color::white(0.15);
    // The dark sample composites to about 0.103 per channel, a luminance near 0.01. The light one
    // comes to about 0.78, a luminance near 0.57. Both lie well outside the band from 0.16 to
    // 0.22, so no previous choice is needed.
    EXPECT_TRUE(PreviewTextContrast::usesLightText({0.1, 0.1, 0.1}, darkBackground, 0.7, std::nullopt));
    EXPECT_FALSE(PreviewTextContrast::usesLightText({0.9, 0.9, 0.9}, darkBackground, 0.7, std::nullopt));
    // A grey whose composite luminance lies at 0.19 keeps whatever it was.
    const double c = 0.19;  // solve composite luminance 0.19 at transparency 1: linear 0.19 / 0.972
    double v = 0;
    // Bisection works because luminance rises with v. Forty halvings bring the interval under
    // 1e-12. The factor 0.972 is what the smoke leaves at transparency 1, where the tint is 0 and
    // the background colour plays no part.
    for (double lo = 0, hi = 1; hi - lo > 1e-12;) {
        v = (lo + hi) / 2;
        (PreviewTextContrast::luminance(v * 0.972, v * 0.972, v * 0.972) < c ? lo : hi) = v;
    }
    // The sample is the same in both calls, so only the previous choice can make the answers
    // differ.
    EXPECT_FALSE(PreviewTextContrast::usesLightText({v, v, v}, Color::black(), 1, false));
    EXPECT_TRUE(PreviewTextContrast::usesLightText({v, v, v}, Color::black(), 1, true));
}

}  // namespace
