#include <gtest/gtest.h>

#include "platform/graphics/Color.h"

namespace platform {
namespace {

TEST(Color, HexParsing) {
    struct Case {
        const char* text;
        std::optional<RGBComponents> expected;
    };
    const Case cases[] = {
        {"#0A84FF", RGBComponents{10 / 255.0, 132 / 255.0, 1, 1}},
        {"0a84ff", RGBComponents{10 / 255.0, 132 / 255.0, 1, 1}},
        {"##0A#84FF#", RGBComponents{10 / 255.0, 132 / 255.0, 1, 1}},  // every '#' goes
        {"#000000", RGBComponents{0, 0, 0, 1}},
        {"+0A84F", RGBComponents{0, 0xA8 / 255.0, 0x4F / 255.0, 1}},  // a sign, as the integer parser allows
        {"#0A84F", std::nullopt},
        {"#0A84FFF", std::nullopt},
        {"#GG84FF", std::nullopt},
        {"#0A 4FF", std::nullopt},
        {"", std::nullopt},
        {"######", std::nullopt},
        {"+", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto color = Color::fromHex(c.text);
        ASSERT_EQ(color.has_value(), c.expected.has_value());
        if (color) {
            EXPECT_NEAR(color->red(), c.expected->red, 1e-12);
            EXPECT_NEAR(color->green(), c.expected->green, 1e-12);
            EXPECT_NEAR(color->blue(), c.expected->blue, 1e-12);
            EXPECT_EQ(color->alpha(), 1);
        }
    }
}

TEST(Color, DeviceRGBConversionAndBlending) {
    const Color c = Color::sRGB(0.2, 0.4, 0.6, 0.5);
    const auto device = c.usingDeviceRGB();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->space(), ColorSpace::deviceRGB);
    EXPECT_EQ(device->components(), (RGBComponents{0.2, 0.4, 0.6, 0.5}));
    EXPECT_FALSE(Color::pattern().usingDeviceRGB());
    EXPECT_FALSE(Color::pattern().blended(0.5, c));

    const auto lighter = resolve(SystemColor::darkGray, Appearance::light()).blended(0.2, Color::whiteColor());
    ASSERT_TRUE(lighter);
    EXPECT_NEAR(lighter->red(), 1.0 / 3 + 0.2 * (2.0 / 3), 1e-12);

    EXPECT_EQ(Color::sRGB(1, 0, 0, 0.5).premultipliedPixel(), (Pixel{128, 0, 0, 128}));
    EXPECT_EQ(Color::sRGB(2, -1, 0.5, 1).premultipliedPixel(), (Pixel{255, 0, 128, 255}));
}

TEST(Color, SystemColorsResolvePerAppearance) {
    const Color lightWindow = resolve(SystemColor::windowBackground, Appearance::light());
    const Color darkWindow = resolve(SystemColor::windowBackground, Appearance::darkAqua());
    EXPECT_GT(lightWindow.red(), 0.9);
    EXPECT_LT(darkWindow.red(), 0.25);
    EXPECT_EQ(lightWindow.alpha(), 1);

    const Color lightBlue = resolve(SystemColor::systemBlue, Appearance::light());
    EXPECT_EQ(lightBlue.premultipliedPixel(), (Pixel{0, 122, 255, 255}));
    EXPECT_NE(resolve(SystemColor::systemBlue, Appearance::darkAqua()), lightBlue);
    EXPECT_EQ(resolve(SystemColor::accent, Appearance::light()), lightBlue);

    // Label and separator colours are black on light and white on dark, translucent.
    for (SystemColor color : {SystemColor::separator, SystemColor::primaryLabel, SystemColor::secondaryLabel,
                              SystemColor::quaternaryLabel}) {
        EXPECT_EQ(resolve(color, Appearance::light()).red(), 0);
        EXPECT_EQ(resolve(color, Appearance::darkAqua()).red(), 1);
        EXPECT_LT(resolve(color, Appearance::light()).alpha(), 1);
    }
    // Increased contrast makes hairlines stronger.
    EXPECT_GT(resolve(SystemColor::separator, Appearance{false, true}).alpha(),
              resolve(SystemColor::separator, Appearance::light()).alpha());
    EXPECT_EQ(resolve(SystemColor::clear, Appearance::darkAqua()).alpha(), 0);
}

}  // namespace
}  // namespace platform
