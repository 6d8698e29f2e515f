#pragma once
// Colours with opacity. Components are sRGB (or device RGB after conversion), 0 to 1; a pattern
// colour has no components and converts to nothing, as image-backed colours do.
#include <optional>
#include <ostream>
#include <string_view>

#include "platform/graphics/Image.h"

namespace platform {

enum class ColorSpace { sRGB, deviceRGB, pattern };

struct RGBComponents {
    double red = 0, green = 0, blue = 0, alpha = 1;
    friend constexpr bool operator==(const RGBComponents&, const RGBComponents&) = default;
};

class Color {
public:
    constexpr Color() = default;  // clear
    static constexpr Color sRGB(double red, double green, double blue, double alpha = 1) {
        return Color(ColorSpace::sRGB, red, green, blue, alpha);
    }
    static constexpr Color deviceRGB(double red, double green, double blue, double alpha = 1) {
        return Color(ColorSpace::deviceRGB, red, green, blue, alpha);
    }
    // A grey of the given white level.
    static constexpr Color white(double level, double alpha = 1) { return sRGB(level, level, level, alpha); }
    static constexpr Color pattern() { return Color(ColorSpace::pattern, 0, 0, 0, 1); }

    static constexpr Color black() { return white(0); }
    static constexpr Color whiteColor() { return white(1); }
    static constexpr Color clear() { return white(0, 0); }

    // "#RRGGBB" with every '#' removed first: exactly six characters that read as an unsigned
    // hexadecimal number (an optional leading '+' is accepted, as the standard integer parser does).
    static std::optional<Color> fromHex(std::string_view text);

    ColorSpace space() const { return space_; }
    // Absent for a pattern colour.
    std::optional<RGBComponents> components() const;
    // The colour in device RGB; absent when it cannot be converted. Device RGB uses the same
    // numbers as sRGB here (one uncalibrated display profile).
    std::optional<Color> usingDeviceRGB() const;

    double red() const { return red_; }
    double green() const { return green_; }
    double blue() const { return blue_; }
    double alpha() const { return alpha_; }

    Color withAlpha(double alpha) const;
    // fraction of other mixed in (0 keeps this colour, 1 gives other); absent when either cannot
    // be converted.
    std::optional<Color> blended(double fraction, const Color& other) const;

    // Premultiplied 8-bit components, each rounded and clamped.
    Pixel premultipliedPixel() const;

    friend bool operator==(const Color&, const Color&) = default;

private:
    constexpr Color(ColorSpace space, double r, double g, double b, double a)
        : space_(space), red_(r), green_(g), blue_(b), alpha_(a) {}

    ColorSpace space_ = ColorSpace::sRGB;
    double red_ = 0, green_ = 0, blue_ = 0, alpha_ = 0;
};

std::ostream& operator<<(std::ostream& os, const Color& color);

// The appearance that dynamic system colours resolve under.
struct Appearance {
    bool dark = false;
    bool increasedContrast = false;

    static constexpr Appearance light() { return {}; }
    static constexpr Appearance darkAqua() { return {true, false}; }
    friend constexpr bool operator==(const Appearance&, const Appearance&) = default;
};

enum class SystemColor {
    windowBackground,
    separator,
    systemGreen,
    systemRed,
    systemBlue,
    systemOrange,
    darkGray,
    black,
    white,
    clear,
    orange,
    accent,
    primaryLabel,
    secondaryLabel,
    tertiaryLabel,
    quaternaryLabel,
    regularMaterial,  // the translucent fill of a regular material, as one colour
};

// The colour's value under an appearance (sRGB).
Color resolve(SystemColor color, Appearance appearance);

}  // namespace platform
