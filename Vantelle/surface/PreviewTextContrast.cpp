/*
 * Averages a patch of an image, applies the panel's tint and smoke to that average by arithmetic,
 * and compares the resulting luminance with a threshold that depends on the previous answer.
 * Nothing is remembered here: the caller passes the sampled colour into the decision and hands
 * back its own last result.
 */
#include "Vantelle/surface/PreviewTextContrast.h"

#include <cmath>

#include "Vantelle/surface/PreviewBackgroundStyle.h"
#include "platform/graphics/BitmapContext.h"

namespace vantelle {

using platform::Rect;

std::optional<PreviewTextContrast::RGB> PreviewTextContrast::sample(const platform::Image& image, const Rect& region) {
    // Clipping comes first, so a region partly outside the image averages just the pixels that
    // exist.
    const Rect clipped = region.integral().intersection(Rect(0, 0, image.width(), image.height()));
    if (clipped.isEmpty()) return std::nullopt;
    auto crop = image.cropping(clipped);
    if (!crop) return std::nullopt;
    auto context = platform::BitmapContext::create(8, 8, 32);
    if (!context) return std::nullopt;
    context->setInterpolationQuality(platform::InterpolationQuality::low);
    context->draw(*crop, Rect(0, 0, 8, 8));
    const std::uint8_t* bytes = context->data();
    double red = 0, green = 0, blue = 0;
    for (int i = 0; i < 64; ++i) {
        red += bytes[i * 4];
        green += bytes[i * 4 + 1];
        blue += bytes[i * 4 + 2];
    }
    // 64 pixels of at most 255, so an all-white bitmap gives 1 per channel.
    constexpr double full = 64 * 255;
    return RGB{red / full, green / full, blue / full};
}

double PreviewTextContrast::luminance(double red, double green, double blue) {
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

PreviewTextContrast::RGB PreviewTextContrast::composite(RGB rgb, const platform::Color& windowBackground, double transparency) {
    RGB w{1, 1, 1};
    if (auto device = windowBackground.usingDeviceRGB()) w = {device->red(), device->green(), device->blue()};
    const double tint = PreviewBackgroundStyle::tintOpacity(transparency);
    const double smoke = PreviewBackgroundStyle::smokeAlpha(transparency);
    // Tint is mixed in first, then smoke darkens the result: with tint 0.5 and smoke 0.1, a black
    // channel under a white window becomes 0.9 × 0.5 = 0.45.
    auto layer = [&](double c, double wc) { return (1 - smoke) * ((1 - tint) * c + tint * wc); };
    return {layer(rgb.red, w.red), layer(rgb.green, w.green), layer(rgb.blue, w.blue)};
}

bool PreviewTextContrast::usesLightText(double luminance, std::optional<bool> previous) {
    // No previous decision counts as dark text. At luminance 0.19 light text stays light (below
    // 0.22), and dark text stays dark (not below 0.16).
    const double threshold = previous.value_or(false) ? lightToDarkThreshold : darkToLightThreshold;
    return luminance < threshold;
}

bool PreviewTextContrast::usesLightText(RGB rgb, const platform::Color& windowBackground, double transparency,
                                        std::optional<bool> previous) {
    const RGB c = composite(rgb, windowBackground, transparency);
    return usesLightText(luminance(c.red, c.green, c.blue), previous);
}

}  // namespace vantelle
