/*
 * Turns colours into values that can be drawn or printed, from hex text, from other colours or
 * from system colour roles. Pattern colours have no usable components, so the conversions and
 * blending give an empty optional for them, and callers must check before using the result.
 * Components stay as doubles through blending and alpha changes, and are rounded to bytes in the
 * last step, when a pixel is made. System roles resolve afresh from the appearance passed in, with
 * no state kept between calls.
 */
#include "platform/graphics/Color.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// Clamping comes before rounding so that the result fits a byte: 1.2 gives 255 instead of
// wrapping. Halves round up, so 0.5 becomes 127.5 and then 128.
std::uint8_t byteOf(double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr Color rgb255(int r, int g, int b, double alpha = 1) { return Color::sRGB(r / 255.0, g / 255.0, b / 255.0, alpha); }

}  // namespace

std::optional<Color> Color::fromHex(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != '#') digits.push_back(c);
    if (digits.size() != 6) return std::nullopt;
    std::string_view rest = digits;
    // The sign counts as one of the six characters, so "+12345" leaves five digits and reads as
    // 0x012345.
    if (rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : rest) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        // At most six digits get here, so the value stays within 24 bits and cannot overflow.
        value = value * 16 + std::uint32_t(d);
    }
    // "#FF8000" gives 1, 128/255 and 0, with alpha left at its default of 1.
    return sRGB(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0);
}

std::optional<RGBComponents> Color::components() const {
    if (space_ == ColorSpace::pattern) return std::nullopt;
    return RGBComponents{red_, green_, blue_, alpha_};
}

std::optional<Color> Color::usingDeviceRGB() const {
    if (space_ == ColorSpace::pattern) return std::nullopt;
    return deviceRGB(red_, green_, blue_, alpha_);
}

Color Color::withAlpha(double alpha) const {
    Color c = *this;
    // Stored as given, without clamping; premultipliedPixel limits it to 0 to 1.
    c.alpha_ = alpha;
    return c;
}

std::optional<Color> Color::blended(double fraction, const Color& other) const {
    if (space_ == ColorSpace::pattern || other.space_ == ColorSpace::pattern) return std::nullopt;
    const double f = std::clamp(fraction, 0.0, 1.0);
    auto mix = [f](double a, double b) { return a * (1 - f) + b * f; };
    // The result keeps this colour's space, whichever space other has. Components are mixed
    // without premultiplying: opaque red with a quarter of opaque blue gives 0.75, 0, 0.25.
    return Color(space_, mix(red_, other.red_), mix(green_, other.green_), mix(blue_, other.blue_),
                 mix(alpha_, other.alpha_));
}

Pixel Color::premultipliedPixel() const {
    if (space_ == ColorSpace::pattern) return {};
    const double a = std::clamp(alpha_, 0.0, 1.0);
    // Multiplying before rounding means each channel is rounded once: white at alpha 0.5 gives 128
    // in all four channels.
    return {byteOf(red_ * a), byteOf(green_ * a), byteOf(blue_ * a), byteOf(a)};
}

std::ostream& operator<<(std::ostream& os, const Color& color) {
    if (color.space() == ColorSpace::pattern) return os << "Color(pattern)";
    return os << "Color(" << (color.space() == ColorSpace::sRGB ? "sRGB " : "deviceRGB ") << color.red() << ", "
              << color.green() << ", " << color.blue() << ", " << color.alpha() << ")";
}

Color resolve(SystemColor color, Appearance appearance) {
    const bool dark = appearance.dark;
    const bool hc = appearance.increasedContrast;
    // There is no default label, so compilers can warn when a new enumerator has no case.
    switch (color) {
    case SystemColor::windowBackground:
        return dark ? rgb255(50, 50, 50) : rgb255(236, 236, 236);
    case SystemColor::separator:
        return dark ? Color::white(1, hc ? 0.25 : 0.1) : Color::white(0, hc ? 0.25 : 0.1);
    case SystemColor::systemGreen:
        return dark ? (hc ? rgb255(49, 222, 75) : rgb255(50, 215, 75)) : (hc ? rgb255(0, 137, 50) : rgb255(40, 205, 65));
    case SystemColor::systemRed:
        return dark ? (hc ? rgb255(255, 105, 97) : rgb255(255, 69, 58)) : (hc ? rgb255(215, 0, 21) : rgb255(255, 59, 48));
    case SystemColor::systemBlue:
    case SystemColor::accent:
        return dark ? (hc ? rgb255(64, 156, 255) : rgb255(10, 132, 255)) : (hc ? rgb255(0, 64, 221) : rgb255(0, 122, 255));
    case SystemColor::systemOrange:
        return dark ? (hc ? rgb255(255, 179, 64) : rgb255(255, 159, 10)) : (hc ? rgb255(201, 52, 0) : rgb255(255, 149, 0));
    case SystemColor::darkGray:
        return Color::white(1.0 / 3.0);
    case SystemColor::black:
        return Color::black();
    case SystemColor::white:
        return Color::whiteColor();
    case SystemColor::clear:
        return Color::clear();
    case SystemColor::orange:
        return Color::sRGB(1, 0.5, 0);
    case SystemColor::primaryLabel:
        // Labels are white on dark and black on light; their rank shows in the opacity, which
        // increased contrast raises.
        return Color::white(dark ? 1 : 0, hc ? 1.0 : 0.85);
    case SystemColor::secondaryLabel:
        return Color::white(dark ? 1 : 0, hc ? 0.7 : (dark ? 0.55 : 0.5));
    case SystemColor::tertiaryLabel:
        return Color::white(dark ? 1 : 0, hc ? 0.5 : (dark ? 0.25 : 0.26));
    case SystemColor::quaternaryLabel:
        return Color::white(dark ? 1 : 0, hc ? 0.3 : 0.1);
    case SystemColor::regularMaterial:
        return dark ? rgb255(40, 40, 40, hc ? 0.95 : 0.8) : rgb255(246, 246, 246, hc ? 0.95 : 0.8);
    }
    // Reached when the value matches no enumerator, for example after a cast from an integer.
    return Color::clear();
}

}  // namespace platform
